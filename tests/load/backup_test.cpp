// The centre's upkeep commands of zorvet-db, run as a program: a backup taken while 16
// workstations record holds every answer they logged before it began, and comes back whole;
// a backup never lands in a directory that holds something; a lost engine password is replaced
// without touching the data.
#include "loadkit/workstations_kit.h"
#include "store/workgroup.h"
#include "support/fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds one run of the tool. The code starts at -1, which none of the tests accepts as an outcome,
// and the two streams stay apart because the tests look for results in one and for reasons in the
// other.
struct ToolRun {
    int code = -1;
    QString out, err;
    // Returns what follows the tab on the first line that begins with the name and a tab: from
    // "account\tabc" the name "account" gives "abc". The tab is part of the match, so a longer
    // name with the same beginning is passed over. With no such line the result is a null string.
    QString field(const QString& name) const {
        for (const QString& l : out.split(u'\n', Qt::SkipEmptyParts))
            if (l.startsWith(name + u'\t')) return l.mid(name.size() + 1);
        return {};
    }
};

// Starts the built program, waits for its end and collects code and output. A slow start or finish
// is recorded with EXPECT, because the fatal ASSERT forms cannot be used in a function that
// returns a value.
ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(support::buildPath(QStringLiteral("zorvet-db")), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    // The tool gets end of file on its standard input, so a read there cannot wait for somebody to
    // type.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    ToolRun r;
    // After a crash the exit code means nothing, so -1 takes its place and cannot pass for an
    // expected refusal.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The table name is pasted into the statement, so callers pass fixed names. A query that gives no
// row counts as 0, because value(0) falls back to a default instead of reading out of range.
qint64 rows(const QString& file, const QString& table) {
    return loadkit::query(file, QStringLiteral("select count(*) from ") + table).value(0).value(0).toLongLong();
}

// The first `bytes` of a log: the lines written before a moment.
QString headOf(const QString& log, qint64 bytes, const QString& to) {
    QFile in(log);
    if (!in.open(QIODevice::ReadOnly)) return to;
    QByteArray b = in.read(bytes);
    // For "a\nbc" the last newline is at 1 and two bytes stay, "a\n". Without a newline the index
    // is -1, so the length becomes 0 and the copy is empty.
    b.truncate(b.lastIndexOf('\n') + 1);  // a line still being written is not yet logged
    QFile out(to);
    if (out.open(QIODevice::WriteOnly)) out.write(b);
    return to;
}

// Runs in a fixed order: workers record, the log sizes are noted, the backup is taken and
// restored, and the log heads up to those sizes are compared with the restored answers. Noting the
// sizes before the tool starts is what makes each counted answer one the backup owes.
TEST(Backup, TakenWhileSixteenWorkstationsRecordHoldsEveryAnswerLoggedBeforeIt) {
    constexpr int kWorkers = 16;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // In WAL mode readers and a writer do not block one another, so the copy can be read while the
    // workers write.
    const loadkit::LoadData data = loadkit::make(tmp.path() + QStringLiteral("/data"), QStringLiteral("wal"), kWorkers);
    // documents and media beside the data files come along
    QDir().mkpath(data.d.dir + QStringLiteral("/media"));
    support::writeFile(data.d.dir + QStringLiteral("/media/clip.txt"), "документ");
    const QString worker = support::buildPath(QStringLiteral("bench/zv-worker"));
    ASSERT_TRUE(QFileInfo(worker).isExecutable());

    std::vector<std::unique_ptr<QProcess>> workers;
    QStringList logs;
    for (int i = 0; i < kWorkers; ++i) {
        logs << tmp.path() + QStringLiteral("/log-%1.txt").arg(i);
        auto p = std::make_unique<QProcess>();
        // The workers' error output goes straight to the test's own, where it shows up in a failed
        // run.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The 300 seconds outlast the waits below: up to 120 for the first answers, 10 for the
        // tool to start and 120 for it to finish. The seeds run from 30 to 45, one for each
        // worker.
        p->start(worker, {"--dir",      data.d.dir,
                          "--account",  data.d.account,
                          "--password", data.d.password,
                          "--user",     QString::number(data.users[i]),
                          "--scenario", QString::number(data.scenarioid),
                          "--computer", QStringLiteral("РМ-%1").arg(i),
                          "--seconds",  "300",
                          "--pace-ms",  "20",
                          "--seed",     QString::number(30 + i),
                          "--log",      logs.last()});
        ASSERT_TRUE(p->waitForStarted());
        workers.push_back(std::move(p));
    }
    // Emptying the list makes a second call harmless, which matters because the guard below calls
    // this again at the end of the test. A worker killed in mid-line does no harm either, as the
    // logs are read only up to the sizes noted earlier.
    auto stopAll = [&] {
        for (auto& p : workers) {
            p->kill();
            p->waitForFinished();
        }
        workers.clear();
    };
    // Stops the workers on whichever way the test is left, including the early return of a failed
    // ASSERT. It is declared after the workers and the temporary directory, so it is destroyed
    // first and the processes are gone before their files are.
    struct Stop {
        std::function<void()> f;
        ~Stop() { f(); }
    } stop{stopAll};
    // Every workstation is recording before the backup begins.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto allRecording = [&] {
        for (const QString& l : logs)
            if (loadkit::readLog(l).answers.isEmpty()) return false;
        return true;
    };
    while (!allRecording() && std::chrono::steady_clock::now() < until) QThread::msleep(20);
    // Asked once more after the loop, since the loop also ends when the time is up.
    ASSERT_TRUE(allRecording()) << "not every workstation recorded";

    QVector<qint64> logged;
    // Lines added after this point may or may not be in the copy, and the test makes no claim
    // about them.
    for (const QString& l : logs) logged << QFileInfo(l).size();
    const QString dest = tmp.path() + QStringLiteral("/backup");
    const ToolRun b = tool({"backup", data.d.dir, dest});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    // they went on recording during and after it
    for (auto& p : workers) EXPECT_EQ(p->state(), QProcess::Running);
    stopAll();
    EXPECT_TRUE(b.out.contains(QStringLiteral("checked\tintegrity ok, rows equal")));
    EXPECT_TRUE(b.out.contains(QStringLiteral("file\tmedia/clip.txt")));
    // A leftover write-ahead log would mean that pages of the copy still lay outside its main
    // file.
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/otveti.mdb-wal")));

    const QString restored = tmp.path() + QStringLiteral("/restored");
    const ToolRun r = tool({"restore", dest, restored});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* f : {"test32.mdb", "otveti.mdb", "voprpici.mdb", "velmor32.mdw"})
        EXPECT_EQ(loadkit::integrity(restored + u'/' + QLatin1String(f)), QStringLiteral("ok")) << f;
    EXPECT_EQ(support::readFile(restored + QStringLiteral("/media/clip.txt")), QByteArray("документ"));
    // the documents and media are the workstations' group's too, as the data files are
    struct stat dirStat {
    }, mediaStat{};
    ::stat(QFile::encodeName(restored).constData(), &dirStat);
    ::stat(QFile::encodeName(restored + QStringLiteral("/media/clip.txt")).constData(), &mediaStat);
    EXPECT_EQ(mediaStat.st_gid, dirStat.st_gid);
    // The mask keeps the set-id and sticky bits as well as the permissions. 02770 is full access
    // for owner and group, none for others, and the set-group-id bit, which hands the directory's
    // group on to files created in it.
    EXPECT_EQ(dirStat.st_mode & 07777, mode_t(02770));

    QVector<loadkit::WorkerLog> before;
    for (int i = 0; i < kWorkers; ++i)
        before << loadkit::readLog(headOf(logs[i], logged[i], logs[i] + QStringLiteral(".before")));
    const loadkit::AnswerCheck check = loadkit::checkAnswers(restored + QStringLiteral("/otveti.mdb"), before);
    // Guards against an empty comparison: each worker had logged an answer before the sizes were
    // noted, so at least 16 must have been checked.
    EXPECT_GE(check.logged, kWorkers);
    EXPECT_EQ(check.missing, 0) << check.examples.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(check.duplicated, 0) << check.examples.join(QStringLiteral("; ")).toStdString();
    // One moment of both files: every answer record belongs to an attempt of the copy.
    QSet<qint64> attempts;
    // Attempts and answers live in separate database files, so the ids are gathered from one and
    // looked up from the other. A copy that took the two files at different moments could hold
    // answers whose attempt is absent.
    for (const auto& row :
         loadkit::query(restored + QStringLiteral("/test32.mdb"), QStringLiteral("select oprosid from oprosi")))
        attempts.insert(row.value(0).toLongLong());
    for (const auto& row : loadkit::query(restored + QStringLiteral("/otveti.mdb"),
                                          QStringLiteral("select distinct oprosid from otveti")))
        EXPECT_TRUE(attempts.contains(row.value(0).toLongLong())) << "answers of attempt " << row.value(0).toLongLong();
}

