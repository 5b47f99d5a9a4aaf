#pragma once
// The one value of a counting or summing query (count, sum, max, min): the named field of its
// first row as a whole number, 0 when the query gives no row or the value is empty.
#include "store/engine.h"

namespace store {

qint64 firstOrZero(Database& db, const QString& sql, const QString& field, const QVariantList& params = {});

}  // namespace store
