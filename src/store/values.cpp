/*
 * Supplies the SQL functions that translated statements call on a SQLite connection, and carries
 * values between QVariant and SQLite's columns and parameters. Dates and times are stored as
 * fixed-width text, yyyy-mm-dd and hh:mm:ss, with a blank between them when both are there. The
 * SQL functions read a date or time argument through momentOf into a Moment and write the result
 * back with the same formatters that bindValue uses, so both ways of writing give one form. Number
 * formats and the clock come from the DBEngine that registerFunctions hands to SQLite as user
 * data, so that engine must outlive the functions' use.
 */
#include "store/values.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "store/collation.h"
#include "store/engine.h"
#include <QDateTime>
#include <cfloat>
#include <cmath>
#include <sqlite3.h>

namespace store {

namespace {

// Day 0 of the serial numbers: serial 2 is 1900-01-01. It also stands in as the date of a value
// that is a time alone.
const QDate kZeroDate(1899, 12, 30);

// The engine whose connection runs the function.
const DBEngine& engineOf(sqlite3_context* c) { return *static_cast<const DBEngine*>(sqlite3_user_data(c)); }

// The engine's formats are asked for on each call, so a change there is seen by the next one. The
// shared defaults serve an engine that has none; being static, they can be returned by reference.
const platform::SystemFormats& fmt(sqlite3_context* c) {
    static const platform::SystemFormats defaults;
    const platform::SystemFormats* f = engineOf(c).formats();
    return f ? *f : defaults;
}

// Takes one reading of the clock and cuts it to whole seconds, the finest step the stored text can
// hold.
QDateTime clockNow(sqlite3_context* ctx) {
    const platform::Clock* c = engineOf(ctx).clock();
    QDateTime t = c ? c->now() : QDateTime::currentDateTime();
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

inline int dig(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Reads exactly two characters, so the caller must have checked the length. v is left alone unless
// both are digits.
bool num2(const char* s, int& v) {
    const int a = dig(s[0]), b = dig(s[1]);
    if (a < 0 || b < 0) return false;
    v = a * 10 + b;
    return true;
}

void put2(char* p, int v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}

// Writes ten characters and no terminating zero, so callers must pass the returned length on. A
// year that does not fit four digits is written as 0000, which keeps the width fixed.
int formatDate(char* p, const QDate& d) {
    int y = d.year();
    if (y < 0 || y > 9999) y = 0;
    p[0] = char('0' + y / 1000);
    p[1] = char('0' + y / 100 % 10);
    p[2] = char('0' + y / 10 % 10);
    p[3] = char('0' + y % 10);
    p[4] = '-';
    put2(p + 5, d.month());
    p[7] = '-';
    put2(p + 8, d.day());
    return 10;
}

// Takes seconds of the day, 0 to 86399, and writes eight characters without a terminating zero:
// 3723 gives 01:02:03.
int formatTime(char* p, int secs) {
    put2(p, secs / 3600);
    p[2] = ':';
    put2(p + 3, secs / 60 % 60);
    p[5] = ':';
    put2(p + 6, secs % 60);
    return 8;
}

// A date and time value as the functions see it: a date (1899-12-30 for a time alone) and
// the seconds of the day.
struct Moment {
    // The defaults matter: a time alone keeps the zero date and a date alone keeps midnight, so
    // either can be used as a full moment. The two flags record which parts the value really had;
    // cdate chooses its output form by them.
    QDate date = kZeroDate;
    int secs = 0;
    bool hasDate = false;
    bool hasTime = false;
    // Counted from the zero date in 64 bits, so two times without a date differ by just their
    // seconds.
    qint64 totalSeconds() const { return kZeroDate.daysTo(date) * 86400 + secs; }
};

// Null and Bad are kept apart because callers answer them differently: Null becomes an SQL NULL,
// Bad makes the statement fail.
enum class Got {
    Ok,
    Null,
    Bad
};

// Splits a serial number into whole days and a fraction of a day: 2.75 gives 1900-01-01 and 0.75 *
// 86400 = 64800 seconds, which is 18:00:00.
Moment fromSerial(double v) {
    Moment m;
    const double days = std::floor(v);
    m.date = kZeroDate.addDays(qint64(days));
    m.secs = int(std::llround((v - days) * 86400.0));
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.9 seconds and rounds to
    // 86400. That is carried into the next day, so secs stays below 86400 as formatTime needs.
    if (m.secs >= 86400) {
        m.secs -= 86400;
        m.date = m.date.addDays(1);
    }
    m.hasDate = days != 0;
    m.hasTime = m.secs != 0;
    return m;
}

// Reads a date or time from a number or a text. The fixed store forms are tried first, then a
// short time by hand, and the system's parser last, so stored values never depend on the system's
// settings. A blob is Bad.
Got momentOf(sqlite3_context* c, sqlite3_value* v, Moment& m) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return Got::Null;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // Tested before fromSerial, whose cast to qint64 is undefined for an infinite or huge
        // value.
        if (!std::isfinite(d) || std::fabs(d) > 2958465.0) return Got::Bad;
        m = fromSerial(d);
        return Got::Ok;
    }
    case SQLITE_TEXT: break;
    default: return Got::Bad;
    }
    // The text is asked for before its length: sqlite3_value_text may convert the value to UTF-8,
    // and the byte count must be that of the converted text.
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    QDate d;
    QTime t;
    // parseStoreDate looks at the first ten characters only, so the exact length is checked here.
    // A text such as 22.12.2026 has ten characters too, but fails on the dashes and goes on to the
    // system's parser.
    if (n == 10 && parseStoreDate(s, n, d)) {
        m.date = d;
        m.hasDate = true;
        return Got::Ok;
    }
    if (n == 8 && parseStoreTime(s, n, t)) {
        m.secs = t.msecsSinceStartOfDay() / 1000;
        m.hasTime = true;
        return Got::Ok;
    }
    // The offsets are fixed: date at 0, separator at 10, time at 11. Both the blank and the ISO
    // letter T are taken as separator.
    if (n == 19 && (s[10] == ' ' || s[10] == 'T') && parseStoreDate(s, 10, d) && parseStoreTime(s + 11, 8, t)) {
        m.date = d;
        m.secs = t.msecsSinceStartOfDay() / 1000;
        m.hasDate = m.hasTime = true;
        return Got::Ok;
    }
    // A time as the screens write it: H:mm:ss (or H:mm), without the system's parser.
    if (n >= 4 && n <= 8) {
        // Collects up to three numbers of one or two digits between colons. 9:05:03 gives parts 9,
        // 5, 3 and so 32400 + 300 + 3 = 32703 seconds; 9:05 leaves the seconds at 0. The test
        // parts < 2 keeps the index inside the array.
        int part[3] = {0, 0, 0}, parts = 0, digits = 0;
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            const int dv = dig(s[i]);
            if (dv >= 0) {
                part[parts] = part[parts] * 10 + dv;
                ok = ++digits <= 2;
            } else if (s[i] == ':' && digits > 0 && parts < 2) {
                ++parts;
                digits = 0;
            } else {
                ok = false;
            }
        }
        // At least one colon is required, so four bare digits such as 2026 are not taken for a
        // time here and go on to the system's parser.
        if (ok && parts >= 1 && digits > 0) {
            // A text with the shape of a time but numbers out of range, such as 25:00, is Bad at
            // once and does not get a second reading by the system's parser.
            if (part[0] < 24 && part[1] < 60 && part[2] < 60) {
                m.secs = part[0] * 3600 + part[1] * 60 + part[2];
                m.hasTime = true;
                return Got::Ok;
            }
            return Got::Bad;
        }
    }
    // The system's forms: 22.12.2026, 9:05:03, 22.12.2026 10:00:00.
    const QString q = QString::fromUtf8(s, n).trimmed();
    if (const auto dt = fmt(c).parseDateTime(q)) {
        m.date = dt->date();
        m.secs = dt->time().msecsSinceStartOfDay() / 1000;
        // The parser gives a date and a time in one value, so the flags are worked out again. The
        // zero date counts as no date. For a real date, midnight counts as a time only if the text
        // has a colon: 22.12.2026 0:00:00 has one, 22.12.2026 has none.
        m.hasDate = m.date != kZeroDate;
        m.hasTime = !m.hasDate || m.secs != 0 || q.contains(QLatin1Char(':'));
        return Got::Ok;
    }
    return Got::Bad;
}

