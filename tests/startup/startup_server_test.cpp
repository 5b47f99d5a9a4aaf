// Start-up with a database server (run with ZV_ENGINE=server against the throwaway server): the
// four file checks are one connection check, and an unreachable server or a refused login ends
// the program with a message naming the server and the cause (a missing server backend names its
// module).
#include "startup/installation.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/servermodule.h"
#include "support/fixture.h"
#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using support::Env;

// Starts the program against a real database server and checks the sign-in screen first, then two
// starts that cannot connect. freshStart clears the engine and the context, which live as long as
// the process, reads the installation files and begins the sign-on check before startup, so each
// failure also passes through the early path. The failing cases share one Env and spoil its
// installation in turn, so their order matters.
StartResult freshStart(Env& env) {
    store::DBEngine::instance().reset();
    variable::reset();
    const StartFiles& files = env.readFiles();
    beginSignOnEarly(files);
    return startup(env.s, files);
}

// Reads the settings, replaces only the server and writes them back, so the account and the key
// keep their installed values. A failed ASSERT here leaves only this helper, and the calling test
// goes on.
void setServer(Env& env, const QString& server) {
    Installation inst;
    const QString path = env.exeDir() + QStringLiteral("/zorvinst.ini");
    ASSERT_TRUE(inst.read(path));
    inst.server = server;
    QString error;
    ASSERT_TRUE(inst.write(path, &error)) << error.toStdString();
}

TEST(StartupOnServer, OneConnectionCheckInPlaceOfTheFileChecks) {
    ASSERT_TRUE(servertest::serverEngine()) << "run with ZV_ENGINE=server";
    Env env;
    env.w().user(env.w().group(QStringLiteral("аспиранты")), QStringLiteral("Андреев"), QStringLiteral("Андрей"),
                 QString(), QString());
    env.install();
    // the data files are not needed with a server
    for (const QString& f : {env.data.test32(), env.data.otveti(), env.data.voprpici(), env.data.velmor32()})
        QFile::remove(f);
    ASSERT_EQ(freshStart(env), StartResult::SignIn);
    ASSERT_NE(env.nav.current(), nullptr);
    EXPECT_EQ(env.nav.current()->findChild<QComboBox*>(QStringLiteral("dbcnamgroup"))->currentText(),
              QStringLiteral("аспиранты"));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(QStringLiteral(" | ")).toStdString();
    env.closeScreens();

    struct Case {
        const char* name;
        std::function<void()> spoil;
        QString expect;              // in the one message
        bool withoutModule = false;  // the server backend's module is not where the program looks
    };
    const Case cases[] = {
        {"no server module", [&] { setServer(env, env.server->server()); },
         QStringLiteral("не загружается модуль zorvet-server.so: нет ни одного из файлов"), true},
        {"unreachable", [&] { setServer(env, QStringLiteral("host=127.0.0.1 port=1 dbname=nowhere")); },
         QStringLiteral("'127.0.0.1:1/nowhere'")},
        {"refused login",
         [&] {
             setServer(env, env.server->server());
             servertest::adminExec(servertest::adminConninfo(),
                                   QStringLiteral("ALTER ROLE %1 PASSWORD 'другой'").arg(env.server->account()));
         },
         QStringLiteral("Недопустимое имя учетной записи или пароль")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.messages.clear();
        env.nav.ended = false;
        c.spoil();
        // the test program's own directory holds no module
        store::useServerModule(c.withoutModule ? nullptr : &store::linkedServerModule());
        EXPECT_EQ(freshStart(env), StartResult::ServerUnavailable);
        store::useServerModule(&store::linkedServerModule());
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_TRUE(env.messages.shown[0].contains(c.expect)) << env.messages.shown[0].toStdString();
        EXPECT_TRUE(env.messages.shown[0].startsWith(QStringLiteral("Не удается подключиться к серверу базы данных")))
            << env.messages.shown[0].toStdString();
        EXPECT_TRUE(env.nav.ended);
        EXPECT_EQ(env.nav.current(), nullptr);
    }
}

}  // namespace
