/*
 * Holds a query's result in memory column by column, with a cursor that may stand one step outside
 * the rows on either side: -1 before the first, count_ after the last. RowReader gives typed
 * access to one row, taken either from such columns or straight from a SQLite statement standing
 * on it; both sources pass the same index check.
 */
#include "store/engine.h"
#include "store/errors.h"
#include "store/translator.h"
#include "store/values.h"
#include <sqlite3.h>
#include <utility>

namespace store {

// ---- Recordset ----------------------------------------------------------------------------

Recordset::Recordset(QStringList names, QVector<QVector<QVariant>> rows) : names_(std::move(names)) {
    const int nf = int(names_.size());
    count_ = int(rows.size());
    cols_.resize(nf);
    for (int f = 0; f < nf; ++f) {
        cols_[f].reserve(count_);
        // A row shorter than the names yields invalid values here, so each column still gets
        // count_ entries.
        for (const auto& r : rows) cols_[f].append(r.value(f));
    }
}

// Each column must already hold count values: Fields checks the cursor against count_, not against
// the column's length.
Recordset::Recordset(ByColumns, QStringList names, QVector<QVector<QVariant>> columns, int count)
    : names_(std::move(names)), cols_(std::move(columns)), count_(count) {}

void Recordset::MoveFirst() {
    if (count_ == 0) throw engineError(err::NoCurrentRecord);
    pos_ = 0;
}

void Recordset::MoveLast() {
    if (count_ == 0) throw engineError(err::NoCurrentRecord);
    pos_ = count_ - 1;
}

void Recordset::MoveNext() {
    // With 3 rows the step from 2 to 3 is allowed and leaves no current record; the next one
    // throws.
    if (pos_ >= count_) throw engineError(err::NoCurrentRecord);
    ++pos_;
}

void Recordset::MovePrevious() {
    if (pos_ < 0) throw engineError(err::NoCurrentRecord);
    --pos_;
}

int Recordset::RecordCount() const { return count_; }

int Recordset::index(const QString& name) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    // "table.field" finds "field"
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // Reached only when the full name matched nothing, so a column whose own name has a dot wins.
    // Among equal names the first is found.
    if (dot >= 0) {
        const QStringView bare = QStringView(name).mid(dot + 1);
        for (int i = 0; i < names_.size(); ++i)
            if (QStringView(names_[i]).compare(bare, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QVariant Recordset::Fields(const QString& name) const {
    const int i = index(name);
    if (i < 0) throw engineError(err::ItemNotFound, name);
    return Fields(i);
}

QVariant Recordset::Fields(int i) const {
    if (i < 0 || i >= cols_.size()) throw engineError(err::ItemNotFound, QString::number(i));
    if (pos_ < 0 || pos_ >= count_) throw engineError(err::NoCurrentRecord);
    return cols_[i][pos_];
}

QVector<QVector<QVariant>> Recordset::GetRows(int n) {
    QVector<QVector<QVariant>> out(cols_.size());
    if (pos_ < 0) pos_ = 0;
    const int from = pos_;
    // With 10 rows, the cursor at 8 and n = 5, this takes 2 and leaves the cursor at 10. A
    // negative n or a cursor past the end takes 0.
    const int take = qMax(0, qMin(n, count_ - from));
    if (take == count_) {
        out = cols_;  // every row: the columns are shared, not copied
    } else if (take > 0) {
        for (int f = 0; f < cols_.size(); ++f) out[f] = cols_[f].mid(from, take);
    }
    pos_ = from + take;
    return out;
}

// ---- RowReader ----------------------------------------------------------------------------

void RowReader::check(int i) const {
    if (i < 0 || i >= count_) throw engineError(err::ItemNotFound, QString::number(i));
}

bool RowReader::isNull(int i) const {
    check(i);
    if (cols_) return !(*cols_)[i][row_].isValid();
    return sqlite3_column_type(st_, i) == SQLITE_NULL;
}

QVariant RowReader::value(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_];
    return readColumn(st_, i, types_[i]);
}

// The common cases straight from the store's value; the others through the value Fields gives.
qint64 RowReader::integer(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_].toLongLong();
    const ColType t = types_[i];
    // Other declared types need readColumn's conversion even when the stored value is an integer.
    if (sqlite3_column_type(st_, i) == SQLITE_INTEGER && (t == ColType::Integer || t == ColType::Unknown))
        return sqlite3_column_int64(st_, i);
    const QVariant v = readColumn(st_, i, t);
    return v.isNull() ? 0 : v.toLongLong();
}

bool RowReader::yesNo(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_].toBool();
    if (sqlite3_column_type(st_, i) == SQLITE_INTEGER) return sqlite3_column_int64(st_, i) != 0;
    return readColumn(st_, i, types_[i]).toBool();
}

QString RowReader::text(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_].toString();
    const ColType t = types_[i];
    const int type = sqlite3_column_type(st_, i);
    if (type == SQLITE_NULL) return QString();
    if (type == SQLITE_TEXT && (t == ColType::Text || t == ColType::Unknown)) {
        // The text is fetched before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then counts the UTF-8 bytes.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st_, i));
    }
    return readColumn(st_, i, t).toString();
}

}  // namespace store
