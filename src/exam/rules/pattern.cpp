/*
 * Matches a whole text against a wildcard pattern, and supplies case and blank helpers for
 * strings. likeMatch has compile turn the pattern into a list of tokens, then walks text and
 * tokens side by side, asking matchesOne about single characters and handling stars itself. No
 * state outlives a call, so the pattern is compiled afresh each time.
 */
#include "exam/rules/pattern.h"
#include <QVector>

namespace exam {

namespace {

// One element of a compiled pattern; each matches exactly one character, except Star.
struct Token {
    enum Kind {
        Literal,
        Any,
        Digit,
        Star,
        Set
    } kind = Literal;
    char16_t ch = 0;                            // Literal
    bool negate = false;                        // Set
    QVector<QPair<char16_t, char16_t>> ranges;  // Set: inclusive code ranges
};

QVector<Token> compile(const QString& p) {
    QVector<Token> out;
    const int n = p.size();
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        Token t;
        if (c == u'?') {
            t.kind = Token::Any;
        } else if (c == u'*') {
            if (!out.isEmpty() && out.last().kind == Token::Star) continue;  // "**" is "*"
            t.kind = Token::Star;
        } else if (c == u'#') {
            t.kind = Token::Digit;
        } else if (c == u'[') {
            // The search starts right after the bracket, so the first "]" closes the group and
            // can't be listed in it: "[]a]" is an empty group followed by the literals a and ].
            const int close = p.indexOf(QChar(u']'), i + 1);
            if (close < 0) {
                t.ch = c;  // unterminated group: an ordinary character
            } else {
                t.kind = Token::Set;
                int j = i + 1;
                if (j < close && p[j] == QChar(u'!')) {
                    t.negate = true;
                    ++j;
                }
                while (j < close) {
                    const char16_t a = p[j].unicode();
                    // A range needs a character on both sides of the dash before the close:
                    // "[a-c-]" gives a to c, then a single dash.
                    if (j + 2 < close && p[j + 1] == QChar(u'-')) {
                        const char16_t b = p[j + 2].unicode();
                        t.ranges.append({qMin(a, b), qMax(a, b)});
                        j += 3;
                    } else {
                        t.ranges.append({a, a});
                        ++j;
                    }
                }
                i = close;
            }
        } else {
            t.ch = c;
        }
        out.append(t);
    }
    return out;
}

bool matchesOne(const Token& t, char16_t c) {
    switch (t.kind) {
    case Token::Literal: return c == t.ch;
    case Token::Any: return true;
    case Token::Digit: return c >= u'0' && c <= u'9';
    case Token::Set: {
        bool in = false;
        for (const auto& r : t.ranges)
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        return in != t.negate;
    }
    case Token::Star: return false;
    }
    return false;
}

}  // namespace

bool likeMatch(const QString& text, const QString& pattern) {
    const QVector<Token> tok = compile(pattern);
    const int n = text.size(), m = tok.size();
    // Greedy matching with a single backtrack point at the last star: at most O(n * m) steps.
    int i = 0, j = 0, starJ = -1, starI = 0;
    while (i < n) {
        if (j < m && tok[j].kind != Token::Star && matchesOne(tok[j], text[i].unicode())) {
            ++i;
            ++j;
        } else if (j < m && tok[j].kind == Token::Star) {
            starJ = j++;
            starI = i;
        } else if (starJ >= 0) {
            j = starJ + 1;
            // Retries with the last star taking one more character: for "*ab" on "aab", b fails at
            // index 1, so matching resumes at token a with i = 1 and succeeds. Earlier stars need
            // no retry, since the last one can absorb whatever they would.
            i = ++starI;
        } else {
            return false;
        }
    }
    while (j < m && tok[j].kind == Token::Star) ++j;
    // A token left over still needs a character, so text "ab" fails pattern "abc" but passes
    // "ab*".
    return j == m;
}

QString upperRu(const QString& s) { return s.toUpper(); }
QString lowerRu(const QString& s) { return s.toLower(); }

QString trimBlanks(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s[b] == QChar(u' ')) ++b;
    while (e > b && s[e - 1] == QChar(u' ')) --e;
    return s.mid(b, e - b);
}

}  // namespace exam
