/*
 * Signs the engine on and then opens the test database, turning each way this can fail into a
 * message and the next step for the caller. Both steps run through attempt, which leaves lock
 * conflicts to the retry guard and hands other engine errors back. The workgroup path, account and
 * password must already be set in the engine, as dbengineinit does.
 */
#include "startup/signon.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "store/engine.h"
#include "store/retry.h"
#include <optional>

namespace signon {

namespace {

bool lockConflict(const platform::Error& e) {
    return e.number() == store::err::Locked || e.number() == store::err::LockedByUser;
}

QString busyText(const QString& file) {
    return QStringLiteral("База данных занята: файл ") + file +
           QStringLiteral(
               " сейчас заблокирован другой программой. Повторите попытку немного позже (\"Повторить\") "
               "или закройте программу (\"Отмена\").");
}

// Runs one step under the retry rule: a lock conflict is retried (and asked about as busy with
// file), any other engine error is kept in *failed and ends the step. False when the examinee
// chose Cancel.
bool attempt(store::RetryGuard& g, const QString& file, const std::function<void()>& fn,
             std::optional<platform::Error>* failed) {
    // The new error keeps its number, so it still counts as a lock conflict, and only its text
    // changes. Any other error is swallowed after being stored, so the step ends as if it had
    // succeeded: after a true result the caller must still look at *failed.
    return g.step([&] {
        try {
            fn();
        } catch (const platform::Error& e) {
            if (lockConflict(e)) throw platform::Error(e.number(), busyText(file));
            *failed = e;
        }
    });
}

}  // namespace

// *db is assigned only when OpenDatabase returns, so with an outcome other than Open it keeps what
// it held before.
Outcome openTestDatabase(platform::Services& s, const QString& path, std::shared_ptr<store::Database>* db) {
    store::DBEngine& engine = store::DBEngine::instance();
    const QString workgroup = engine.systemDB();
    std::optional<platform::Error> failed;
    // One guard serves both steps, the sign-on and the opening.
    store::RetryGuard g(store::RetryKind::Quiet, s);

    // The sign-on: the account against the workgroup file.
    if (!attempt(
            g, workgroup, [&] { engine.signOn(); }, &failed))
        return Outcome::EndProgram;
    if (failed) {
        // Another data directory would not cure a refused account, since the account, key and
        // password come from the two settings files. The message therefore names those files and
        // the program ends.
        if (failed->number() == store::err::BadAccount) {
            s.messages->ok(QStringLiteral("Не удалось подключиться к базе данных: файл рабочей группы ") + workgroup +
                           QStringLiteral(" не принял учетную запись и пароль программы (") + failed->message() +
                           QStringLiteral(").\nПроверьте параметры ACCOUNT, SCRAMBLEKEY и SEEDSTART в файле ") +
                           Installation::filePath() + QStringLiteral(" и PASSWORDBASE в файле ") +
                           Clszorvconf::filePath() +
                           QStringLiteral(" (их записывает команда zorvet-db install) или обратитесь к администратору. "
                                          "Программа будет закрыта."));
            return Outcome::EndProgram;
        }
        // Other errors concern the workgroup file itself, which choosing the right directory can
        // cure.
        s.messages->ok(QStringLiteral("Не удалось прочитать файл рабочей группы ") + workgroup + QStringLiteral(" (") +
                       failed->message() +
                       QStringLiteral(").\nУкажите каталог с файлами баз данных в окне \"Параметры\"."));
        return Outcome::DataDirectory;
    }

    // The test database.
    if (!attempt(
            g, path, [&] { *db = engine.Workspaces(0).OpenDatabase(path); }, &failed))
        return Outcome::EndProgram;
    // failed can only come from the opening here, because an error of the sign-on has already
    // returned above.
    if (failed) {
        s.messages->ok(QStringLiteral("Не удалось открыть файл базы данных ") + path + QStringLiteral(" (") +
                       failed->message() +
                       QStringLiteral(").\nУкажите каталог с файлами баз данных в окне \"Параметры\"."));
        return Outcome::DataDirectory;
    }
    return Outcome::Open;
}

}  // namespace signon
