#include "startup/startup.h"
#include "platform/rnd.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "startup/textcodec.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/schema.h"
#include <QDir>
#include <QFileInfo>

namespace {
const platform::Clock* gNowClock = nullptr;
}

void setNowClock(const platform::Clock* clock) { gNowClock = clock; }

void nowupdate() {
    QDateTime now = gNowClock ? gNowClock->now() : QDateTime::currentDateTime();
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

void dbengineinit(platform::Services& s) {
    // 1. The computer's name.
    variable::varcomputername = s.computerName.isEmpty() ? QStringLiteral("неизвестно") : s.computerName;

    // 2, 3. The configuration, read once more, into the context.
    Clszorvconf conf;
    conf.readfromfile();
    variable::vardsn = conf.dsn();
    variable::vardsn1 = conf.dsn1();
    variable::vardsn2 = conf.dsn2();
    variable::varpathpicture = conf.pathpicture();
    const QString passwordbase = conf.passwordbase();
    const QString systemdatabase = conf.systemdatabase();

    // 4. The engine password, descrambled with the installation's key and start argument.
    Installation inst;
    inst.read();
    variable::varscramblekey = inst.scrambleKey;
    scrambler::setStartArgument(inst.startArgument);
    variable::vartext = passwordbase;
    seedrnd();
    decode6();
    xorrnd();
    const QString password = textcodec::fromCp1251(textcodec::workToBytes(variable::vartext));

    // 5. Sign-on settings. Their check runs on a thread of its own (already under way when
    // beginSignOnEarly started it with the same settings) while the sign-in screen is built;
    // the first OpenDatabase gives its result.
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setServer(inst.server);
    engine.setReconnectWindowMs(inst.reconnectSeconds * 1000);
    engine.setSystemDB(systemdatabase);
    engine.setDefaultUser(inst.account);
    engine.setDefaultPassword(password);
    engine.beginSignOn();
    // Nothing reads the work string afterwards: the password does not stay in it.
    variable::vartext.fill(QChar(u' '));
    variable::vartext.clear();
}

namespace {
// Step 2 of start-up: the four files, stopping at the first that fails.
bool dataFilesPresent(const Clszorvconf& conf) {
    using namespace store::schema;
    return fileCheck(conf.dsn(), kTestFile) && fileCheck(conf.dsn1(), kAnswersFile) &&
           fileCheck(conf.dsn2(), kPicturesFile) && fileCheck(conf.systemdatabase(), kWorkgroupFile);
}
}  // namespace

void beginSignOnEarly() {
    Clszorvconf conf;
    Installation inst;
    if (!conf.readfromfile() || !inst.read() || !inst.server.isEmpty() || !dataFilesPresent(conf))
        return;  // startup() reports
    // The password as dbengineinit descrambles it, leaving the generator as it was for it.
    platform::Rnd& rnd = platform::programRnd();
    const uint32_t state = rnd.state();
    const QString password = scrambler::descramble(inst.scrambleKey, inst.startArgument, conf.passwordbase());
    rnd.setState(state);
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setSystemDB(conf.systemdatabase());
    engine.setDefaultUser(inst.account);
    engine.setDefaultPassword(password);
    engine.beginSignOn();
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

StartResult startup(platform::Services& s) {
    // 1. The configuration file.
    Clszorvconf conf;
    if (!conf.readfromfile()) {
        if (conf.unreadable()) {
            s.messages->ok(textcodec::unreadableText(Clszorvconf::filePath()));
            s.nav->endProgram();
            return StartResult::UnreadableConfiguration;
        }
        s.messages->ok(QStringLiteral("Отсутствует файл ") + Clszorvconf::filePath());
        s.nav->endProgram();
        return StartResult::MissingConfiguration;
    }

    // With a database server the four files are one connection check (after the sign-on
    // settings): an unreachable server or a refused login ends the program with its cause.
    Installation early;
    if (early.read() && !early.server.isEmpty()) {
        dbengineinit(s);
        try {
            store::DBEngine::instance().Workspaces(0).OpenDatabase(conf.dsn())->Close();
        } catch (const platform::Error& e) {
            const QString cause = e.number() == store::err::BadAccount
                                      ? QStringLiteral("Не удается подключиться к серверу базы данных '%1': %2")
                                            .arg(early.server, e.text())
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

    // The installation settings the sign-on needs.
    QString error;
    if (!Installation().read(&error)) {
        s.messages->ok(error);
        s.nav->endProgram();
        return StartResult::MissingInstallation;
    }

    // 3. Sign-on, then the sign-in screen.
    dbengineinit(s);
    openScreen(s, platform::ScreenId::frmname2);
    return StartResult::SignIn;
}
