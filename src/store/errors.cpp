/*
 * Turns a failed database call into a platform::Error that carries a number and a Russian text.
 * For SQLite, sqliteFailure reduces the result code, the extended code and the message to a
 * BackendFailure, backendError picks the number for it, and engineErrorText supplies the wording.
 * Callers that already know the number enter at engineError, and a syntax error found without a
 * backend joins at backendError. The functions keep no state, but sqliteFailure reads the
 * connection's last error, so it has to run before another call on that connection replaces it.
 * Apart from checkParameterCount, which throws, they return the error and leave throwing to the
 * caller.
 */
#include "store/errors.h"
#include "store/engine.h"
#include <sqlite3.h>

namespace store {

namespace {
// The text without a name when there is none, else the text naming it.
QString named(const QString& a, const QString& without, const QString& with) {
    // A null string counts as empty too. The name goes in with a single arg call, so a "%1" inside
    // the name itself is not expanded again.
    return a.isEmpty() ? without : with.arg(a);
}
}  // namespace

// Texts with a fixed blank show empty quotes when arg is empty; those built with named() switch to
// a wording without the blank. Numbers whose text has no blank ignore arg, so a caller may pass
// one regardless.
QString engineErrorText(int number, const QString& arg) {
    const QString a = arg;
    switch (number) {
    case err::FileNotFound: return QStringLiteral("Не удается найти файл '%1'.").arg(a);
    case err::BadAccount: return QStringLiteral("Недопустимое имя учетной записи или пароль.");
    case err::NoWorkgroup:
        return QStringLiteral(
                   "Не удается запустить приложение. Файл рабочей группы '%1' отсутствует "
                   "или открыт монопольно другим пользователем.")
            .arg(a);
    case err::NoCurrentRecord: return QStringLiteral("Текущая запись отсутствует.");
    case err::ItemNotFound:
        return named(a, QStringLiteral("Элемент не найден в этой коллекции."),
                     QStringLiteral("Элемент '%1' не найден в этой коллекции."));
    case err::TypeMismatch: return QStringLiteral("Несоответствие типов данных в выражении условия отбора.");
    case err::SyntaxError:
        return named(a, QStringLiteral("Синтаксическая ошибка (пропущен оператор) в выражении запроса."),
                     QStringLiteral("Синтаксическая ошибка (пропущен оператор) в выражении запроса '%1'."));
    case err::InsertSyntax: return QStringLiteral("Синтаксическая ошибка в инструкции INSERT INTO.");
    case err::UpdateSyntax: return QStringLiteral("Синтаксическая ошибка в инструкции UPDATE.");
    case err::ReadOnly:
        return QStringLiteral("Не удается обновить. База данных или объект доступны только для чтения.");
    case err::Refused:
        return named(a, QStringLiteral("Нет разрешения на это изменение."),
                     QStringLiteral("Нет разрешения на это изменение: %1."));
    case err::Locked: return QStringLiteral("Не удается обновить; в настоящее время заблокировано.");
    case err::LockedByUser:
        return QStringLiteral("Не удается обновить; в настоящее время заблокировано другим пользователем.");
    case err::NotADatabase: return QStringLiteral("Нераспознаваемый формат базы данных '%1'.").arg(a);
    case err::CorruptDatabase:
        return QStringLiteral(
                   "Не удается открыть базу данных '%1'. Возможно, она не является базой данных, "
                   "или файл поврежден.")
            .arg(a);
    case err::CannotOpen:
        return QStringLiteral(
                   "Ядро базы данных не может открыть файл '%1'. Он уже открыт монопольно другим "
                   "пользователем, или необходимо разрешение на доступ к его данным.")
            .arg(a);
    case err::DiskIo: return QStringLiteral("Ошибка диска или сети.");
    case err::DiskFull: return QStringLiteral("Недостаточно системных ресурсов: диск заполнен.");
    case err::CommitWithoutBegin: return QStringLiteral("Попытка завершить или отменить транзакцию без ее начала.");
    // The count here is fixed at 1, since a backend's failure brings at most a name;
    // checkParameterCount words its own message because it knows the real numbers.
    case err::TooFewParameters:
        return named(a, QStringLiteral("Слишком мало параметров. Ожидается 1."),
                     QStringLiteral("Слишком мало параметров. Ожидается 1. (неизвестное имя '%1')"));
    case err::SelectNotExecutable: return QStringLiteral("Запрос на выборку не может быть выполнен.");
    case err::TableNotFound:
        return QStringLiteral(
                   "Ядро базы данных не может найти входную таблицу или запрос '%1'. Убедитесь, что "
                   "он существует и его имя введено без ошибок.")
            .arg(a);
    case err::AmbiguousField:
        return QStringLiteral(
                   "Поле '%1' может относиться к нескольким таблицам, перечисленным в предложении "
                   "FROM инструкции SQL.")
            .arg(a);
    case err::UndefinedFunction: return QStringLiteral("Неопределенная функция '%1' в выражении.").arg(a);
    case err::DuplicateKey:
        return QStringLiteral(
            "Изменения не были успешно внесены, так как они привели бы к появлению повторяющихся "
            "значений в индексе, первичном ключе или связи.");
    case err::UnknownInsertField:
        return QStringLiteral(
                   "Инструкция INSERT INTO содержит следующее неизвестное имя поля: '%1'. Убедитесь, "
                   "что имя введено без ошибок, и повторите операцию.")
            .arg(a);
    case err::FieldDefinedTwice: return QStringLiteral("Невозможно определить поле более одного раза.");
    case err::DatabaseExists: return QStringLiteral("База данных '%1' уже существует.").arg(a);
    case err::InvalidOperation: return QStringLiteral("Недопустимая операция.");
    case err::NullNotAllowed: return QStringLiteral("Поле '%1' не может содержать значение Null.").arg(a);
    case err::RuleViolation: return QStringLiteral("Одна или несколько величин запрещены правилом проверки.");
    case err::ValueCountMismatch:
        return QStringLiteral("Число значений запроса не совпадает с числом полей назначения.");
    // Also the way out for err::Reserved, which has no case above: backendError passes the
    // backend's own message as arg, and it appears after the colon.
    default: return named(a, QStringLiteral("Ошибка ядра базы данных."), QStringLiteral("Ошибка ядра базы данных: %1"));
    }
}

// Equal counts, zero and zero included, return quietly. Both mismatches carry the same number and
// differ in the text alone, so code that tests the number cannot tell them apart.
void checkParameterCount(int expected, qsizetype given) {
    // Reports how many values are missing, not how many the statement takes: expected 3 and given
    // 1 says "Ожидается 2".
    if (given < expected)
        throw platform::Error(err::TooFewParameters,
                              QStringLiteral("Слишком мало параметров. Ожидается %1.").arg(expected - given));
    // Here both totals are shown: expected 2 and given 3 reads "ожидается 2, передано 3".
    if (given > expected)
        throw platform::Error(
            err::TooFewParameters,
            QStringLiteral("Неверное число параметров: ожидается %1, передано %2.").arg(expected).arg(given));
}

// Built directly rather than through engineError, because this long text with its advice is not
// among those of engineErrorText.
platform::Error networkWalError(const QString& path) {
    return platform::Error(err::NetworkWal,
                           QStringLiteral("Не удается открыть файл '%1': каталог данных создан для локального диска "
                                          "(журнал WAL), а файл находится в сетевой файловой системе, где этот журнал "
                                          "разрушает данные. Для работы по сети каталог данных создается с журналом "
                                          "отката (zorvet-db create --journal delete).")
                               .arg(path));
}

platform::Error engineError(int number, const QString& arg) {
    return platform::Error(number, engineErrorText(number, arg));
}

namespace {

// The name in a message such as "no such table: oprosi".
QString afterColon(const QString& msg) {
    // The last ": " counts, so a prefix that has a colon of its own is skipped whole. Without one
    // the result is empty, which named() turns into the wording without a name.
    const int i = msg.lastIndexOf(QLatin1String(": "));
    return i < 0 ? QString() : msg.mid(i + 2).trimmed();
}

}  // namespace

int syntaxErrorNumber(StatementKind kind) {
    switch (kind) {
    case StatementKind::Insert: return err::InsertSyntax;
    case StatementKind::Update: return err::UpdateSyntax;
    default: return err::SyntaxError;
    }
}

platform::Error syntaxError(StatementKind kind, const QString& statement) {
    // The INSERT and UPDATE texts have no blank, so the statement is dropped for them. This local
    // hides the helper named() inside the function.
    const bool named = kind != StatementKind::Insert && kind != StatementKind::Update;
    // Goes through backendError so that a syntax error found by the store and one reported by a
    // backend get the same number and text.
    return backendError({Failure::Syntax, named ? statement : QString()}, kind);
}

// The path reaches the texts of NotADatabase, CorruptDatabase and CannotOpen, and kind matters to
// Syntax alone; other failures ignore both. The switch has no default, so a compiler that warns
// about unhandled enumerators points at a Failure added without a case.
platform::Error backendError(const BackendFailure& f, StatementKind kind, const QString& path) {
    switch (f.what) {
    case Failure::Locked: return engineError(err::Locked);
    case Failure::LockedByUser: return engineError(err::LockedByUser);
    case Failure::ReadOnly: return engineError(err::ReadOnly);
    case Failure::BadAccount: return engineError(err::BadAccount);
    case Failure::NotADatabase: return engineError(err::NotADatabase, path);
    case Failure::CorruptDatabase: return engineError(err::CorruptDatabase, path);
    case Failure::CannotOpen: return engineError(err::CannotOpen, path);
    case Failure::DiskFull: return engineError(err::DiskFull);
    case Failure::DiskIo: return engineError(err::DiskIo);
    case Failure::TypeMismatch: return engineError(err::TypeMismatch);
    case Failure::DuplicateKey: return engineError(err::DuplicateKey);
    case Failure::NullNotAllowed: return engineError(err::NullNotAllowed, f.name);
    case Failure::RuleViolation: return engineError(err::RuleViolation);
    case Failure::TooFewParameters: return engineError(err::TooFewParameters, f.name);
    case Failure::UnknownField: return engineError(err::ItemNotFound, f.name);
    case Failure::TableNotFound: return engineError(err::TableNotFound, f.name);
    case Failure::UndefinedFunction: return engineError(err::UndefinedFunction, f.name);
    case Failure::AmbiguousField: return engineError(err::AmbiguousField, f.name);
    case Failure::FieldDefinedTwice: return engineError(err::FieldDefinedTwice);
    case Failure::UnknownInsertField: return engineError(err::UnknownInsertField, f.name);
    case Failure::ValueCountMismatch: return engineError(err::ValueCountMismatch);
    case Failure::Syntax: return engineError(syntaxErrorNumber(kind), f.name);
    case Failure::Refused: return engineError(err::Refused, f.name);
    // The name is not passed on, so a number whose text has a fixed blank shows it empty.
    case Failure::Numbered: return engineError(f.number);
    case Failure::Other: break;
    }
    return engineError(err::Reserved, f.message);
}

namespace {

// SQLite's result codes that tell what failed by themselves.
struct SqliteCode {
    // A primary result code, compared with the low byte of rc; an extended code entered here would
    // never match.
    int code;
    Failure what;
};
// SQLITE_ERROR and SQLITE_CONSTRAINT are left out on purpose: the first needs its message read,
// the second its extended code. SQLITE_NOMEM shares DiskFull, whose text speaks of insufficient
// system resources.
constexpr SqliteCode kSqliteCodes[] = {
    {SQLITE_BUSY, Failure::Locked},
    {SQLITE_LOCKED, Failure::LockedByUser},
    {SQLITE_READONLY, Failure::ReadOnly},
    {SQLITE_NOTADB, Failure::NotADatabase},
    {SQLITE_CORRUPT, Failure::CorruptDatabase},
    {SQLITE_FULL, Failure::DiskFull},
    {SQLITE_NOMEM, Failure::DiskFull},
    {SQLITE_IOERR, Failure::DiskIo},
    {SQLITE_CANTOPEN, Failure::CannotOpen},
    {SQLITE_PERM, Failure::CannotOpen},
    {SQLITE_AUTH, Failure::CannotOpen},
    {SQLITE_MISMATCH, Failure::TypeMismatch},
    {SQLITE_RANGE, Failure::TooFewParameters},
};

// SQLite's messages of SQLITE_ERROR that begin so, each naming what follows its last ": ".
struct SqliteMessage {
    const char* begins;
    Failure what;
};
// An unknown column is reported as a missing parameter: a name the statement cannot resolve is
// treated as one that was given no value.
constexpr SqliteMessage kSqliteMessages[] = {
    {"no such table", Failure::TableNotFound},
    {"no such column", Failure::TooFewParameters},
    {"no such function", Failure::UndefinedFunction},
    {"ambiguous column name", Failure::AmbiguousField},
};

}  // namespace

BackendFailure sqliteFailure(sqlite3* db, int rc) {
    // Without a connection rc is all there is; an extended rc still tells the constraints apart
    // below.
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY, hence Locked.
    for (const SqliteCode& c : kSqliteCodes)
        if ((rc & 0xff) == c.code) return {c.what};
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) return {Failure::DuplicateKey};
        // "NOT NULL constraint failed: oprosi.name" yields "oprosi.name", the table included.
        if (ext == SQLITE_CONSTRAINT_NOTNULL) return {Failure::NullNotAllowed, afterColon(msg)};
        // What remains, such as a CHECK or foreign key constraint, counts as a broken rule.
        return {Failure::RuleViolation};
    }
    // SQLITE_ERROR and the rest: read the message.
    if (msg.startsWith(QLatin1String("zv:"))) {
        // Raised by our own functions: "zv:3464".
        bool ok = false;
        // Exactly four characters after the prefix are read: "zv:3464" gives 3464, the type
        // mismatch. If they are no number, the message goes on to the tests below.
        const int n = msg.mid(3, 4).toInt(&ok);
        if (ok) return {Failure::Numbered, {}, n};
    }
    for (const SqliteMessage& m : kSqliteMessages)
        if (msg.startsWith(QLatin1String(m.begins))) return {m.what, afterColon(msg)};
    if (msg.startsWith(QLatin1String("duplicate column name"))) return {Failure::FieldDefinedTwice};
    // This message has no colon, so afterColon would find nothing; the column is taken as the last
    // word.
    if (msg.contains(QLatin1String("has no column named")))
        return {Failure::UnknownInsertField, msg.section(QLatin1Char(' '), -1)};
    // Matches a message such as "2 values for 3 columns".
    if (msg.contains(QLatin1String("values for")) && msg.contains(QLatin1String("columns")))
        return {Failure::ValueCountMismatch};
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")) ||
        msg.contains(QLatin1String("unrecognized token")) || msg.contains(QLatin1String("wrong number of arguments"))) {
        // "near "xyz": syntax error": Jet quotes the expression.
        QString near;
        const int i = msg.indexOf(QLatin1String("near \""));
        // Skips the six characters of the marker and stops at the next quote: near "FORM": syntax
        // error gives FORM. Messages without the marker leave the name empty, and the text then
        // quotes nothing.
        if (i >= 0) near = msg.mid(i + 6).section(QLatin1Char('"'), 0, 0);
        return {Failure::Syntax, near};
    }
    // Nothing matched: the whole message is kept, so that the user still sees the backend's words.
    return {Failure::Other, {}, 0, msg};
}

platform::Error sqliteError(sqlite3* db, int rc, StatementKind kind, const QString& path) {
    return backendError(sqliteFailure(db, rc), kind, path);
}

}  // namespace store
