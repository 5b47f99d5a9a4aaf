/*
 * Turns a statement in the Jet dialect into a list of tokens in the store's SQL form. commonPasses
 * drives it: the first word gives the statement kind, tokenize splits the text and already
 * normalises literals and quoted names, mapWords replaces dialect words, and a Pass then rewrites
 * tokens by the column types the schema reports. What is learned on the way (kind, table, whether
 * a type was unknown) is collected in the caller's Translation. The order matters, because later
 * passes rely on marks and shapes that earlier ones leave in the tokens. Input that cannot be read
 * ends in an exception thrown by syntax.
 */
#include "store/dialect.h"
#include "store/engine.h"
#include "store/errors.h"
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <cstring>
#include <optional>
#include <vector>

namespace store::dialect {

// Reads v[a, b) as a column name: one token fills col only, three (name, dot, name) fill table and
// col, both with the lower-case text. Anything else, such as a call or a sum, gives false and
// leaves both strings as they were. A caller therefore starts with an empty table to tell the two
// forms apart. b must not be less than a, as the difference is unsigned.
bool plainColumn(const Toks& v, size_t a, size_t b, QString& table, QString& col) {
    if (b - a == 1 && v[a].name()) {
        col = v[a].low;
        return true;
    }
    if (b - a == 3 && v[a].name() && v[a + 1].punct(".") && v[a + 2].name()) {
        table = v[a].low;
        col = v[a + 2].low;
        return true;
    }
    return false;
}

// Does not return, so code after a failed check may rely on it: tokenize reads *lit only when the
// date literal was parsed.
[[noreturn]] void syntax(StatementKind k, const QString& what) { throw syntaxError(k, what); }

// Looks at the leading run of letters only, after spaces and opening parentheses, so it works
// before tokenizing and gives even a syntax error its statement kind. "(select 1" is Select, and a
// text with no leading letters is Other.
StatementKind kindOfFirstWord(const QString& in) {
    int i = 0;
    while (i < in.size() && (in[i].isSpace() || in[i] == QLatin1Char('('))) ++i;
    int j = i;
    bool ascii = true;
    for (; j < in.size() && in[j].isLetter(); ++j)
        if (in[j].unicode() >= 0x80) ascii = false;
    if (ascii) {  // the common case, without a lower-case copy
        const QStringView w = QStringView(in).mid(i, j - i);
        auto is = [&](const char* k) { return w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
        if (is("select") || is("with")) return StatementKind::Select;
        if (is("insert")) return StatementKind::Insert;
        if (is("update")) return StatementKind::Update;
        if (is("delete")) return StatementKind::Delete;
        return StatementKind::Other;
    }
    const QString w = in.mid(i, j - i).toLower();
    if (w == QLatin1String("select") || w == QLatin1String("with")) return StatementKind::Select;
    if (w == QLatin1String("insert")) return StatementKind::Insert;
    if (w == QLatin1String("update")) return StatementKind::Update;
    if (w == QLatin1String("delete")) return StatementKind::Delete;
    return StatementKind::Other;
}

// Expects the plain content, not text that is already escaped: O'Neil becomes 'O''Neil', and a
// second call would double the quotes again.
QString quoteString(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// The same doubling for names, with double quotes: a"b becomes "a""b".
QString quoteIdent(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

QString two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// Reads h:mm with optional seconds and an optional AM or PM; missing seconds count as 0. Gives
// nullopt for text of another shape and for values out of range, such as 25:00.
std::optional<QTime> jetTime(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return std::nullopt;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const int se = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString ap = m.captured(4).toUpper();
    if (!ap.isEmpty()) {
        // With AM or PM the hour is on the 12-hour clock, so 0 and 13 are refused. 12:30 AM
        // becomes 00:30, 12:30 PM stays 12:30 and 1:30 PM becomes 13:30.
        if (h < 1 || h > 12) return std::nullopt;
        if (ap == QLatin1String("AM") && h == 12) h = 0;
        if (ap == QLatin1String("PM") && h != 12) h += 12;
    }
    const QTime t(h, mi, se);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// The text of a #...# literal (month/day/year, as Jet reads it) in the store's format.
std::optional<QString> jetDateLiteral(const QString& in) {
    // Three shapes are tried in turn: month/day/year, year-month-day, then a time alone. The first
    // two may carry a time after a space. Nullopt means that the literal cannot be read, which
    // tokenize turns into a syntax error.
    const QString s = in.trimmed();
    static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})(?:\\s+(.+))?$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(.+))?$"));
    int y = 0, mo = 0, d = 0;
    QString rest;
    if (const auto m = us.match(s); m.hasMatch()) {
        mo = m.captured(1).toInt();
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
        // A two-digit year is placed between 1930 and 2029: 29 gives 2029 and 30 gives 1930.
        if (m.captured(3).size() == 2) y += y < 30 ? 2000 : 1900;
        rest = m.captured(4);
    } else if (const auto m2 = iso.match(s); m2.hasMatch()) {
        y = m2.captured(1).toInt();
        mo = m2.captured(2).toInt();
        d = m2.captured(3).toInt();
        rest = m2.captured(4);
    } else if (const auto t = jetTime(s)) {
        return t->toString(QStringLiteral("HH:mm:ss"));
    } else {
        return std::nullopt;
    }
    // The patterns check only the number of digits; this refuses days that do not exist, such as
    // 2/30/2024.
    const QDate date(y, mo, d);
    if (!date.isValid()) return std::nullopt;
    // Month and day are padded to two digits, so 3/5/24 gives 2024-03-05. With this fixed width,
    // comparing the texts also orders the dates.
    QString out = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(two(mo), two(d));
    if (!rest.isEmpty()) {
        const auto t = jetTime(rest.trimmed());
        if (!t) return std::nullopt;
        out += QLatin1Char(' ') + t->toString(QStringLiteral("HH:mm:ss"));
    }
    return out;
}

// The character at i (a surrogate pair counts as one) and how many code units it takes.
char32_t codeAt(const QString& in, int i, int& units) {
    const char16_t c = in[i].unicode();
    // Both halves must be there for a pair to be joined; a lone half comes back as it is with
    // units set to 1. i must be a valid index.
    if (QChar::isHighSurrogate(c) && i + 1 < in.size() && QChar::isLowSurrogate(in[i + 1].unicode())) {
        units = 2;
        return QChar::surrogateToUcs4(c, in[i + 1].unicode());
    }
    units = 1;
    return c;
}

// Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61). Larger code
// points keep their high bits and so stay above 'z'.
bool asciiLetter(char32_t c) { return (c | 0x20) >= U'a' && (c | 0x20) <= U'z'; }
bool identStart(char32_t c) { return c < 0x80 ? asciiLetter(c) || c == U'_' : QChar::isLetter(c); }
// Unlike identStart this also takes digits and combining marks, so a letter written as base plus
// accent does not split a word in two.
bool identChar(char32_t c) {
    if (c < 0x80) return asciiLetter(c) || (c >= U'0' && c <= U'9') || c == U'_';
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}
// Takes ASCII digits only; QChar::isDigit would also accept the digits of other scripts, which are
// not part of an SQL number.
bool digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The end of the number that starts at in[i] (of n characters): digits, a fraction, an
// exponent. *whole: no fraction; *exponent: an exponent was read.
int numberEnd(const QChar* in, int n, int i, bool* whole, bool* exponent) {
    // No sign is read here, and the start is not checked: the caller has seen a digit, or a dot
    // followed by one. Either flag may be null when the caller has no use for it.
    int j = i;
    while (j < n && digit(in[j])) ++j;
    if (whole) *whole = true;
    if (exponent) *exponent = false;
    if (j < n && in[j] == QLatin1Char('.')) {
        if (whole) *whole = false;
        ++j;
        while (j < n && digit(in[j])) ++j;
    }
    if (j < n && (in[j] == QLatin1Char('e') || in[j] == QLatin1Char('E'))) {
        // The exponent is tried with k first, and j moves only once a digit is found. 1e+5 is read
        // whole, while for 1e the end stays before the "e", which tokenize then refuses as a
        // letter touching a number.
        int k = j + 1;
        if (k < n && (in[k] == QLatin1Char('+') || in[k] == QLatin1Char('-'))) ++k;
        if (k < n && digit(in[k])) {
            if (exponent) *exponent = true;
            j = k;
            while (j < n && digit(in[j])) ++j;
        }
    }
    return j;
}

// Text the store cannot take as it is: a NUL ends a statement early, a control character or a
// surrogate without its pair would not reach the store unchanged.
void refuseUnsendable(const QString& in, StatementKind kind) {
    for (int i = 0; i < in.size(); ++i) {
        const char16_t c = in[i].unicode();
        // Whitespace controls pass, as tokenize skips them between tokens and strings may hold
        // them.
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != u'\v') syntax(kind, in);
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= in.size() || !QChar::isLowSurrogate(in[i + 1].unicode())) syntax(kind, in);
            // Steps over the low half of a pair, which the next round would otherwise take for one
            // without its partner.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            syntax(kind, in);
        }
    }
}

