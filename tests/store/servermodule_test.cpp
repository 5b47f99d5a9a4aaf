// The server backend's module (zorvet-server): found in the first place that holds one that loads,
// refused with a reason that names it otherwise, a working backend once loaded (its errors reach
// the caller), and loaded by the programs only when a server is used: no program links the
// server's client, and the workstation maps it only with SERVER= (run both ways).
#include "store/servermodule.h"
#include "store/backend.h"
#include "store/server.h"
#include "support/fixture.h"
#include "support/server_fixture.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kPrefix = QStringLiteral("не загружается модуль zorvet-server.so: ");

TEST(ServerModule, LoadedFromTheFirstPlaceThatHoldsOneThatLoads) {
    const QString built = support::buildPath(store::serverModuleName());
    ASSERT_TRUE(QFile::exists(built)) << built.toStdString();
    QTemporaryDir tmp;
    const QString absent = tmp.path() + QStringLiteral("/zorvet-server.so");
    const QString packaged = tmp.path() + QStringLiteral("/lib/zorvet/zorvet-server.so");
    const QString broken = tmp.path() + QStringLiteral("/broken/zorvet-server.so");
    QDir().mkpath(tmp.path() + QStringLiteral("/broken"));
    support::writeFile(broken, "no shared object");

    struct Case {
        const char* name;
        QStringList places;
        bool loads;
        QString why;  // in the reason given
    };
    const Case cases[] = {
        {"in none of the places",
         {absent, packaged},
         false,
         QStringLiteral("нет ни одного из файлов %1, %2").arg(absent, packaged)},
        {"a file that is no module", {absent, broken}, false, broken},
        {"a broken one before one that loads", {broken, built}, true, {}},
        {"the built module", {built}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        store::ServerModule* m = store::loadServerModule(c.places, &why);
        ASSERT_EQ(m != nullptr, c.loads) << why.toStdString();
        if (!c.loads) {
            EXPECT_TRUE(why.startsWith(kPrefix)) << why.toStdString();
            EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
            continue;
        }
        // the module's own backend, not the one linked into the tests, and its code runs
        EXPECT_NE(m, &store::linkedServerModule());
        EXPECT_EQ(m->proctorAccount(QStringLiteral("zorvetws")), QStringLiteral("zorvetws_proctor"));
        EXPECT_EQ(m->serverIdent(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    }
}

// The loaded module opens a schema on the engine the program gives it, reads through it, and its
// errors are the engine's errors the caller catches.
TEST(ServerModule, TheLoadedBackendRunsOnTheProgramsEngine) {
    if (!servertest::serverEngine()) GTEST_SKIP() << "on the server only (ZV_ENGINE=server)";
    QString why;
    store::ServerModule* m = store::loadServerModule({support::buildPath(store::serverModuleName())}, &why);
    ASSERT_NE(m, nullptr) << why.toStdString();
    servertest::ServerDb db;
    const store::ServerLogin login{db.server(), db.account(), db.password()};
    store::DBEngine engine;
    {
        const std::unique_ptr<store::Backend> test32 = m->openDatabase(engine, login, QStringLiteral("test32"), true);
        ASSERT_NE(test32->server(), nullptr);
        const auto rs = test32->openRecordset(QStringLiteral("select count (*) as n from prertext"), {});
        EXPECT_GT(rs->Fields(0).toInt(), 0);
        test32->close();
    }
    try {
        m->openDatabase(engine, login, QStringLiteral("nosuch"), true);
        ADD_FAILURE() << "a schema that is not there opened";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 3024) << e.text().toStdString();
    }
    try {
        m->checkLogin(store::ServerLogin{db.server(), db.account(), QStringLiteral("другой")});
        ADD_FAILURE() << "a wrong password signed on";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 3029) << e.text().toStdString();
    }
}

// No program links the server's client: only the module does.
TEST(ServerModule, OnlyTheModuleLinksTheServersClient) {
    struct Case {
        const char* file;
        bool links;
    };
    const Case cases[] = {
        {"zorvet", false}, {"zorvet-db", false}, {"zorvet-proctor", false}, {"zorvet-server.so", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = support::buildPath(QString::fromLatin1(c.file));
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {path});
        ASSERT_TRUE(ldd.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        ASSERT_EQ(ldd.exitCode(), 0) << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("libpq.so")), c.links) << out.toStdString();
    }
}

// The workstation, started as a centre starts it with the module beside it, comes up to its painted
// sign-in: with SERVER= it has loaded the module and the server's client, without it neither.
TEST(ServerModule, TheWorkstationLoadsTheServersClientOnlyWithAServer) {
    support::Env env;
    env.w().user(env.w().group(QStringLiteral("ИС-11")), QStringLiteral("Андреев"), QStringLiteral("Андрей"), QString(),
                 QStringLiteral("abc"));
    env.install();
    for (const QString& f : {QStringLiteral("zorvet"), store::serverModuleName()}) {
        const QString built = support::buildPath(f), copy = env.exeDir() + u'/' + f;
        ASSERT_TRUE(QFile::copy(built, copy)) << built.toStdString();
        QFile::setPermissions(copy, QFile::permissions(built));
    }
    QProcess zorvet;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("ZV_BENCH_MARK"), QStringLiteral("1"));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zorvet.setProcessEnvironment(e);
    zorvet.setProcessChannelMode(QProcess::MergedChannels);
    zorvet.start(env.exeDir() + QStringLiteral("/zorvet"), {});
    ASSERT_TRUE(zorvet.waitForStarted(10000));
    QString out;
    const QDeadlineTimer deadline(120000);
    while (!out.contains(QStringLiteral("ZV_MARK frmname2 shown")) && zorvet.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        zorvet.waitForReadyRead(100);
        out += QString::fromLocal8Bit(zorvet.readAll());
    }
    QFile maps(QStringLiteral("/proc/%1/maps").arg(zorvet.processId()));
    const bool read = maps.open(QIODevice::ReadOnly);
    const QString mapped = QString::fromLatin1(maps.readAll());
    zorvet.kill();
    zorvet.waitForFinished(10000);
    ASSERT_TRUE(out.contains(QStringLiteral("ZV_MARK frmname2 shown"))) << out.toStdString();
    ASSERT_TRUE(read);
    const bool server = servertest::serverEngine();
    EXPECT_EQ(mapped.contains(QStringLiteral("/libpq.so")), server) << mapped.toStdString();
    EXPECT_EQ(mapped.contains(QStringLiteral("/zorvet-server.so")), server);
    // nor printing, which the sign-in does not need either
    EXPECT_FALSE(mapped.contains(QStringLiteral("/libQt6PrintSupport.so")));
    EXPECT_FALSE(mapped.contains(QStringLiteral("/zorvet-print.so")));
}

}  // namespace
