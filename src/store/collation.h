#pragma once
// Russian alphabetical order, as the ORDER BY of text columns sorts (the collation "zv_ru"):
// letters case-insensitively, Ё with Е as dictionaries sort it (Е before Ё only when the words
// are otherwise equal, lower case before upper case likewise), blanks and punctuation before
// digits, digits before Latin letters, Latin before Cyrillic.
#include <QStringView>

struct sqlite3;

namespace store {

// < 0, 0, > 0. Equal only for equal texts.
int compareRussian(QStringView a, QStringView b);
// The same on UTF-8 bytes (the collation's callback).
int compareRussianUtf8(const char* a, int na, const char* b, int nb);

// Registers "zv_ru" on a connection.
void registerRussianCollation(sqlite3* db);

}  // namespace store
