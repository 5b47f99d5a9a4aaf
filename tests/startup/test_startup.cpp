// Start-up: the configuration check, the four file checks, the engine sign-on and the context.
#include "platform/rnd.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/schema.h"
#include "support/fixture.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using platform::ScreenId;
using support::Env;

// Drives start-up without handing it the installation files: startup gets only env.s and
// beginSignOnEarly gets nothing, so both have to find the settings by themselves. The start-up
// tests make an Env, change its files, run startup on a cleared engine and context, and then look
// at the result, the recorded messages, the current screen and the variable context. openError
// shows in the end whether the engine's sign-on holds, as the result alone does not: it is SignIn
// for a refused password as well.
QString screenName(Env& env) { return env.nav.current() ? env.nav.current()->objectName() : QString(); }

// Start-up with the context and the engine as a fresh program has them; early: as the program
// starts, with the sign-on check begun before anything else.
StartResult freshStart(Env& env, bool early = false) {
    // Clears state that lives as long as the process; otherwise an account or path from the test
    // before could let a start pass that ought to fail.
    store::DBEngine::instance().reset();
    variable::reset();
    if (early) beginSignOnEarly();
    return startup(env.s);
}

// Gives 0 when the database opens on workspace 0 and otherwise the error number the engine throws,
// so that a test can compare the refusal with a fixed number.
int openError(const QString& path) {
    try {
        store::DBEngine::instance().Workspaces(0).OpenDatabase(path);
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(Startup, MissingConfigurationEndsTheProgram) {
    Env env;
    EXPECT_EQ(freshStart(env), StartResult::MissingConfiguration);
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Отсутствует файл ") + env.exeDir() + "/zorvconf.ini"});
    EXPECT_TRUE(env.nav.ended);
    EXPECT_TRUE(env.nav.openScreens().isEmpty());
}

TEST(Startup, FileCheckComparesTheUpperCasedName) {
    Env env({.makeData = false});
    const QString d = env.tmp.path();
    support::writeFile(d + "/test32.mdb", "x");
    support::writeFile(d + "/TEST32.MDB.bak", "x");
    support::writeFile(d + "/data.mdb", "x");
    QDir().mkpath(d + "/sub/TEST32.MDB");
    const struct {
        QString path;
        bool ok;
    } cases[] = {
        {d + "/test32.mdb", true},        // lower case passes
        {d + "/data.mdb", false},         // a database under another name
        {d + "/sub/TEST32.MDB", false},   // a directory is not an ordinary file
        {d + "/nothere/test32.mdb", false},
        {" " + d + "/test32.mdb", false}, // a value with a leading blank names no file
        {d + "/test32.mdb/", false},
        {QString(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(fileCheck(c.path, store::schema::kTestFile), c.ok) << c.path.toStdString();
}

TEST(Startup, AMissingFileOpensTheDataDirectoryDialogWithoutSignOn) {
    Env env;
    env.install();
    // Every file but the workgroup file is there.
    ASSERT_TRUE(QFile::rename(env.data.velmor32(), env.data.dir + "/velmor32.old"));
    EXPECT_EQ(freshStart(env), StartResult::DataDirectoryDialog);
    EXPECT_EQ(screenName(env), QStringLiteral("Frmpath"));
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_FALSE(env.nav.ended);
    // dbengineinit did not run: no context, and the engine has no account.
    EXPECT_TRUE(variable::vardsn.isEmpty());
    EXPECT_TRUE(variable::varcomputername.isEmpty());
    // test32 itself is in place; the open has to fail because no sign-on took place.
    EXPECT_NE(openError(env.data.test32()), 0);
}

TEST(Startup, SignsOnAndOpensSignIn) {
    Env env;
    env.install();
    EXPECT_EQ(freshStart(env), StartResult::SignIn);
    EXPECT_EQ(screenName(env), QStringLiteral("frmname2"));
    EXPECT_EQ(variable::vardsn, env.data.test32());
    EXPECT_EQ(variable::vardsn1, env.data.otveti());
    EXPECT_EQ(variable::vardsn2, env.data.voprpici());
    EXPECT_EQ(variable::varpathpicture, env.data.dir);
    EXPECT_EQ(variable::varcomputername, QStringLiteral("ТЕСТПК"));
    // The password does not stay in the work string once the engine has it.
    EXPECT_TRUE(variable::vartext.isEmpty());
    EXPECT_EQ(openError(variable::vardsn), 0);
}

TEST(Startup, UnknownComputerName) {
    // With an empty computer name, start-up must put a word in the context rather than leave it
    // empty, as an empty varcomputername is what the tests take for a context never set.
    Env env({.computerName = QString()});
    env.install();
    freshStart(env);
    EXPECT_EQ(variable::varcomputername, QStringLiteral("неизвестно"));
}

TEST(Startup, WrongAccountOrPasswordIsRefusedAtTheFirstOpen) {
    const struct {
        const char* name;
        QString key, value; // the line of zorvconf.ini or zorvinst.ini to replace
        bool inInstallation;
    } cases[] = {
        {"another account", "ACCOUNT", "abcdefghijk", true},
        {"another key", "SCRAMBLEKEY", "Asdfghjk", true},
        {"another start argument", "SEEDSTART", "-2", true},
        {"a stored value of another password", "PASSWORDBASE", "KKKKKKKK", false},
        {"an empty stored value", "PASSWORDBASE", "", false},
        {"characters outside the packing", "PASSWORDBASE", "~~~~|||", false},
    };
    for (bool early : {false, true}) {
        for (const auto& c : cases) {
            Env env;
            // Each row spoils one value of this installation: the first three change who signs on
            // or how the stored password is read, the last three the stored value itself.
            env.install(QStringLiteral("Qwertyui"), -1);
            const QString file = c.inInstallation ? Installation::filePath() : Clszorvconf::filePath();
            QStringList lines = QString::fromUtf8(support::readFile(file)).split(QStringLiteral("\r\n"));
            for (QString& l : lines)
                if (l.startsWith(c.key + "=")) l = c.key + "=" + c.value;
            support::writeFile(file, lines.join(QStringLiteral("\r\n")).toUtf8());

            EXPECT_EQ(freshStart(env, early), StartResult::SignIn) << c.name;
            // The refusal is seen only here: start-up has returned SignIn, and BadAccount comes
            // when a database is opened, whether or not the check was begun early.
            EXPECT_EQ(openError(variable::vardsn), store::err::BadAccount) << c.name << (early ? ", begun early" : "");
        }
    }
}

TEST(Startup, SignOnBegunEarlyLeavesTheContextAndTheGeneratorAlone) {
    Env env;
    env.install(QStringLiteral("Qwertyui"), -2);
    // The generator is one for the whole program, so its state is set to kStartState by hand
    // before each of the two starts; without that, they could not be compared.
    platform::Rnd& rnd = platform::programRnd();
    // The generator after a start-up as it always was...
    rnd.setState(platform::Rnd::kStartState);
    ASSERT_EQ(freshStart(env), StartResult::SignIn);
    const uint32_t after = rnd.state();

    // ...and with the check begun early: nothing changes before start-up, the same after it.
    store::DBEngine::instance().reset();
    variable::reset();
    rnd.setState(platform::Rnd::kStartState);
    // Nothing may change between this call and startup: the three checks that follow cover the
    // generator, the data path and the work string.
    beginSignOnEarly();
    EXPECT_EQ(rnd.state(), platform::Rnd::kStartState);
    EXPECT_TRUE(variable::vardsn.isEmpty());
    EXPECT_TRUE(variable::vartext.isEmpty());
    EXPECT_EQ(startup(env.s), StartResult::SignIn);
    EXPECT_EQ(rnd.state(), after);
    EXPECT_EQ(openError(variable::vardsn), 0);
}

TEST(Startup, SignOnIsNotBegunEarlyWithoutEverythingStartUpChecks) {
    const struct {
        const char* name;
        bool configuration, workgroup, installation;
    } cases[] = {
        {"no configuration", false, true, true},
        {"no workgroup file", true, false, true},
        {"no installation settings", true, true, false},
    };
    for (const auto& c : cases) {
        Env env;
        env.install();
        if (!c.configuration) QFile::remove(Clszorvconf::filePath());
        if (!c.workgroup) QFile::rename(env.data.velmor32(), env.data.dir + "/velmor32.old");
        if (!c.installation) QFile::remove(Installation::filePath());
        store::DBEngine& e = store::DBEngine::instance();
        e.reset();
        // An empty path makes sure that the 3028 below stems from this run and not from a path an
        // earlier test set.
        e.setSystemDB(QString());
        beginSignOnEarly();
        // the engine has no workgroup file still
        QFile::rename(env.data.dir + "/velmor32.old", env.data.velmor32());
        // The file is present again at this point; with no path in the engine, the open fails all
        // the same.
        EXPECT_EQ(openError(env.data.test32()), 3028) << c.name;
    }
}

TEST(Startup, MissingInstallationSettingsAreReported) {
    Env env;
    env.install();
    QFile::remove(Installation::filePath());
    EXPECT_EQ(freshStart(env), StartResult::MissingInstallation);
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Отсутствует файл ") + env.exeDir() + "/zorvinst.ini"});
    EXPECT_TRUE(env.nav.ended);
}

TEST(Startup, NowIsTheMomentOfTheLastUpdate) {
    Env env({.makeData = false});
    env.clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30, 750)));
    // No clock is passed, yet the time has to come from env.clock, cut to whole seconds.
    nowupdate();
    const QDateTime first = variable::varnow;
    EXPECT_EQ(first, QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30)));
    // 90000 ms take the clock from 9:15:30.750 to 9:17:00.750. varnow follows only at the next
    // nowupdate and reads 9:17:00.
    env.clock.advance(90000);
    EXPECT_EQ(variable::varnow, first);
    nowupdate();
    EXPECT_EQ(variable::varnow, QDateTime(QDate(2026, 3, 1), QTime(9, 17, 0)));
}

} // namespace
