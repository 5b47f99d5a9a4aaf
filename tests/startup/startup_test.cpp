// Start-up: the configuration check, the four file checks, the engine sign-on and the context.
#include "startup/startup.h"
#include "platform/rnd.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/schema.h"
#include "support/fixture.h"
#include "ui/timer.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using platform::ScreenId;
using support::Env;

// Runs startup against data and installation files made by the Env fixture, and checks the result,
// the recorded messages, the open screen and the variable context. Files are spoilt, removed or
// locked before start-up reaches them, and freshStart then calls startup with or without
// beginSignOnEarly. The StartResult names the path start-up took, so a refused or busy workgroup
// file still gives SignIn; the messages and env.nav show what came of it. openError then asks the
// same engine whether a database opens.
QString screenName(Env& env) { return env.nav.current() ? env.nav.current()->objectName() : QString(); }

// Start-up with the context and the engine as a fresh program has them; early: as the program
// starts, with the sign-on check begun before anything else.
StartResult freshStart(Env& env, bool early = false) {
    // The engine and the variable context are shared by the whole process, so what an earlier test
    // left in them has to go before the sign-on starts.
    store::DBEngine::instance().reset();
    variable::reset();
    const StartFiles& files = env.readFiles();
    if (early) beginSignOnEarly(files);
    return startup(env.s, files);
}

// Opens a database on workspace 0 with whatever account the engine now holds and turns the result
// into a number: 0 when it opened, otherwise the number of the platform::Error. Another type of
// exception would fail the test.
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
    // mkpath makes the last part a directory too, so a path with exactly the right name exists and
    // only the check for an ordinary file can refuse it.
    QDir().mkpath(d + "/sub/TEST32.MDB");
    const struct {
        QString path;
        bool ok;
    } cases[] = {
        {d + "/test32.mdb", true},       // lower case passes
        {d + "/data.mdb", false},        // a database under another name
        {d + "/sub/TEST32.MDB", false},  // a directory is not an ordinary file
        {d + "/nothere/test32.mdb", false},
        {" " + d + "/test32.mdb", false},  // a value with a leading blank names no file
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
    EXPECT_NE(openError(env.data.test32()), 0);
}

// The packaged program never opens the data-directory dialog to an examinee: without its
// configuration, or with a data file missing, it says that the workstation is not set up, stays
// so and looks again every 10 s of the screen timer (the kiosk launcher would otherwise start it
// again and again), and goes on to the sign-in once the administrator has installed it.
TEST(Startup, ThePackagedProgramWaitsForTheAdministrator) {
    Env env;
    const QString root = env.exeDir() + QStringLiteral("/root");
    const QString etc = root + QStringLiteral("/etc/zorvet");
    Clszorvconf::useDirectoryOf(root + QStringLiteral("/usr/bin"));
    struct Restore {
        Env& env;
        ~Restore() { Clszorvconf::setDirectory(env.exeDir()); }
    } restore{env};
    ASSERT_TRUE(Clszorvconf::systemInstallation());
    auto look = [&] {
        QWidget* w = env.nav.current();
        ASSERT_TRUE(w);
        auto* timer = w->findChild<platform::Timer*>(QStringLiteral("tmrcheck"));
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->interval(), 10000);
        env.clock.advance(10000);
        timer->fire();
        support::flushDeletes();
    };
    EXPECT_EQ(freshStart(env), StartResult::NotSetUp);  // no /etc/zorvet at all
    EXPECT_EQ(screenName(env), QStringLiteral("frmnotset"));
    EXPECT_EQ(env.child<QLabel>(env.nav.current(), QStringLiteral("lblnotset"))->text(),
              QStringLiteral("Рабочее место не настроено: обратитесь к администратору"));
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_FALSE(env.nav.ended);
    look();
    EXPECT_EQ(screenName(env), QStringLiteral("frmnotset"));
    // Installed, but a data file is missing: still waiting, never the dialog.
    builder::install(etc, env.data);
    ASSERT_TRUE(QFile::rename(env.data.otveti(), env.data.dir + QStringLiteral("/otveti.old")));
    look();
    EXPECT_EQ(screenName(env), QStringLiteral("frmnotset"));
    env.closeScreens();
    EXPECT_EQ(freshStart(env), StartResult::NotSetUp);
    EXPECT_EQ(screenName(env), QStringLiteral("frmnotset"));
    // The file back: the next look signs on and the sign-in follows.
    ASSERT_TRUE(QFile::rename(env.data.dir + QStringLiteral("/otveti.old"), env.data.otveti()));
    look();
    EXPECT_EQ(screenName(env), QStringLiteral("frmname2"));
    EXPECT_EQ(env.nav.openScreens().size(), 1);
    EXPECT_EQ(variable::vardsn, env.data.test32());
    EXPECT_FALSE(env.nav.ended);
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
    Env env({.computerName = QString()});
    env.install();
    freshStart(env);
    EXPECT_EQ(variable::varcomputername, QStringLiteral("неизвестно"));
}

