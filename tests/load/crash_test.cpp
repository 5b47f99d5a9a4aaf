// Workstations killed at random moments: 16 worker processes (tools/loadkit/worker.cpp) record answers
// through the program's own code while this test kills them with SIGKILL and starts them again;
// a restarted workstation continues the attempt offered for resumption. Each life ends after a
// random number of the worker's own write calls, so the kills land at the same places in its work
// (start-up, attempt creation, a recording call's statements and commit, scoring) on a fast
// machine and a slow one. The attempts end in every
// way a test screen ends them: all answered and scored, the whole-test time limit, early
// termination, interruption (continued later). Afterwards every answer whose recording call had
// returned (the worker logs it only then) is in OTVETI.MDB exactly once with its values, the
// three files pass integrity_check, every ended attempt carries its results, and every attempt
// that was not ended is offered for resumption and scores all its answers.
//
// ZV_CRASH_SEED and ZV_CRASH_KILLS change the seed and the number of kills of a run.
#include "exam/rules/loading.h"
#include "exam/rules/scoring.h"
#include "exam/screen/attemptcontext.h"
#include "loadkit/workstations_kit.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "support/fixture.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

int envInt(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

// The write calls a process has made so far (syscw of /proc/PID/io), -1 when it cannot be read.
qint64 writeCalls(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/io").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("syscw: ")) return line.mid(7).toLongLong();
    return -1;
}

// A worker process, the write call after which its life is to end, and what its log showed so far.
struct Proc {
    pid_t pid = 0;
    int starts = 0;
    qint64 diesAfter = 0;
    QFile log;
    bool interrupted = false;    // an interruption was logged
    int ended = 0;               // attempts it logged as scored or interrupted
    qint64 writes = 0;           // write calls seen so far
    Steady::time_point movedAt;  // when that count last grew

    // Its write calls now; false when it made none for a minute (it got stuck).
    bool moving(qint64& now) {
        now = writeCalls(pid);
        const auto t = Steady::now();
        if (now != writes || now < 0) {
            writes = now;
            movedAt = t;
        }
        return t - movedAt < std::chrono::minutes(1);
    }

    // Reads what the worker appended since the last call.
    void readLog(const QString& path) {
        if (!log.isOpen()) {
            log.setFileName(path);
            if (!log.open(QIODevice::ReadOnly)) return;
        }
        const QByteArray more = log.readAll();
        interrupted = interrupted || more.contains("#interrupted ");
        ended += int(more.count("#scored ") + more.count("#interrupted "));
    }
};

pid_t spawnWorker(const QStringList& args) {
    std::vector<QByteArray> keep;
    for (const QString& a : args) keep.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : keep) argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : 0;
}

struct Param {
    const char* journal;
    int kills;
};

void PrintTo(const Param& p, std::ostream* os) { *os << p.journal << ", " << p.kills << " kills"; }

class Crash : public ::testing::TestWithParam<Param> {};