// Walks the text once, each branch consuming one token and moving i past it. Literals and quoted
// names are rewritten here into single-quoted and double-quoted form, so the later passes never
// meet Jet's own quoting. Keywords are not told apart from names: both come out of ident.
Toks tokenize(const QString& in, StatementKind kind) {
    refuseUnsendable(in, kind);
    Toks v;
    v.reserve(in.size() / 3 + 4);
    const int n = int(in.size());
    int i = 0;
    while (i < n) {
        const QChar c = in[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        int units = 1;
        const char32_t code = codeAt(in, i, units);
        if (identStart(code)) {
            int j = i + units;
            while (j < n) {
                int u = 1;
                if (!identChar(codeAt(in, j, u))) break;
                j += u;
            }
            v.push_back(ident(in.mid(i, j - i)));
            i = j;
            continue;
        }
        // Decides what a dot before a digit means. After a name or ")" it is a separator, so "t.5"
        // gives t, dot, 5; elsewhere it starts a fraction, so "a > .5" gives the number .5.
        const bool afterName = !v.empty() && (v.back().name() || v.back().punct(")"));
        if (digit(c) || (c == QLatin1Char('.') && i + 1 < n && digit(in[i + 1]) && !afterName)) {
            const int j = numberEnd(in.constData(), n, i);
            // A letter straight after a number is an error, not the start of a new word: "12abc"
            // is refused and the message shows "12a".
            if (j < n && identStart(in[j].unicode())) syntax(kind, in.mid(i, j - i + 1));
            v.push_back(Tok{T::Number, in.mid(i, j - i), {}});
            i = j;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // '...' as in SQL; "..." is also a string in the Jet dialect.
            QString content;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (in[j] == c) {
                    // A doubled quote is one quote of the content. The content is collected
                    // unescaped and quoteString escapes it anew, so "it's" in double quotes
                    // becomes 'it''s'.
                    if (j + 1 < n && in[j + 1] == c) {
                        content += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                content += in[j++];
            }
            if (!closed) syntax(kind, in.mid(i));
            v.push_back(Tok{T::String, quoteString(content), {}});
            i = j;
            continue;
        }
        if (c == QLatin1Char('#')) {
            // The literal ends at the next "#", since there is no escape for it. The result is an
            // ordinary string token, so #3/5/2024# reaches the later passes as '2024-03-05'.
            const int j = in.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0) syntax(kind, in.mid(i));
            const auto lit = jetDateLiteral(in.mid(i + 1, j - i - 1));
            if (!lit) syntax(kind, in.mid(i, j - i + 1));
            v.push_back(Tok{T::String, quoteString(*lit), {}});
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
            const int j = in.indexOf(close, i + 1);
            // An unclosed name and an empty one, [], are both refused.
            if (j < 0 || j == i + 1) syntax(kind, in.mid(i));
            const QString nm = in.mid(i + 1, j - i - 1);
            // The quoted text goes to the store, and the bare lower-case name serves for
            // comparisons: [My Col] gives "My Col" and my col. As a QIdent the token is left alone
            // by mapWords, so [date] or [true] stays a name.
            v.push_back(Tok{T::QIdent, quoteIdent(nm), nm.toLower()});
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('?')) {
            v.push_back(Tok{T::Param, QStringLiteral("?"), {}});
            ++i;
            continue;
        }
        // Tried before single characters, otherwise "<=" would fall apart into "<" and "=" and the
        // passes that compare whole operators would miss it.
        static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
        bool done = false;
        if (i + 1 < n) {
            const QString p = in.mid(i, 2);
            for (const char* t : twoChar) {
                if (p == QLatin1String(t)) {
                    v.push_back(punct(p));
                    i += 2;
                    done = true;
                    break;
                }
            }
        }
        if (done) continue;
        // Jet joins strings with "&", which in SQLite is the bitwise and; "||" is the joining
        // operator there. Every other character left over becomes a token of its own, a surrogate
        // pair counting as one.
        if (c == QLatin1Char('&'))
            v.push_back(punct(QStringLiteral("||")));
        else
            v.push_back(punct(in.mid(i, units)));
        i += units;
    }
    return v;
}

// Names and functions of the dialect.
void mapWords(Toks& v) {
    struct Fn {
        const char* jet;
        const char* ours;
    };
    // Applied only where "(" follows the name, so a column called cdate is not touched. cint and
    // clng share one function.
    static const Fn fns[] = {
        {"datediff", "zv_datediff"}, {"datevalue", "zv_datevalue"}, {"timevalue", "zv_timevalue"},
        {"csng", "zv_csng"},         {"cdbl", "zv_cdbl"},           {"clng", "zv_clng"},
        {"cint", "zv_clng"},         {"cstr", "zv_cstr"},           {"cdate", "zv_cdate"},
    };
    Toks out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        Tok& t = v[i];
        if (t.t != T::Ident) {
            out.push_back(std::move(t));
            continue;
        }
        // The token before is looked up in out, because its slot in v has been moved from; the
        // token after is still intact in v. A name on either side of a dot belongs to a table or
        // column and is kept, so t.date and t.now survive.
        const bool qualified = (!out.empty() && out.back().punct(".")) || (i + 1 < v.size() && v[i + 1].punct("."));
        const bool call = i + 1 < v.size() && v[i + 1].punct("(");
        const bool emptyCall = call && i + 2 < v.size() && v[i + 2].punct(")");
        if (qualified) {
            out.push_back(std::move(t));
            continue;
        }
        if (!call && t.low == QLatin1String("true")) {
            // The text becomes 1 but low keeps "true". That mark is how Pass::booleans later tells
            // a written True from a plain number 1.
            out.push_back(Tok{T::Number, QStringLiteral("1"), t.low});
            continue;
        }
        if (!call && t.low == QLatin1String("false")) {
            out.push_back(Tok{T::Number, QStringLiteral("0"), t.low});
            continue;
        }
        // now is accepted with or without "()", and both give zv_now(). The parentheses are
        // written here, so those of the input are skipped below. An unquoted, unqualified column
        // named now would be taken for the function.
        if (t.low == QLatin1String("now") && (!call || emptyCall)) {
            out.push_back(ident(QStringLiteral("zv_now")));
            out.push_back(punct(QStringLiteral("(")));
            out.push_back(punct(QStringLiteral(")")));
            if (emptyCall) i += 2;
            continue;
        }
        // date and time are replaced only with an empty "()" behind them, since both are also
        // common column names.
        if (emptyCall && (t.low == QLatin1String("date") || t.low == QLatin1String("time"))) {
            out.push_back(
                ident(t.low == QLatin1String("date") ? QStringLiteral("zv_today") : QStringLiteral("zv_timeofday")));
            continue;  // the "()" follows
        }
        if (!call && t.low == QLatin1String("mod")) {
            out.push_back(punct(QStringLiteral("%")));
            continue;
        }
        if (!call && t.low == QLatin1String("distinctrow")) {
            out.push_back(ident(QStringLiteral("DISTINCT")));
            continue;
        }
        if (call) {
            bool mapped = false;
            for (const Fn& f : fns) {
                if (t.low == QLatin1String(f.jet)) {
                    out.push_back(ident(QString::fromLatin1(f.ours)));
                    mapped = true;
                    break;
                }
            }
            if (mapped) continue;
        }
        out.push_back(std::move(t));
    }
    v.swap(out);
}