TEST(Startup, WrongAccountOrPasswordIsRefusedAtTheFirstOpen) {
    const struct {
        const char* name;
        QString key, value;  // the line of zorvconf.ini or zorvinst.ini to replace
        bool inInstallation;
    } cases[] = {
        {"another account", "ACCOUNT", "abcdefghijk", true},
        {"another key", "SCRAMBLEKEY", "Asdfghjk", true},
        {"another start argument", "SEEDSTART", "-2", true},
        {"a stored value of another password", "PASSWORDBASE", "KKKKKKKK", false},
        {"an empty stored value", "PASSWORDBASE", "", false},
        {"characters outside the packing", "PASSWORDBASE", "~~~~|||", false},
    };
    // Both ways into the sign-on have to refuse alike: 6 cases twice make 12 starts, each with its
    // own Env, because a case rewrites an installation file.
    for (bool early : {false, true}) {
        for (const auto& c : cases) {
            Env env;
            // The rows replace parts of this installation. A start argument of -2 in place of -1,
            // for instance, turns the stored value into another password, which the workgroup file
            // then refuses.
            env.install(QStringLiteral("Qwertyui"), -1);
            const QString file = c.inInstallation ? Installation::filePath() : Clszorvconf::filePath();
            // Splitting and joining on CRLF leaves the other lines as they were. The "=" in the
            // prefix test keeps a key from matching a longer one that begins with it.
            QStringList lines = QString::fromUtf8(support::readFile(file)).split(QStringLiteral("\r\n"));
            for (QString& l : lines)
                if (l.startsWith(c.key + "=")) l = c.key + "=" + c.value;
            support::writeFile(file, lines.join(QStringLiteral("\r\n")).toUtf8());

            // Start-up still returns SignIn, since the refusal only shows when a database is first
            // opened.
            EXPECT_EQ(freshStart(env, early), StartResult::SignIn) << c.name;
            // The sign-in screen says what failed and what to do, and the program ends.
            ASSERT_EQ(env.messages.shown.size(), 1) << c.name;
            const QString m = env.messages.shown.value(0);
            EXPECT_TRUE(m.startsWith(QStringLiteral("Не удалось подключиться к базе данных: файл рабочей группы ") +
                                     env.data.velmor32() +
                                     QStringLiteral(" не принял учетную запись и пароль программы (Ошибка 3029 : ")))
                << m.toStdString();
            EXPECT_TRUE(m.contains(Installation::filePath()) && m.contains(Clszorvconf::filePath())) << m.toStdString();
            EXPECT_TRUE(m.endsWith(QStringLiteral("Программа будет закрыта."))) << m.toStdString();
            EXPECT_TRUE(env.nav.ended) << c.name;
            support::flushDeletes();
            EXPECT_TRUE(env.nav.openScreens().isEmpty()) << c.name;
            // The refusal must last: vardsn is set by now, and a later open still gets the
            // bad-account error.
            EXPECT_EQ(openError(variable::vardsn), store::err::BadAccount) << c.name << (early ? ", begun early" : "");
        }
    }
}