// Sets an error as the function's result, which makes SQLite end the statement with this text as
// the message. The callers return straight after it, so no later result replaces the error.
void fail(sqlite3_context* c) { sqlite3_result_error(c, "zv:3464", -1); }

// The buffer has no terminating zero, hence the explicit length, and it lies on the stack, hence
// SQLITE_TRANSIENT, which makes SQLite copy it before the call returns. The two functions below
// work the same way.
void resultDate(sqlite3_context* c, const QDate& d) {
    char b[10];
    sqlite3_result_text(c, b, formatDate(b, d), SQLITE_TRANSIENT);
}

void resultTime(sqlite3_context* c, int secs) {
    char b[8];
    sqlite3_result_text(c, b, formatTime(b, secs), SQLITE_TRANSIENT);
}

void resultDateTime(sqlite3_context* c, const QDate& d, int secs) {
    char b[19];
    formatDate(b, d);
    b[10] = ' ';
    formatTime(b + 11, secs);
    sqlite3_result_text(c, b, 19, SQLITE_TRANSIENT);
}

// A number from a value: numbers as they are, text in the system's format (decimal comma, or
// a point).
std::optional<double> numberOf(sqlite3_context* c, sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        const QString q =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        return fmt(c).parseNumber(q);
    }
    default: return std::nullopt;
    }
}

