#include "store/dialect.h"
#include "store/errors.h"
#include <QVariant>
#include <cstring>

namespace store {

using namespace dialect;

// ---- statement shapes ---------------------------------------------------------------------

namespace {

// Characters the translator refuses (refuseUnsendable): texts holding them are left to it.
bool sendable(char16_t c) { return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }
bool sendable(const QChar* in, int from, int to) {
    for (int k = from; k < to; ++k) {
        const char16_t c = in[k].unicode();
        if (!sendable(c)) return false;
        if (QChar::isHighSurrogate(c)) {
            if (k + 1 >= to || !QChar::isLowSurrogate(in[k + 1].unicode())) return false;
            ++k;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// A word of the text in lower case when it may be a keyword (ASCII, 2 to 9 letters); else empty.
bool lowerWord(const QChar* p, int n, char (&w)[10]) {
    if (n < 2 || n > 9) return false;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= 0x80) return false;
        w[i] = char(c | 0x20);
    }
    w[n] = 0;
    return true;
}

// What a keyword does to lifting at its depth: 1 lifts from here on, 0 stops it, -1 no change.
int clauseOf(const char* w, bool afterOrderOrGroup) {
    switch (std::strlen(w)) {
    case 2: return std::strcmp(w, "by") == 0 && afterOrderOrGroup ? 0 : -1;
    case 3: return std::strcmp(w, "set") == 0 ? 1 : -1;
    case 4: return std::strcmp(w, "from") == 0 ? 1 : -1;
    case 5:
        return std::strcmp(w, "where") == 0 || std::strcmp(w, "union") == 0 || std::strcmp(w, "limit") == 0 ? 1 : -1;
    case 6:
        if (std::strcmp(w, "select") == 0) return 0;
        return std::strcmp(w, "having") == 0 || std::strcmp(w, "offset") == 0 || std::strcmp(w, "values") == 0 ||
                       std::strcmp(w, "except") == 0
                   ? 1
                   : -1;
    case 9: return std::strcmp(w, "intersect") == 0 ? 1 : -1;
    default: return -1;
    }
}

}  // namespace

QVariantList Shape::values(const QVariantList& params) const {
    if (literals.isEmpty()) return params;
    QVariantList out;
    out.reserve(placeholders.size());
    int p = 0, l = 0;
    for (const char kind : placeholders) out.append(kind == 'l' ? literals[l++] : params.value(p++));
    return out;
}

Shape liftLiterals(const QString& jet) {
    Shape shape;
    shape.text = jet;
    const StatementKind kind = kindOfFirstWord(jet);
    if (kind == StatementKind::Other) return shape;
    const QChar* const in = jet.constData();
    const int n = int(jet.size());
    QString out;       // the shape, begun at the first literal lifted
    int copied = 0;    // in[0, copied) is in out
    QByteArray marks;  // 'p' / 'l' for each "?" so far
    QVariantList values;
    // Whether literals are lifted, per depth of parentheses; the top is the current depth.
    bool liftAt[64];
    int depth = 0;
    liftAt[0] = kind != StatementKind::Select;
    bool afterName = false;     // the last token was a name or ")"
    bool orderOrGroup = false;  // the last token was the word ORDER or GROUP
    auto lift = [&](int from, int to, QVariant v) {
        if (out.isNull()) out.reserve(n + 8);
        out.append(in + copied, from - copied);
        out.append(QLatin1Char('?'));
        copied = to;
        marks.append('l');
        values.append(std::move(v));
    };
    int i = 0;
    while (i < n) {
        const char16_t c = in[i].unicode();
        // what the translator refuses is left to it
        if (!sendable(c) || QChar::isLowSurrogate(c)) return shape;
        if (QChar::isSpace(c)) {
            ++i;
            continue;
        }
        int units = 1;
        const char32_t code = codeAt(jet, i, units);
        if (QChar::isHighSurrogate(c) && units == 1) return shape;
        if (identStart(code)) {
            int j = i + units;
            while (j < n) {
                int u = 1;
                const char32_t cj = codeAt(jet, j, u);
                if (QChar::isHighSurrogate(in[j].unicode()) && u == 1) return shape;
                if (!identChar(cj)) break;
                j += u;
            }
            char w[10];
            if (lowerWord(in + i, j - i, w)) {
                const int clause = clauseOf(w, orderOrGroup);
                if (clause >= 0) liftAt[depth] = clause == 1;
                orderOrGroup = std::strcmp(w, "order") == 0 || std::strcmp(w, "group") == 0;
            } else {
                orderOrGroup = false;
            }
            afterName = true;
            i = j;
            continue;
        }
        orderOrGroup = false;
        if ((c >= u'0' && c <= u'9') || (c == u'.' && i + 1 < n && digit(in[i + 1]) && !afterName)) {
            bool whole = true, exponent = false;
            const int j = numberEnd(in, n, i, &whole, &exponent);
            if (j < n && identStart(in[j].unicode())) return shape;  // the translator's error
            // Lifted where the value is the one SQLite reads from the literal, to the bit: a
            // whole number of 64 bits, a decimal of at most 15 digits without an exponent.
            // Others stay (beyond 64 bits SQLite reads a real, and -9223372036854775808 whole).
            if (liftAt[depth] && !exponent) {
                const QStringView text(in + i, j - i);
                bool ok = false;
                if (whole && j - i <= 18) {  // digits alone, too few to overflow
                    qlonglong v = 0;
                    for (int k = i; k < j; ++k) v = v * 10 + (in[k].unicode() - u'0');
                    lift(i, j, QVariant(v));
                } else if (whole) {
                    const qlonglong v = text.toLongLong(&ok);
                    if (ok) lift(i, j, QVariant(v));
                } else if (j - i <= 16) {
                    const double d = text.toDouble(&ok);
                    if (ok) lift(i, j, QVariant(d));
                }
            }
            afterName = false;
            i = j;
            continue;
        }
        afterName = false;
        if (c == u'\'' || c == u'"') {
            QString content;
            int j = i + 1;
            int from = j;
            bool closed = false;
            while (j < n) {
                if (in[j] == in[i]) {
                    content.append(in + from, j - from);
                    if (j + 1 < n && in[j + 1] == in[i]) {  // a doubled quote
                        content.append(in[i]);
                        j += 2;
                        from = j;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                const char16_t cj = in[j].unicode();
                if (!sendable(cj)) return shape;
                if (QChar::isHighSurrogate(cj)) {
                    if (j + 1 >= n || !QChar::isLowSurrogate(in[j + 1].unicode())) return shape;
                    ++j;
                } else if (QChar::isLowSurrogate(cj)) {
                    return shape;
                }
                ++j;
            }
            if (!closed) return shape;
            if (liftAt[depth]) lift(i, j, QVariant(content));
            i = j;
            continue;
        }
        if (c == u'#') {
            const int j = int(jet.indexOf(QLatin1Char('#'), i + 1));
            if (j < 0 || !sendable(in, i + 1, j)) return shape;
            const auto lit = jetDateLiteral(jet.mid(i + 1, j - i - 1));
            if (!lit) return shape;
            if (liftAt[depth]) lift(i, j + 1, QVariant(*lit));
            i = j + 1;
            continue;
        }
        if (c == u'[' || c == u'`') {
            const int j = int(jet.indexOf(c == u'[' ? QLatin1Char(']') : QLatin1Char('`'), i + 1));
            if (j < 0 || j == i + 1 || !sendable(in, i + 1, j)) return shape;
            afterName = true;
            i = j + 1;
            continue;
        }
        if (c == u'?') {
            marks.append('p');
        } else if (c == u'(') {
            if (depth + 1 >= int(std::size(liftAt))) return shape;  // deeper than any statement of ours
            liftAt[depth + 1] = liftAt[depth];
            ++depth;
        } else if (c == u')') {
            if (depth > 0) --depth;
            afterName = true;
        }
        i += units;
    }
    if (values.isEmpty()) return shape;
    out.append(in + copied, n - copied);
    shape.text = std::move(out);
    shape.literals = std::move(values);
    shape.placeholders = std::move(marks);
    return shape;
}

}  // namespace store