// Names the SQL function that converts a value on its way into a column of type t. Null for Blob
// and Unknown: such values are written as they come.
const char* putFunction(ColType t) {
    switch (t) {
    case ColType::Integer: return "zv_put_int";
    case ColType::YesNo: return "zv_put_bool";
    case ColType::Date: return "zv_put_date";
    case ColType::Time: return "zv_put_time";
    case ColType::DateTime: return "zv_put_datetime";
    case ColType::Text: return "zv_put_text";
    case ColType::Single: return "zv_put_single";
    case ColType::Blob:
    case ColType::Unknown: break;
    }
    return nullptr;
}

// The rewrites that need the tokens as a whole or the column types. It keeps a reference to the
// Translation and fills it in as it goes, so the Translation must outlive it.
struct Pass {
    // May be null; each column type is then Unknown.
    const SchemaInfo* schema;
    Translation& tr;
    bool server = false;  // the server collates text only: a collation on a number is an error there

    ColType typeOf(const QString& table, const QString& col) {
        const ColType t = schema ? schema->columnType(table, col) : ColType::Unknown;
        // Recorded for values being written, as insert and update are the callers. termType asks
        // the schema directly and leaves this flag alone.
        if (t == ColType::Unknown) tr.unknownTypes = true;
        return t;
    }

