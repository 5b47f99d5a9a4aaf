// Many workstations on one data directory: starts N worker processes (zv-worker) on a data
// directory made for the run, all beginning together at an offered pace, for each journal mode;
// then runs the same insert loop through the raw SQLite C API as the baseline, and checks the
// files: every answer the workers logged is there exactly once, integrity of the three files.
//
//   zv-workstations [--workers N] [--seconds S] [--raw-seconds S] [--rounds N] [--burst]
//                   [--pace-ms MS] [--lockstep] [--revisit P] [--journal wal|delete|both] [--keep] [--seed N]
//   zv-workstations --prepare DIR [--journal wal|delete] [--workers N]
//       only makes the data directory of a run in DIR and prints its account, password, test
//       and examinees (to run zv-worker by hand).
//
// --engine server (or both): the same workstations on the database server that bench/workstations
// starts for the run (ZV_BENCH_SERVER, the administrator's connection string): the data directory
// is copied into a server database of the run's own, every worker is the real workstation code on
// the engine's server backend, each with its own connection (shared by its three schemas); the
// answers are checked in a copy made back from the server. --outage S1,S2: while they record, the server's postmaster is killed
// (SIGKILL) and started again S seconds later (ZV_BENCH_PG_RESTART), once for each S; the time
// from each restart to the next recorded answer is printed.
//
// The recording and the raw insert loop (doing the same statements: the time charged to the
// attempt, then the answer) run in turn, round by round, the order turned at every pair (raw,
// recording, recording, raw, raw, recording, ...; --rounds of each), so a change in the machine's
// load or the disk's speed weighs on both alike.
// The last lines, for each journal mode run: figure JOURNAL_lost, _p50_ms, _p99_ms, _max_ms,
// _create_p99_ms, ratio recording_vs_raw_JOURNAL (median of every recording call against the
// raw loop's median), recording_vs_raw_p99_JOURNAL; then lost over every mode and, for the first
// mode, ratio recording_vs_raw and recording_vs_raw_p99; with the server also figure
// server_p99_ms and ratio server_p99_vs_wal_p99 (on the server the recording runs in one round,
// with no raw baseline, so it has no recording_vs_raw ratios).
// Each round starts once all its workers are ready (signed on, first attempt made): no
// workstation is still making its attempt while the others record.
#include "loadkit/gate.h"
#include "loadkit/server_run.h"
#include "loadkit/workstations_kit.h"
#include "store/serveradmin.h"
#include "store/servermodule.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    int workers = 64;
    double seconds = 60;
    double rawSeconds = -1;  // baseline, in rounds between the recording's; -1: as long as the recording, at most 30 s
    int rounds = 4;          // rounds of each, taking turns
    int paceMs = 2000;
    bool lockstep = false;
    double revisit = 0.1;
    QStringList journals{QStringLiteral("wal"), QStringLiteral("delete")};
    bool keep = false;
    quint32 seed = 20261222;
    QString prepare;          // only make a data directory there and print how to sign on
    int busyPollUs = 0;       // passed on to the workers (an experiment)
    QList<int> outages;       // seconds the server stays down, one kill each (server only)
    int reconnectMs = 30000;  // the workers' reconnect window
};

[[noreturn]] void usage(int code = 64) {
    std::fprintf(code ? stderr : stdout,
                 "usage: workstations [--workers N] [--seconds S] [--raw-seconds S] [--rounds N] [--burst]\n"
                 "                    [--pace-ms MS] [--lockstep] [--revisit P] [--journal wal|delete|both] [--keep]\n"
                 "                    [--seed N]\n"
                 "       workstations --prepare DIR [--journal wal|delete] [--workers N]\n"
                 "  --workers N      worker processes (64)\n"
                 "  --seconds S      recording time per journal mode (60)\n"
                 "  --raw-seconds S  raw-SQLite baseline (30)\n"
                 "  --rounds N       the recording and the baseline each in N rounds, taking turns in a\n"
                 "                   rotating order: raw, recording, recording, raw, raw, ... (4)\n"
                 "  --pace-ms MS     mean time between two answers of a workstation (2000); think times\n"
                 "                   are uniform in 0.5..1.5 of it, all workstations starting together\n"
                 "  --burst          no pause between answers\n"
                 "  --lockstep       every workstation answers at the same moments (start + k * pace)\n"
                 "  --revisit P      share of answers that change an earlier answer (0.1)\n"
                 "  --journal J      wal, delete or both (both)\n"
                 "  --engine E       sqlite (the journal modes), server, both (wal and server), or all\n"
                 "                   (wal, delete and server)\n"
                 "  --outage S1,S2   server: kill the postmaster and start it again S seconds later\n"
                 "  --reconnect-ms N the workers' reconnect window (30000)\n"
                 "  --keep           keep the data directories and logs\n"
                 "  --busy-poll-us N the workers wait for a lock by polling every N us instead of\n"
                 "                   SQLite's busy timeout (an experiment)\n");
    std::exit(code);
}

