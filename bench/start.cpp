// The exam's first minute: N workstations (zv-worker --storm) sign on, open the catalogue with the
// test selected, and then press "Начать тестирование" at one moment (a start gate after the
// catalogue): each makes its attempt, and its test screen takes the lease, loads the attempt and
// makes the first question's display state. The wait of each from the press to that state, beside
// a raw baseline (zv-worker --storm --raw) that runs the same statements of attempt creation and
// loading through the SQLite C API on connections opened before the gate. Rounds of the two take
// turns (engine, raw, raw, engine, ...), each round on attempts of its own.
//
//   bench_start [--workers N] [--rounds R] [--questions Q] [--engine sqlite|server|both] [--keep]
//
// --engine server: the same on the database server that bench/start starts for the run
// (ZV_BENCH_SERVER, the administrator's connection string): the data directory is copied into a
// database of the run's own; every engine worker is the real workstation code on the server
// backend with its own connection, the raw baseline the same statements in the server's SQL
// through libpq on one connection each (as the administrator, so without the workstations'
// row checks). Default workers: 64 on SQLite, 1,000 on the server.
//
// Also: the sign-on's time (before the gate, a figure of its own), the retry boxes and errors,
// and where the engine's wait went (CPU, CPU wait in the run queue, the rest blocked: the
// database's locks and flushes); the instructions each start ran in user space (the worker's
// own, not the server's), and on SQLite, before the rounds, what one start runs alone, counted:
// its statements, commits, schema reads and connections opened, the engine's and the raw's.
// The last lines, for each engine E (sqlite, server): figure start_p50_ms_E, _p99_ms_E,
// _max_ms_E, start_raw_p50_ms_E, start_raw_p99_ms_E, start_retry_boxes_E, start_errors_E,
// start_instructions_E, start_raw_instructions_E (where the kernel counts them) and ratio
// start_instructions_vs_raw_E, start_p99_vs_raw_E (medians over the rounds); on SQLite also
// start_statements_sqlite, start_commits_sqlite, start_connections_sqlite and their raw_ figures.
#include "loadkit/gate.h"
#include "loadkit/server_run.h"
#include "loadkit/workstations_kit.h"
#include "store/servermodule.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct Options {
    int workers = 64;
    int rounds = 3;
    int questions = 30;
    bool keep = false;
    QStringList engines{QStringLiteral("sqlite")};
    bool workersGiven = false;
};

[[noreturn]] void usage(int code = 64) {
    std::fprintf(code ? stderr : stdout,
                 "usage: start [--workers N] [--rounds R] [--questions Q] [--engine sqlite|server|both] [--keep]\n");
    std::exit(code);
}

Options parse(const QStringList& a) {
    Options o;
    for (int i = 1; i < a.size(); ++i) {
        auto next = [&] {
            if (i + 1 >= a.size()) usage();
            return a[++i];
        };
        if (a[i] == "--workers") {
            o.workers = next().toInt();
            o.workersGiven = true;
        } else if (a[i] == "--engine") {
            const QString e = next();
            if (e == "sqlite" || e == "server")
                o.engines = {e};
            else if (e == "both")
                o.engines = {QStringLiteral("sqlite"), QStringLiteral("server")};
            else
                usage();
        } else if (a[i] == "--rounds")
            o.rounds = next().toInt();
        else if (a[i] == "--questions")
            o.questions = next().toInt();
        else if (a[i] == "--keep")
            o.keep = true;
        else if (a[i] == "-h" || a[i] == "--help")
            usage(0);
        else
            usage();
    }
    if (o.workers < 1 || o.rounds < 1 || o.questions < 1) usage();
    return o;
}

struct Wait {
    double wallMs = 0, cpuMs = 0, runqMs = 0;
};

struct Round {
    QVector<Wait> waits;
    QVector<double> signonMs;
    QVector<double> instructions;  // of each start (none where the kernel gives no counter)
    // --count-statements: each start's counts
    QVector<double> statements, commits, schemaReads, connections;
    qint64 retryBoxes = 0, okBoxes = 0, errors = 0, missing = 0, cancelled = 0;
    QStringList texts;
};