// Whole numbers round half to even, as Jet converts.
bool wholeOf(sqlite3_context* c, sqlite3_value* v, qint64& out) {
    // Integers are passed on without going through double, which would lose digits beyond 2^53.
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        out = sqlite3_value_int64(v);
        return true;
    }
    const auto d = numberOf(c, v);
    if (!d || !std::isfinite(*d)) return false;
    // nearbyint follows the current rounding mode, by default half to even: 2.5 becomes 2 and 3.5
    // becomes 4. The limits are checked before the cast, since casting a double outside the range
    // of qint64 is undefined; 9.2e18 lies just inside it.
    const double r = std::nearbyint(*d);
    if (r < -9.2e18 || r > 9.2e18) return false;
    out = qint64(r);
    return true;
}

// ---- conversions on write -----------------------------------------------------------------

void putInt(sqlite3_context* c, int, sqlite3_value** a) {
    // NULL has to be caught here, because wholeOf reports it as a failure and an empty value would
    // then be refused.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
    qint64 v;
    if (!wholeOf(c, a[0], v)) return fail(c);
    sqlite3_result_int64(c, v);
}

// Brings a value to 1, 0 or NULL. Numbers count as true when they are not zero, so -1 is stored as
// 1. Text is looked up as a word first and read as a number after that; text that is neither
// fails.
void putBool(sqlite3_context* c, int, sqlite3_value** a) {
    switch (sqlite3_value_type(a[0])) {
    case SQLITE_NULL: return sqlite3_result_null(c);
    case SQLITE_INTEGER: return sqlite3_result_int(c, sqlite3_value_int64(a[0]) != 0 ? 1 : 0);
    case SQLITE_FLOAT: return sqlite3_result_int(c, sqlite3_value_double(a[0]) != 0.0 ? 1 : 0);
    case SQLITE_TEXT: {
        const QString q =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(a[0])), sqlite3_value_bytes(a[0]))
                .trimmed()
                .toLower();
        static const char* const yes[] = {"true", "yes", "on", "да", "истина"};
        static const char* const no[] = {"false", "no", "off", "нет", "ложь"};
        // Compared as QString after toLower, which handles Cyrillic capitals as well, so "Да"
        // matches.
        for (const char* w : yes)
            if (q == QString::fromUtf8(w)) return sqlite3_result_int(c, 1);
        for (const char* w : no)
            if (q == QString::fromUtf8(w)) return sqlite3_result_int(c, 0);
        if (const auto d = fmt(c).parseNumber(q)) return sqlite3_result_int(c, *d != 0.0 ? 1 : 0);
        return fail(c);
    }
    default: return fail(c);
    }
}