Options parse(const QStringList& a) {
    Options o;
    for (int i = 1; i < a.size(); ++i) {
        const QString k = a[i];
        auto next = [&] {
            if (i + 1 >= a.size()) usage();
            return a[++i];
        };
        if (k == "--help" || k == "-h")
            usage(0);
        else if (k == "--workers")
            o.workers = next().toInt();
        else if (k == "--seconds")
            o.seconds = next().toDouble();
        else if (k == "--raw-seconds")
            o.rawSeconds = next().toDouble();
        else if (k == "--rounds")
            o.rounds = std::max(1, next().toInt());
        else if (k == "--burst")
            o.paceMs = 0;
        else if (k == "--pace-ms")
            o.paceMs = next().toInt();
        else if (k == "--lockstep")
            o.lockstep = true;
        else if (k == "--revisit")
            o.revisit = next().toDouble();
        else if (k == "--keep")
            o.keep = true;
        else if (k == "--prepare")
            o.prepare = next();
        else if (k == "--busy-poll-us")
            o.busyPollUs = next().toInt();
        else if (k == "--seed")
            o.seed = next().toUInt();
        else if (k == "--outage") {
            for (const QString& v : next().split(QLatin1Char(','), Qt::SkipEmptyParts)) o.outages << v.toInt();
        } else if (k == "--reconnect-ms")
            o.reconnectMs = next().toInt();
        else if (k == "--engine") {
            const QString e = next();
            if (e == "server")
                o.journals = {QStringLiteral("server")};
            else if (e == "both")
                o.journals = {QStringLiteral("wal"), QStringLiteral("server")};
            else if (e == "all")
                o.journals = {QStringLiteral("wal"), QStringLiteral("delete"), QStringLiteral("server")};
            else if (e != "sqlite")
                usage();
        } else if (k == "--journal") {
            const QString j = next();
            if (j == "both")
                o.journals = {QStringLiteral("wal"), QStringLiteral("delete")};
            else if (j == "wal" || j == "delete")
                o.journals = {j};
            else
                usage();
        } else
            usage();
    }
    if (o.workers < 1) usage();
    if (o.rawSeconds < 0) o.rawSeconds = std::min(o.seconds, 30.0);
    return o;
}

// One recording call as the worker timed it (ms): wall time, its thread's CPU time and its wait
// for a CPU in the run queue; the rest of the wall time it was blocked on the database. `at`:
// seconds from the start of recording.
struct Call {
    double wall = 0, cpu = 0, runq = 0, at = 0;
};

Call parseCall(const QString& v) {
    const QStringList f = v.split(QLatin1Char(' '));
    Call c;
    c.wall = f.value(0).toDouble() / 1000.0;
    c.cpu = f.value(1).toDouble() / 1000.0;
    c.runq = f.value(2).toDouble() / 1000.0;
    c.at = f.value(3).toDouble() / 1000.0;
    return c;
}

struct WorkerStats {
    QHash<QString, qint64> n;  // counters by name
    QVector<double> latMs, updMs, createMs, scoreMs, lateMs;
    QVector<Call> calls;
    QStringList boxes, errors;
    bool found = false;
};

WorkerStats readStats(const QString& path) {
    WorkerStats w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return w;
    w.found = true;
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        const int sp = line.indexOf(QLatin1Char(' '));
        const QString k = line.left(sp), v = line.mid(sp + 1);
        if (k == "l" || k == "u") {
            w.calls << parseCall(v);
            (k == "l" ? w.latMs : w.updMs) << w.calls.last().wall;
        } else if (k == "w")
            w.lateMs << v.toDouble() / 1000.0;
        else if (k == "c")
            w.createMs << v.toDouble() / 1000.0;
        else if (k == "s")
            w.scoreMs << v.toDouble() / 1000.0;
        else if (k == "box")
            w.boxes << v;
        else if (k == "error")
            w.errors << v;
        else
            w.n[k] += v.toLongLong();
    }
    return w;
}

struct Summary {
    qint64 answers = 0, retries = 0, retryWaitMs = 0, okBoxes = 0, retryBoxes = 0, attempts = 0, scored = 0,
           cancelled = 0, errors = 0, missingStats = 0;
    QVector<double> latMs, updMs, allMs, createMs, scoreMs, signonMs, lateMs;
    QVector<Call> calls;  // by wall time
    QStringList boxes, errorTexts;
};

