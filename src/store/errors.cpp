#include "store/errors.h"
#include "store/engine.h"
#include <sqlite3.h>

namespace store {

namespace {
// The text without a name when there is none, else the text naming it.
QString named(const QString& a, const QString& without, const QString& with) {
    return a.isEmpty() ? without : with.arg(a);
}
}  // namespace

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
    default: return named(a, QStringLiteral("Ошибка ядра базы данных."), QStringLiteral("Ошибка ядра базы данных: %1"));
    }
}

void checkParameterCount(int expected, qsizetype given) {
    if (given < expected)
        throw platform::Error(err::TooFewParameters,
                              QStringLiteral("Слишком мало параметров. Ожидается %1.").arg(expected - given));
    if (given > expected)
        throw platform::Error(
            err::TooFewParameters,
            QStringLiteral("Неверное число параметров: ожидается %1, передано %2.").arg(expected).arg(given));
}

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
    const bool named = kind != StatementKind::Insert && kind != StatementKind::Update;
    return engineError(syntaxErrorNumber(kind), named ? statement : QString());
}

platform::Error sqliteError(sqlite3* db, int rc, StatementKind kind, const QString& path) {
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_BUSY: return engineError(err::Locked);
    case SQLITE_LOCKED: return engineError(err::LockedByUser);
    case SQLITE_READONLY: return engineError(err::ReadOnly);
    case SQLITE_NOTADB: return engineError(err::NotADatabase, path);
    case SQLITE_CORRUPT: return engineError(err::CorruptDatabase, path);
    case SQLITE_FULL: return engineError(err::DiskFull);
    case SQLITE_NOMEM: return engineError(err::DiskFull);
    case SQLITE_IOERR: return engineError(err::DiskIo);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return engineError(err::CannotOpen, path);
    case SQLITE_MISMATCH: return engineError(err::TypeMismatch);
    case SQLITE_CONSTRAINT:
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
            return engineError(err::DuplicateKey);
        if (ext == SQLITE_CONSTRAINT_NOTNULL) return engineError(err::NullNotAllowed, afterColon(msg));
        return engineError(err::RuleViolation);
    case SQLITE_RANGE: return engineError(err::TooFewParameters);
    default: break;
    }
    // SQLITE_ERROR and the rest: read the message.
    if (msg.startsWith(QLatin1String("zv:"))) {
        // Raised by our own functions: "zv:3464".
        bool ok = false;
        const int n = msg.mid(3, 4).toInt(&ok);
        if (ok) return engineError(n);
    }
    if (msg.startsWith(QLatin1String("no such table"))) return engineError(err::TableNotFound, afterColon(msg));
    if (msg.startsWith(QLatin1String("no such column"))) return engineError(err::TooFewParameters, afterColon(msg));
    if (msg.startsWith(QLatin1String("no such function"))) return engineError(err::UndefinedFunction, afterColon(msg));
    if (msg.startsWith(QLatin1String("ambiguous column name")))
        return engineError(err::AmbiguousField, afterColon(msg));
    if (msg.startsWith(QLatin1String("duplicate column name"))) return engineError(err::FieldDefinedTwice);
    if (msg.contains(QLatin1String("has no column named")))
        return engineError(err::UnknownInsertField, msg.section(QLatin1Char(' '), -1));
    if (msg.contains(QLatin1String("values for")) && msg.contains(QLatin1String("columns")))
        return engineError(err::ValueCountMismatch);
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")) ||
        msg.contains(QLatin1String("unrecognized token")) || msg.contains(QLatin1String("wrong number of arguments"))) {
        // "near "xyz": syntax error": Jet quotes the expression.
        QString near;
        const int i = msg.indexOf(QLatin1String("near \""));
        if (i >= 0) near = msg.mid(i + 6).section(QLatin1Char('"'), 0, 0);
        return engineError(syntaxErrorNumber(kind), near);
    }
    return engineError(err::Reserved, msg);
}

}  // namespace store