TEST(Startup, AWorkgroupFileOrDatabaseThatCannotBeReadLeadsToTheDataDirectoryDialog) {
    const struct {
        const char* name;
        bool workgroup;  // which file is spoilt: the workgroup file, else the test database
        QByteArray content;
        const char* message;
    } cases[] = {
        {"workgroup file of another format", true, QByteArray(4096, 'x'), "Не удалось прочитать файл рабочей группы "},
        {"workgroup file without accounts", true, QByteArray(), "Не удалось прочитать файл рабочей группы "},
        {"test database of another format", false, QByteArray(4096, 'x'), "Не удалось открыть файл базы данных "},
    };
    for (const auto& c : cases) {
        Env env;
        env.install();
        const QString file = c.workgroup ? env.data.velmor32() : env.data.test32();
        if (c.content.isEmpty()) {
            // An SQLite file, but not a workgroup file.
            QFile::remove(file);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
            // SQLite writes nothing to a new file until something is stored, so without this table
            // the file would stay at zero length and have no SQLite header.
            sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            support::writeFile(file, c.content);
        }
        EXPECT_EQ(freshStart(env), StartResult::SignIn) << c.name;
        ASSERT_EQ(env.messages.shown.size(), 1) << c.name;
        const QString m = env.messages.shown.value(0);
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.message) + file + QStringLiteral(" (Ошибка "))) << m.toStdString();
        EXPECT_TRUE(m.endsWith(QStringLiteral("Укажите каталог с файлами баз данных в окне \"Параметры\".")))
            << m.toStdString();
        support::flushDeletes();
        // Unlike a refused password, which ends the program, a file that cannot be read can be put
        // right by choosing another directory, so the dialog has to be the one screen left.
        EXPECT_EQ(screenName(env), QStringLiteral("Frmpath")) << c.name;
        EXPECT_EQ(env.nav.openScreens().size(), 1) << c.name;
        EXPECT_FALSE(env.nav.ended) << c.name;
    }
}

// A group with one examinee, so that a sign-in screen that came up shows its lists.
void someone(Env& env) {
    env.w().user(env.w().group(QStringLiteral("гости")), QStringLiteral("Гость"), QString(), QString(), QString());
}

// Another program holds the workgroup file's lock while the workstation starts.
struct WorkgroupLock {
    sqlite3* db = nullptr;
    // BEGIN EXCLUSIVE takes the lock at once instead of at the first write, so the file is locked
    // when the constructor returns. EXPECT is used since a fatal googletest assertion cannot stand
    // in a constructor.
    explicit WorkgroupLock(const QString& path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // May run twice, from a callback and again from the destructor: db is null after the first
    // call, the rollback is skipped and sqlite3_close does nothing with a null handle.
    void release() {
        if (db) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }
    ~WorkgroupLock() { release(); }
};

// Cuts the engine's wait on a locked file to 20 ms, so that tests which wait several times stay
// quick. The engine is one object for the process, so the destructor sets 3000 ms for the tests
// that follow.
struct ShortBusyWait {
    ShortBusyWait() { store::DBEngine::instance().setBusyTimeoutMs(20); }
    ~ShortBusyWait() { store::DBEngine::instance().setBusyTimeoutMs(3000); }
};

TEST(Startup, AWorkgroupFileLockedForAMomentIsWaitedForWithTheNote) {
    for (bool early : {false, true}) {
        Env env;
        env.install();
        someone(env);
        ShortBusyWait shortWait;
        WorkgroupLock lock(env.data.velmor32());
        // The other program lets go while the sign-in screen waits for the third time.
        env.waitNote.onShow = [&](const QString&) {
            if (env.waitNote.texts.size() == 3) lock.release();
        };
        if (early) {
            store::DBEngine::instance().reset();
            variable::reset();
            beginSignOnEarly(env.readFiles());
        }
        EXPECT_EQ(early ? startup(env.s, env.readFiles()) : freshStart(env), StartResult::SignIn);
        EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
        ASSERT_EQ(env.waitNote.texts.size(), 3);
        for (const QString& t : env.waitNote.texts)
            EXPECT_TRUE(t.startsWith(QStringLiteral("Ожидание базы данных … "))) << t.toStdString();
        EXPECT_FALSE(env.waitNote.visible);
        // The screen is alive: its lists are filled.
        ASSERT_EQ(screenName(env), QStringLiteral("frmname2"));
        EXPECT_GT(env.child<QComboBox>(env.nav.current(), QStringLiteral("dbcnamgroup"))->count(), 0);
        EXPECT_FALSE(env.nav.ended);
    }
}

TEST(Startup, AWorkgroupFileThatStaysLockedIsReportedBusyAndMayBeTriedAgain) {
    Env env;
    env.install();
    someone(env);
    ShortBusyWait shortWait;
    WorkgroupLock lock(env.data.velmor32());
    // The recorded entry has "retry: " before the text of a box that offers Retry and Cancel; the
    // plain messages in the other tests carry no such mark.
    const QString busy = QStringLiteral("retry: База данных занята: файл ") + env.data.velmor32() +
                         QStringLiteral(
                             " сейчас заблокирован другой программой. Повторите попытку немного позже "
                             "(\"Повторить\") или закройте программу (\"Отмена\").");
    // Retry at the first box, then the lock goes: the sign-in screen comes up.
    env.messages.answers = {platform::Choice::Retry};
    // Runs while a box is up. The lock outlasts the first Retry and goes at the second box, so the
    // same text is recorded twice before the lists can be filled.
    env.messages.onBox = [&](const QString&) {
        if (env.messages.shown.size() == 2) lock.release();
    };
    EXPECT_EQ(freshStart(env), StartResult::SignIn);
    EXPECT_EQ(env.messages.shown, QStringList({busy, busy}));
    EXPECT_GE(env.waitNote.texts.size(), 10);
    ASSERT_EQ(screenName(env), QStringLiteral("frmname2"));
    EXPECT_GT(env.child<QComboBox>(env.nav.current(), QStringLiteral("dbcnamgroup"))->count(), 0);
}

TEST(Startup, GivingUpOnABusyWorkgroupFileEndsTheProgram) {
    Env env;
    env.install();
    someone(env);
    ShortBusyWait shortWait;
    WorkgroupLock lock(env.data.velmor32());
    env.messages.answers = {platform::Choice::Cancel};
    // SignIn is the result even after Cancel; the end of the program shows in env.nav.
    EXPECT_EQ(freshStart(env), StartResult::SignIn);
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].startsWith(QStringLiteral("retry: База данных занята: файл ")));
    EXPECT_TRUE(env.nav.ended);
    EXPECT_FALSE(env.waitNote.visible);
    support::flushDeletes();
    EXPECT_TRUE(env.nav.openScreens().isEmpty());
}

