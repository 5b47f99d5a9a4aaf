// bench/store: our engine against the raw SQLite C API on the same files, in one run, each side
// doing the same SQL work with the same durability (WAL, synchronous=FULL), interleaved round by
// round in a rotating order.
//   insert: an answer recorded by the real recording call (Recorder::record, kind 1, a first
//           answer: the text it builds, its retry rule, BeginTrans / the time charged with the
//           lease checked / the insert / CommitTrans 1, as the test screen sets it up)
//           against the same statements prepared once, bound and run in one transaction with
//           the raw API (the statements the engine runs are traced and counted, and the run
//           stops when the raw side would do less); wall median, wall p99, CPU per answer.
//   read:   the options of 10,000 questions (50,000 rows) as the test screen reads them at its
//           activation: its own handle opened, its query read into its own option rows, the
//           handle let go; against the raw API on one connection and one prepared statement
//           kept for the whole run, reading into the same rows.
// Usage: bench_store [DIR [insert|read]]  (the data directory is made under DIR, default: the
// current directory; the second argument runs one half alone, for profiling)
//
// Instructions per answer, each side (insert alone records 5,052 answers a side: 2 traced, 50 to
// warm up, 5,000 timed):
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/bench_store DIR insert
//   callgrind_annotate --inclusive=yes cg.out | grep -E 'recordOurs|RawRecorder::record'
// and each inclusive count divided by 5,052.
#include "exam/rules/judging.h"
#include "exam/rules/loading.h"
#include "exam/rules/recording.h"
#include "exam/rules/state.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/pump.h"
#include "platform/rnd.h"
#include "platform/services.h"
#include "store/codes.h"
#include "store/datadir.h"
#include "store/engine.h"
#include "store/lease.h"
#include "store/translator.h"
#include "store/values.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kQuestions = 10000;
constexpr int kOptionsEach = 5;
constexpr int kScenario = 1;

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db,
          "open");
    sqlite3_busy_timeout(db, 3000);
    check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "pragma");
    return db;
}

void fill(const QString& test32) {
    sqlite3* db = openRaw(test32);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    check(sqlite3_exec(db, "insert into sootveti values (1, '', 0)", nullptr, nullptr, nullptr), db, "sootveti");
    sqlite3_stmt *q = nullptr, *a = nullptr, *v = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into voprosi (voprosid, scenarioid, vopros, numvopr, pometka, tipotvet, tipvopros, timevopr)"
        " values (?1, 1, ?2, ?1, 1, 1, 0, '00:00:00')",
        -1, &q, nullptr);
    sqlite3_prepare_v2(db, "insert into alotveti values (?1, ?2, ?3)", -1, &a, nullptr);
    sqlite3_prepare_v2(db, "insert into vopr_alotveti values (?1, ?2, 1, ?3, ?4, 0)", -1, &v, nullptr);
    int id = 0;
    for (int i = 1; i <= kQuestions; ++i) {
        const QByteArray text = QStringLiteral("Вопрос номер %1 о механике").arg(i).toUtf8();
        sqlite3_bind_int(q, 1, i);
        sqlite3_bind_text(q, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(q), db, "voprosi");
        sqlite3_reset(q);
        for (int k = 1; k <= kOptionsEach; ++k) {
            ++id;
            const QByteArray opt = QStringLiteral("Вариант ответа %1 к вопросу %2").arg(k).arg(i).toUtf8();
            sqlite3_bind_int(a, 1, id);
            sqlite3_bind_text(a, 2, opt.constData(), int(opt.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(a, 3, k);
            check(sqlite3_step(a), db, "alotveti");
            sqlite3_reset(a);
            sqlite3_bind_int(v, 1, i);
            sqlite3_bind_int(v, 2, id);
            sqlite3_bind_int(v, 3, k == 1 ? 1 : 0);
            sqlite3_bind_int(v, 4, k == 1 ? 2 : 0);
            check(sqlite3_step(v), db, "vopr_alotveti");
            sqlite3_reset(v);
        }
    }
    sqlite3_finalize(q);
    sqlite3_finalize(a);
    sqlite3_finalize(v);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;  // microseconds
}

struct Side {
    std::vector<double> wall;  // microseconds, one per operation
    double cpu = 0;            // microseconds, all operations
    void time(const std::function<void()>& f) {
        QElapsedTimer t;
        const double c0 = cpuNow();
        t.start();
        f();
        wall.push_back(double(t.nsecsElapsed()) / 1e3);
        cpu += cpuNow() - c0;
    }
    double quantile(double q) const {
        std::vector<double> v = wall;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    }
    double median() const { return quantile(0.5); }
    double p99() const { return quantile(0.99); }
    double cpuEach() const { return cpu / double(wall.size()); }
};

// A and B in turn, the order changing every round, so that the disk's moods, the checkpoints
// and the caches fall on both alike.
void interleave(int rounds, Side& a, const std::function<void()>& fa, Side& b, const std::function<void()>& fb) {
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            a.time(fa);
            b.time(fb);
        } else {
            b.time(fb);
            a.time(fa);
        }
    }
}