    // Appends v[a, b) to out, wrapped in the conversion to t. A bound value alone written to a
    // whole-number or text column is marked with its conversion (Tok::bare), so that the
    // statement can also be given without it, for values that already have the column's type.
    static void wrap(Toks& out, Toks& v, size_t a, size_t b, ColType t) {
        const char* fn = putFunction(t);
        // Holds only for a lone "?": for an integer column all four tokens of zv_put_int(?) get
        // the mark, while ? + 1 is converted without it. Read before the loop below moves the
        // tokens out of v.
        const ColType bare = fn && b == a + 1 && v[a].t == T::Param && (t == ColType::Integer || t == ColType::Text)
                                 ? t
                                 : ColType::Unknown;
        if (fn) {
            out.push_back(ident(QString::fromLatin1(fn)));
            out.back().bare = bare;
            out.push_back(punct(QStringLiteral("(")));
            out.back().bare = bare;
        }
        for (size_t k = a; k < b; ++k) out.push_back(std::move(v[k]));
        if (bare != ColType::Unknown) out.back().bare = bare;
        if (fn) {
            out.push_back(punct(QStringLiteral(")")));
            out.back().bare = bare;
        }
    }

    // End of the expression starting at i: the first ',' or ')' at depth 0, or a stop word.
    static size_t exprEnd(const Toks& v, size_t i, bool stopAtWhere) {
        // Commas inside parentheses do not count: in "f(a, b), c" the end is the comma before c.
        // The same goes for a "where" inside a subquery. The result is v.size() when nothing stops
        // the scan.
        int depth = 0;
        for (; i < v.size(); ++i) {
            const Tok& t = v[i];
            if (t.punct("("))
                ++depth;
            else if (t.punct(")")) {
                if (depth == 0) return i;
                --depth;
            } else if (depth == 0 && (t.punct(",") || t.punct(";")))
                return i;
            else if (depth == 0 && stopAtWhere && t.word("where"))
                return i;
        }
        return i;
    }