Round readRound(const QString& dir, const QString& tag, int n) {
    Round r;
    for (int i = 0; i < n; ++i) {
        QFile f(dir + QStringLiteral("/%1-%2.txt").arg(tag).arg(i));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ++r.missing;
            continue;
        }
        QTextStream in(&f);
        QString line;
        while (in.readLineInto(&line)) {
            const int sp = line.indexOf(QLatin1Char(' '));
            const QString k = line.left(sp), v = line.mid(sp + 1);
            if (k == "g") {
                const QStringList p = v.split(QLatin1Char(' '));
                r.waits << Wait{p.value(0).toDouble() / 1000, p.value(1).toDouble() / 1000,
                                p.value(2).toDouble() / 1000};
            } else if (k == "signon_ms") {
                r.signonMs << v.toDouble();
            } else if (k == "instructions") {
                if (v.toDouble() >= 0) r.instructions << v.toDouble();
            } else if (k == "statements") {
                r.statements << v.toDouble();
            } else if (k == "commits") {
                r.commits << v.toDouble();
            } else if (k == "schema_reads") {
                r.schemaReads << v.toDouble();
            } else if (k == "connections") {
                r.connections << v.toDouble();
            } else if (k == "retry_boxes") {
                r.retryBoxes += v.toLongLong();
            } else if (k == "ok_boxes") {
                r.okBoxes += v.toLongLong();
            } else if (k == "errors") {
                r.errors += v.toLongLong();
            } else if (k == "cancelled") {
                r.cancelled += v.toLongLong();
            } else if ((k == "error" || k == "box") && r.texts.size() < 5 && !r.texts.contains(v)) {
                r.texts << v;
            }
        }
    }
    return r;
}