Summary summarize(const QVector<WorkerStats>& ws) {
    Summary s;
    for (const WorkerStats& w : ws) {
        if (!w.found) {
            ++s.missingStats;
            continue;
        }
        s.answers += w.n.value("answers");
        s.retries += w.n.value("retries");
        s.retryWaitMs += w.n.value("retry_wait_ms");
        s.okBoxes += w.n.value("ok_boxes");
        s.retryBoxes += w.n.value("retry_boxes");
        s.attempts += w.n.value("attempts");
        s.scored += w.n.value("scored");
        s.cancelled += w.n.value("cancelled");
        s.errors += w.n.value("errors");
        s.latMs += w.latMs;
        s.updMs += w.updMs;
        s.allMs += w.latMs;
        s.allMs += w.updMs;
        s.createMs += w.createMs;
        s.scoreMs += w.scoreMs;
        s.lateMs += w.lateMs;
        s.calls += w.calls;
        s.signonMs << double(w.n.value("signon_ms"));
        for (const QString& b : w.boxes)
            if (!s.boxes.contains(b)) s.boxes << b;
        for (const QString& e : w.errors)
            if (!s.errorTexts.contains(e)) s.errorTexts << e;
    }
    for (auto* v : {&s.latMs, &s.updMs, &s.allMs, &s.createMs, &s.scoreMs, &s.signonMs, &s.lateMs})
        std::sort(v->begin(), v->end());
    std::sort(s.calls.begin(), s.calls.end(), [](const Call& a, const Call& b) { return a.wall < b.wall; });
    return s;
}

// The disk's own flush latency beside the recording: every 50 ms one 8 kB write and fdatasync of
// a file of its own in the run's directory (on the filesystem of the server's WAL when the
// server runs on this machine), so that a recording slow because the disk was slow to flush can
// be told from one slow for its own reasons.
class FlushProbe {
public:
    explicit FlushProbe(const QString& path) {
        fd_ = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ >= 0) thread_ = std::thread([this] { loop(); });
    }
    ~FlushProbe() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    struct Sample {
        qint64 atMs;  // epoch
        double ms;
    };
    QVector<Sample> samples;  // read after stop()