    // insert into t [(cols)] values (...)[, (...)]
    void insert(Toks& v) {
        // A statement of another shape is left untouched, and tr.table stays unset. From here on
        // tokens are moved from v to out, so the code looks only at v[i] and beyond, never back.
        if (v.size() < 4 || !v[1].word("into") || !v[2].name()) return;
        tr.table = v[2].low;
        Toks out;
        out.reserve(v.size() + 16);
        size_t i = 0;
        for (; i < 3; ++i) out.push_back(std::move(v[i]));
        QStringList cols;
        if (i < v.size() && v[i].punct("(")) {
            out.push_back(std::move(v[i++]));
            while (i < v.size() && !v[i].punct(")")) {
                // a column, possibly qualified by its table: the store takes the bare name
                if (v[i].name() && i + 2 < v.size() && v[i + 1].punct(".") && v[i + 2].name()) i += 2;
                // The names are kept in written order, because the k-th value of a row takes its
                // type from cols[k].
                if (v[i].name()) cols << v[i].low;
                out.push_back(std::move(v[i++]));
            }
            if (i < v.size()) out.push_back(std::move(v[i++]));  // ")"
        } else if (schema) {
            // Without a column list the values follow the table's own columns, so the schema's
            // order stands in for it.
            cols = schema->columns(tr.table);
        }
        if (i < v.size() && v[i].word("values")) {
            out.push_back(std::move(v[i++]));
            while (i < v.size() && v[i].punct("(")) {
                out.push_back(std::move(v[i++]));
                // Starts again at 0 for each row, so that every row is matched against the columns
                // from the first one.
                int k = 0;
                while (i < v.size()) {
                    const size_t e = exprEnd(v, i, false);
                    const ColType t = k < cols.size() ? typeOf(tr.table, cols[k]) : ColType::Unknown;
                    // With an integer column a and a text column b, "(a, b) values (1, 'x')" ends
                    // as values (zv_put_int(1), zv_put_text('x')).
                    wrap(out, v, i, e, t);
                    ++k;
                    i = e;
                    if (i < v.size() && v[i].punct(",")) {
                        out.push_back(std::move(v[i++]));
                        continue;
                    }
                    break;
                }
                if (i < v.size() && v[i].punct(")")) out.push_back(std::move(v[i++]));
                if (i + 1 < v.size() && v[i].punct(",") && v[i + 1].punct("(")) {
                    out.push_back(std::move(v[i++]));
                    continue;
                }
                break;
            }
        } else {
            tr.unknownTypes = true;  // insert ... select: values pass as they come
        }
        for (; i < v.size(); ++i) out.push_back(std::move(v[i]));
        v.swap(out);
    }