TEST_P(Crash, KilledWorkstationsLoseNoRecordedAnswer) {
    const Param param = GetParam();
    support::EnvOptions eo;
    eo.journal = QString::fromLatin1(param.journal);
    support::Env env(eo);
    constexpr int kWorkers = 16, kLifeWrites = 600;
    const loadkit::LoadData data = loadkit::fill(env.data, kWorkers);
    const QString exe = support::buildPath(QStringLiteral("bench/zv-worker"));
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << "no worker program " << exe.toStdString();

    const quint32 seed = quint32(envInt("ZV_CRASH_SEED", 20261222));
    const int killTarget = envInt("ZV_CRASH_KILLS", param.kills);
    std::mt19937 rng(seed);
    RecordProperty("seed", int(seed));
    std::printf("crash run: journal %s, seed %u, %d kills\n", param.journal, seed, killTarget);

    auto logPath = [&](int i) { return env.tmp.path() + QStringLiteral("/log-%1.txt").arg(i); };
    auto args = [&](int i, int start) {
        return QStringList{exe,
                           "--dir",
                           data.d.dir,
                           "--account",
                           data.d.account,
                           "--password",
                           data.d.password,
                           "--user",
                           QString::number(data.users[i]),
                           "--scenario",
                           QString::number(data.scenarioid),
                           "--computer",
                           QStringLiteral("РМ-%1").arg(i + 1),
                           "--seconds",
                           "100000",
                           "--pace-ms",
                           "6",
                           "--revisit",
                           "0.1",
                           "--resume",
                           "--endings",
                           "--seed",
                           QString::number(seed + quint32(i * 1000 + start)),
                           "--log",
                           logPath(i)};
    };
    // Each life ends after a random number of its write calls: from within start-up to a few
    // attempts in (a recorded answer takes some ten: the commit's pages, the log line).
    ASSERT_GE(writeCalls(getpid()), 0) << "the kills are timed by /proc/PID/io, which cannot be read here";
    std::uniform_int_distribution<int> life(0, kLifeWrites);
    std::vector<Proc> procs(kWorkers);
    // However the test ends, no worker outlives it.
    struct Reaper {
        std::vector<Proc>& procs;
        ~Reaper() {
            for (Proc& p : procs)
                if (p.pid > 0) {
                    kill(p.pid, SIGKILL);
                    waitpid(p.pid, nullptr, 0);
                }
        }
    } reaper{procs};
    auto start = [&](int i) {
        Proc& p = procs[size_t(i)];
        p.readLog(logPath(i));
        p.pid = spawnWorker(args(i, p.starts++));
        p.diesAfter = life(rng);
        p.writes = 0;
        p.movedAt = Steady::now();
        return p.pid != 0;
    };
    for (int i = 0; i < kWorkers; ++i) ASSERT_TRUE(start(i));

    int kills = 0, ownExits = 0;
    QStringList exits;
    // A worker that ended by itself is started again; it ends so only on an error it could not
    // carry on from.
    auto ownExit = [&](int i, int status) {
        ++ownExits;
        if (exits.size() < 5) exits << QStringLiteral("worker %1 ended with status %2").arg(i).arg(status);
        procs[size_t(i)].pid = 0;
    };
    auto reapOwnExit = [&](int i) {
        int status = 0;
        if (waitpid(procs[size_t(i)].pid, &status, WNOHANG) != procs[size_t(i)].pid) return false;
        ownExit(i, status);
        return true;
    };
    // The kills. A worker that makes no write call for a minute fails the test instead of
    // hanging it.
    while (kills < killTarget) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < kWorkers && kills < killTarget; ++i) {
            Proc& p = procs[size_t(i)];
            if (reapOwnExit(i)) {
                ASSERT_TRUE(start(i));
                continue;
            }
            p.readLog(logPath(i));
            qint64 writes = 0;
            ASSERT_TRUE(p.moving(writes)) << "worker " << i << " made no write call for a minute";
            if (writes >= p.diesAfter) {
                kill(p.pid, SIGKILL);
                int status = 0;
                waitpid(p.pid, &status, 0);
                if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                    ++kills;
                else
                    ownExit(i, status);  // it had ended by itself just before
                ASSERT_TRUE(start(i));
            }
        }
    }
    // Then no more kills until every way of ending an attempt has been seen at least once: the
    // attempts on offer for resumption are continued, each ending in a way drawn at random.
    auto endingsSeen = [&] {
        bool interrupted = false;
        for (const Proc& p : procs) interrupted = interrupted || p.interrupted;
        if (!interrupted) return false;
        QSet<int> statuses;
        try {
            for (const auto& r :
                 loadkit::query(data.d.test32(), QStringLiteral("SELECT DISTINCT prerivan FROM oprosi")))
                statuses.insert(r[0].toInt());
        } catch (const std::runtime_error&) {
            return false;  // busy beyond the timeout: asked again at the next round
        }
        return statuses.contains(1) && statuses.contains(2) && statuses.contains(4);
    };
    // Given up, as failed, when the workers have ended many attempts more without that.
    auto endedSoFar = [&] {
        int n = 0;
        for (const Proc& p : procs) n += p.ended;
        return n;
    };
    const int settleBy = endedSoFar() + 20 * kWorkers;
    bool settled = false;
    while (!(settled = endingsSeen()) && endedSoFar() < settleBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < kWorkers; ++i) {
            Proc& p = procs[size_t(i)];
            p.readLog(logPath(i));
            if (reapOwnExit(i)) {
                ASSERT_TRUE(start(i));
                continue;
            }
            qint64 writes = 0;
            ASSERT_TRUE(p.moving(writes)) << "worker " << i << " made no write call for a minute";
        }
    }
    EXPECT_TRUE(settled) << "the attempts did not end in every way in " << 20 * kWorkers << " more attempts";
    for (Proc& p : procs) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
        p.pid = 0;
        ++kills;
    }
    EXPECT_EQ(ownExits, 0) << exits.join(QLatin1Char('\n')).toStdString();

    // The files are sound.
    for (const QString& f : {data.d.test32(), data.d.otveti(), data.d.voprpici()})
        EXPECT_EQ(loadkit::integrity(f), QStringLiteral("ok")) << f.toStdString();

    // Every logged answer is there once, with its values.
    QVector<loadkit::WorkerLog> logs;
    int resumedCount = 0;
    QSet<int> scoredByWorkers, scoringBegun;
    for (int i = 0; i < kWorkers; ++i) {
        logs << loadkit::readLog(logPath(i));
        resumedCount += int(logs.last().resumed.size());
        for (auto it = logs.last().scored.cbegin(); it != logs.last().scored.cend(); ++it)
            scoredByWorkers.insert(it.key());
        for (int o : logs.last().scoreBegun) scoringBegun.insert(o);
    }
    const loadkit::AnswerCheck check = loadkit::checkAnswers(data.d.otveti(), logs);
    std::printf(
        "crash run: %d kills, %d answers logged (%d records), %d resumptions, %d attempts scored by the workers\n",
        kills, check.logged, check.distinct, resumedCount, int(scoredByWorkers.size()));
    EXPECT_GE(check.logged, kills) << "too few answers to tell anything";
    EXPECT_GT(resumedCount, kills / 4) << "restarted workstations should continue their attempts";
    EXPECT_EQ(check.missing, 0) << check.examples.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(check.wrongValues, 0) << check.examples.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(check.duplicated, 0) << check.examples.join(QLatin1Char('\n')).toStdString();

    // Attempts: finished with all results, or offered for resumption.
    QHash<int, int> records, right;
    for (const auto& r : loadkit::query(
             data.d.otveti(), QStringLiteral("SELECT oprosid, count(*), sum(itog = ?) FROM otveti GROUP BY oprosid"),
             {itog::Right})) {
        records.insert(r[0].toInt(), r[1].toInt());
        right.insert(r[0].toInt(), r[2].toInt());
    }
    QSet<int> loggedAttempts;
    for (const auto& l : logs)
        for (const auto& e : l.answers) loggedAttempts.insert(e.opros);
    const auto rows = loadkit::query(
        data.d.test32(), QStringLiteral("SELECT oprosid, prerivan, npravil, nvopr, polsovatelid FROM oprosi"));
    QVector<QPair<int, int>> open;  // (oprosid, polsovatelid)
    int finished = 0, stranded = 0, interruptedRows = 0;
    QHash<int, int> byStatus;
    QStringList bad;
    for (const auto& r : rows) {
        const int id = r[0].toInt(), status = r[1].toInt();
        ++byStatus[status];
        if (status == 0 || status == 3) {
            open.append({id, r[4].toInt()});
            // Marked interrupted: with the counts of the answers it had then (a mark test).
            if (status == 3) {
                ++interruptedRows;
                if (!r[3].isValid() || !r[2].isValid() || r[3].toInt() > records.value(id) ||
                    r[2].toInt() > right.value(id))
                    bad << QStringLiteral(
                               "attempt %1: interrupted with nvopr %2 npravil %3, but %4 records with %5 right")
                               .arg(id)
                               .arg(r[3].toString(), r[2].toString())
                               .arg(records.value(id))
                               .arg(right.value(id));
            }
        } else if ((status == 1 || status == 2 || status == 4) && r[2].isValid()) {
            ++finished;
            // Every question answered at the normal end; some left open by the others.
            if (r[2].toInt() != right.value(id) || r[3].toInt() != 30 || (status == 1 && records.value(id) != 30))
                bad << QStringLiteral("attempt %1: status %2, npravil %3 nvopr %4, but %5 records with %6 right")
                           .arg(id)
                           .arg(status)
                           .arg(r[2].toInt())
                           .arg(r[3].toInt())
                           .arg(records.value(id))
                           .arg(right.value(id));
        } else {
            // Killed between the commit of an ending's status and that of its results: ended
            // without results, and no longer offered for resumption.
            ++stranded;
            bad << QStringLiteral("attempt %1: status %2 without results, %4 records (ending had begun: %3)")
                       .arg(id)
                       .arg(status)
                       .arg(scoringBegun.contains(id) ? "yes" : "no")
                       .arg(records.value(id));
        }
    }
    std::printf(
        "crash run: %d attempts, %d ended with results (%d scored, %d by the time limit, %d early), "
        "%d offered for resumption (%d marked interrupted), %d ended without results\n",
        int(rows.size()), finished, byStatus.value(1), byStatus.value(2), byStatus.value(4), int(open.size()),
        interruptedRows, stranded);
    int interruptions = 0;
    for (const auto& l : logs) interruptions += int(l.interrupted.size());
    EXPECT_GT(byStatus.value(1), 0) << "attempts should end in every way";
    EXPECT_GT(byStatus.value(2), 0) << "attempts should end in every way";
    EXPECT_GT(byStatus.value(4), 0) << "attempts should end in every way";
    EXPECT_GT(interruptions, 0) << "attempts should end in every way";
    EXPECT_TRUE(bad.isEmpty()) << bad.mid(0, 8).join(QLatin1Char('\n')).toStdString();
    for (int id : loggedAttempts)
        if (!scoredByWorkers.contains(id)) {
            bool listed = false;
            for (const auto& o : open) listed = listed || o.first == id;
            bool done = false;
            for (const auto& r : rows)
                done = done || (r[0].toInt() == id && r[1].toInt() != 0 && r[1].toInt() != 3 && r[2].isValid());
            EXPECT_TRUE(listed || done) << "attempt " << id << " was killed but is not offered for resumption";
        }

    // Each open attempt is listed for its examinee and, continued as resumption does, scores all
    // its answer records.
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    auto db = ws.OpenDatabase(data.d.test32());
    auto db1 = ws.OpenDatabase(data.d.otveti());
    for (const auto& [id, user] : open) {
        const auto listed = loadkit::resumable(*db, user);
        bool found = false;
        for (const auto& l : listed) found = found || l.first == id;
        EXPECT_TRUE(found) << "attempt " << id << " is not listed for resumption";
        variable::varpolsovatelid = user;
        loadkit::resume(*db, data.scenarioid, id);
        exam::AttemptState st;
        const exam::AttemptParams params = exam::paramsFromContext();
        exam::Running run = exam::runningInContext();
        exam::loadAttempt(env.s, *db, *db1, params, run, st);
        EXPECT_EQ(st.notvet, records.value(id)) << "attempt " << id;
        exam::Scorer sc(env.s, ws, *db, *db1, params, run, st);
        ASSERT_TRUE(sc.recresultat());
        EXPECT_EQ(int(sc.result().np), right.value(id)) << "attempt " << id;
        const auto row = loadkit::query(data.d.test32(),
                                        QStringLiteral("SELECT prerivan, npravil FROM oprosi WHERE oprosid = ?"), {id});
        EXPECT_EQ(row.value(0).value(0).toInt(), 1);
        EXPECT_EQ(row.value(0).value(1).toInt(), right.value(id));
    }
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Journal, Crash, ::testing::Values(Param{"wal", 500}, Param{"delete", 300}),
                         [](const auto& info) { return std::string(info.param.journal); });

}  // namespace
