#pragma once
// The engine's errors: Jet's numbers with Russian texts. Internal to the store.
#include "platform/error.h"
#include "store/engine.h"
#include "store/translator.h"
#include <QString>

struct sqlite3;

namespace store {

// More numbers than engine.h names (those are the ones the rest of the program relies on).
namespace err {
constexpr int Reserved = 3000;     // anything the store reports that Jet has no number for
constexpr int NoWorkgroup = 3028;  // the workgroup file is missing or cannot be read
constexpr int CommitWithoutBegin = 3034;
constexpr int CorruptDatabase = 3049;
constexpr int CannotOpen = 3051;        // no permission, or the file cannot be opened
constexpr int TooFewParameters = 3061;  // also: an unknown column name in a statement
constexpr int SelectNotExecutable = 3065;
constexpr int TableNotFound = 3078;
constexpr int AmbiguousField = 3079;
constexpr int UndefinedFunction = 3085;
constexpr int DuplicateKey = 3022;
constexpr int UnknownInsertField = 3127;
constexpr int InsertSyntax = 3134;
constexpr int UpdateSyntax = 3144;
constexpr int FieldDefinedTwice = 3191;
constexpr int DatabaseExists = 3204;
constexpr int InvalidOperation = 3219;
constexpr int NullNotAllowed = 3314;
constexpr int RuleViolation = 3317;
constexpr int ValueCountMismatch = 3346;
}  // namespace err

// An engine error with the Russian text of its number; arg fills the text's blank (a file,
// a name, an expression) where the number has one.
platform::Error engineError(int number, const QString& arg = {});

// Error 3051 for a WAL database on a network filesystem.
platform::Error networkWalError(const QString& path);

// The text of an error number (arg as above).
QString engineErrorText(int number, const QString& arg = {});

// 3061 unless a statement's parameters (expected) and the values given match in number.
void checkParameterCount(int expected, qsizetype given);

// The number of a syntax error in a statement of this kind: 3134 INSERT, 3144 UPDATE, 3075
// otherwise; and the error itself, naming the statement's text (3075 only, as Jet names it).
int syntaxErrorNumber(StatementKind kind);
platform::Error syntaxError(StatementKind kind, const QString& statement);

// The engine error for a failed SQLite call on db (rc: the result code). kind picks the syntax
// error's number; path names the file in texts that name one.
platform::Error sqliteError(sqlite3* db, int rc, StatementKind kind, const QString& path);

}  // namespace store
