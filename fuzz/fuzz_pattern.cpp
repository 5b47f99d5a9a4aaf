// The typed-answer pattern matcher: no crash and no slow case on texts and patterns of a few KB,
// and on short ones the same answer as a plain reference matcher written from the pattern
// language's description (pattern.h).
//
// Input: the first byte picks the form, the next two (little-endian) where the text ends and the
// pattern begins.
//   even: every further byte is one character of a small alphabet rich in the pattern's
//         special characters (so that short cases hit groups, ranges and stars often);
//   odd:  every further pair of bytes is one UTF-16 code unit (any character, long inputs).
#include "exam/rules/pattern.h"
#include "fuzz_common.h"
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// ---- The reference: parse per the description, then match by memoised recursion. ----

struct Elem {
    enum Kind {
        Literal,
        Any,
        Digit,
        Star,
        Group
    } kind;
    char16_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char16_t, char16_t>> ranges;
};

std::vector<Elem> parse(const QString& p) {
    std::vector<Elem> out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const char16_t c = p.at(i).unicode();
        if (c == u'?')
            out.push_back({Elem::Any});
        else if (c == u'*')
            out.push_back({Elem::Star});
        else if (c == u'#')
            out.push_back({Elem::Digit});
        else if (c == u'[' && p.indexOf(u']', i + 1) >= 0) {
            const qsizetype close = p.indexOf(u']', i + 1);
            QString body = p.mid(i + 1, close - i - 1);
            Elem e{Elem::Group};
            if (body.startsWith(u'!')) {
                e.negate = true;
                body.remove(0, 1);
            }
            // Elements left to right: "x-y" is a range when "-" stands between two characters
            // of the group; any other character (a "-" first or last too) is itself.
            for (qsizetype k = 0; k < body.size();) {
                const char16_t a = body.at(k).unicode();
                if (k + 2 < body.size() && body.at(k + 1) == u'-') {
                    const char16_t b = body.at(k + 2).unicode();
                    e.ranges.push_back({std::min(a, b), std::max(a, b)});
                    k += 3;
                } else {
                    e.ranges.push_back({a, a});
                    ++k;
                }
            }
            out.push_back(e);
            i = close;
        } else {
            Elem e{Elem::Literal};
            e.ch = c;
            out.push_back(e);
        }
    }
    return out;
}

bool one(const Elem& e, char16_t c) {
    switch (e.kind) {
    case Elem::Literal: return c == e.ch;
    case Elem::Any: return true;
    case Elem::Digit: return c >= u'0' && c <= u'9';
    case Elem::Group: {
        bool in = false;
        for (const auto& r : e.ranges) in = in || (c >= r.first && c <= r.second);
        return in != e.negate;
    }
    case Elem::Star: break;
    }
    return false;
}

struct Reference {
    const QString& text;
    const std::vector<Elem>& pat;
    std::vector<signed char> memo;  // -1 unknown, 0 no, 1 yes

    bool at(qsizetype i, size_t j) {
        signed char& m = memo[size_t(i) * (pat.size() + 1) + j];
        if (m >= 0) return m;
        bool r;
        if (j == pat.size())
            r = i == text.size();
        else if (pat[j].kind == Elem::Star)
            r = at(i, j + 1) || (i < text.size() && at(i + 1, j));
        else
            r = i < text.size() && one(pat[j], text.at(i).unicode()) && at(i + 1, j + 1);
        m = r;
        return r;
    }
};

bool reference(const QString& text, const QString& pattern) {
    const std::vector<Elem> pat = parse(pattern);
    Reference r{text, pat, std::vector<signed char>(size_t(text.size() + 1) * (pat.size() + 1), -1)};
    return r.at(0, 0);
}

constexpr qsizetype kReferenceMax = 12;

const char16_t kAlphabet[] = u"ab0595?*#[]!-ЁёЯz";

}  // namespace

namespace {
void one(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const bool small = (data[0] & 1) == 0;
    QString chars;
    if (small) {
        const size_t n = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
        for (size_t k = 3; k < size; ++k) chars += QChar(kAlphabet[data[k] % n]);
    } else {
        for (size_t k = 3; k + 1 < size; k += 2) chars += QChar(char16_t(data[k] | (data[k + 1] << 8)));
    }
    const qsizetype cut = (data[1] | (data[2] << 8)) % (chars.size() + 1);
    const QString text = chars.left(cut), pattern = chars.mid(cut);

    const auto began = std::chrono::steady_clock::now();
    const bool got = exam::likeMatch(text, pattern);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    // A few KB take well under a millisecond at O(text x pattern); a second is a slow case.
    if (took > 1000)
        fuzz::fail("likeMatch is slow", QStringLiteral("%1 ms for a text of %2 and a pattern of %3 characters")
                                            .arg(took)
                                            .arg(text.size())
                                            .arg(pattern.size()));
    if (text.size() <= kReferenceMax && pattern.size() <= kReferenceMax) {
        const bool want = reference(text, pattern);
        if (got != want)
            fuzz::fail("likeMatch differs from the reference",
                       QStringLiteral("text    \"%1\"\npattern \"%2\"\nlikeMatch %3, reference %4")
                           .arg(fuzz::shown(text), fuzz::shown(pattern),
                                got ? QStringLiteral("true") : QStringLiteral("false"),
                                want ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // The helpers of judging on the same texts: no crash, and trimming leaves no blank at an end.
    const QString t = exam::trimBlanks(exam::upperRu(text));
    if (!t.isEmpty() && (t.front() == u' ' || t.back() == u' ')) fuzz::fail("trimBlanks left a blank", fuzz::shown(t));
    (void)exam::lowerRu(pattern);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run(data, size, [&] { one(data, size); });
}
