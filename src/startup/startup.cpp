#include "startup/startup.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "startup/textcodec.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/permissions.h"
#include "store/schema.h"
#include <QDir>
#include <QFileInfo>
#include <cstdio>

void nowupdate(const platform::Clock& clock) {
    QDateTime now = clock.now();
    // The system keeps whole seconds.
    now = now.addMSecs(-now.time().msec());
    variable::varnow = now;
}

bool fileCheck(const QString& path, const QString& expected) {
    if (path.isEmpty()) return false;
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile() || fi.isHidden()) return false;
    return fi.fileName().toUpper() == expected;
}

QString dataFilePath(const QString& dir, const QString& expected) {
    const QString lower = expected.toLower();
    QString found;
    const QDir d(dir.isEmpty() ? QStringLiteral("/") : dir);
    for (const QString& name : d.entryList(QDir::Files, QDir::Name)) {
        if (name.toUpper() != expected || !fileCheck(d.filePath(name), expected)) continue;
        if (found.isEmpty() || name == lower) found = name;
    }
    return dir + QLatin1Char('/') + (found.isEmpty() ? lower : found);
}

StartFiles readStartFiles() {
    StartFiles f;
    f.confRead = f.conf.readfromfile();
    f.instRead = f.inst.read(&f.instError);
    return f;
}

void dbengineinit(platform::Services& s, const StartFiles& files) {
    // 1. The computer's name.
    variable::varcomputername = s.computerName.isEmpty() ? QStringLiteral("неизвестно") : s.computerName;

    // 2, 3. The configuration read at start, into the context.
    const Clszorvconf& conf = files.conf;
    variable::vardsn = conf.dsn();
    variable::vardsn1 = conf.dsn1();
    variable::vardsn2 = conf.dsn2();
    variable::varpathpicture = conf.pathpicture();

    // 4. The engine password, descrambled with the installation's key and start argument on the
    // program's generator, which the key seeds for the rest of the run. Nothing reads the work
    // string afterwards: the password does not stay in it.
    const Installation& inst = files.inst;
    variable::varscramblekey = inst.scrambleKey;
    const QString password = scrambler::descramble(*s.rnd, inst.scrambleKey, inst.startArgument, conf.passwordbase());

    // 5. Sign-on settings. Their check runs on a thread of its own (already under way when
    // beginSignOnEarly started it with the same settings) while the sign-in screen is built;
    // the first OpenDatabase gives its result.
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setServer(inst.server);
    engine.setReconnectWindowMs(inst.reconnectSeconds * 1000);
    engine.setSystemDB(conf.systemdatabase());
    engine.setDefaultUser(inst.account);
    engine.setDefaultPassword(password);
    engine.beginSignOn();
}

namespace {
// Step 2 of start-up: the four files, stopping at the first that fails.
bool dataFilesPresent(const Clszorvconf& conf) {
    using namespace store::schema;
    return fileCheck(conf.dsn(), kTestFile) && fileCheck(conf.dsn1(), kAnswersFile) &&
           fileCheck(conf.dsn2(), kPicturesFile) && fileCheck(conf.systemdatabase(), kWorkgroupFile);
}
}  // namespace

bool waitsForAdministrator(const StartFiles& files) {
    if (!Clszorvconf::systemInstallation()) return false;
    if (!files.confRead) return !files.conf.unreadable();
    if (files.instRead && !files.inst.server.isEmpty()) return false;
    return !dataFilesPresent(files.conf);
}

void beginSignOnEarly(const StartFiles& files) {
    const Clszorvconf& conf = files.conf;
    const Installation& inst = files.inst;
    if (!files.confRead || !files.instRead || !inst.server.isEmpty() || !dataFilesPresent(conf))
        return;  // startup() reports
    // The password as dbengineinit descrambles it, on a generator of its own: the program's is
    // seeded by dbengineinit alone.
    const QString password = scrambler::descramble(inst.scrambleKey, inst.startArgument, conf.passwordbase());
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setSystemDB(conf.systemdatabase());
    engine.setDefaultUser(inst.account);
    engine.setDefaultPassword(password);
    // Still the program's only thread: the check runs in a child process, where the hash's
    // memory (mapped and filled in one call that holds up the whole address space) does not stall
    // the loading of the window system's libraries.
    engine.beginSignOn(store::DBEngine::SignOnCheck::InChildProcess);
}

