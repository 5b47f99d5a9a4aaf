/*
 * Converts values between PostgreSQL and QVariant. Results arrive as text, and readValue() picks
 * the conversion from the column's type oid; paramOf() goes the other way, filling the Param that
 * a statement's binding sends. The two type mappings must agree with them: a yes/no field is a
 * smallint on the server and reads back as a bool.
 */
#include "store/serverinternal.h"
#include "store/values.h"
#include <QDateTime>
#include <climits>
#include <cstdlib>

namespace store::pq {

// PostgreSQL's type oids the reader knows.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kUnknown = 705, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kNumeric = 1700;

ColType colTypeOfServerType(const QString& t) {
    if (t == QLatin1String("bigint") || t == QLatin1String("integer")) return ColType::Integer;
    if (t == QLatin1String("smallint") || t == QLatin1String("boolean")) return ColType::YesNo;
    if (t == QLatin1String("date")) return ColType::Date;
    if (t.startsWith(QLatin1String("time without"))) return ColType::Time;
    if (t.startsWith(QLatin1String("timestamp"))) return ColType::DateTime;
    if (t == QLatin1String("text") || t.startsWith(QLatin1String("character"))) return ColType::Text;
    if (t == QLatin1String("real") || t == QLatin1String("double precision")) return ColType::Single;
    if (t == QLatin1String("bytea")) return ColType::Blob;
    return ColType::Unknown;
}

const char* serverTypeOfField(int type) {
    switch (type) {
    case dbBoolean: return "smallint";
    case dbSingle: return "real";
    case dbDouble: return "double precision";
    case dbDate: return "timestamp";
    case dbText:
    case dbMemo: return "text";
    case dbLongBinary: return "bytea";
    // Every field type not named above, whole numbers among them, becomes a 64-bit column.
    default: return "bigint";
    }
}

QVariant readValue(const PGresult* res, int row, int col, Oid type) {
    if (PQgetisnull(res, row, col)) return QVariant();
    const char* s = PQgetvalue(res, row, col);
    const int n = PQgetlength(res, row, col);
    switch (type) {
    case kBool: return QVariant(s[0] == 't');
    case kInt2: return QVariant(std::strtoll(s, nullptr, 10) != 0);  // yes/no columns
    case kInt4:
    case kInt8: {
        const qlonglong v = std::strtoll(s, nullptr, 10);
        // Values that fit are narrowed to int whatever the column's width: 2147483647 gives an
        // int, 2147483648 a qlonglong.
        if (v >= INT_MIN && v <= INT_MAX) return QVariant(int(v));
        return QVariant(v);
    }
    case kNumeric: {
        const QByteArray b(s, n);
        // Without a point, "42" gives the int 42; whole numbers beyond 64 bits fail toLongLong and
        // become a double, as "42.50" does.
        if (!b.contains('.')) {
            bool ok = false;
            const qlonglong v = b.toLongLong(&ok);
            if (ok) return v >= INT_MIN && v <= INT_MAX ? QVariant(int(v)) : QVariant(v);
        }
        return QVariant(b.toDouble());
    }
    // Parsed as float before widening, so "0.1" gives the single-precision value, about
    // 0.100000001, not the double 0.1.
    case kFloat4: return QVariant(double(QByteArray(s, n).toFloat()));
    case kFloat8: return QVariant(QByteArray(s, n).toDouble());
    case kDate: {
        QDate d;
        if (parseStoreDate(s, n, d)) return QVariant(d);
        break;
    }
    case kTime: {
        QTime t;
        if (n >= 8 && parseStoreTime(s, 8, t)) return QVariant(t);
        break;
    }
    case kTimestamp: {
        QDate d;
        QTime t;
        // "2024-03-05 14:07:09.25" takes its date from the first 10 characters and its time from
        // the 8 after the separator, dropping the fraction. Text that does not parse, such as
        // "infinity", leaves the switch and is returned as a string.
        if (n >= 19 && parseStoreDate(s, 10, d) && parseStoreTime(s + 11, 8, t)) return QVariant(QDateTime(d, t));
        break;
    }
    case kBytea: {
        size_t len = 0;
        // libpq allocates this buffer, so it is copied into out and then released with PQfreemem.
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &len);
        QByteArray out(reinterpret_cast<const char*>(b), qsizetype(len));
        PQfreemem(b);
        return QVariant(out);
    }
    default: break;
    }
    return QVariant(QString::fromUtf8(s, n));
}

Param paramOf(const QVariant& v) {
    Param p;
    // A null QString or QByteArray is sent as an empty value, not as NULL; other null variants
    // become NULL.
    if (!v.isValid() || v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
        p.null = true;
        return p;
    }
    switch (v.typeId()) {
    case QMetaType::Nullptr: p.null = true; break;
    case QMetaType::Bool: p.bytes = v.toBool() ? "1" : "0"; break;
    case QMetaType::Double:
    // 17 significant digits bring any finite double back bit for bit.
    case QMetaType::Float: p.bytes = QByteArray::number(v.toDouble(), 'g', 17); break;
    case QMetaType::QByteArray:
        p.bytes = v.toByteArray();
        // Raw bytes go in binary format, so they need no escaping and may hold zeros.
        p.binary = true;
        break;
    case QMetaType::QDate: p.bytes = storeDate(v.toDate()).toLatin1(); break;
    case QMetaType::QTime: p.bytes = storeTime(v.toTime()).toLatin1(); break;
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        p.bytes = storeDateTime(t.date(), t.time()).toLatin1();
        break;
    }
    default: p.bytes = v.toString().toUtf8(); break;
    }
    return p;
}

}  // namespace store::pq
