// A data directory shared by the workstations' accounts of one computer, as the package installs
// them: two unprivileged accounts in the group zorvet answer in turn on one directory made by
// root (the first killed while its answers are still in the -wal file, so that the second opens
// the -wal and -shm the first made), and an account outside the group reads nothing there.
// Run as root, as the package's tests are; the accounts are bare user ids (setpriv), so that
// nothing is added to the machine but the group the package itself makes.
#include "loadkit/workstations_kit.h"
#include "store/permissions.h"
#include "support/fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kFirst = 64901, kSecond = 64902, kOutsider = 64903;

struct Mode {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
Mode modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

// The command as account uid, a member of the group gid when gid is not -1.
QStringList as(uid_t uid, gid_t gid, const QStringList& command) {
    QStringList a = {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid)};
    a << (gid == gid_t(-1) ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=%1").arg(gid));
    return a + command;
}

int countAnswers(const QString& log) { return loadkit::readLog(log).answers.size(); }

TEST(SharedAccounts, TwoMembersOfTheGroupAnswerInTurnAndAnOutsiderReadsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the test runs the workstations as accounts of their own";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) GTEST_SKIP() << "no setpriv";
    if (!getgrnam(store::kDataGroup))
        ASSERT_EQ(QProcess::execute(QStringLiteral("groupadd"), {QStringLiteral("--system"), store::kDataGroup}), 0);
    const gid_t group = getgrnam(store::kDataGroup)->gr_gid;

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);  // the accounts reach what lies below
    const QString worker = tmp.path() + QStringLiteral("/zv-worker");
    ASSERT_TRUE(QFile::copy(support::buildPath(QStringLiteral("bench/zv-worker")), worker));
    ::chmod(QFile::encodeName(worker).constData(), 0755);
    const QString logs = tmp.path() + QStringLiteral("/logs");
    QDir().mkpath(logs);
    ::chmod(QFile::encodeName(logs).constData(), 01777);

    // Made by root, as a centre's administrator makes it: the directory is the group's.
    const loadkit::LoadData data = loadkit::make(tmp.path() + QStringLiteral("/data"), QStringLiteral("wal"), 2, 5);
    const QString dir = data.d.dir;
    EXPECT_EQ(modeOf(dir).mode, mode_t(02770));
    EXPECT_EQ(modeOf(dir).uid, uid_t(0));
    EXPECT_EQ(modeOf(dir).gid, group);
    for (const QString& f : {data.d.test32(), data.d.otveti(), data.d.voprpici(), data.d.velmor32()}) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(modeOf(f).mode, f == data.d.velmor32() ? mode_t(0640) : mode_t(0660));
        EXPECT_EQ(modeOf(f).gid, group);
    }

    auto workerArgs = [&](int user, const QString& log, const QStringList& more) {
        return QStringList{worker,
                           QStringLiteral("--dir"),
                           dir,
                           QStringLiteral("--account"),
                           data.d.account,
                           QStringLiteral("--password"),
                           data.d.password,
                           QStringLiteral("--user"),
                           QString::number(data.users[user]),
                           QStringLiteral("--scenario"),
                           QString::number(data.scenarioid),
                           QStringLiteral("--log"),
                           log,
                           QStringLiteral("--seed"),
                           QString::number(7 + user)} +
               more;
    };
    const QString logA = logs + QStringLiteral("/a.txt"), logB = logs + QStringLiteral("/b.txt");
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), logs);

    // The first account answers and is killed with its answers in the -wal file, which it made.
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral("setpriv"), as(kFirst, group,
                                              workerArgs(0, logA,
                                                         {QStringLiteral("--seconds"), QStringLiteral("120"),
                                                          QStringLiteral("--pace-ms"), QStringLiteral("10")})));
    ASSERT_TRUE(first.waitForStarted());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (countAnswers(logA) < 3 && first.state() == QProcess::Running && std::chrono::steady_clock::now() < until)
        QThread::msleep(20);
    first.kill();
    first.waitForFinished();
    ASSERT_GE(countAnswers(logA), 3) << "the first account recorded nothing";
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString f = data.d.otveti() + QLatin1String(suffix);
        SCOPED_TRACE(f.toStdString());
        ASSERT_TRUE(QFileInfo::exists(f));
        EXPECT_EQ(modeOf(f).uid, kFirst);
        EXPECT_EQ(modeOf(f).gid, group);
        EXPECT_EQ(modeOf(f).mode, mode_t(0660));
    }

    // The second answers a whole attempt through the first one's -wal and -shm.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral("setpriv"), as(kSecond, group,
                                               workerArgs(1, logB,
                                                          {QStringLiteral("--attempts"), QStringLiteral("1"),
                                                           QStringLiteral("--pace-ms"), QStringLiteral("0")})));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_GE(countAnswers(logB), 5) << "the second account could not record";
    const loadkit::AnswerCheck check =
        loadkit::checkAnswers(data.d.otveti(), {loadkit::readLog(logA), loadkit::readLog(logB)});
    EXPECT_EQ(check.lost(), 0) << check.examples.join(QStringLiteral("; ")).toStdString();

    // Outside the group: neither the directory's names nor any file's bytes.
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_NE(QProcess::execute(QStringLiteral("setpriv"), as(kOutsider, gid_t(-1), {QStringLiteral("ls"), dir})), 0);
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const QString path = dir + u'/' + f;
        EXPECT_FALSE(modeOf(path).mode & 0007) << "open to others";
        EXPECT_NE(QProcess::execute(QStringLiteral("setpriv"), as(kOutsider, gid_t(-1), {QStringLiteral("cat"), path})),
                  0);
    }
    EXPECT_NE(QProcess::execute(QStringLiteral("setpriv"), as(kOutsider, gid_t(-1),
                                                              {QStringLiteral("sqlite3"), data.d.test32(),
                                                               QStringLiteral("select parol from polsovateli")})),
              0);
}

}  // namespace