    // update t set [t.]col = expr, ... [where ...]
    void update(Toks& v) {
        if (v.size() < 3 || !v[1].name()) return;
        tr.table = v[1].low;
        if (!v[2].word("set")) {
            // Something other than "set" follows the table name, so the assignments are not looked
            // at and the tokens stay as they are.
            tr.unknownTypes = true;
            return;
        }
        Toks out;
        out.reserve(v.size() + 16);
        size_t i = 0;
        for (; i < 3; ++i) out.push_back(std::move(v[i]));
        while (i < v.size()) {
            // Whatever does not read as "column = expression" ends the loop, and the remaining
            // tokens are copied unchanged below.
            if (!v[i].name()) break;
            if (i + 2 < v.size() && v[i + 1].punct(".") && v[i + 2].name()) i += 2;  // the table's name goes
            const QString col = v[i].low;
            out.push_back(std::move(v[i++]));
            if (i >= v.size() || !v[i].punct("=")) break;
            out.push_back(std::move(v[i++]));
            const size_t e = exprEnd(v, i, true);
            // "where" ends the last value, so the condition stays outside the conversion: "set n =
            // 5 where id = 1" on an integer column gives n = zv_put_int(5) where id = 1.
            wrap(out, v, i, e, typeOf(tr.table, col));
            i = e;
            if (i < v.size() && v[i].punct(",")) {
                out.push_back(std::move(v[i++]));
                continue;
            }
            break;
        }
        for (; i < v.size(); ++i) out.push_back(std::move(v[i]));
        v.swap(out);
    }

    // The tables a statement names, looked for once and only when a term needs them (a term of
    // "table.column" whose table knows the column does not).
    struct Tables {
        const Pass& pass;
        const Toks& v;
        // Kept apart from the list, so that an empty result is remembered too and the schema is
        // not searched again.
        bool known = false;
        QStringList list;
        const QStringList& get() {
            if (!known) list = pass.tablesOf(v);
            known = true;
            return list;
        }
    };

    // The type of an ORDER BY term that is a plain column; Unknown otherwise.
    ColType termType(const Toks& v, size_t a, size_t b, Tables& tables) {
        // Not a single-type lookup: the column is searched in the table it names and then, if that
        // gives nothing (an alias, for instance), in all tables of the statement.
        QString table, col;
        if (!schema || !plainColumn(v, a, b, table, col)) return ColType::Unknown;
        if (!table.isEmpty()) {
            const ColType t = schema->columnType(table, col);
            if (t != ColType::Unknown) return t;
        }
        ColType found = ColType::Unknown;
        for (const QString& tb : tables.get()) {
            const ColType t = schema->columnType(tb, col);
            if (t == ColType::Unknown) continue;
            // Text wins over other types when several tables have a column of this name; otherwise
            // the last type found counts.
            if (t == ColType::Text) return ColType::Text;
            found = t;
        }
        return found;
    }