// One round: `workers` workers started (with the extra arguments), the gate opened once all are
// ready, their stats read.
Round runRound(const Options& o, const loadkit::LoadData& data, const QString& dir, const QString& tag, bool raw,
               const QStringList& login, int workers, const QStringList& extra = {}) {
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/zv-worker");
    std::vector<std::unique_ptr<QProcess>> procs;
    loadkit::StartGate gate;
    for (int i = 0; i < workers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        QStringList args{"--dir",      data.d.dir,
                         "--account",  data.d.account,
                         "--password", data.d.password,
                         "--user",     QString::number(data.users[i % data.users.size()]),
                         "--scenario", QString::number(data.scenarioid),
                         "--computer", QStringLiteral("РМ-%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                         "--ready-fd", QString::number(gate.ready[1]),
                         "--go-fd",    QString::number(gate.go[0]),
                         "--seed",     QString::number(20270104u + quint32(i) * 7919u),
                         "--stats",    dir + QStringLiteral("/%1-%2.txt").arg(tag).arg(i),
                         "--storm"};
        if (raw) args << "--raw";
        args += login;
        args += extra;
        p->start(exe, args);
        procs.push_back(std::move(p));
    }
    gate.closeWorkersEnds();
    const int ready = gate.awaitReady(workers, 120000 + 200 * qint64(workers));
    ::sync();
    gate.release();
    for (auto& p : procs) {
        if (!p->waitForFinished(120000 + 50 * workers)) {
            std::fprintf(stderr, "a worker did not end in time; killed\n");
            p->kill();
            p->waitForFinished(5000);
        }
    }
    Round r = readRound(dir, tag, workers);
    if (ready < workers) std::printf("  %s: only %d of %d workers were ready\n", qPrintable(tag), ready, workers);
    return r;
}

double pct(QVector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return loadkit::percentile(v, p);
}

double median(QVector<double> v) { return pct(std::move(v), 50); }

// What one start runs, alone on the data files: one engine worker and one raw worker in turn, their
// statements counted (the instructions as in the rounds). Printed, and as figures.
void countOneStart(const Options& o, const loadkit::LoadData& data, const QString& dir, const char* e) {
    const Round eng = runRound(o, data, dir, QStringLiteral("count-eng"), false, {}, 1, {"--count-statements"});
    const Round raw = runRound(o, data, dir, QStringLiteral("count-raw"), true, {}, 1, {"--count-statements"});
    auto one = [](const QVector<double>& v) { return v.isEmpty() ? -1.0 : v.first(); };
    std::printf(
        "  one start alone (engine / raw): %.0f / %.0f statements, %.0f / %.0f commits, %.0f / %.0f schema reads, "
        "%.0f / %.0f connections opened",
        one(eng.statements), one(raw.statements), one(eng.commits), one(raw.commits), one(eng.schemaReads),
        one(raw.schemaReads), one(eng.connections), one(raw.connections));
    if (one(eng.instructions) >= 0 && one(raw.instructions) >= 0)
        std::printf(", %.0f / %.0f instructions\n", one(eng.instructions), one(raw.instructions));
    else
        std::printf(" (no instruction counter on this machine)\n");
    std::printf("figure start_statements_%s %.0f\nfigure start_raw_statements_%s %.0f\n", e, one(eng.statements), e,
                one(raw.statements));
    std::printf("figure start_commits_%s %.0f\nfigure start_raw_commits_%s %.0f\n", e, one(eng.commits), e,
                one(raw.commits));
    std::printf("figure start_connections_%s %.0f\nfigure start_raw_connections_%s %.0f\n", e, one(eng.connections), e,
                one(raw.connections));
    for (const QString& t : eng.texts + raw.texts) std::printf("    %s\n", qPrintable(t));
    std::fflush(stdout);
}

// One engine's rounds; the figures' names end in _ENGINE (sqlite or server). Returns the errors.
qint64 runEngine(Options o, const QString& engine, const QString& dir) {
    const bool onServer = engine == QLatin1String("server");
    if (!o.workersGiven) o.workers = onServer ? 1000 : 64;
    loadkit::LoadData data =
        loadkit::make(dir + QStringLiteral("/data-") + engine, QStringLiteral("wal"), o.workers, o.questions);
    loadkit::ServerRun srv;
    QStringList login, rawLogin;
    if (onServer) {
        const QString admin = QString::fromLocal8Bit(qgetenv("ZV_BENCH_SERVER"));
        if (admin.isEmpty())
            throw std::runtime_error("--engine server needs ZV_BENCH_SERVER (bench/start starts a server)");
        srv = loadkit::ServerRun::create(admin, data.d.dir);
        data.d.account = srv.role;
        data.d.password = srv.password;
        login << "--server" << srv.workstation();
        rawLogin << "--server" << srv.adminDb();
    }
    std::printf(
        "== the exam's first minute, %s: %d workstations press \"Начать тестирование\" at once, a test of %d "
        "questions, %d rounds of each\n",
        onServer ? "the database server" : "SQLite WAL", o.workers, o.questions, o.rounds);
    std::fflush(stdout);
    QVector<double> engP50, engP99, engMax, rawP50, rawP99, engIns, rawIns;
    qint64 boxes = 0, errors = 0;
    if (!onServer) countOneStart(o, data, dir, "sqlite");
    for (int k = 0; k < 2 * o.rounds; ++k) {
        // engine, raw, raw, engine, engine, raw, ...
        const bool raw = (k % 4 == 1) || (k % 4 == 2);
        const QString tag = QStringLiteral("%1-%2%3").arg(engine, raw ? "raw" : "eng").arg(k);
        const Round r = runRound(o, data, dir, tag, raw, raw ? rawLogin : login, o.workers);
        (raw ? rawIns : engIns) << r.instructions;
        QVector<double> wall, cpu, runq;
        for (const Wait& w : r.waits) wall << w.wallMs, cpu << w.cpuMs, runq << w.runqMs;
        const double p50 = pct(wall, 50), p99 = pct(wall, 99),
                     mx = wall.isEmpty() ? 0 : *std::max_element(wall.begin(), wall.end());
        std::printf("  %-6s %s %d started  p50 %.2f ms  p99 %.2f ms  max %.2f ms", raw ? "raw" : "engine",
                    qPrintable(QString::number(k)), int(wall.size()), p50, p99, mx);
        if (!raw) {
            const double blocked = std::max(0.0, median(wall) - median(cpu) - median(runq));
            std::printf("  | median: CPU %.2f ms, CPU wait %.2f ms, database wait %.2f ms; sign-on median %.0f ms",
                        median(cpu), median(runq), blocked, median(r.signonMs));
            engP50 << p50, engP99 << p99, engMax << mx;
            boxes += r.retryBoxes;
            errors += r.errors + r.cancelled + r.missing;
        } else {
            rawP50 << p50, rawP99 << p99;
            errors += r.errors + r.missing;
        }
        std::printf("\n");
        for (const QString& t : r.texts) std::printf("    %s\n", qPrintable(t));
        std::fflush(stdout);
    }
    if (onServer) srv.drop();
    const char* e = onServer ? "server" : "sqlite";
    std::printf("figure start_p50_ms_%s %.2f\nfigure start_p99_ms_%s %.2f\nfigure start_max_ms_%s %.2f\n", e,
                median(engP50), e, median(engP99), e, median(engMax));
    std::printf("figure start_raw_p50_ms_%s %.2f\nfigure start_raw_p99_ms_%s %.2f\n", e, median(rawP50), e,
                median(rawP99));
    std::printf("figure start_retry_boxes_%s %lld\nfigure start_errors_%s %lld\n", e, (long long)boxes, e,
                (long long)errors);
    if (!engIns.isEmpty() && !rawIns.isEmpty()) {
        std::printf("figure start_instructions_%s %.0f\nfigure start_raw_instructions_%s %.0f\n", e, median(engIns), e,
                    median(rawIns));
        std::printf("ratio start_instructions_vs_raw_%s %.2f\n", e, median(engIns) / std::max(1.0, median(rawIns)));
    }
    std::printf("ratio start_p99_vs_raw_%s %.2f\n", e, median(engP99) / std::max(1e-9, median(rawP99)));
    std::fflush(stdout);
    return errors;
}

}  // namespace

int main(int argc, char** argv) {
    store::useServerModule(&store::linkedServerModule());
    QCoreApplication app(argc, argv);
    const Options o = parse(QCoreApplication::arguments());
    QTemporaryDir tmp;
    tmp.setAutoRemove(!o.keep);
    qint64 errors = 0;
    for (const QString& e : o.engines) errors += runEngine(o, e, tmp.path());
    return errors ? 1 : 0;
}