// The moment a value names, written by out: an empty value stays empty, one that names none fails.
template <class Out>
void putMoment(sqlite3_context* c, sqlite3_value* v, Out out) {
    Moment m;
    switch (momentOf(c, v, m)) {
    case Got::Null: return sqlite3_result_null(c);
    case Got::Bad: return fail(c);
    case Got::Ok: return out(m);
    }
}

// Keeps the date and drops the time: 2026-12-22 10:00:00 is stored as 2026-12-22. A time alone
// gives the zero date, 1899-12-30.
void putDate(sqlite3_context* c, int, sqlite3_value** a) {
    putMoment(c, a[0], [c](const Moment& m) { resultDate(c, m.date); });
}

// Keeps the time and drops the date; a date alone gives 00:00:00.
void putTime(sqlite3_context* c, int, sqlite3_value** a) {
    putMoment(c, a[0], [c](const Moment& m) { resultTime(c, m.secs); });
}

// Writes both parts in any case, filling a missing time with midnight and a missing date with the
// zero date.
void putDateTime(sqlite3_context* c, int, sqlite3_value** a) {
    putMoment(c, a[0], [c](const Moment& m) { resultDateTime(c, m.date, m.secs); });
}

// Text passes through unchanged. Whole numbers are written as plain digits, but fractions in the
// engine's number format, so their decimal sign depends on it. Blobs fail.
void putText(sqlite3_context* c, int, sqlite3_value** a) {
    switch (sqlite3_value_type(a[0])) {
    case SQLITE_NULL: return sqlite3_result_null(c);
    case SQLITE_TEXT: return sqlite3_result_value(c, a[0]);
    case SQLITE_INTEGER: {
        const QByteArray b = QByteArray::number(sqlite3_value_int64(a[0]));
        return sqlite3_result_text(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case SQLITE_FLOAT: {
        const QByteArray b = fmt(c).number(sqlite3_value_double(a[0])).toUtf8();
        return sqlite3_result_text(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: return fail(c);
    }
}

void putSingle(sqlite3_context* c, int, sqlite3_value** a) {
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
    const auto d = numberOf(c, a[0]);
    // The size is checked before the narrowing, because converting a double beyond FLT_MAX to
    // float is undefined.
    if (!d || !std::isfinite(*d) || std::fabs(*d) > double(FLT_MAX)) return fail(c);
    // The trip through float leaves single precision in the stored double: 0.1 becomes about
    // 0.10000000149.
    sqlite3_result_double(c, double(float(*d)));
}

// ---- functions of the dialect -------------------------------------------------------------

void cdbl(sqlite3_context* c, int, sqlite3_value** a) {
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
    const auto d = numberOf(c, a[0]);
    if (!d || !std::isfinite(*d)) return fail(c);
    sqlite3_result_double(c, *d);
}

// Returns the shortest form that holds the value: serial 2 gives 1900-01-01, 0.75 gives 18:00:00,
// and 2.75 gives 1900-01-01 18:00:00. A value with neither part, serial 0, comes out as the zero
// date because the time is tested first.
void cdate(sqlite3_context* c, int, sqlite3_value** a) {
    Moment m;
    switch (momentOf(c, a[0], m)) {
    case Got::Null: return sqlite3_result_null(c);
    case Got::Bad: return fail(c);
    case Got::Ok:
        if (!m.hasTime) return resultDate(c, m.date);
        if (!m.hasDate) return resultTime(c, m.secs);
        return resultDateTime(c, m.date, m.secs);
    }
}

void datevalue(sqlite3_context* c, int n, sqlite3_value** a) { putDate(c, n, a); }
void timevalue(sqlite3_context* c, int n, sqlite3_value** a) { putTime(c, n, a); }

void now(sqlite3_context* c, int, sqlite3_value**) {
    // Date and time are taken from one reading, so they cannot fall on different sides of
    // midnight.
    const QDateTime t = clockNow(c);
    resultDateTime(c, t.date(), t.time().msecsSinceStartOfDay() / 1000);
}

void today(sqlite3_context* c, int, sqlite3_value**) { resultDate(c, clockNow(c).date()); }

void timeofday(sqlite3_context* c, int, sqlite3_value**) {
    resultTime(c, clockNow(c).time().msecsSinceStartOfDay() / 1000);
}

// Division rounded down, where C++ rounds towards zero: floorDiv(-1, 60) is -1. Without it the
// units on both sides of zero would share the number 0, and a boundary crossed there would not be
// counted.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// DateDiff(unit, a, b): how many unit boundaries lie between a and b (b - a).
void datediff(sqlite3_context* c, int n, sqlite3_value** a) {
    // The function is registered for any number of arguments, so the count is checked here before
    // a[0] to a[2] are read. Arguments after the third are ignored.
    if (n < 3) return fail(c);
    if (sqlite3_value_type(a[0]) != SQLITE_TEXT) return fail(c);
    const QByteArray unit = QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(a[0]))).trimmed().toLower();
    Moment x, y;
    const Got gx = momentOf(c, a[1], x), gy = momentOf(c, a[2], y);
    // NULL is tested before Bad, so an empty value on one side gives NULL even when the other side
    // cannot be read.
    if (gx == Got::Null || gy == Got::Null) return sqlite3_result_null(c);
    if (gx == Got::Bad || gy == Got::Bad) return fail(c);
    const qint64 sx = x.totalSeconds(), sy = y.totalSeconds();
    qint64 r = 0;
    // Except for "s" and "w", boundaries are counted, not elapsed time: 10:00:59 to 10:01:00 is 1
    // for "n", and 2026-12-31 to 2027-01-01 is 1 for "m", "q" and "yyyy". "w" is the number of
    // full seven-day spans, so 13 days give 1. The result is negative when b is before a.
    if (unit == "s")
        r = sy - sx;
    else if (unit == "n")
        r = floorDiv(sy, 60) - floorDiv(sx, 60);
    else if (unit == "h")
        r = floorDiv(sy, 3600) - floorDiv(sx, 3600);
    else if (unit == "d" || unit == "y")
        r = x.date.daysTo(y.date);
    else if (unit == "w")
        r = x.date.daysTo(y.date) / 7;
    else if (unit == "ww") {
        // Sundays crossed (weeks starting on Sunday)
        const qint64 dx = kZeroDate.daysTo(x.date), dy = kZeroDate.daysTo(y.date);  // 1899-12-30 was a Saturday
        // Adding 6 makes the quotient step up on Sundays: day 0, a Saturday, gives 6 / 7 = 0 and
        // day 1, a Sunday, gives 7 / 7 = 1. From that Sunday to the next Saturday, day 7, both
        // give 1 and the difference is 0.
        r = floorDiv(dy + 6, 7) - floorDiv(dx + 6, 7);
    } else if (unit == "m")
        r = qint64(y.date.year() - x.date.year()) * 12 + (y.date.month() - x.date.month());
    else if (unit == "q")
        r = qint64(y.date.year() - x.date.year()) * 4 + ((y.date.month() - 1) / 3 - (x.date.month() - 1) / 3);
    else if (unit == "yyyy")
        r = y.date.year() - x.date.year();
    else
        return fail(c);
    sqlite3_result_int64(c, r);
}

}  // namespace

// Checks the first ten characters and ignores what follows, so callers that need an exact form
// must test n themselves. d is written before the calendar check that refuses 2026-02-30; use it
// only when the result is true.
bool parseStoreDate(const char* s, int n, QDate& d) {
    if (n < 10 || s[4] != '-' || s[7] != '-') return false;
    int y1, y2, mo, da;
    if (!num2(s, y1) || !num2(s + 2, y2) || !num2(s + 5, mo) || !num2(s + 8, da)) return false;
    d = QDate(y1 * 100 + y2, mo, da);
    return d.isValid();
}

// Like parseStoreDate, reads a fixed prefix, here eight characters, and t counts only when the
// result is true. QTime refuses an hour of 24 or a minute of 60.
bool parseStoreTime(const char* s, int n, QTime& t) {
    if (n < 8 || s[2] != ':' || s[5] != ':') return false;
    int h, mi, se;
    if (!num2(s, h) || !num2(s + 3, mi) || !num2(s + 6, se)) return false;
    t = QTime(h, mi, se);
    return t.isValid();
}

QString storeDate(const QDate& d) {
    char b[10];
    return QString::fromLatin1(b, formatDate(b, d));
}

QString storeTime(const QTime& t) {
    char b[8];
    return QString::fromLatin1(b, formatTime(b, t.msecsSinceStartOfDay() / 1000));
}

QString storeDateTime(const QDate& d, const QTime& t) { return storeDate(d) + QLatin1Char(' ') + storeTime(t); }

// Chooses by the storage type the value really has, then by the declared type t, since SQLite lets
// a column hold values of another type. A value that does not fit t is still returned in its own
// form and not dropped. Text and blobs are copied, because SQLite's pointers do not outlast the
// next step.
QVariant readColumn(sqlite3_stmt* st, int i, ColType t) {
    // one call for the column, then the cheaper value calls
    sqlite3_value* val = sqlite3_column_value(st, i);
    const int type = sqlite3_value_type(val);
    switch (type) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_value_int64(val);
        switch (t) {
        case ColType::YesNo: return QVariant(v != 0);
        case ColType::Single: return QVariant(double(v));
        case ColType::Date: return QVariant(fromSerial(double(v)).date);
        case ColType::Text: return QVariant(QString::number(v));
        default: break;
        }
        // Values in the range of int come back as int and larger ones as qlonglong, so callers
        // must not count on one QVariant type for whole numbers.
        if (v >= INT_MIN && v <= INT_MAX) return QVariant(int(v));
        return QVariant(qlonglong(v));
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(val);
        if (t == ColType::YesNo) return QVariant(v != 0.0);
        // A number in a time column is read as a serial, of which only the fraction of the day
        // counts: 0.5 gives 12:00:00.
        if (t == ColType::Time) return QVariant(QTime(0, 0).addSecs(fromSerial(v).secs));
        return QVariant(v);
    }
    case SQLITE_TEXT: {
        const char* s = reinterpret_cast<const char*>(sqlite3_value_text(val));
        const int n = sqlite3_value_bytes(val);
        QDate d;
        QTime tm;
        switch (t) {
        case ColType::Date:
            // A full date and time is accepted in a date column too, and its time is left out. The
            // length test is needed because parseStoreDate would accept any longer text.
            if (parseStoreDate(s, n, d) && (n == 10 || n == 19)) return QVariant(d);
            break;
        case ColType::Time:
            if (n == 8 && parseStoreTime(s, n, tm)) return QVariant(tm);
            if (n == 19 && parseStoreTime(s + 11, 8, tm)) return QVariant(tm);
            break;
        case ColType::DateTime:
            // The three stored forms all become a QDateTime: a date alone gets midnight, a time
            // alone the zero date.
            if (n == 19 && parseStoreDate(s, 10, d) && parseStoreTime(s + 11, 8, tm)) return QVariant(QDateTime(d, tm));
            if (n == 10 && parseStoreDate(s, n, d)) return QVariant(QDateTime(d, QTime(0, 0)));
            if (n == 8 && parseStoreTime(s, n, tm)) return QVariant(QDateTime(kZeroDate, tm));
            break;
        case ColType::YesNo: {
            const QByteArray b = QByteArray(s, n).trimmed().toLower();
            if (b == "true") return QVariant(true);
            if (b == "false") return QVariant(false);
            break;
        }
        case ColType::Blob: return QVariant(QByteArray(s, n));
        default: break;
        }
        // Reached by text columns and by text that did not match its declared type, which comes
        // back as it is stored.
        return QVariant(QString::fromUtf8(s, n));
    }
    case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_value_blob(val));
        return QVariant(QByteArray(p, sqlite3_value_bytes(val)));
    }
    }
    return QVariant();
}