QString openDataWarning(const Clszorvconf& conf) {
    const QString dir = conf.pathpicture().isEmpty() ? QFileInfo(conf.dsn()).absolutePath() : conf.pathpicture();
    const QStringList open =
        store::readableByOthers({dir, conf.dsn(), conf.dsn1(), conf.dsn2(), conf.systemdatabase()});
    if (open.isEmpty()) return {};
    return QStringLiteral(
               "zorvet: readable by every account of this computer, not only by the group %1: %2. "
               "As root: chmod -R o= %3")
        .arg(QLatin1String(store::kDataGroup), open.join(QStringLiteral(", ")), dir);
}

namespace {
bool openScreen(platform::Services& s, platform::ScreenId id) {
    try {
        s.nav->open(id);
        return true;
    } catch (const std::exception& e) {
        platform::reportUncaught(s, e);
        s.nav->endProgram();
        return false;
    }
}
}  // namespace

StartResult startup(platform::Services& s, const StartFiles& files) {
    // The packaged program before the administrator has set it up.
    if (waitsForAdministrator(files)) {
        openScreen(s, platform::ScreenId::frmnotset);
        return StartResult::NotSetUp;
    }
    // 1. The configuration file.
    const Clszorvconf& conf = files.conf;
    if (!files.confRead) {
        if (conf.unreadable()) {
            s.messages->ok(conf.noAccess() ? Clszorvconf::noAccessText(Clszorvconf::filePath())
                                           : textcodec::unreadableText(Clszorvconf::filePath()));
            s.nav->endProgram();
            return StartResult::UnreadableConfiguration;
        }
        s.messages->ok(QStringLiteral("Отсутствует файл ") + Clszorvconf::filePath());
        s.nav->endProgram();
        return StartResult::MissingConfiguration;
    }

    // With a database server the four files are one connection check (after the sign-on
    // settings): an unreachable server or a refused login ends the program with its cause.
    const Installation& inst = files.inst;
    if (files.instRead && !inst.server.isEmpty()) {
        // There each data file's setting names a schema of the server: an empty one names none.
        const std::pair<const char*, QString> names[] = {
            {"DSN", conf.dsn()}, {"DSN1", conf.dsn1()}, {"DSN2", conf.dsn2()}};
        for (const auto& [key, value] : names)
            if (value.trimmed().isEmpty()) {
                s.messages->ok(QStringLiteral("В файле %1 не задано значение параметра %2.")
                                   .arg(Clszorvconf::filePath(), QLatin1String(key)));
                s.nav->endProgram();
                return StartResult::ServerUnavailable;
            }
        dbengineinit(s, files);
        try {
            store::DBEngine::instance().Workspaces(0).OpenDatabase(conf.dsn())->Close();
        } catch (const platform::Error& e) {
            const QString cause = e.number() == store::err::BadAccount
                                      ? QStringLiteral("Не удается подключиться к серверу базы данных '%1': %2")
                                            .arg(inst.server, e.text())
                                      : e.text();
            s.messages->ok(cause);
            s.nav->endProgram();
            return StartResult::ServerUnavailable;
        }
        openScreen(s, platform::ScreenId::frmname2);
        return StartResult::SignIn;
    }

    // 2. The four files, stopping at the first that fails.
    if (!dataFilesPresent(conf)) {
        openScreen(s, platform::ScreenId::Frmpath);
        return StartResult::DataDirectoryDialog;
    }

    // Files that every local account could read (the examinees' passwords, their answers): said
    // once, on the standard error, which the display manager's session log keeps.
    const QString open = openDataWarning(conf);
    if (!open.isEmpty()) std::fprintf(stderr, "%s\n", open.toLocal8Bit().constData());

    // The installation settings the sign-on needs.
    if (!files.instRead) {
        s.messages->ok(files.instError);
        s.nav->endProgram();
        return StartResult::MissingInstallation;
    }

    // 3. Sign-on, then the sign-in screen.
    dbengineinit(s, files);
    openScreen(s, platform::ScreenId::frmname2);
    return StartResult::SignIn;
}
