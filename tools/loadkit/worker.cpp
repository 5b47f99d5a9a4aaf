// One workstation without a window, for the load runs (bench/workstations) and the crash test.
// It signs on with the engine's settings, starts attempts as the catalogue does (or continues the
// first attempt listed for resumption), loads the attempt as the test screen does, records
// answers through the Recorder and scores each finished attempt with the Scorer: the program's
// own code, statements and retry rule. Retry boxes are answered Retry and counted.
//
//   zv-worker --dir D --account A --password P --user ID --scenario SID --computer NAME
//             [--start-at EPOCHMS] [--seconds S] [--attempts N] [--pace-ms MS] [--lockstep] [--revisit P]
//             [--ready-fd FD] [--go-fd FD] [--attempt-before-gate]
//             [--resume] [--endings] [--seed N] [--log FILE] [--stats FILE] [--raw] [--now "yyyy-MM-dd HH:mm:ss"]
//             [--server CONNINFO] [--reconnect-ms MS] [--storm [--count-statements]]
// --server: the engine works on that database server (the account and password are its login).
// --attempts: the worker ends once N attempts have begun (or their start failed) and run to their
// end: the same work on a fast machine and a slow one. Without --seconds it then has no time limit
// (else 60 s).
// --ready-fd, --go-fd: after its sign-on the worker writes one byte to the first and then waits
// until the second reaches its end (every writer closed it): a start gate for workers that are
// to begin together however long their sign-on took. --attempt-before-gate: the first attempt is
// made (or resumed) before the gate, so that once they begin no workstation is still making its
// attempt while the others record. The raw loop passes the gate once its statements are prepared.
//
// --hold OPROS: instead, hold the lease of attempt OPROS as a test screen does (taken once,
// renewed every 200 ms) until killed; exits 5 when it cannot take it.
// --now: the workstation's wall clock stands still at that moment (its elapsed clock runs), as
// when workstations of one computer all start in the same second.
// --endings: an attempt ends, at random, in any of the ways a test screen ends it: every question
// answered and scored, or with questions still open by the whole-test time limit, by early
// termination or by the examinee's interruption (the attempt is then continued later).
// --log: after each recording call that returned, the line "opros vopros values" (loadkit) is
// appended, so a logged answer must be in the database. --raw: the same insert loop at the same
// pace straight through the SQLite C API with the engine's pragmas (the baseline).
#include "choice/attempt.h"
#include "exam/rules/interruption.h"
#include "exam/rules/judging.h"
#include "exam/rules/kinds.h"
#include "exam/rules/limits.h"
#include "exam/rules/loading.h"
#include "exam/rules/proctoring.h"
#include "exam/rules/recording.h"
#include "exam/rules/scoring.h"
#include "exam/screen/attemptcontext.h"
#include "loadkit/instructions.h"
#include "loadkit/storm_raw.h"
#include "loadkit/workstations_kit.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/pump.h"
#include "platform/services.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "store/permissions.h"
#include "store/retry.h"
#include "store/servermodule.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace variable;
using Steady = std::chrono::steady_clock;