// Binds v as parameter i, counted from 1, and returns SQLite's result code. room may be null; if
// given, its bytes must stay unchanged for as long as the statement can read the binding.
int bindValue(sqlite3_stmt* st, int i, const QVariant& v, BindRoom* room) {
    if (!v.isValid()) return sqlite3_bind_null(st, i);
    const int type = v.typeId();
    // The integers and short plain texts every recorded answer binds (its numbers, its time, the
    // workstation's name), read in place. A text SQLite reads from the statement's room as it
    // lies, or else from a copy of its own.
    if (type == QMetaType::LongLong) return sqlite3_bind_int64(st, i, *static_cast<const qlonglong*>(v.constData()));
    if (type == QMetaType::QString) {
        const QString& t = *static_cast<const QString*>(v.constData());
        char local[64];
        const qsizetype n = t.size();
        const bool inRoom = room && n <= qsizetype(sizeof room->bytes) - room->used;
        char* buf = inRoom ? room->bytes + room->used : local;
        // When the text fits neither the room nor the local buffer, ascii starts false, so the
        // loop does not run and nothing is written; the text is then converted in the default
        // branch below.
        bool ascii = inRoom || n <= qsizetype(sizeof local);
        for (qsizetype k = 0; k < n && ascii; ++k) {
            const char16_t c = t.at(k).unicode();
            // The first character outside ASCII ends the copying. What was already written to the
            // room is not claimed, because used moves on only after success, and the next text
            // overwrites it.
            ascii = c < 0x80;
            buf[k] = char(c);
        }
        if (ascii && inRoom) {
            // Claims the bytes so that the next parameter is placed after them: with used at 10,
            // an eight-character time fills 10 to 17 and used becomes 18. SQLITE_STATIC then
            // spares SQLite a copy.
            room->used += int(n);
            return sqlite3_bind_text(st, i, buf, int(n), SQLITE_STATIC);
        }
        // The local buffer ends with this call, so SQLite has to take its own copy.
        if (ascii) return sqlite3_bind_text(st, i, buf, int(n), SQLITE_TRANSIENT);
    }
    switch (type) {
    case QMetaType::Nullptr: return sqlite3_bind_null(st, i);
    case QMetaType::Bool: return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // An invalid date is bound as NULL; otherwise formatDate would store zeros for it. Invalid
        // times and date-times below are treated alike.
        if (!d.isValid()) return sqlite3_bind_null(st, i);
        const QByteArray b = storeDate(d).toLatin1();
        return sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid()) return sqlite3_bind_null(st, i);
        const QByteArray b = storeTime(t).toLatin1();
        return sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (!t.isValid()) return sqlite3_bind_null(st, i);
        // Date and time are stored as the QDateTime shows them, without its time zone and without
        // the fraction of a second.
        const QByteArray b = storeDateTime(t.date(), t.time()).toLatin1();
        return sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        // Also takes the strings that the quick path above gave up on, those too long or not plain
        // ASCII.
        const QByteArray b = v.toString().toUtf8();
        return sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    }
}

