// Many workstations of one computer: worker processes (tools/loadkit/worker.cpp) that share the computer
// name, the examinee and the test, and whose clocks all stand in the same second, start attempts
// together and answer them through the program's own code, each a fixed number of attempts. Each
// must work in the attempt row its own insert made: no two workstations record into one attempt,
// no question of an attempt gets two records, and no attempt row is left behind that nobody
// answers.
#include "loadkit/workstations_kit.h"
#include "support/fixture.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

// A pipe whose ends lie above the descriptors a worker is given, closed on exec.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        r = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
        w = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (r >= 0) ::close(r);
        r = -1;
    }
    void closeWrite() {
        if (w >= 0) ::close(w);
        w = -1;
    }
};

// The worker gets the ready pipe's write end as descriptor 3 and the go pipe's read end as 4.
pid_t spawnWorker(const QStringList& args, const Pipe& ready, const Pipe& go) {
    std::vector<QByteArray> keep;
    for (const QString& a : args) keep.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : keep) argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, ready.w, 3);
    posix_spawn_file_actions_adddup2(&fa, go.r, 4);
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : 0;
}

// "attempts N" of a worker's statistics file.
int statValue(const QString& path, const QByteArray& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith(key + ' ')) return line.mid(key.size() + 1).toInt();
    }
    return -1;
}

TEST(OneComputer, WorkstationsStartingInTheSameSecondKeepTheirOwnAttempts) {
    support::Env env;
    constexpr int kWorkers = 12, kQuestions = 3, kAttempts = 10;
    const loadkit::LoadData data = loadkit::fill(env.data, 1, kQuestions);
    const QString exe = support::buildPath(QStringLiteral("bench/zv-worker"));
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << "no worker program " << exe.toStdString();

    auto path = [&](const char* what, int i) {
        return env.tmp.path() + QStringLiteral("/%1-%2.txt").arg(QLatin1String(what)).arg(i);
    };
    // Every worker begins at the same moment, once all have signed on, and its wall clock stands
    // in one second throughout, as a room of guest workstations started together.
    Pipe ready, go;
    ASSERT_TRUE(ready.r >= 0 && ready.w >= 0 && go.r >= 0 && go.w >= 0);
    std::vector<pid_t> pids;
    struct Reaper {
        std::vector<pid_t>& pids;
        ~Reaper() {
            for (pid_t p : pids)
                if (p > 0) {
                    kill(p, SIGKILL);
                    waitpid(p, nullptr, 0);
                }
        }
    } reaper{pids};
    for (int i = 0; i < kWorkers; ++i) {
        const pid_t pid = spawnWorker({exe,
                                       "--dir",
                                       data.d.dir,
                                       "--account",
                                       data.d.account,
                                       "--password",
                                       data.d.password,
                                       "--user",
                                       QString::number(data.users[0]),
                                       "--scenario",
                                       QString::number(data.scenarioid),
                                       "--computer",
                                       QStringLiteral("КЛАСС-1"),
                                       "--now",
                                       "2026-12-22 10:00:00",
                                       "--ready-fd",
                                       "3",
                                       "--go-fd",
                                       "4",
                                       "--attempts",
                                       QString::number(kAttempts),
                                       "--pace-ms",
                                       "0",
                                       "--seed",
                                       QString::number(100 + i),
                                       "--log",
                                       path("log", i),
                                       "--stats",
                                       path("stats", i)},
                                      ready, go);
        ASSERT_NE(pid, 0);
        pids.push_back(pid);
    }
    // A worker that dies before its sign-on ends closes its end without a byte: the read ends
    // short once every worker has either written or died.
    ready.closeWrite();
    go.closeRead();
    int signedOn = 0;
    for (char b[16]; signedOn < kWorkers;) {
        const ssize_t n = ::read(ready.r, b, sizeof b);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
        if (n > 0) signedOn += int(n);
    }
    ASSERT_EQ(signedOn, kWorkers) << "workers ended before their sign-on";
    go.closeWrite();

    const auto giveUp = Steady::now() + std::chrono::seconds(120);
    for (pid_t& p : pids) {
        int status = 0;
        while (waitpid(p, &status, WNOHANG) != p) {
            ASSERT_LT(Steady::now(), giveUp) << "a worker did not end";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        p = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
    }

    QVector<loadkit::WorkerLog> logs;
    int attempts = 0;
    QHash<int, int> ownerOf;  // attempt -> the worker that logged answers into it
    QStringList shared;
    for (int i = 0; i < kWorkers; ++i) {
        logs << loadkit::readLog(path("log", i));
        const int n = statValue(path("stats", i), "attempts");
        EXPECT_EQ(n, kAttempts) << "worker " << i;
        EXPECT_EQ(statValue(path("stats", i), "scored"), kAttempts) << "worker " << i;
        attempts += n;
        EXPECT_EQ(statValue(path("stats", i), "errors"), 0) << "worker " << i;
        for (const auto& e : logs.last().answers) {
            const auto it = ownerOf.constFind(e.opros);
            if (it == ownerOf.cend())
                ownerOf.insert(e.opros, i);
            else if (*it != i) {
                const QString what = QStringLiteral("attempt %1: workers %2 and %3").arg(e.opros).arg(*it).arg(i);
                if (shared.size() < 5 && !shared.contains(what)) shared << what;
            }
        }
    }
    EXPECT_TRUE(shared.isEmpty()) << shared.join(QLatin1Char('\n')).toStdString();

    const loadkit::AnswerCheck check = loadkit::checkAnswers(data.d.otveti(), logs);
    EXPECT_EQ(check.logged, kWorkers * kAttempts * kQuestions);
    EXPECT_EQ(check.missing, 0) << check.examples.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(check.wrongValues, 0) << check.examples.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(check.duplicated, 0) << check.examples.join(QLatin1Char('\n')).toStdString();

    // One row per attempt started, all of one second, and every finished attempt holds exactly
    // its own answers.
    const auto rows =
        loadkit::query(data.d.test32(), QStringLiteral("SELECT oprosid, prerivan, timebegin, ncomputer FROM oprosi"));
    EXPECT_EQ(int(rows.size()), attempts);
    QHash<int, int> records;
    for (const auto& r :
         loadkit::query(data.d.otveti(), QStringLiteral("SELECT oprosid, count(*) FROM otveti GROUP BY oprosid")))
        records.insert(r[0].toInt(), r[1].toInt());
    int finished = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(r[2].toString(), QStringLiteral("10:00:00"));
        if (r[1].toInt() == 1) {
            ++finished;
            EXPECT_EQ(records.value(r[0].toInt()), kQuestions) << "attempt " << r[0].toInt();
        }
    }
    EXPECT_EQ(finished, kWorkers * kAttempts) << "every workstation should finish its attempts";
}

}  // namespace
