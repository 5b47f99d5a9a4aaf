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

// Room for the short texts bound in one use of a statement, which SQLite then reads where they
// lie instead of taking a copy of each. It belongs to the statement and lives as long as it; each
// use binds every value anew from the room's start, so a text written over is bound again before
// the statement runs.
struct BindRoom {
    char bytes[256];
    int used = 0;
};

// Binds a value to "?" number i (from 1): dates and times in the store's text forms. A short
// plain text goes into room when it has space for it.
int bindValue(sqlite3_stmt* st, int i, const QVariant& v, BindRoom* room = nullptr);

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