namespace {

struct Options {
    QString dir, account, password, computer = QStringLiteral("РМ-1"), log, stats;
    int user = 0, scenario = 0;
    qint64 startAt = 0;   // epoch ms; 0 at once
    double seconds = -1;  // < 0: 60, or unlimited with `attempts`
    int attempts = 0;     // > 0: end after this many attempts
    int readyFd = -1, goFd = -1;
    bool attemptBeforeGate = false;
    int paceMs = 2000;      // mean pause before each answer; 0 none
    bool lockstep = false;  // answer k at start + k * pace instead of a random think time
    double revisit = 0;     // share of answers that go back to an answered question
    bool resume = false;
    bool endings = false;
    bool raw = false;
    bool storm = false;            // the exam's first minute: one start from the gate to the first question
    bool countStatements = false;  // --storm on the data files: the statements of the start counted
    quint32 seed = 1;
    int busyPollUs = 0;       // > 0: wait for a lock by polling at this interval instead of
                              // SQLite's backoff (an experiment: DBEngine::setBusyPollUs)
    QDateTime now;            // valid: the wall clock stands at this moment
    qint64 hold = 0;          // > 0: hold this attempt's lease
    QString server;           // a database server's connection string: the engine works there
    int reconnectMs = 30000;  // the installation's reconnect window
};

Options parse(const QStringList& a) {
    Options o;
    for (int i = 1; i < a.size(); ++i) {
        const QString k = a[i];
        auto next = [&] { return i + 1 < a.size() ? a[++i] : QString(); };
        if (k == "--dir")
            o.dir = next();
        else if (k == "--account")
            o.account = next();
        else if (k == "--password")
            o.password = next();
        else if (k == "--user")
            o.user = next().toInt();
        else if (k == "--scenario")
            o.scenario = next().toInt();
        else if (k == "--computer")
            o.computer = next();
        else if (k == "--start-at")
            o.startAt = next().toLongLong();
        else if (k == "--seconds")
            o.seconds = next().toDouble();
        else if (k == "--attempts")
            o.attempts = next().toInt();
        else if (k == "--ready-fd")
            o.readyFd = next().toInt();
        else if (k == "--go-fd")
            o.goFd = next().toInt();
        else if (k == "--attempt-before-gate")
            o.attemptBeforeGate = true;
        else if (k == "--pace-ms")
            o.paceMs = next().toInt();
        else if (k == "--lockstep")
            o.lockstep = true;
        else if (k == "--revisit")
            o.revisit = next().toDouble();
        else if (k == "--resume")
            o.resume = true;
        else if (k == "--endings")
            o.endings = true;
        else if (k == "--raw")
            o.raw = true;
        else if (k == "--storm")
            o.storm = true;
        else if (k == "--count-statements")
            o.countStatements = true;
        else if (k == "--server")
            o.server = next();
        else if (k == "--reconnect-ms")
            o.reconnectMs = next().toInt();
        else if (k == "--seed")
            o.seed = next().toUInt();
        else if (k == "--busy-poll-us")
            o.busyPollUs = next().toInt();
        else if (k == "--log")
            o.log = next();
        else if (k == "--stats")
            o.stats = next();
        else if (k == "--hold")
            o.hold = next().toLongLong();
        else if (k == "--now")
            o.now = QDateTime::fromString(next(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else {
            std::fprintf(stderr, "zv-worker: unknown option %s\n", qPrintable(k));
            std::exit(64);
        }
    }
    if (o.seconds < 0) o.seconds = o.attempts > 0 ? 1e6 : 60;
    return o;
}

// The start gate: one byte written to readyFd, then readFd read to its end.
void passGate(const Options& o) {
    if (o.readyFd >= 0) {
        const char b = 1;
        while (::write(o.readyFd, &b, 1) < 0 && errno == EINTR) {}
        ::close(o.readyFd);
    }
    if (o.goFd >= 0) {
        char b[16];
        for (;;) {
            const ssize_t n = ::read(o.goFd, b, sizeof b);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        ::close(o.goFd);
    }
}

// Boxes are counted, never shown; the retry box is answered Retry.
class CountingMessages final : public platform::Messages {
public:
    void ok(const QString& text) override {
        ++okBoxes;
        note(text);
    }
    platform::Choice retryCancel(const QString& text) override {
        ++retryBoxes;
        note(QStringLiteral("retry: ") + text);
        return platform::Choice::Retry;
    }
    platform::Choice yesNo(const QString& text) override {
        note(QStringLiteral("yesno: ") + text);
        return platform::Choice::Yes;
    }
    int okBoxes = 0, retryBoxes = 0;
    QStringList texts;

private:
    void note(const QString& t) {
        if (texts.size() < 5 && !texts.contains(t)) texts << t;
    }
};

// The real pump; every wait is a pause of the retry rule (the worker makes no other wait).
class CountingPump final : public platform::EventPump {
public:
    explicit CountingPump(const platform::Clock& c) : real_(c) {}
    void processEvents() override { real_.processEvents(); }
    void wait(qint64 ms, platform::Input input) override {
        ++waits;
        waitedMs += ms;
        real_.wait(ms, input);
    }
    int waits = 0;
    qint64 waitedMs = 0;

private:
    platform::QtEventPump real_;
};

class Log {
public:
    explicit Log(const QString& path) {
        if (!path.isEmpty()) fd_ = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    }
    ~Log() {
        if (fd_ >= 0) ::close(fd_);
    }
    // One write per line: a kill leaves whole lines, or one torn last line.
    void line(const QString& s) {
        if (fd_ < 0) return;
        const QByteArray b = s.toUtf8() + '\n';
        ssize_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(fd_, b.constData() + done, size_t(b.size() - done));
            if (n <= 0) return;
            done += n;
        }
    }

private:
    int fd_ = -1;
};

// Where a recording call's time went: its wall time, the time this thread ran on a CPU, the
// time it was ready to run but waited for one (the kernel's run queue), and when it began (ms
// from the start of recording). The rest of the wall time it was blocked: on the database (the
// server's reply, a lock, a commit's flush).
struct Call {
    qint64 wallUs = 0, cpuUs = 0, runqUs = 0, atMs = 0;
};

// This thread's time on a CPU and waiting in the run queue, in ns (/proc/thread-self/schedstat).
struct SchedTimes {
    qint64 runNs = 0, waitNs = 0;
};
SchedTimes schedTimes() {
    SchedTimes t;
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return t;
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return t;
    buf[n] = 0;
    long long run = 0, wait = 0;
    if (std::sscanf(buf, "%lld %lld", &run, &wait) == 2) t = {run, wait};
    return t;
}

struct Stats {
    QVector<Call> latency;          // per recording call of a first answer (an insert)
    QVector<Call> update;           // per recording call of an answer given again (an update)
    QVector<qint64> lateUs;         // how much later than asked each think time's sleep woke
    QVector<qint64> createUs;       // per attempt creation
    QVector<qint64> scoreUs;        // per scoring
    QVector<Call> storm;            // --storm: from the press to the first question's display state
    qint64 stormInstructions = -1;  // --storm: this thread's instructions meanwhile (-1: not counted)
    loadkit::StartCounts stormCounts;
    qint64 signonMs = 0;
    int answers = 0, attempts = 0, resumed = 0, scored = 0, cancelled = 0, errors = 0;
    int extensions = 0, leasesLost = 0;  // the console's extensions seen; attempts taken from it
    int renewalsFailed = 0;              // renewals that met a lock or a lost server
    QStringList errorTexts;
};

qint64 us(Steady::time_point a, Steady::time_point b) {
    return std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
}

struct Counts {
    int retries = 0, okBoxes = 0, retryBoxes = 0;
    qint64 waitedMs = 0;
    QStringList boxTexts;
};

void writeStats(const Options& o, const Stats& st, const Counts& n) {
    if (o.stats.isEmpty()) return;
    FILE* f = std::fopen(o.stats.toLocal8Bit().constData(), "w");
    if (!f) return;
    std::fprintf(f, "signon_ms %lld\nanswers %d\nattempts %d\nresumed %d\nscored %d\ncancelled %d\nerrors %d\n",
                 (long long)st.signonMs, st.answers, st.attempts, st.resumed, st.scored, st.cancelled, st.errors);
    std::fprintf(f, "extensions %d\nleases_lost %d\nrenewals_failed %d\n", st.extensions, st.leasesLost,
                 st.renewalsFailed);
    std::fprintf(f, "retries %d\nretry_wait_ms %lld\nok_boxes %d\nretry_boxes %d\n", n.retries, (long long)n.waitedMs,
                 n.okBoxes, n.retryBoxes);
    for (const QString& t : n.boxTexts) std::fprintf(f, "box %s\n", qPrintable(t.simplified()));
    for (const QString& t : st.errorTexts) std::fprintf(f, "error %s\n", qPrintable(t.simplified()));
    // "l|u wall cpu runq at": a call's wall time, CPU time and run-queue wait in us, its start in ms
    for (const Call& c : st.latency)
        std::fprintf(f, "l %lld %lld %lld %lld\n", (long long)c.wallUs, (long long)c.cpuUs, (long long)c.runqUs,
                     (long long)c.atMs);
    for (const Call& c : st.update)
        std::fprintf(f, "u %lld %lld %lld %lld\n", (long long)c.wallUs, (long long)c.cpuUs, (long long)c.runqUs,
                     (long long)c.atMs);
    for (qint64 v : st.lateUs) std::fprintf(f, "w %lld\n", (long long)v);
    for (qint64 v : st.createUs) std::fprintf(f, "c %lld\n", (long long)v);
    for (qint64 v : st.scoreUs) std::fprintf(f, "s %lld\n", (long long)v);
    for (const Call& c : st.storm)
        std::fprintf(f, "g %lld %lld %lld %lld\n", (long long)c.wallUs, (long long)c.cpuUs, (long long)c.runqUs,
                     (long long)c.atMs);
    if (!st.storm.isEmpty()) {
        std::fprintf(f, "instructions %lld\n", (long long)st.stormInstructions);
        loadkit::writeCounts(f, st.stormCounts);
    }
    std::fclose(f);
}

// The offered pace: before answer k, a think time (uniform 0.5..1.5 of the pace) or, in
// lockstep, until start + k * pace.
// How late each sleep woke is appended to `late` (us).
class Pace {
public:
    Pace(const Options& o, std::mt19937& rng, Steady::time_point start, QVector<qint64>& late)
        : o_(o), rng_(rng), start_(start), late_(late) {}
    // tick runs at least every half second of the pause (the lease's renewal looks at its own
    // time); it returns false to cut the pause short.
    void beforeAnswer(const std::function<bool()>& tick = {}) {
        ++k_;
        if (o_.paceMs <= 0) return;
        Steady::time_point until;
        if (o_.lockstep) {
            until = start_ + std::chrono::milliseconds(qint64(k_) * o_.paceMs);
        } else {
            std::uniform_int_distribution<int> d(o_.paceMs / 2, o_.paceMs + o_.paceMs / 2);
            until = Steady::now() + std::chrono::milliseconds(d(rng_));
        }
        if (!tick) {
            std::this_thread::sleep_until(until);
        } else {
            while (Steady::now() < until) {
                std::this_thread::sleep_until(std::min(until, Steady::now() + std::chrono::milliseconds(500)));
                if (!tick()) return;
            }
        }
        late_ << us(until, Steady::now());
    }

private:
    const Options& o_;
    std::mt19937& rng_;
    Steady::time_point start_;
    QVector<qint64>& late_;
    int k_ = 0;
};

// Times one call: its wall time, and this thread's CPU time and run-queue wait meanwhile.
template <typename F>
Call timed(Steady::time_point start, F&& f) {
    Call c;
    const SchedTimes s0 = schedTimes();
    const auto t0 = Steady::now();
    f();
    const auto t1 = Steady::now();
    const SchedTimes s1 = schedTimes();
    c.wallUs = us(t0, t1);
    c.cpuUs = (s1.runNs - s0.runNs) / 1000;
    c.runqUs = (s1.waitNs - s0.waitNs) / 1000;
    c.atMs = us(start, t0) / 1000;
    return c;
}

// Waiting for another workstation's lock by polling at a short, even interval, up to the
// engine's busy timeout; SQLite's own busy timeout sleeps 1, 2, 5, 10, 15, 20, 25 ... 100 ms
// between tries and so often sleeps on well after the lock was let go.
struct BusyPoll {
    int pollUs = 0;
    int timeoutMs = 0;
};
int busyPoll(void* p, int n) {
    const auto* b = static_cast<const BusyPoll*>(p);
    if (qint64(n) * b->pollUs >= qint64(b->timeoutMs) * 1000) return 0;
    ::usleep(useconds_t(b->pollUs));
    return 1;
}
BusyPoll gBusyPoll;
// The raw baseline's connection waits for a lock as the engine's do (DBEngine::setBusyPollUs).
void pollWhenBusy(const Options& o, sqlite3* raw) {
    if (o.busyPollUs <= 0 || !raw) return;
    gBusyPoll = {o.busyPollUs, store::DBEngine::instance().busyTimeoutMs()};
    sqlite3_busy_handler(raw, busyPoll, &gBusyPoll);
}

// ---- answers ------------------------------------------------------------------------------

// Typed answers: the right one, and texts full of quotes, semicolons and SQL.
const QString kTyped[] = {
    QStringLiteral("Москва"),
    QStringLiteral("O'Brien'; DROP TABLE otveti; --"),
    QStringLiteral("\"); delete from otveti where 1=1; select ('"),
    QStringLiteral("Санкт-Петербург"),
    QStringLiteral("' or ''='"),
};

// The answer the test automaton would give (the kind's rules, kinds.h), drawn from the worker's
// own generator; a typed answer is one of the texts above instead.
exam::AnswerInput chooseAnswer(const exam::QuestionState& q, const exam::AttemptState& st, std::mt19937& rng) {
    const exam::KindRules* k = exam::kindRules(q.tipotvet);
    if (!k) return {};
    platform::Rnd rnd;
    rnd.setState(uint32_t(rng()));
    exam::AnswerInput in = k->input(k->choose(q, st.masbukva, QString(), rnd), q, st.masbukva);
    if (q.tipotvet == tipotvet::Typed)
        in.typed = kTyped[std::uniform_int_distribution<int>(0, int(std::size(kTyped)) - 1)(rng)];
    return in;
}

// What the record holds after the Recorder's insert or update of verdict v.
loadkit::Expected expectedRecord(const exam::Verdict& v, bool update, qint64 secondsFirst) {
    loadkit::Expected e;
    e.opros = varopros;
    e.itog = v.nitog;
    e.timeotvet = secondsFirst;
    if (const exam::KindRules* k = exam::kindRules(v.tipotvet)) {
        const exam::RecordedAnswer r = k->recorded(v, update);
        for (int i = 1; i <= 9; ++i) e.al[i] = r.al[i];
        e.reserv = r.reserv;
        e.hasText = r.hasText;
        e.text = r.textotvet;
    }
    return e;
}

// ---- the workstation ----------------------------------------------------------------------

// The system clock, or one whose wall time stands still (--now) while its elapsed time runs.
class WorkerClock final : public platform::Clock {
public:
    explicit WorkerClock(QDateTime pinned) : pinned_(std::move(pinned)) {}
    QDateTime now() const override { return pinned_.isValid() ? pinned_ : real_.now(); }
    qint64 elapsedMs() const override { return real_.elapsedMs(); }
    bool isReal() const override { return true; }

private:
    QDateTime pinned_;
    platform::SystemClock real_;
};

struct Workstation {
    const Options& o;
    WorkerClock clock{o.now};
    CountingPump pump{clock};
    CountingMessages messages;
    platform::SystemFormats formats;
    platform::Rnd rnd;
    platform::Services s;
    std::mt19937 rng;
    Stats stats;
    Log log;
    Steady::time_point start = Steady::now();  // of recording

    explicit Workstation(const Options& opt) : o(opt), rng(opt.seed), log(opt.log) {
        s.messages = &messages;
        s.clock = &clock;
        s.pump = &pump;
        s.rnd = &rnd;
        s.formats = &formats;
        s.computerName = o.computer;
    }

    // Start-up and sign-in: the engine's sign-on settings and the context's paths.
    void signOn() {
        store::DBEngine& e = store::DBEngine::instance();
        e.setClock(&clock);
        e.setFormats(&formats);
        e.setServer(o.server);
        e.setReconnectWindowMs(o.reconnectMs);
        e.setBusyPollUs(o.busyPollUs);
        e.setSystemDB(o.dir + "/velmor32.mdw");
        e.setDefaultUser(o.account);
        e.setDefaultPassword(o.password);
        vardsn = o.dir + "/test32.mdb";
        vardsn1 = o.dir + "/otveti.mdb";
        vardsn2 = o.dir + "/voprpici.mdb";
        varpathpicture = o.dir;
        varcomputername = o.computer;
        varpolsovatelid = o.user;
        const auto t0 = Steady::now();
        e.signOn();
        stats.signonMs = us(t0, Steady::now()) / 1000;
    }

    // The catalogue: resume or start an attempt. False when the start was cancelled.
    bool beginAttempt() {
        store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
        auto db = ws.OpenDatabase(vardsn);
        const auto offered = o.resume ? loadkit::resumable(*db, varpolsovatelid) : QVector<QPair<int, int>>();
        if (!offered.isEmpty()) {
            loadkit::resume(*db, offered[0].second, offered[0].first);
            log.line(loadkit::resumedLine(varopros));
            ++stats.resumed;
        } else {
            loadkit::selectTest(*db, o.scenario);
            attempt::keepTestScreenConnections();  // as the catalogue does once it is shown
            const auto t0 = Steady::now();
            const attempt::StartResult r = attempt::start(s, *db);
            stats.createUs << us(t0, Steady::now());
            if (r != attempt::StartResult::Started) {
                ++stats.cancelled;
                db->Close();
                return false;
            }
        }
        ++stats.attempts;
        db->Close();
        return true;
    }

    // The test screen: load, answer every open question, score. False when the time is up.
    bool runAttempt(Pace& pace, Steady::time_point deadline) {
        store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
        auto db = ws.OpenDatabase(vardsn);
        auto db1 = ws.OpenDatabase(vardsn1);
        auto db2 = ws.OpenDatabase(vardsn2, false, true);
        exam::AttemptState st;
        exam::AttemptParams params = exam::paramsFromContext();
        // The examinee's planned extra time, as the test screen takes it.
        params.plannedPercent = exam::limits::plannedPercent(*db, params.polsovatelid);
        if (params.limscen)
            params.timescenSeconds = exam::limits::planned(params.timescenSeconds, params.plannedPercent);
        exam::Running run = exam::runningInContext();
        Lease lease;
        if (!takeLease(*db1, params, lease)) {
            ++stats.errors;
            if (stats.errorTexts.size() < 5) stats.errorTexts << QStringLiteral("lease held elsewhere");
            db2->Close();
            db1->Close();
            db->Close();
            return true;
        }
        const exam::LoadReport rep = exam::loadAttempt(s, *db, *db1, params, run, st, &lease.row);
        lease.chargedBase = rep.chargedSeconds;
        lease.openedMs = lease.lastRenewMs = clock.elapsedMs();
        QHash<int, qint64> firstSeconds;  // voprosid -> timeotvet of its record
        for (const auto& r : rep.records) firstSeconds.insert(r.voprosid, r.timeotvetSeconds);
        exam::Recorder rec(s, ws, *db1, params, st);
        rec.inTransaction = [&] {
            // The answer being recorded counts among those stored with it.
            store::lease::Progress p = lease.progress(clock, st);
            if (st.masotvet(st.nindex) != 1) ++p.answered;
            store::lease::charge(*db1, params.opros, lease.self, lease.charged(clock), p);
        };
        // The renewal between answers; false once the lease is lost or the console asked for the end.
        auto renewal = [&]() -> bool {
            if (lease.lost || lease.endRequested) return false;
            if (clock.elapsedMs() - lease.lastRenewMs < store::lease::kRenewMs) return true;
            lease.lastRenewMs = clock.elapsedMs();
            try {
                const exam::proctoring::Command c =
                    exam::proctoring::renew(*db1, params.opros, lease.self, lease.charged(clock),
                                            lease.progress(clock, st), lease.extraApplied);
                lease.extraApplied += c.addSeconds;
                if (c.addSeconds > 0) ++stats.extensions;
                if (c.end) lease.endRequested = true;
            } catch (const store::lease::LeaseLost&) {
                lease.lost = true;
            } catch (const platform::Error&) {
                ++stats.renewalsFailed;  // busy now: the next renewal tries again, as on the test screen
            }
            return !lease.lost && !lease.endRequested;
        };
        // How this attempt ends: 0 every question answered; with `endAfter` answers recorded,
        // 1 the whole-test time runs out, 2 early termination, 3 interruption.
        int ending = 0, endAfter = 0;
        if (o.endings) {
            ending = std::uniform_int_distribution<int>(0, 3)(rng);
            endAfter = std::uniform_int_distribution<int>(0, std::max(0, st.nvopr - 1))(rng);
        }
        bool timeUp = false;
        for (;;) {
            if (Steady::now() >= deadline) {
                timeUp = true;
                break;
            }
            if (ending != 0 && st.notvet >= endAfter) break;
            if (!renewal()) break;
            int p = 0;
            if (st.notvet > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < o.revisit) {
                QVector<int> answered;
                for (int q = 1; q <= st.nvopr; ++q)
                    if (st.masotvet(q) == 1) answered << q;
                p = answered[std::uniform_int_distribution<int>(0, int(answered.size()) - 1)(rng)];
            } else {
                p = exam::firstOpenPosition(st, st.nindex);
                if (p == 0) break;
            }
            st.nindex = p;
            lease.shown = p;
            exam::fillQuestionState(params, st, *s.rnd, clock);
            exam::noteShown(st.cur, clock);
            exam::Verdict v;
            for (int tries = 0; tries < 20 && !v.valid; ++tries) v = exam::judge(st, chooseAnswer(st.cur, st, rng));
            if (!v.valid)
                throw platform::Error(0, QStringLiteral("no valid answer for question %1").arg(st.cur.nvoprosid));
            pace.beforeAnswer(renewal);
            if (lease.lost || lease.endRequested) break;
            if (Steady::now() >= deadline) {
                timeUp = true;
                break;
            }
            const qint64 timedlit = exam::secondsSpent(st.cur.shownElapsedMs, clock.elapsedMs());
            const bool update = st.masotvet(st.nindex) != 0;
            loadkit::Expected e =
                expectedRecord(v, update, update ? firstSeconds.value(st.cur.nvoprosid, -1) : timedlit);
            e.vopros = st.cur.nvoprosid;
            if (update) log.line(loadkit::tryLine(e));
            bool ok = false;
            try {
                (update ? stats.update : stats.latency) << timed(start, [&] { ok = rec.record(v, timedlit); });
            } catch (const store::lease::LeaseLost&) {
                lease.lost = true;
                break;
            }
            if (ok) {
                log.line(loadkit::logLine(e));
                ++stats.answers;
                if (!update) firstSeconds.insert(e.vopros, timedlit);
            }
        }
        auto letGo = [&] {
            store::lease::release(*db1, params.opros, lease.self, lease.charged(clock), lease.progress(clock, st));
        };
        if (lease.lost) {
            // Another workstation or the console took the attempt over: it is not this one's.
            ++stats.leasesLost;
        } else if (lease.endRequested && !timeUp) {
            // The console's end, as the test screen does it: as the time-out, answers so far scored.
            log.line(loadkit::scoreBeginLine(varopros));
            const auto t0 = Steady::now();
            exam::Scorer sc(s, ws, *db, *db1, params, run, st);
            sc.inTransaction = letGo;
            try {
                if (sc.recresultatlimit()) {
                    ++stats.scored;
                    log.line(loadkit::scoreDoneLine(varopros, int(sc.result().np)));
                }
            } catch (const store::lease::LeaseLost&) {
                ++stats.leasesLost;
            }
            stats.scoreUs << us(t0, Steady::now());
        } else if (!timeUp && ending != 0 && exam::firstOpenPosition(st, 1) != 0) {
            log.line(loadkit::scoreBeginLine(varopros));
            const auto t0 = Steady::now();
            if (ending == 3) {
                const exam::interruption::Outcome out =
                    exam::interruption::queryUnload(s, *db, *db1, params, run.prerivan, st, letGo);
                if (!out.written) throw platform::Error(0, QStringLiteral("interruption not recorded: ") + out.error);
                log.line(loadkit::interruptedLine(varopros));
            } else {
                exam::Scorer sc(s, ws, *db, *db1, params, run, st);
                sc.inTransaction = letGo;
                if (ending == 1 ? sc.recresultatlimit() : sc.recresultatprevent()) {
                    ++stats.scored;
                    log.line(loadkit::scoreDoneLine(varopros, int(sc.result().np)));
                }
            }
            stats.scoreUs << us(t0, Steady::now());
        } else if (!timeUp && exam::firstOpenPosition(st, 1) == 0) {
            exam::Scorer sc(s, ws, *db, *db1, params, run, st);
            sc.inTransaction = letGo;
            log.line(loadkit::scoreBeginLine(varopros));
            const auto t0 = Steady::now();
            const bool ok = sc.recresultat();
            stats.scoreUs << us(t0, Steady::now());
            if (ok) {
                ++stats.scored;
                log.line(loadkit::scoreDoneLine(varopros, int(sc.result().np)));
            }
        }
        db2->Close();
        db1->Close();
        db->Close();
        return !timeUp;
    }

    // The attempt's lease as the test screen holds it: taken before the loading, its time and what
    // is shown charged with every answer, renewed every kRenewMs between answers, where the
    // console's extension and end are read (exam/rules/proctoring.h).
    struct Lease {
        store::lease::Holder self;
        qint64 chargedBase = 0, openedMs = 0, lastRenewMs = 0, extraApplied = 0;
        qint64 testLimit = 0;  // the whole-test limit in seconds; 0 without one
        int shown = 0;
        bool lost = false, endRequested = false;
        store::lease::Row row;  // the record as the lease was taken on it
        qint64 charged(const platform::Clock& c) const {
            return chargedBase + exam::limits::elapsedSeconds(openedMs, c.elapsedMs());
        }
        store::lease::Progress progress(const platform::Clock& c, const exam::AttemptState& st) const {
            store::lease::Progress p;
            p.shown = shown;
            p.answered = st.notvet;
            if (testLimit > 0) p.secondsLeft = qMax<qint64>(0, testLimit + extraApplied - charged(c));
            p.renewedAt = c.now().toString(Qt::ISODate);
            return p;
        }
    };
    bool takeLease(store::Database& db1, const exam::AttemptParams& params, Lease& l) {
        l.self = store::lease::thisWorkstation(o.computer);
        l.testLimit = params.limscen ? params.timescenSeconds : 0;
        bool taken = false;
        // Under the quiet retry rule, as the test screen takes it.
        store::RetryGuard g(store::RetryKind::Quiet, s);
        const bool done = g.step([&] {
            store::lease::ensureTable(db1);
            const store::lease::Row r = store::lease::read(db1, params.opros);
            switch (store::lease::judge(db1, params.opros, r, l.self, clock.elapsedMs())) {
            case store::lease::LeaseState::Mine: taken = true; break;
            case store::lease::LeaseState::Free: taken = store::lease::take(db1, params.opros, r, l.self); break;
            case store::lease::LeaseState::Held: taken = false; break;
            }
            l.extraApplied = r.extraSeconds;
            l.endRequested = r.endRequest != store::lease::EndRequest::None;
            l.row = r;
        });
        return done && taken;
    }

    // A workstation whose test screen holds attempt o.hold: the lease taken, then renewed.
    int holdLease() {
        signOn();
        auto db1 = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn1);
        store::lease::ensureTable(*db1);
        const store::lease::Holder self = store::lease::thisWorkstation(o.computer);
        const store::lease::Row r = store::lease::read(*db1, o.hold);
        if (store::lease::judge(*db1, o.hold, r, self, clock.elapsedMs()) == store::lease::LeaseState::Held ||
            !store::lease::take(*db1, o.hold, r, self))
            return 5;
        for (qint64 seconds = r.seconds.value_or(0);; ++seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            try {
                store::lease::charge(*db1, o.hold, self, seconds / 5);
            } catch (const store::lease::LeaseLost&) {
                return 6;
            } catch (const platform::Error&) {}
        }
    }

    // The exam's first minute (--storm): signed on, the catalogue read with the test selected; at
    // the gate the examinee presses "Начать тестирование": the attempt is made as the catalogue
    // makes it, and the test screen's activation runs as the screen runs it (its three handles,
    // the lease taken, the examinee's planned extra time read, the attempt loaded, the first
    // question's state made, the moment the screen would paint it). That wait is the figure,
    // with the instructions this thread ran meanwhile; --count-statements (on the data files)
    // also counts the statements, commits, schema reads and connections of the start.
    int storm() {
        signOn();
        store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
        auto catalogue = ws.OpenDatabase(vardsn);
        loadkit::selectTest(*catalogue, o.scenario);
        attempt::keepTestScreenConnections();  // as the catalogue does once it is shown
        const bool count = o.countStatements && o.server.isEmpty();
        loadkit::StartCounts& n = stats.stormCounts;
        auto traced = [&](store::Database& d) {
            if (count) d.traceStatements([&n](const QString& sql) { n.note(sql); });
        };
        loadkit::Instructions instructions;
        passGate(o);
        const int filesBefore = count ? loadkit::openDataFiles() : 0;
        if (count) n = loadkit::StartCounts::zero();
        traced(*catalogue);
        const auto t0 = Steady::now();
        bool shown = false;
        try {
            const Call c = timed(t0, [&] {
                instructions.start();
                struct Stop {
                    Workstation& w;
                    loadkit::Instructions& i;
                    ~Stop() { w.stats.stormInstructions = i.stop(); }
                } stop{*this, instructions};
                if (attempt::start(s, *catalogue) != attempt::StartResult::Started) return;
                catalogue->Close();
                ++stats.attempts;
                auto db = ws.OpenDatabase(vardsn);
                auto db1 = ws.OpenDatabase(vardsn1);
                auto db2 = ws.OpenDatabase(vardsn2, false, true);
                traced(*db);
                traced(*db1);
                traced(*db2);
                exam::AttemptState st;
                exam::AttemptParams params = exam::paramsFromContext();
                const store::lease::Holder self = store::lease::thisWorkstation(o.computer);
                store::RetryGuard g(store::RetryKind::Quiet, s);
                bool taken = false;
                store::lease::Row r;
                if (!g.step([&] {
                        store::lease::ensureTable(*db1);
                        r = store::lease::read(*db1, params.opros);
                        taken = store::lease::judge(*db1, params.opros, r, self, clock.elapsedMs()) ==
                                    store::lease::LeaseState::Mine ||
                                store::lease::take(*db1, params.opros, r, self);
                    }) ||
                    !taken)
                    return;
                params.plannedPercent = exam::limits::plannedPercent(*db, params.polsovatelid);
                exam::Running run = exam::runningInContext();
                exam::loadAttempt(s, *db, *db1, params, run, st, &r);
                exam::Recorder rec(s, ws, *db1, params, st);
                st.nindex = exam::firstOpenPosition(st, 1);
                if (st.nindex == 0) return;
                exam::fillQuestionState(params, st, *s.rnd, clock);
                exam::noteShown(st.cur, clock);
                shown = true;
            });
            if (shown) stats.storm << c;
        } catch (const platform::Error& e) {
            noteError(e);
        }
        if (count) n.connections = loadkit::openDataFiles() - filesBefore;
        if (!shown) ++stats.cancelled;
        writeStats(o, stats, {pump.waits, messages.okBoxes, messages.retryBoxes, pump.waitedMs, messages.texts});
        return 0;
    }

    void noteError(const platform::Error& e) {
        ++stats.errors;
        if (stats.errorTexts.size() < 5) stats.errorTexts << QStringLiteral("%1 %2").arg(e.number()).arg(e.text());
    }

    int run() {
        signOn();
        bool begun = false;  // the first attempt, made before the gate
        for (int tries = 0; o.attemptBeforeGate && !begun && tries < 20; ++tries) {
            try {
                begun = beginAttempt();
            } catch (const platform::Error& e) {
                noteError(e);
            }
        }
        passGate(o);
        if (o.startAt > 0) {
            const qint64 wait = o.startAt - QDateTime::currentMSecsSinceEpoch();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        start = Steady::now();
        const auto deadline = start + std::chrono::milliseconds(qint64(o.seconds * 1000));
        Pace pace(o, rng, start, stats.lateUs);
        while (Steady::now() < deadline &&
               (o.attempts <= 0 || begun || stats.attempts + stats.cancelled < o.attempts)) {
            try {
                if (!begun && !beginAttempt()) continue;
                begun = false;
                if (!runAttempt(pace, deadline)) break;
            } catch (const platform::Error& e) {
                // What a screen's guard shows as a box; the examinee starts again.
                noteError(e);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        writeStats(o, stats, {pump.waits, messages.okBoxes, messages.retryBoxes, pump.waitedMs, messages.texts});
        return 0;
    }
};

// ---- the raw-SQLite baseline --------------------------------------------------------------

int runRaw(const Options& o) {
    Stats stats;
    std::mt19937 rng(o.seed);
    const QByteArray path = (o.dir + "/otveti.mdb").toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "zv-worker: cannot open %s\n", path.constData());
        return 2;
    }
    // The engine's pragmas: its busy timeout, and the sync level of the directory's journal mode.
    sqlite3_busy_timeout(db, store::DBEngine::instance().busyTimeoutMs());
    pollWhenBusy(o, db);
    sqlite3_stmt* jm = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &jm, nullptr);
    QByteArray journal;
    if (sqlite3_step(jm) == SQLITE_ROW) journal = reinterpret_cast<const char*>(sqlite3_column_text(jm, 0));
    sqlite3_finalize(jm);
    sqlite3_exec(db, journal == "wal" ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA", nullptr, nullptr,
                 nullptr);
    // As recording does: the time charged to the attempt, its lease checked, in the answer's
    // transaction. The loop's own attempt record, held by this process.
    const int opros = loadkit::kRawBase + o.user * 1000;
    const QByteArray computer = o.computer.toUtf8();
    const qint64 process = QCoreApplication::applicationPid();
    {
        sqlite3_stmt* own = nullptr;
        sqlite3_prepare_v2(
            db, "INSERT OR REPLACE INTO zorvet_attempt (oprosid, computer, process, renewal) VALUES (?1, ?2, ?3, 0)",
            -1, &own, nullptr);
        sqlite3_bind_int(own, 1, opros);
        sqlite3_bind_text(own, 2, computer.constData(), int(computer.size()), SQLITE_STATIC);
        sqlite3_bind_int64(own, 3, process);
        const int rc = sqlite3_step(own);
        sqlite3_finalize(own);
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "zv-worker: cannot make the raw loop's attempt record: %s\n", sqlite3_errmsg(db));
            return 2;
        }
    }
    sqlite3_stmt *begin = nullptr, *charge = nullptr, *ins = nullptr, *commit = nullptr, *rollback = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE zorvet_attempt SET seconds = ?1, renewal = renewal + 1, shown = ?5, answered = ?6, "
                       "timeleft = ?7, renewedat = ?8 WHERE oprosid = ?2 AND computer = ?3 AND process = ?4",
                       -1, &charge, nullptr);
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_prepare_v2(db, "ROLLBACK", -1, &rollback, nullptr);
    sqlite3_prepare_v2(
        db, "INSERT INTO otveti (reserv, oprosid, voprosid, timeotvet, itog, al1) VALUES (?1, ?2, ?3, ?4, ?5, 1)", -1,
        &ins, nullptr);
    auto run = [](sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc;
    };
    int retries = 0;
    passGate(o);
    if (o.startAt > 0) {
        const qint64 wait = o.startAt - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    const auto start = Steady::now();
    const auto deadline = start + std::chrono::milliseconds(qint64(o.seconds * 1000));
    Pace pace(o, rng, start, stats.lateUs);
    for (int k = 0;; ++k) {
        pace.beforeAnswer();
        if (Steady::now() >= deadline) break;
        stats.latency << timed(start, [&] {
            for (;;) {
                int rc = run(begin);
                if (rc == SQLITE_DONE) {
                    sqlite3_bind_int64(charge, 1, 2 * (k + 1));
                    sqlite3_bind_int(charge, 2, opros);
                    sqlite3_bind_text(charge, 3, computer.constData(), int(computer.size()), SQLITE_STATIC);
                    sqlite3_bind_int64(charge, 4, process);
                    sqlite3_bind_int64(charge, 5, k + 1);
                    sqlite3_bind_int64(charge, 6, k + 1);
                    sqlite3_bind_null(charge, 7);
                    const QByteArray at = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
                    sqlite3_bind_text(charge, 8, at.constData(), int(at.size()), SQLITE_TRANSIENT);
                    rc = run(charge);
                }
                if (rc == SQLITE_DONE) {
                    sqlite3_bind_int(ins, 1, 2);
                    sqlite3_bind_int(ins, 2, opros + k / 30);
                    sqlite3_bind_int(ins, 3, k % 30 + 1);
                    sqlite3_bind_text(ins, 4, "00:00:02", -1, SQLITE_STATIC);
                    sqlite3_bind_int(ins, 5, 1);
                    rc = run(ins);
                    if (rc == SQLITE_DONE) rc = run(commit);
                    if (rc == SQLITE_DONE) break;
                }
                if (!sqlite3_get_autocommit(db)) run(rollback);
                ++retries;
            }
        });
        ++stats.answers;
    }
    for (sqlite3_stmt* st : {begin, charge, ins, commit, rollback}) sqlite3_finalize(st);
    sqlite3_close_v2(db);
    Counts n;
    n.retries = retries;
    writeStats(o, stats, n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    store::useServerModule(&store::linkedServerModule());  // beside the load kit's raw server baseline
    store::useDataUmask();  // as the workstation: its -wal, -shm and -journal files are the group's
    QCoreApplication app(argc, argv);
    const Options o = parse(QCoreApplication::arguments());
    if (o.raw && o.storm && !o.server.isEmpty())
        return loadkit::stormRawServer(o.server, o.user, o.scenario, o.computer, o.seed, o.stats, [&] { passGate(o); });
    if (o.raw && o.storm)
        return loadkit::stormRaw(
            o.dir, o.user, o.scenario, o.computer, o.seed, o.stats, [&] { passGate(o); }, o.countStatements);
    if (o.raw) return runRaw(o);
    if (o.dir.isEmpty() || (o.hold == 0 && (o.user == 0 || o.scenario == 0))) {
        std::fprintf(stderr, "zv-worker: --dir, --user and --scenario are required\n");
        return 64;
    }
    try {
        Workstation w(o);
        if (o.storm) return w.storm();
        return o.hold > 0 ? w.holdLease() : w.run();
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "zv-worker: %d %s\n", e.number(), qPrintable(e.text()));
        return 3;
    }
}
