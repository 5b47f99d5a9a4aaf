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

// What a backend's failed call means to the engine. Each backend reads its own codes into one
// (sqliteFailure below, the server's in serverconnection.cpp); backendError makes the engine's
// error of it, the same for both.
enum class Failure {
    Locked,              // another workstation's lock: 3218, retried
    LockedByUser,        // 3260, retried
    ReadOnly,            // 3027
    BadAccount,          // 3029
    NotADatabase,        // 3343, naming the file
    CorruptDatabase,     // 3049, naming the file
    CannotOpen,          // 3051, naming the file
    DiskFull,            // 3035
    DiskIo,              // 3043
    TypeMismatch,        // 3464
    DuplicateKey,        // 3022
    NullNotAllowed,      // 3314, naming the column
    RuleViolation,       // 3317
    TooFewParameters,    // 3061: a value missing, or a name the statement does not know (named)
    UnknownField,        // 3265, naming the column
    TableNotFound,       // 3078, naming the table
    UndefinedFunction,   // 3085, naming the function
    AmbiguousField,      // 3079, naming the column
    FieldDefinedTwice,   // 3191
    UnknownInsertField,  // 3127, naming the column
    ValueCountMismatch,  // 3346
    Syntax,              // the syntax error of the statement's kind (syntaxErrorNumber), near name
    Refused,             // 3033: the server's row security refused a write, for the reason named
    Numbered,            // the engine's own number, raised by its functions inside the backend
    Other,               // 3000 with the backend's own message
};
struct BackendFailure {
    Failure what = Failure::Other;
    QString name;     // what the text names (a column, a table, the text near a syntax error)
    int number = 0;   // Numbered: the engine's number
    QString message;  // Other: the backend's words
};

// The engine's error for a backend's failure in a statement of this kind; path names the file
// in the texts that name one.
platform::Error backendError(const BackendFailure& failure, StatementKind kind, const QString& path = {});

// A failed SQLite call on db (rc: the result code) as a failure.
BackendFailure sqliteFailure(sqlite3* db, int rc);
// backendError(sqliteFailure(db, rc), kind, path): what every SQLite caller of the store reports.
platform::Error sqliteError(sqlite3* db, int rc, StatementKind kind, const QString& path);

}  // namespace store
