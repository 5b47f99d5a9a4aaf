/*
 * Runs the query as a read-only snapshot and converts one named field of the first row; later rows
 * are ignored.
 */
#include "store/firstrow.h"

namespace store {

qint64 firstOrZero(Database& db, const QString& sql, const QString& field, const QVariantList& params) {
    const auto rs = db.OpenRecordset(sql, dbOpenSnapshot, dbReadOnly, params);
    if (rs->atEOF()) return 0;
    const QVariant v = rs->Fields(field);
    return v.isNull() ? 0 : v.toLongLong();
}

}  // namespace store
