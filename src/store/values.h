#pragma once
// Values of the store format: reading columns by their declared type, binding values, and the
// registered functions of the dialect (conversions on write, Now, DateDiff, datevalue,
// timevalue, csng and the rest). Internal to the store.
#include "store/translator.h"
#include <QDate>
#include <QTime>
#include <QVariant>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Reads column i of the current row as the screens expect it: by the declared type when the
// column is a table column, by the stored value otherwise; NULL gives an invalid QVariant.
QVariant readColumn(sqlite3_stmt* st, int i, ColType t);

// Binds a value to "?" number i (from 1): dates and times in the store's text forms.
int bindValue(sqlite3_stmt* st, int i, const QVariant& v);

class DBEngine;

// Registers the dialect's functions on a connection. They read the clock (Now) and the formats
// (csng, datevalue, timevalue) of engine, their user data, which outlives the connection.
void registerFunctions(sqlite3* db, const DBEngine& engine);

// Store text forms.
QString storeDate(const QDate& d);                      // YYYY-MM-DD
QString storeTime(const QTime& t);                      // HH:MM:SS
QString storeDateTime(const QDate& d, const QTime& t);  // YYYY-MM-DD HH:MM:SS

// Parsing the store's text forms (exact forms only).
bool parseStoreDate(const char* s, int n, QDate& d);
bool parseStoreTime(const char* s, int n, QTime& t);

}  // namespace store