// Goes through three targets: a directory with a file in it, a new one whose source does not
// exist, and an existing empty one.
TEST(Backup, GoesOnlyIntoANewOrEmptyDirectoryAndLeavesNothingWhenRefused) {
    support::Env env;
    QTemporaryDir tmp;
    const QString busy = tmp.path() + QStringLiteral("/busy");
    QDir().mkpath(busy);
    support::writeFile(busy + QStringLiteral("/keep.txt"), "x");
    ToolRun r = tool({"backup", env.dataDir(), busy});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is not empty"))) << r.err.toStdString();
    // The same single file as before shows that the refused backup left no file of its own behind.
    EXPECT_EQ(QDir(busy).entryList(QDir::Files), QStringList{"keep.txt"});
    r = tool({"restore", tmp.path() + QStringLiteral("/nothing"), tmp.path() + QStringLiteral("/new")});
    EXPECT_EQ(r.code, 1);
    // The missing source must not leave an empty target directory behind.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/new")));
    const QString empty = tmp.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    r = tool({"backup", env.dataDir(), empty});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rows(empty + QStringLiteral("/test32.mdb"), QStringLiteral("prertext")),
              rows(env.data.test32(), QStringLiteral("prertext")));
}

// What is tested depends on the effective user. Without root only the refusal is checked, with the
// old password still valid; as root the reset itself is followed through.
TEST(Account, ResetGivesANewPasswordAndKeepsTheData) {
    support::Env env;
    const QString workgroup = env.data.velmor32();
    const qint64 users = rows(env.data.test32(), QStringLiteral("polsovateli"));
    const ToolRun r = tool({"account", env.dataDir(), "--reset"});
    if (geteuid() != 0) {
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("root"))) << r.err.toStdString();
        EXPECT_TRUE(store::verifyAccount(workgroup, env.data.account, env.data.password));
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.field(QStringLiteral("account")), env.data.account);
    // The tool's output is the test's one source for the new password, which is verified against
    // the workgroup file below.
    const QString password = r.field(QStringLiteral("password"));
    EXPECT_EQ(password.size(), 16);
    EXPECT_TRUE(r.err.contains(QStringLiteral("install --system"))) << r.err.toStdString();
    // The new password must replace the old one, not be accepted beside it.
    EXPECT_FALSE(store::verifyAccount(workgroup, env.data.account, env.data.password));
    EXPECT_TRUE(store::verifyAccount(workgroup, env.data.account, password));
    EXPECT_EQ(rows(env.data.test32(), QStringLiteral("polsovateli")), users);
    struct stat st {};
    ::stat(QFile::encodeName(workgroup).constData(), &st);
    // 0640 lets the owner read and write and the group read, and shuts others out.
    EXPECT_EQ(st.st_mode & 0777, mode_t(0640));
    // Usage: --reset is the command's one action; a named account must be there.
    EXPECT_EQ(tool({"account", env.dataDir()}).code, 2);
    // The call is well formed and fails on the name, hence 1 and not the 2 of the incomplete call
    // above.
    EXPECT_EQ(tool({"account", env.dataDir(), "--reset", "--account", "nosuch"}).code, 1);
}

}  // namespace