// The statements a connection runs, as traced by SQLite.
struct Trace {
    QStringList statements;
    static int call(unsigned, void* self, void* p, void*) {
        auto* t = static_cast<Trace*>(self);
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
        t->statements << QString::fromUtf8(sql ? sql : sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        sqlite3_free(sql);
        return 0;
    }
    // The engine's side is traced by the engine itself, the raw side on its raw connection.
    void on(store::Database& db) {
        db.traceStatements([this](const QString& s) { statements << s; });
    }
    static void off(store::Database& db) { db.traceStatements(nullptr); }
    void onRaw(sqlite3* raw) { sqlite3_trace_v2(raw, SQLITE_TRACE_STMT, call, this); }
    static void offRaw(sqlite3* raw) { sqlite3_trace_v2(raw, 0, nullptr, nullptr); }
};

// One answer recorded by the engine: the real recording call, a first answer of kind 1. A
// function of its own (and RawRecorder::record for the raw side), so that a profile names them.
__attribute__((noinline)) void recordOurs(exam::Recorder& rec, exam::AttemptState& st, const exam::Verdict& v,
                                          qint64 timedlit, qint64 voprosid) {
    st.cur.nvoprosid = voprosid;
    st.masotvet(1) = 0;  // a first answer: recnewotvet1
    rec.record(v, timedlit);
}

// The raw side: what recnewotvet1 makes of the same answer, the time charged with the lease
// checked and the insert, in one transaction, the converted values bound.
struct RawRecorder {
    sqlite3* db = nullptr;
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr, *charge = nullptr;
    QByteArray computer;
    qint64 process, opros, charged = 0, voprosid = 0;
    RawRecorder(const QString& path, const store::lease::Holder& self, qint64 opros_)
        : db(openRaw(path)), computer(self.computer.toUtf8()), process(self.process), opros(opros_) {
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db,
                           "update zorvet_attempt set seconds = ?1, renewal = renewal + ?9, shown = ?5, answered = ?6, "
                           "timeleft = ?7, renewedat = ?8 where oprosid = ?2 and computer = ?3 and process = ?4",
                           -1, &charge, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        sqlite3_prepare_v2(
            db, "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (?, ?, ?, ?, ?, ?)", -1,
            &insert, nullptr);
    }
    ~RawRecorder() {
        for (sqlite3_stmt* st : {begin, insert, commit, charge}) sqlite3_finalize(st);
        sqlite3_close(db);
    }
    __attribute__((noinline)) void record() {
        ++voprosid;
        check(sqlite3_step(begin), db, "begin");
        sqlite3_reset(begin);
        sqlite3_bind_int64(charge, 1, ++charged);
        sqlite3_bind_int64(charge, 2, opros);
        sqlite3_bind_text(charge, 3, computer.constData(), int(computer.size()), SQLITE_STATIC);
        sqlite3_bind_int64(charge, 4, process);
        sqlite3_bind_int64(charge, 5, 0);
        sqlite3_bind_int64(charge, 6, 0);
        sqlite3_bind_null(charge, 7);
        sqlite3_bind_text(charge, 8, "", 0, SQLITE_STATIC);
        sqlite3_bind_int64(charge, 9, 1);
        check(sqlite3_step(charge), db, "charge");
        if (sqlite3_changes(db) != 1) {
            std::fprintf(stderr, "the raw side holds no lease\n");
            std::exit(2);
        }
        sqlite3_reset(charge);
        sqlite3_bind_int(insert, 1, 1);
        sqlite3_bind_int64(insert, 2, opros);
        sqlite3_bind_int64(insert, 3, voprosid);
        sqlite3_bind_text(insert, 4, "00:01:23", 8, SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, 1);
        sqlite3_bind_int(insert, 6, 1);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        check(sqlite3_step(commit), db, "commit");
        sqlite3_reset(commit);
    }
};

// Every row of a table of the file, each column as its storage class and its text, in the order
// the rows were written: what the two sides leave must be the same, not only what they run.
QStringList rowsOf(const QString& path, const char* table) {
    sqlite3* db = openRaw(path);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("select * from ") + table + " order by rowid";
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare");
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const int type = sqlite3_column_type(st, c);
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row << QString::number(type) + QLatin1Char(':') + QString::fromUtf8(text ? text : "");
        }
        rows << row.join(QLatin1Char('|'));
    }
    check(rc, db, "step");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir tmp(base + QStringLiteral("/bench-store-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a directory under %s\n", qPrintable(base));
        return 2;
    }
    const QString dir = tmp.path();
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    store::createDataFiles(dir, QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("wal"));
    fill(dir + QStringLiteral("/test32.mdb"));

    platform::TestClock clock;
    platform::TestEventPump pump(clock);
    platform::ScriptedMessages messages;
    platform::SystemFormats formats;
    platform::Rnd rnd;
    platform::Services s;
    s.messages = &messages;
    s.clock = &clock;
    s.pump = &pump;
    s.rnd = &rnd;
    s.formats = &formats;

    auto& engine = store::DBEngine::instance();
    engine.setSystemDB(dir + QStringLiteral("/velmor32.mdw"));
    engine.setDefaultUser(QStringLiteral("bench"));
    engine.setDefaultPassword(QStringLiteral("bench"));
    engine.setClock(&clock);
    engine.setFormats(&formats);
    auto& ws = engine.Workspaces(0);
    // The attempt's own record, its lease held by this workstation, as the test screen holds it.
    constexpr qint64 kOpros = 7;
    const store::lease::Holder self = store::lease::thisWorkstation(QStringLiteral("bench"));
    {
        auto db1 = ws.OpenDatabase(dir + QStringLiteral("/otveti.mdb"));
        store::lease::ensureTable(*db1);
        store::lease::take(*db1, kOpros, store::lease::read(*db1, kOpros), self);
        db1->Close();
        engine.closeKeptConnections();
    }
    // Each side writes a copy of its own of the answers file, made alike: a connection that
    // follows another connection's commit on the same file re-reads its cache, and that would
    // fall on one side only.
    QFile::copy(dir + QStringLiteral("/otveti.mdb"), dir + QStringLiteral("/otveti-ours.mdb"));
    QFile::copy(dir + QStringLiteral("/otveti.mdb"), dir + QStringLiteral("/otveti-raw.mdb"));
    auto db1 = ws.OpenDatabase(dir + QStringLiteral("/otveti-ours.mdb"));

    // ---- recording one answer --------------------------------------------------------------------
    exam::AttemptParams params;
    params.opros = kOpros;
    params.tipcon = tipcon::Mark;
    exam::AttemptState st;
    st.masotvet.resize(1, 0);
    st.maspravil.resize(1, false);
    st.nindex = 1;
    st.cur.tipotvet = 1;
    exam::Recorder rec(s, ws, *db1, params, st);
    // As the test screen records: the time charged to the attempt, and the check that this
    // workstation still holds it, in the answer's transaction.
    qint64 charged = 0;
    rec.inTransaction = [&] { store::lease::charge(*db1, kOpros, self, ++charged); };
    exam::Verdict v;
    v.valid = true;
    v.tipotvet = 1;
    v.nitog = itog::Right;
    v.nballotvet = 1;
    v.nvybalnum = 3;
    const qint64 timedlit = 83;  // 0:01:23
    qint64 voprosid = 0;
    auto oursRecord = [&] { recordOurs(rec, st, v, timedlit, ++voprosid); };
    // The raw side: what recnewotvet1 makes of the same answer, the converted values bound.
    RawRecorder rawSide(dir + QStringLiteral("/otveti-raw.mdb"), self, kOpros);
    sqlite3* raw1 = rawSide.db;
    auto rawRecord = [&] { rawSide.record(); };

    // Both sides run the same statements: counted on one answer of each (after a first one that
    // prepares them).
    oursRecord();
    rawRecord();
    {
        Trace ours, raw;
        ours.on(*db1);
        oursRecord();
        Trace::off(*db1);
        raw.onRaw(raw1);
        rawRecord();
        Trace::offRaw(raw1);
        std::printf("one answer recorded, the statements each side runs:\n");
        for (const QString& t : ours.statements) std::printf("  engine: %s\n", qPrintable(t));
        for (const QString& t : raw.statements) std::printf("  raw:    %s\n", qPrintable(t));
        if (ours.statements.size() != raw.statements.size()) {
            std::fprintf(stderr, "the raw side does not run the statements the recording runs (%d against %d)\n",
                         int(raw.statements.size()), int(ours.statements.size()));
            return 1;
        }
    }

    const int kOps = only == QLatin1String("read") ? 50 : only == QLatin1String("insert") ? 5000 : 2000;
    for (int i = 0; i < 50; ++i) {
        oursRecord();
        rawRecord();
    }
    Side ours, raw;
    interleave(kOps, ours, oursRecord, raw, rawRecord);
    std::printf("record one answer and commit it (%s, WAL, synchronous=FULL), %d of each, interleaved:\n",
                qPrintable(QDir(base).absolutePath()), kOps);
    std::printf("                                  median       p99    CPU/answer\n");
    std::printf("  engine, Recorder::record     %9.1f us %9.1f us %9.1f us\n", ours.median(), ours.p99(),
                ours.cpuEach());
    std::printf("  raw SQLite C API             %9.1f us %9.1f us %9.1f us\n", raw.median(), raw.p99(), raw.cpuEach());
    db1->Close();
    db1.reset();
    engine.closeKeptConnections();
    // The same effect: each side's answer records and its attempt's record, value for value.
    for (const char* table : {"otveti", "zorvet_attempt"}) {
        const QStringList a = rowsOf(dir + QStringLiteral("/otveti-ours.mdb"), table);
        const QStringList b = rowsOf(dir + QStringLiteral("/otveti-raw.mdb"), table);
        if (a != b || a.isEmpty()) {
            std::fprintf(stderr, "the two sides leave different rows in %s (%d and %d rows)\n", table, int(a.size()),
                         int(b.size()));
            int i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
            std::fprintf(stderr, "  row %d, engine: %s\n  row %d, raw:    %s\n", i + 1, qPrintable(a.value(i)), i + 1,
                         qPrintable(b.value(i)));
            return 1;
        }
    }
    std::printf("both sides leave the same rows in otveti and zorvet_attempt\n");

    // ---- reading 50,000 option rows as the screen reads them at its activation ------------------
    const QString test32 = dir + QStringLiteral("/test32.mdb");
    const QString optionsSql = exam::sqlOptions(kScenario);
    qint64 sink = 0;
    int rowsOurs = 0, rowsRaw = 0;
    auto oursRead = [&] {
        auto db = ws.OpenDatabase(test32);
        QVector<exam::OptionRow> rows;
        db->ReadRows(optionsSql, {}, [&](const store::RowReader& r) {
            exam::OptionRow o;
            o.voprosid = r.integer(0);
            o.alotvet = r.text(1);
            o.sootvet = r.text(2);
            o.alnum = int(r.integer(3));
            o.sonum = int(r.integer(4));
            o.pornomer = int(r.integer(5));
            o.blok = int(r.integer(6));
            o.pravilnost = r.yesNo(7);
            rows.append(o);
        });
        db->Close();
        rowsOurs = int(rows.size());
        sink += rows.back().alnum + rows.front().alotvet.size();
    };
    // The same query as the store runs it (the translation of the screen's text), on one
    // connection and one statement kept for the run.
    const QByteArray rawSql = store::translateJet(optionsSql).sql;
    sqlite3* raw0 = openRaw(test32);
    store::registerFunctions(raw0, store::DBEngine::instance());
    sqlite3_stmt* ro = nullptr;
    check(sqlite3_prepare_v2(raw0, rawSql.constData(), int(rawSql.size()), &ro, nullptr), raw0, "prepare");
    auto rawRead = [&] {
        QVector<exam::OptionRow> rows;
        int r;
        while ((r = sqlite3_step(ro)) == SQLITE_ROW) {
            exam::OptionRow o;
            o.voprosid = sqlite3_column_int64(ro, 0);
            o.alotvet = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ro, 1)),
                                          sqlite3_column_bytes(ro, 1));
            o.sootvet = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ro, 2)),
                                          sqlite3_column_bytes(ro, 2));
            o.alnum = sqlite3_column_int(ro, 3);
            o.sonum = sqlite3_column_int(ro, 4);
            o.pornomer = sqlite3_column_int(ro, 5);
            o.blok = sqlite3_column_int(ro, 6);
            o.pravilnost = sqlite3_column_int64(ro, 7) != 0;
            rows.append(o);
        }
        check(r, raw0, "step");
        sqlite3_reset(ro);
        rowsRaw = int(rows.size());
        sink += rows.back().alnum + rows.front().alotvet.size();
    };
    for (int i = 0; i < 2; ++i) {
        oursRead();
        rawRead();
    }
    const int readRounds = only == QLatin1String("insert") ? 2 : only == QLatin1String("read") ? 60 : 21;
    Side rOurs, rRaw;
    interleave(readRounds, rOurs, oursRead, rRaw, rawRead);
    std::printf(
        "read the options of %d questions (%d and %d rows) into the screen's option rows, %d of each, interleaved:\n",
        kQuestions, rowsOurs, rowsRaw, readRounds);
    std::printf("  engine, open + ReadRows + close %9.2f ms (median)\n", rOurs.median() / 1000.0);
    std::printf("  raw SQLite C API, kept          %9.2f ms (median)\n", rRaw.median() / 1000.0);
    if (rowsOurs != rowsRaw || rowsOurs != kQuestions * kOptionsEach) {
        std::fprintf(stderr, "row counts differ\n");
        return 1;
    }

    sqlite3_finalize(ro);
    sqlite3_close(raw0);
    engine.closeKeptConnections();
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    std::printf("ratio store_insert %.3f\n", ours.median() / raw.median());
    std::printf("ratio store_insert_p99 %.3f\n", ours.p99() / raw.p99());
    std::printf("ratio store_insert_cpu %.3f\n", ours.cpuEach() / raw.cpuEach());
    std::printf("ratio store_read %.3f\n", rOurs.median() / rRaw.median());
    return 0;
}