    // The tables a statement names (known to the schema). Only a name that may be a table is
    // looked for: not the column of "table.column", nor a word of SQL that names no table unquoted
    // (on the data files each name looked for is a read of the schema, once a connection).
    QStringList tablesOf(const Toks& v) const {
        QStringList tables;
        if (!schema) return tables;
        for (size_t i = 0; i < v.size(); ++i) {
            const Tok& t = v[i];
            // A quoted name skips the word test, so a table called [order] is still found.
            if (!t.name() || (i > 0 && v[i - 1].punct(".")) || (t.t == T::Ident && sqlWord(t.low))) continue;
            if (!tables.contains(t.low) && !schema->columns(t.low).isEmpty()) tables << t.low;
        }
        return tables;
    }
    static bool sqlWord(const QString& w) {
        static const QSet<QString> words = {
            QStringLiteral("select"), QStringLiteral("from"),  QStringLiteral("where"),    QStringLiteral("and"),
            QStringLiteral("or"),     QStringLiteral("not"),   QStringLiteral("order"),    QStringLiteral("by"),
            QStringLiteral("group"),  QStringLiteral("as"),    QStringLiteral("on"),       QStringLiteral("in"),
            QStringLiteral("is"),     QStringLiteral("null"),  QStringLiteral("like"),     QStringLiteral("between"),
            QStringLiteral("asc"),    QStringLiteral("desc"),  QStringLiteral("distinct"), QStringLiteral("having"),
            QStringLiteral("join"),   QStringLiteral("inner"), QStringLiteral("left"),     QStringLiteral("set"),
            QStringLiteral("values"), QStringLiteral("into"),  QStringLiteral("update"),   QStringLiteral("insert"),
            QStringLiteral("delete"), QStringLiteral("union"), QStringLiteral("exists"),   QStringLiteral("case"),
            QStringLiteral("when"),   QStringLiteral("then"),  QStringLiteral("else"),     QStringLiteral("end")};
        return words.contains(w);
    }

    // "yesno = True" is "yesno <> 0" (and "= False" is "= 0", "<> True" is "= 0"): a yes/no
    // column holds any non-zero value for true, as Jet's -1 written by another program.
    void booleans(Toks& v) {
        // Relies on mapWords for the "true" mark and changes only the text of tokens in place, so
        // the positions and the reference held by tables stay valid. False needs no work: it is
        // already 0, and "= 0" is the right test for it.
        Tables tables{*this, v};
        for (size_t i = 2; i < v.size(); ++i) {
            const Tok& b = v[i];
            if (b.t != T::Number || b.low.isEmpty() || b.low != QLatin1String("true")) continue;
            const bool eq = v[i - 1].punct("=") || v[i - 1].punct("==");
            const bool ne = v[i - 1].punct("<>") || v[i - 1].punct("!=");
            if (!eq && !ne) continue;
            const size_t end = i - 1;
            size_t a = end - 1;
            // Steps back over "table." so that termType sees the whole name. If yet another dot
            // stands before it, the name has more parts than can be resolved and the comparison is
            // left alone.
            if (a >= 2 && v[a].name() && v[a - 1].punct(".") && v[a - 2].name()) a -= 2;
            if (!v[a].name() || (a > 0 && v[a - 1].punct("."))) continue;
            if (termType(v, a, end, tables) != ColType::YesNo) continue;
            // The operator is turned round along with the value: "flag = 1" becomes "flag <> 0",
            // and "flag <> 1" becomes "flag = 0".
            v[i - 1].s = eq ? QStringLiteral("<>") : QStringLiteral("=");
            v[i].s = QStringLiteral("0");
        }
    }