TEST(Startup, SignOnBegunEarlyLeavesTheContextAndTheGeneratorAlone) {
    Env env;
    env.install(QStringLiteral("Qwertyui"), -2);
    platform::Rnd& rnd = *env.s.rnd;
    // The generator after a start-up as it always was...
    rnd.setState(platform::Rnd::kStartState);
    ASSERT_EQ(freshStart(env), StartResult::SignIn);
    // The state reached without the early check is the yardstick for the second run, which has to
    // start from the same kStartState for the two to be comparable.
    const uint32_t after = rnd.state();

    // ...and with the check begun early: nothing changes before start-up, the same after it.
    store::DBEngine::instance().reset();
    variable::reset();
    rnd.setState(platform::Rnd::kStartState);
    const StartFiles& files = env.readFiles();
    beginSignOnEarly(files);
    // The early check has to leave the generator where it was: a draw here would shift the numbers
    // that come after it.
    EXPECT_EQ(rnd.state(), platform::Rnd::kStartState);
    EXPECT_TRUE(variable::vardsn.isEmpty());
    EXPECT_TRUE(variable::vartext.isEmpty());
    EXPECT_EQ(startup(env.s, files), StartResult::SignIn);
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
        // Sets the workgroup path to empty, so that one left by an earlier test cannot change the
        // outcome of the open below.
        e.setSystemDB(QString());
        beginSignOnEarly(env.readFiles());
        // the engine has no workgroup file still
        QFile::rename(env.data.dir + "/velmor32.old", env.data.velmor32());
        // The workgroup file is back in place by now, so error 3028 shows that the engine was
        // never given its path, not that the file is missing. In the two cases without the first
        // rename, putting it back fails without effect.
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
    nowupdate(env.clock);
    const QDateTime first = variable::varnow;
    EXPECT_EQ(first, QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30)));
    // The clock's move alone leaves varnow as it is. The 90000 ms are 90 s, so the clock goes from
    // 9:15:30.750 to 9:17:00.750, and the next nowupdate drops the milliseconds and gives 9:17:00.
    env.clock.advance(90000);
    EXPECT_EQ(variable::varnow, first);
    nowupdate(env.clock);
    EXPECT_EQ(variable::varnow, QDateTime(QDate(2026, 3, 1), QTime(9, 17, 0)));
}

}  // namespace
