// zorvet-db in the package's layout: every command of the tool's table run once by a copy of the
// program in ROOT/usr/bin, without --password or --exedir, so that those that sign on must find
// the installation in ROOT/etc/zorvet as the manual page says (on a data directory and on the
// server alike).
#include "support/fixture.h"
#include "support/server_fixture.h"
#include "zorvet-db/cli.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int code = -1;
    QString out, err;
    QString field(const QString& name) const {
        for (const QString& l : out.split(u'\n'))
            if (l.startsWith(name + u'\t')) return l.mid(name.size() + 1);
        return {};
    }
};

ToolRun run(const QString& exe, const QStringList& args) {
    QProcess p;
    p.start(exe, args);
    EXPECT_TRUE(p.waitForStarted(10000)) << exe.toStdString();
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// ROOT/usr/bin/zorvet-db, a copy of the built program, the server backend's module in
// ROOT/usr/lib/zorvet (unless told otherwise), and ROOT/etc/zorvet.
struct Layout {
    QTemporaryDir tmp;
    QString root = tmp.path() + QStringLiteral("/root");
    QString exe = root + QStringLiteral("/usr/bin/zorvet-db");
    QString etc = root + QStringLiteral("/etc/zorvet");
    explicit Layout(bool serverModule = true) {
        QDir().mkpath(root + QStringLiteral("/usr/bin"));
        EXPECT_TRUE(QFile::copy(support::buildPath(QStringLiteral("zorvet-db")), exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        if (serverModule) {
            QDir().mkpath(root + QStringLiteral("/usr/lib/zorvet"));
            EXPECT_TRUE(QFile::copy(support::buildPath(QStringLiteral("zorvet-server.so")),
                                    root + QStringLiteral("/usr/lib/zorvet/zorvet-server.so")));
        }
    }
    QString path(const QString& name) const { return tmp.path() + u'/' + name; }
};

struct Case {
    QString command;
    QStringList args;
    int code = 0;  // the status expected (a command that cannot succeed here, failing as it should)
};

void runAll(const Layout& l, const QVector<Case>& cases) {
    for (const Case& c : cases) {
        const ToolRun r = run(l.exe, QStringList{c.command} + c.args);
        EXPECT_EQ(r.code, c.code) << c.command.toStdString() << " " << c.args.join(u' ').toStdString() << "\n"
                                  << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("No password"))) << c.command.toStdString();
    }
}

const QString kGrantFrom = QStringLiteral("01.01.2026 09:00"), kGrantTo = QStringLiteral("31.12.2030 18:00");

// A data directory installed into ROOT/etc/zorvet as install --system does (without root).
TEST(ZorvetDbLayout, EveryCommandRunsFromThePackagesLayoutAndSignsOnWithEtcZorvet) {
    Layout l;
    const QString dir = l.path(QStringLiteral("data"));
    const ToolRun c = run(l.exe, {"create", dir});
    ASSERT_EQ(c.code, 0) << c.err.toStdString();
    const QString password = c.field(QStringLiteral("password"));
    support::writeFile(l.path("bank.gift"), QStringLiteral("::Один::Да? {T}\n\n::Два::Сколько? {#2}\n").toUtf8());
    support::writeFile(l.path("roster.csv"), QStringLiteral("Петров;Пётр;Петрович;ИС-11;пароль1\n").toUtf8());
    QDir().mkpath(l.path("jet"));

    const QVector<Case> cases{
        {"install", {l.etc, dir, "--password", password}},
        {"sql", {dir + "/test32.mdb", "select count (*) from groupi"}},
        {"import", {dir, l.path("bank.gift"), "--test", "Проба"}},
        {"roster", {dir, l.path("roster.csv")}},
        {"grant", {dir, "--test", "1", "--group", "ИС-11", "--from", kGrantFrom, "--to", kGrantTo}},
        {"tests", {dir}},
        {"results", {dir}},
        {"stats", {dir, "--test", "1"}},
        {"create", {l.path("another")}},
        {"backup", {dir, l.path("backup")}},
        {"restore", {l.path("backup"), l.path("restored")}},
        {"account", {l.path("another"), "--reset"}},
        {"demo", {l.path("demo")}},
        {"scramble", {"--key", "Qwertyui", "--start", "-12", "secret"}},
        {"descramble", {"--key", "Qwertyui", "--start", "-12", "x"}},
        // no server here: a data directory to a data directory is refused as bad usage
        {"copy", {dir, l.path("copy")}, 2},
        // an empty old installation: nothing to read, nothing made
        {"import-jet", {l.path("jet"), l.path("fromjet")}, 1},
    };
    // Every command of the table has its run here: a new command gets one.
    QSet<QString> covered;
    for (const Case& k : cases) covered.insert(k.command);
    for (const cli::Command& cmd : cli::commands())
        EXPECT_TRUE(covered.contains(cmd.name))
            << "the command " << cmd.name.toStdString() << " has no run in the package's layout here";
    runAll(l, cases);
    ASSERT_TRUE(QFile::exists(l.etc + QStringLiteral("/zorvconf.ini")));
    const ToolRun t = run(l.exe, {"tests", dir});
    EXPECT_TRUE(t.out.contains(QStringLiteral("\tПроба\t"))) << t.out.toStdString();
}

// A command on a server loads the server backend's module from the package's library directory:
// without the module it fails saying so (and the commands on a data directory run as before);
// with it, the module is loaded and the server itself is what it cannot reach here.
TEST(ZorvetDbLayout, TheServerCommandsLoadTheModuleFromThePackagesLibraryDirectory) {
    for (const bool module : {true, false}) {
        SCOPED_TRACE(module ? "with the module" : "without the module");
        Layout l(module);
        const ToolRun s = run(l.exe, {"create", "--server", "host=/nonexistent port=1 dbname=zorvet"});
        EXPECT_EQ(s.code, 1) << s.err.toStdString();
        EXPECT_TRUE(s.err.contains(module ? QStringLiteral("Ошибка 3151 : ") : QStringLiteral("Ошибка 3170 : ")))
            << s.err.toStdString();
        EXPECT_EQ(s.err.contains(QStringLiteral("не загружается модуль zorvet-server.so")), !module)
            << s.err.toStdString();
        const ToolRun d = run(l.exe, {"create", l.path(QStringLiteral("data"))});
        EXPECT_EQ(d.code, 0) << d.err.toStdString();
    }
}

// On the server the installation's SERVER= names the server: the commands given that server sign
// on with the installation's login (sql --server once asked for --password here).
TEST(ZorvetDbLayout, OnTheServerTheCommandsSignOnWithEtcZorvet) {
    if (servertest::adminConninfo().isEmpty()) GTEST_SKIP() << "no test server: scripts/test starts one";
    servertest::ServerDb db;
    Layout l;
    const QString docs = l.path(QStringLiteral("docs"));
    QDir().mkpath(docs);
    const ToolRun i = run(l.exe, {"install", l.etc, docs, "--server", db.server(), "--account", db.account(),
                                  "--password", db.password()});
    ASSERT_EQ(i.code, 0) << i.err.toStdString();
    runAll(l, {
                  {"sql", {"test32.mdb", "select count (*) from prertext", "--server", db.server()}},
                  {"tests", {"--server", db.server()}},
                  {"results", {"--server", db.server()}},
                  {"copy", {db.admin(), l.path("fromserver")}},
              });
}

}  // namespace