    // ORDER BY terms on text get the Russian collation.
    void orderBy(Toks& v) {
        // Positions are collected first and the tokens moved only afterwards, because tables and
        // termType still read v during the scan.
        std::vector<size_t> inserts;
        Tables tables{*this, v};
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            if (!(v[i].word("order") && v[i + 1].word("by"))) continue;
            size_t a = i + 2;
            int depth = 0;
            // One round past the last token is made, so that a term ending with the statement is
            // closed like one ending at a comma. Only a comma, a closing parenthesis or a final
            // word at depth 0 ends a term.
            for (size_t j = a;; ++j) {
                bool end = j >= v.size();
                bool termEnd = end;
                if (!end) {
                    const Tok& t = v[j];
                    if (t.punct("("))
                        ++depth;
                    else if (t.punct(")")) {
                        if (depth == 0)
                            termEnd = end = true;
                        else
                            --depth;
                    } else if (depth == 0 && t.punct(","))
                        termEnd = true;
                    else if (depth == 0 && (t.punct(";") || t.word("limit") || t.word("offset")))
                        termEnd = end = true;
                }
                if (termEnd) {
                    if (j > a) {
                        size_t ins = j;
                        // COLLATE belongs before the direction: "name desc" becomes "name COLLATE
                        // zv_ru desc".
                        if (v[j - 1].word("asc") || v[j - 1].word("desc")) --ins;
                        bool hasCollate = false;
                        for (size_t k = a; k < j; ++k) hasCollate = hasCollate || v[k].word("collate");
                        if (!hasCollate && ins > a) {
                            const ColType t = termType(v, a, ins, tables);
                            // An unknown type, as for an expression, still gets the collation on
                            // SQLite, where it does not affect numbers. On the server it would be
                            // an error for a number, so there only known text gets it.
                            if (t == ColType::Text || (t == ColType::Unknown && !server)) inserts.push_back(ins);
                        }
                    }
                    a = j + 1;
                    if (end) {
                        // The search for further ORDER BY clauses goes on after the end of this
                        // one, such as the ")" of a subquery.
                        i = j;
                        break;
                    }
                }
            }
        }
        if (inserts.empty()) return;
        Toks out;
        out.reserve(v.size() + 2 * inserts.size());
        size_t next = 0;
        // The positions are in ascending order, so one merge is enough. k runs up to v.size()
        // itself, because a term at the very end has its insertion point there.
        for (size_t k = 0; k <= v.size(); ++k) {
            while (next < inserts.size() && inserts[next] == k) {
                out.push_back(ident(QStringLiteral("COLLATE")));
                out.push_back(ident(QStringLiteral("zv_ru")));
                ++next;
            }
            if (k < v.size()) out.push_back(std::move(v[k]));
        }
        v.swap(out);
    }
};

// Keeps t.a and f(x, y) tight and puts a space between other neighbours. Two minus signs therefore
// stay apart and cannot join into "--", which starts a comment in SQL. Before "(" the space is
// dropped only after an unquoted word.
bool spaceBetween(const Tok& a, const Tok& b) {
    if (b.punct(".") || a.punct(".") || b.punct(",") || b.punct(")") || a.punct("(")) return false;
    if (b.punct("(") && a.t == T::Ident) return false;
    return true;
}

// The passes both dialects share: tokens in the SQLite form of the dialect.
Toks commonPasses(const QString& jet, const SchemaInfo* schema, Translation& tr, bool server) {
    // Set first, since every syntax error from here on carries the kind.
    tr.kind = kindOfFirstWord(jet);
    Toks v = tokenize(jet, tr.kind);
    // One statement: a trailing ";" is allowed, anything after it is not.
    while (!v.empty() && v.back().punct(";")) v.pop_back();
    // Works on tokens, so a ";" inside a string literal or a quoted name does not count as a
    // separator.
    for (const Tok& t : v)
        if (t.punct(";")) syntax(tr.kind, jet);
    // Catches empty text and text of nothing but ";". The passes below can count on at least one
    // token.
    if (v.empty()) syntax(tr.kind, jet);
    // Must run before the Pass: booleans needs the mark it leaves on True, and the new function
    // names have to be in place before values are wrapped.
    mapWords(v);
    Pass pass{schema, tr, server};
    if (tr.kind == StatementKind::Insert)
        pass.insert(v);
    else if (tr.kind == StatementKind::Update)
        pass.update(v);
    else if (tr.kind == StatementKind::Delete && v.size() > 2 && v[1].word("from") && v[2].name())
        tr.table = v[2].low;
    // Has to follow update. There "set flag = True" has become flag = zv_put_bool(1), where "("
    // and not "=" stands before the 1, so it is not mistaken for a comparison. Run earlier, this
    // pass would turn the assignment into "flag <> 0".
    pass.booleans(v);
    pass.orderBy(v);
    return v;
}

}  // namespace store::dialect