void registerFunctions(sqlite3* db, const DBEngine& engine) {
    struct F {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        // False for the functions that read the clock. The others are marked SQLITE_DETERMINISTIC,
        // which lets SQLite work out a call with constant arguments once per statement.
        bool pure;
    };
    static const F fns[] = {
        {"zv_put_int", 1, putInt, true},
        {"zv_put_bool", 1, putBool, true},
        {"zv_put_date", 1, putDate, true},
        {"zv_put_time", 1, putTime, true},
        {"zv_put_datetime", 1, putDateTime, true},
        {"zv_put_text", 1, putText, true},
        {"zv_put_single", 1, putSingle, true},
        {"zv_csng", 1, putSingle, true},
        {"zv_cdbl", 1, cdbl, true},
        {"zv_clng", 1, putInt, true},
        {"zv_cstr", 1, putText, true},
        {"zv_cdate", 1, cdate, true},
        {"zv_datevalue", 1, datevalue, true},
        {"zv_timevalue", 1, timevalue, true},
        {"zv_datediff", -1, datediff, true},
        {"zv_now", 0, now, false},
        {"zv_today", 0, today, false},
        {"zv_timeofday", 0, timeofday, false},
    };
    for (const F& f : fns) {
        const int flags = SQLITE_UTF8 | (f.pure ? SQLITE_DETERMINISTIC : 0);
        // The engine's address becomes the user data that engineOf reads back. The cast is there
        // because SQLite takes a plain void*; engineOf makes it const again.
        sqlite3_create_function_v2(db, f.name, f.args, flags, const_cast<DBEngine*>(&engine), f.fn, nullptr, nullptr,
                                   nullptr);
    }
    registerRussianCollation(db);
}

}  // namespace store