private:
    void loop() {
        // Its pages written and flushed once first: a flush that must also allocate blocks (and
        // so commit the filesystem's journal) would measure more than the WAL's flush does.
        const QByteArray page(8192, 'x');
        for (int i = 0; i < 128; ++i)
            if (::pwrite(fd_, page.constData(), size_t(page.size()), off_t(i) * page.size()) < 0) return;
        if (::fsync(fd_) != 0) return;
        for (int i = 0; !stop_; ++i) {
            const qint64 at = QDateTime::currentMSecsSinceEpoch();
            QElapsedTimer t;
            t.start();
            if (::pwrite(fd_, page.constData(), size_t(page.size()), off_t(i % 128) * page.size()) < 0 ||
                ::fdatasync(fd_) != 0)
                return;
            samples.push_back({at, double(t.nsecsElapsed()) / 1e6});
            QThread::msleep(50);
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Where the recording calls' time went: for all of them and for the slowest 1% (the tail), the
// mean wall time split into the worker's CPU time, its wait for a CPU and the time it was blocked
// on the database; then the p99 by ten seconds of the run.
void printBreakdown(const Summary& rec, double seconds, const QVector<FlushProbe::Sample>& flushes = {},
                    qint64 startAt = 0) {
    if (rec.calls.isEmpty()) return;
    auto line = [](const char* what, const Call* b, const Call* e) {
        Call m;
        const double n = double(e - b);
        for (const Call* c = b; c != e; ++c) {
            m.wall += c->wall / n;
            m.cpu += c->cpu / n;
            m.runq += c->runq / n;
        }
        std::printf(
            "  %-19s mean %.2f = worker's CPU %.2f + waiting for a CPU %.2f + blocked on the database %.2f"
            "  (%lld calls)\n",
            what, m.wall, m.cpu, m.runq, std::max(0.0, m.wall - m.cpu - m.runq), (long long)n);
    };
    std::printf("where the time went (ms)\n");
    const Call* all = rec.calls.constData();
    const qsizetype n = rec.calls.size();
    line("all calls", all, all + n);
    const qsizetype tail = std::min(n - 1, qsizetype(std::ceil(0.99 * double(n))) - 1);
    line("the slowest 1%", all + std::max<qsizetype>(0, tail), all + n);
    QStringList windows;
    for (int from = 0; from < int(std::ceil(seconds)); from += 10) {
        QVector<double> w;
        for (const Call& c : rec.calls)
            if (c.at >= from && c.at < from + 10) w << c.wall;
        if (w.isEmpty()) continue;
        std::sort(w.begin(), w.end());
        windows << QStringLiteral("%1-%2 s %3").arg(from).arg(from + 10).arg(loadkit::percentile(w, 99), 0, 'f', 1);
    }
    std::printf("  p99 by 10 s         %s\n", qPrintable(windows.join(QStringLiteral(", "))));
    if (flushes.isEmpty()) return;
    QStringList disk;
    for (int from = 0; from < int(std::ceil(seconds)); from += 10) {
        QVector<double> w;
        for (const FlushProbe::Sample& f : flushes)
            if (f.atMs >= startAt + from * 1000 && f.atMs < startAt + (from + 10) * 1000) w << f.ms;
        if (w.isEmpty()) continue;
        std::sort(w.begin(), w.end());
        disk << QStringLiteral("%1-%2 s %3").arg(from).arg(from + 10).arg(loadkit::percentile(w, 99), 0, 'f', 1);
    }
    std::printf("  disk flush p99      %s (8 kB write and fdatasync every 50 ms beside)\n",
                qPrintable(disk.join(QStringLiteral(", "))));
}

double mean(const QVector<double>& v) {
    double t = 0;
    for (double x : v) t += x;
    return v.isEmpty() ? 0 : t / double(v.size());
}

QString dist(const QVector<double>& sorted) {
    return QStringLiteral("p50 %1  p99 %2  max %3")
        .arg(loadkit::percentile(sorted, 50), 0, 'f', 2)
        .arg(loadkit::percentile(sorted, 99), 0, 'f', 2)
        .arg(sorted.isEmpty() ? 0.0 : sorted.last(), 0, 'f', 2);
}

// Runs n workers with the given extra arguments until they end; their stats files are
// dir/stats-I.txt, their logs dir/log-I.txt. The round's clock starts once every worker has said
// it is ready (signed on, its first attempt made; the raw loop: its statements prepared), all
// together; started(startAt) is called then.
QVector<WorkerStats> runWorkers(const Options& o, const loadkit::LoadData& data, const QString& runDir,
                                const QString& tag, const QStringList& extra, double seconds,
                                const std::function<void(qint64)>& started = {}) {
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/zv-worker");
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer preparing;
    preparing.start();
    loadkit::StartGate gate;
    for (int i = 0; i < o.workers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        QStringList args{"--dir",          data.d.dir,
                         "--account",      data.d.account,
                         "--password",     data.d.password,
                         "--reconnect-ms", QString::number(o.reconnectMs),
                         "--user",         QString::number(data.users[i % data.users.size()]),
                         "--scenario",     QString::number(data.scenarioid),
                         "--computer",     QStringLiteral("РМ-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                         "--ready-fd",     QString::number(gate.ready[1]),
                         "--go-fd",        QString::number(gate.go[0]),
                         "--seconds",      QString::number(seconds),
                         "--pace-ms",      QString::number(o.paceMs),
                         "--revisit",      QString::number(o.revisit),
                         "--seed",         QString::number(o.seed + quint32(i) * 7919u),
                         "--log",          runDir + QStringLiteral("/%1-log-%2.txt").arg(tag).arg(i),
                         "--stats",        runDir + QStringLiteral("/%1-stats-%2.txt").arg(tag).arg(i)};
        args << "--attempt-before-gate";
        if (o.lockstep) args << "--lockstep";
        if (o.busyPollUs > 0) args << "--busy-poll-us" << QString::number(o.busyPollUs);
        args += extra;
        p->start(exe, args);
        procs.push_back(std::move(p));
    }
    // The gate: every worker says it is ready (or has ended: it is missing from the figures and
    // said why on stderr), within a budget for a machine slow to start so many; then the go pipe
    // is closed and they all begin at once.
    gate.closeWorkersEnds();
    const qint64 readyBudgetMs = 120000 + 200 * qint64(o.workers);
    const int ready = gate.awaitReady(o.workers, readyBudgetMs);
    // What the set-up wrote (the data directory, the server's copy of it, the workers' start) goes
    // to the disk now, not in the kernel's writeback half a minute into the round, where every
    // commit's flush would wait behind it.
    ::sync();
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch();
    gate.release();
    std::printf("  %s: %d of %d workers ready after %.1f s\n", qPrintable(tag), ready, o.workers,
                double(preparing.elapsed()) / 1000.0);
    std::fflush(stdout);
    if (started) started(startAt);
    const int budgetMs = int((seconds + 120) * 1000) + 20 * o.workers;
    for (auto& p : procs) {
        if (!p->waitForFinished(budgetMs)) {
            std::fprintf(stderr, "a worker did not end in time; killed\n");
            p->kill();
            p->waitForFinished(5000);
        } else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            std::fprintf(stderr, "a worker ended with code %d\n", p->exitCode());
        }
    }
    QVector<WorkerStats> out;
    for (int i = 0; i < o.workers; ++i) out << readStats(runDir + QStringLiteral("/%1-stats-%2.txt").arg(tag).arg(i));
    return out;
}

// The server's WAL and checkpoint counters (pg_stat_wal, pg_stat_bgwriter; the times need
// track_wal_io_timing), for the difference over the recording.
struct ServerWal {
    bool valid = false;
    double records = 0, fpi = 0, bytes = 0, buffersFull = 0, writes = 0, syncs = 0, writeMs = 0, syncMs = 0,
           checkpoints = 0;
    static ServerWal read(const QString& conninfo) {
        ServerWal w;
        PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
        PGresult* r = PQexec(c,
                             "SELECT wal_records, wal_fpi, wal_bytes, wal_buffers_full, wal_write, wal_sync, "
                             "wal_write_time, wal_sync_time, (SELECT checkpoints_timed + checkpoints_req FROM "
                             "pg_stat_bgwriter) FROM pg_stat_wal");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
            double* f[] = {&w.records, &w.fpi,     &w.bytes,  &w.buffersFull, &w.writes,
                           &w.syncs,   &w.writeMs, &w.syncMs, &w.checkpoints};
            for (int k = 0; k < int(std::size(f)); ++k) *f[k] = std::strtod(PQgetvalue(r, 0, k), nullptr);
            w.valid = true;
        }
        PQclear(r);
        PQfinish(c);
        return w;
    }
    ServerWal since(const ServerWal& b) const {
        ServerWal d;
        // a server started again meanwhile (an outage) began its counters anew
        d.valid = valid && b.valid && records >= b.records && syncs >= b.syncs;
        d.records = records - b.records;
        d.fpi = fpi - b.fpi;
        d.bytes = bytes - b.bytes;
        d.buffersFull = buffersFull - b.buffersFull;
        d.writes = writes - b.writes;
        d.syncs = syncs - b.syncs;
        d.writeMs = writeMs - b.writeMs;
        d.syncMs = syncMs - b.syncMs;
        d.checkpoints = checkpoints - b.checkpoints;
        return d;
    }
};

struct ModeResult {
    QString journal;
    qint64 lost = 0;
    double p50 = 0, p99 = 0, max = 0, createP99 = 0, ratio = 0, ratioP99 = 0;
    bool baseline = false;  // a raw loop ran beside the recording (not on the server)
    bool intact = true;
};

using loadkit::ServerRun;

// Kills the postmaster and starts it again after each outage; prints how long after each restart
// the next answer was recorded.
void outages(const Options& o, const ServerRun& srv, qint64 startAt, double seconds, std::atomic<bool>& done) {
    const QString failover = QString::fromLocal8Bit(qgetenv("ZV_BENCH_FAILOVER"));
    if (!failover.isEmpty()) {
        // the primary killed and the standby promoted by the command, at the middle of the run
        const qint64 at = startAt + qint64(seconds * 500);
        while (QDateTime::currentMSecsSinceEpoch() < at && !done) QThread::msleep(50);
        const qint64 before = ServerRun::count(srv.adminDb(), "SELECT count(*) FROM otveti.otveti");
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
        if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), failover}) != 0)
            std::fprintf(stderr, "the failover command failed\n");
        const qint64 promoted = QDateTime::currentMSecsSinceEpoch();
        qint64 now = ServerRun::count(srv.adminDb(), "SELECT count(*) FROM otveti.otveti");
        const qint64 base = now;
        while (now <= base && !done && QDateTime::currentMSecsSinceEpoch() - promoted < 60000) {
            QThread::msleep(20);
            now = ServerRun::count(srv.adminDb(), "SELECT count(*) FROM otveti.otveti");
        }
        std::printf(
            "failover: primary killed with %lld answers on it; standby promoted %.2f s later; next answer recorded "
            "%.2f s after the promotion\n",
            (long long)before, double(promoted - t0) / 1000.0,
            double(QDateTime::currentMSecsSinceEpoch() - promoted) / 1000.0);
        std::printf("figure resume_after_promotion_s %.2f\n",
                    double(QDateTime::currentMSecsSinceEpoch() - promoted) / 1000.0);
        std::fflush(stdout);
        return;
    }
    const QString dataDir = QString::fromLocal8Bit(qgetenv("ZV_BENCH_PG_DATA"));
    const QString restart = QString::fromLocal8Bit(qgetenv("ZV_BENCH_PG_RESTART"));
    if (dataDir.isEmpty() || restart.isEmpty()) {
        std::fprintf(stderr,
                     "--outage needs ZV_BENCH_PG_DATA and ZV_BENCH_PG_RESTART (bench/workstations sets them)\n");
        return;
    }
    const double slot = seconds / double(o.outages.size() + 1);
    for (int k = 0; k < o.outages.size() && !done; ++k) {
        const qint64 at = startAt + qint64(slot * 1000 * (k + 1)) - qint64(o.outages[k]) * 500;
        while (QDateTime::currentMSecsSinceEpoch() < at && !done) QThread::msleep(50);
        QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) continue;
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
        const qint64 before = ServerRun::count(srv.adminDb(), "SELECT count(*) FROM otveti.otveti");
        ::kill(pid, SIGKILL);
        std::printf("outage %d: postmaster %d killed (%lld answers on the server), down for %d s\n", k + 1, int(pid),
                    (long long)before, o.outages[k]);
        std::fflush(stdout);
        QThread::msleep(qulonglong(o.outages[k]) * 1000);
        const qint64 up = QDateTime::currentMSecsSinceEpoch();
        if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), restart}) != 0)
            std::fprintf(stderr, "the server did not start again\n");
        const qint64 ready = QDateTime::currentMSecsSinceEpoch();
        qint64 now = ServerRun::count(srv.adminDb(), "SELECT count(*) FROM otveti.otveti");
        const qint64 base = now;
        while (now <= base && !done && QDateTime::currentMSecsSinceEpoch() - ready < 60000) {
            QThread::msleep(20);
            now = ServerRun::count(srv.adminDb(), "SELECT count(*) FROM otveti.otveti");
        }
        std::printf(
            "outage %d: server up %.1f s after the restart began; next answer recorded %.2f s after it was up\n", k + 1,
            double(ready - up) / 1000.0, double(QDateTime::currentMSecsSinceEpoch() - ready) / 1000.0);
        std::fflush(stdout);
    }
}

ModeResult runMode(const Options& o, const QString& journal, const QString& base) {
    ModeResult r;
    r.journal = journal;
    const QString runDir = base + QStringLiteral("/") + journal;
    QDir().mkpath(runDir);
    const bool onServer = journal == QLatin1String("server");
    loadkit::LoadData data = loadkit::make(runDir + QStringLiteral("/data"), onServer ? QStringLiteral("wal") : journal,
                                           std::max(64, o.workers));
    ServerRun srv;
    QStringList login;
    if (onServer) {
        const QString admin = QString::fromLocal8Bit(qgetenv("ZV_BENCH_SERVER"));
        if (admin.isEmpty())
            throw std::runtime_error("--engine server needs ZV_BENCH_SERVER (bench/workstations starts a server)");
        srv = ServerRun::create(admin, data.d.dir);
        data.d.account = srv.role;
        data.d.password = srv.password;
        login << "--server" << srv.workstation();
    }

    std::printf("\n== %s: %d workstations, %s, %.0f s of recording\n", qPrintable(journal), o.workers,
                o.paceMs > 0 ? qPrintable(QStringLiteral("one answer every %1 ms each%2")
                                              .arg(o.paceMs)
                                              .arg(o.lockstep ? QStringLiteral(" in lockstep")
                                                              : QStringLiteral(" (think time 0.5-1.5x)")))
                             : "burst (no pause)",
                o.seconds);
    std::fflush(stdout);
    // The baseline and the recording round by round, the order turned at every pair (raw,
    // recording, recording, raw, raw, ...), so that a change in the machine's load or the disk's
    // speed meanwhile weighs on both alike. (On the server there is no raw-SQLite baseline: its
    // figures stand beside SQLite's run, and the recording is one round.)
    const int rounds = onServer ? 1 : o.rounds;
    QStringList recRounds;
    for (int k = 1; k <= rounds; ++k) recRounds << (onServer ? QStringLiteral("rec") : QStringLiteral("rec%1").arg(k));
    std::atomic<bool> done{false};
    std::thread faults;
    // The server's faults are timed from the start of its (one) recording round.
    std::function<void(qint64)> startFaults;
    if (onServer && (!o.outages.isEmpty() || !qEnvironmentVariableIsEmpty("ZV_BENCH_FAILOVER")))
        startFaults = [&](qint64 startAt) {
            if (!faults.joinable()) faults = std::thread([&, startAt] { outages(o, srv, startAt, o.seconds, done); });
        };
    QVector<WorkerStats> rawStats, recStats;
    auto rawRound = [&](int k) {
        rawStats += runWorkers(o, data, runDir, QStringLiteral("raw%1").arg(k), {"--raw"}, o.rawSeconds / rounds);
    };
    // On the server, its WAL counters from the moment recording begins to the workers' end.
    ServerWal walBegin, walEnd;
    qint64 recordingFrom = 0;
    std::unique_ptr<FlushProbe> probe;
    auto recRound = [&](int k) {
        if (onServer) probe = std::make_unique<FlushProbe>(runDir + QStringLiteral("/flush-probe"));
        recStats += runWorkers(o, data, runDir, recRounds[k - 1], login, o.seconds / rounds, [&](qint64 startAt) {
            std::printf("  recording from %s\n",
                        qPrintable(QDateTime::fromMSecsSinceEpoch(startAt).toString(QStringLiteral("HH:mm:ss.zzz"))));
            std::fflush(stdout);
            recordingFrom = startAt;
            if (onServer) walBegin = ServerWal::read(srv.admin);
            if (startFaults) startFaults(startAt);
        });
        if (onServer) walEnd = ServerWal::read(srv.admin);
        if (probe) probe->stop();
    };
    for (int k = 1; k <= rounds; ++k) {
        if (onServer) {
            recRound(k);
        } else if (k % 2 == 1) {
            rawRound(k);
            recRound(k);
        } else {
            recRound(k);
            rawRound(k);
        }
    }
    done = true;
    if (faults.joinable()) faults.join();
    const Summary rec = summarize(recStats);
    const Summary raw = summarize(rawStats);
    if (onServer) {
        // the answers are checked in the server's rows, copied back beside the data directory's
        store::copyServerToDirectory(srv.adminDb(), data.d.dir, true);
        srv.drop();
    }

    QVector<loadkit::WorkerLog> logs;
    for (const QString& round : recRounds)
        for (int i = 0; i < o.workers; ++i)
            logs << loadkit::readLog(runDir + QStringLiteral("/%1-log-%2.txt").arg(round).arg(i));
    const loadkit::AnswerCheck check = loadkit::checkAnswers(data.d.otveti(), logs);
    const auto finished = loadkit::query(
        data.d.test32(), QStringLiteral("SELECT count(*) FROM oprosi WHERE prerivan = 1 AND npravil IS NOT NULL"));
    const auto started = loadkit::query(data.d.test32(), QStringLiteral("SELECT count(*) FROM oprosi"));
    QStringList integ;
    for (const QString& f : {data.d.test32(), data.d.otveti(), data.d.voprpici()}) {
        const QString v = loadkit::integrity(f);
        integ << v;
        if (v != QLatin1String("ok")) r.intact = false;
    }

    const double rawP50 = loadkit::percentile(raw.latMs, 50), rawP99 = loadkit::percentile(raw.latMs, 99);
    r.lost = check.lost();
    r.p50 = loadkit::percentile(rec.allMs, 50);
    r.p99 = loadkit::percentile(rec.allMs, 99);
    r.max = rec.allMs.isEmpty() ? 0 : rec.allMs.last();
    r.createP99 = loadkit::percentile(rec.createMs, 99);
    r.baseline = rawP50 > 0 && rawP99 > 0;
    r.ratio = rawP50 > 0 ? r.p50 / rawP50 : 0;
    r.ratioP99 = rawP99 > 0 ? r.p99 / rawP99 : 0;

    std::printf("answers recorded      %lld (logged %d, %d records)\n", (long long)rec.answers, check.logged,
                check.distinct);
    std::printf("answers lost          %lld (missing %d, wrong values %d, duplicated %d)\n", (long long)r.lost,
                check.missing, check.wrongValues, check.duplicated);
    for (const QString& e : check.examples) std::printf("  %s\n", qPrintable(e));
    std::printf(
        "attempts              %lld started (%lld rows), %lld scored (%lld rows finished with results), %lld "
        "cancelled\n",
        (long long)rec.attempts, started.value(0).value(0).toLongLong(), (long long)rec.scored,
        finished.value(0).value(0).toLongLong(), (long long)rec.cancelled);
    std::printf("recording ms          %s  (mean %.2f, %lld calls)\n", qPrintable(dist(rec.allMs)), mean(rec.allMs),
                (long long)rec.allMs.size());
    std::printf("  first answers       %s  (mean %.2f, %lld inserts)\n", qPrintable(dist(rec.latMs)), mean(rec.latMs),
                (long long)rec.latMs.size());
    std::printf("  answers again       %s  (mean %.2f, %lld updates: clear, then update)\n",
                qPrintable(dist(rec.updMs)), mean(rec.updMs), (long long)rec.updMs.size());
    printBreakdown(rec, o.seconds / rounds, probe ? probe->samples : QVector<FlushProbe::Sample>(), recordingFrom);
    if (!rec.lateMs.isEmpty()) std::printf("think time woke late  %s ms\n", qPrintable(dist(rec.lateMs)));
    if (onServer) {
        const ServerWal w = walEnd.since(walBegin);
        if (w.valid)
            std::printf(
                "server WAL            %.0f flushes for %lld calls, mean flush %.2f ms (write %.2f ms); %.1f MB, "
                "%.0f full-page images; WAL buffers full %.0f times; %.0f checkpoints\n",
                w.syncs, (long long)rec.allMs.size(), w.syncs > 0 ? w.syncMs / w.syncs : 0.0,
                w.writes > 0 ? w.writeMs / w.writes : 0.0, w.bytes / 1e6, w.fpi, w.buffersFull, w.checkpoints);
    }
    if (!onServer)
        std::printf("raw loop ms           %s  (mean %.2f, %lld answers in %d x %.1f s, %lld busy retries)\n",
                    qPrintable(dist(raw.latMs)), mean(raw.latMs), (long long)raw.latMs.size(), rounds,
                    o.rawSeconds / rounds, (long long)raw.retries);
    if (r.baseline)
        std::printf("recording vs raw      p50 %.2fx  p99 %.2fx  mean %.2fx\n", r.ratio, r.ratioP99,
                    mean(raw.latMs) > 0 ? mean(rec.allMs) / mean(raw.latMs) : 0.0);
    std::printf("retries               %lld (pauses %lld ms in all); boxes: Retry/Cancel %lld, \"Ошибка\" %lld\n",
                (long long)rec.retries, (long long)rec.retryWaitMs, (long long)rec.retryBoxes, (long long)rec.okBoxes);
    for (const QString& b : rec.boxes) std::printf("  box: %s\n", qPrintable(b));
    std::printf("sign-on ms            %s\n", qPrintable(dist(rec.signonMs)));
    std::printf("attempt creation ms   %s\n", qPrintable(dist(rec.createMs)));
    std::printf("scoring ms            %s\n", qPrintable(dist(rec.scoreMs)));
    if (rec.errors || rec.missingStats || raw.missingStats)
        std::printf("errors                %lld handler errors, %lld workers without stats\n", (long long)rec.errors,
                    (long long)(rec.missingStats + raw.missingStats));
    for (const QString& e : rec.errorTexts) std::printf("  error: %s\n", qPrintable(e));
    std::printf("integrity             test32 %s, otveti %s, voprpici %s\n", qPrintable(integ[0]), qPrintable(integ[1]),
                qPrintable(integ[2]));
    std::fflush(stdout);
    if (rec.missingStats || raw.missingStats) r.intact = false;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    store::useServerModule(&store::linkedServerModule());
    QCoreApplication app(argc, argv);
    const Options o = parse(QCoreApplication::arguments());
    if (!o.prepare.isEmpty()) {
        try {
            const loadkit::LoadData d = loadkit::make(o.prepare, o.journals[0], std::max(64, o.workers));
            QStringList users;
            for (int u : d.users) users << QString::number(u);
            std::printf("account %s\npassword %s\nscenario %d\nusers %s\n", qPrintable(d.d.account),
                        qPrintable(d.d.password), d.scenarioid, qPrintable(users.join(QLatin1Char(','))));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "workstations: %s\n", e.what());
            return 2;
        }
    }
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/zv-workstations-XXXXXX"));
    tmp.setAutoRemove(!o.keep);
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 2;
    }
    std::printf("data directories under %s (%s)\n", qPrintable(tmp.path()), o.keep ? "kept" : "removed at the end");
    QVector<ModeResult> results;
    try {
        for (const QString& j : o.journals) results << runMode(o, j, tmp.path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workstations: %s\n", e.what());
        return 2;
    }
    qint64 lost = 0;
    bool intact = true;
    for (const ModeResult& r : results) {
        lost += r.lost;
        intact = intact && r.intact;
    }
    std::printf("\n");
    for (const ModeResult& r : results) {
        const QByteArray j = r.journal.toLatin1();
        std::printf("figure %s_lost %lld\n", j.constData(), (long long)r.lost);
        std::printf("figure %s_p50_ms %.2f\n", j.constData(), r.p50);
        std::printf("figure %s_p99_ms %.2f\n", j.constData(), r.p99);
        std::printf("figure %s_max_ms %.2f\n", j.constData(), r.max);
        std::printf("figure %s_create_p99_ms %.2f\n", j.constData(), r.createP99);
        if (r.baseline) {
            std::printf("ratio recording_vs_raw_%s %.2f\n", j.constData(), r.ratio);
            std::printf("ratio recording_vs_raw_p99_%s %.2f\n", j.constData(), r.ratioP99);
        }
    }
    std::printf("figure lost %lld\n", (long long)lost);
    std::printf("figure p99_ms %.2f\n", results[0].p99);
    std::printf("figure max_ms %.2f\n", results[0].max);
    for (const ModeResult& r : results)
        if (r.journal == QLatin1String("server")) std::printf("figure server_p99_ms %.2f\n", r.p99);
    if (results[0].baseline) {
        std::printf("ratio recording_vs_raw %.2f\n", results[0].ratio);
        std::printf("ratio recording_vs_raw_p99 %.2f\n", results[0].ratioP99);
    }
    for (const ModeResult& r : results)
        if (r.journal == QLatin1String("server") && results[0].journal == QLatin1String("wal") && results[0].p99 > 0)
            std::printf("ratio server_p99_vs_wal_p99 %.2f\n", r.p99 / results[0].p99);
    return lost == 0 && intact ? 0 : 1;
}
