// The item statistics of a large test: 10,000 ended attempts of a 100-question test (1,000,000
// answer records; ninety one-answer questions and ten typed ones), against a plain query that
// only reads the same answer records through the same engine.
//   time:   stats::gather (the test's questions and options, its attempts, their lists of
//           questions, every answer record, the figures and the tallies) against reading the
//           answer records alone (the same statement, every field taken), each in a process of
//           its own, in turn, the median of the runs.
//   memory: each process's peak resident memory above what it held after the sign-on (the
//           high-water mark reset then, through /proc/self/clear_refs); the statistics' extra
//           over the plain read, per answer record.
//
//   bench_stats                                   make the data, run the children
//   bench_stats --child stats|read DIR ACCOUNT TEST   (password on standard input)
#include "children.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "stats/gather.h"
#include "store/codes.h"
#include "store/engine.h"
#include "zorvet-db/builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

using bench::median;
using bench::resetPeak;
using bench::statusKb;

namespace {

// Each attempt has a user of its own, so this is also the number of users made, and times
// kQuestions it gives the 1,000,000 answer records that every child must report.
constexpr int kAttempts = 10000;
constexpr int kQuestions = 100;
constexpr int kTyped = 10;    // the last ten questions: a typed answer
constexpr int kRuns = 3;      // runs in each child
constexpr int kChildren = 3;  // children of each kind, in turn

// The child takes these 14 fields by position: number 4, textotvet, as text and the others as
// integers, so a change in this list has to be made there too.
const QString kRead = QStringLiteral(
    "select oprosid, voprosid, itog, reserv, textotvet, al1, al2, al3, al4, al5, al6, al7, al8, al9 from otveti "
    "where oprosid >= ? and oprosid <= ? order by oprosid, voprosid");

// Does one kind of work kRuns times on data the parent has made, and prints name and value lines
// that the parent looks up by name. The password comes on standard input, which keeps it off the
// command line.
int child(const QStringList& args) {
    const QString what = args.value(2), dir = args.value(3), account = args.value(4);
    const qint64 test = args.value(5).toLongLong();
    QTextStream in(stdin);
    const QString password = in.readLine();
    // The engine is handed pointers to these two, and being static they outlive this function, as
    // the engine's instance does.
    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    store::DBEngine& e = store::DBEngine::instance();
    e.setClock(&clock);
    e.setFormats(&formats);
    e.setSystemDB(dir + QStringLiteral("/velmor32.mdw"));
    e.setDefaultUser(account);
    e.setDefaultPassword(password);
    store::Workspace& ws = e.Workspaces(0);
    auto db = ws.OpenDatabase(dir + QStringLiteral("/test32.mdb"));
    auto db1 = ws.OpenDatabase(dir + QStringLiteral("/otveti.mdb"));
    // The attempts' ids, as the statistics find them; then the peak starts afresh.
    qint64 low = 0, high = 0;
    {
        // The parent inserts this test's attempts one after another in a single transaction, so
        // the lowest and highest id are enough to bound their answer records for the plain read.
        auto rs =
            db->OpenRecordset(QStringLiteral("select min(oprosid), max(oprosid) from oprosi where scenarioid = ?"),
                              store::dbOpenSnapshot, 0, {test});
        low = rs->Fields(0).toLongLong();
        high = rs->Fields(1).toLongLong();
    }
    // Taken after the sign-on, both opens and the id query, so what those left in memory is in the
    // base and not charged to the measured work.
    const qint64 baseKb = statusKb("VmRSS");
    resetPeak();
    QVector<double> ms;
    qint64 rows = 0, check = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        if (what == u"stats") {
            stats::Filter f;
            f.test = test;
            // The report lives only inside the timed block, so the time includes freeing it, and
            // the next run does not start with the previous report still held.
            const stats::Report r = stats::gather(*db, *db1, f);
            rows = 0;
            // Every attempt has a record for every question, so the sum over the questions, 100
            // times 10,000, is comparable with the row count of the plain read.
            for (const auto& q : r.figures.questions) rows += q.attempts;
            check += r.figures.test.attempts;
        } else {
            rows = db1->ReadRows(kRead, {low, high}, [&](const store::RowReader& row) {
                // Adding each field to a printed sum makes the read really fetch all of them; for
                // the text its length is enough.
                for (int k = 0; k < 14; ++k) check += k == 4 ? row.text(k).size() : row.integer(k);
            });
        }
        ms << t.nsecsElapsed() / 1e6;
    }
    // The time is the median of the runs, but VmHWM is the highest point over all of them since
    // the reset.
    std::printf("ms %.2f\nrows %lld\nbase_kb %lld\npeak_kb %lld\ncheck %lld\n", median(ms), rows, baseKb,
                statusKb("VmHWM"), check);
    return 0;
}

// Passes SQLITE_DONE and SQLITE_ROW as well, because it is used on sqlite3_step too; any other
// code ends the process.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Makes the data and closes its own SQLite connections, then runs the children in turn and prints
// the medians. Returns 1 as soon as a child's row count differs from the number of records
// written.
int parent() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/data");
    QElapsedTimer made;
    made.start();
    builder::DataDir d = builder::create(dir);
    int test = 0;
    QVector<qint64> voprosid, users;
    {
        // The block ends the writer before the same files are opened directly through SQLite
        // below.
        builder::Writer w(d);
        w.batch([&] {
            builder::TestSpec bigTest;
            bigTest.scenario = QStringLiteral("Большой тест");
            bigTest.numvop = kQuestions;
            test = w.test(bigTest);
            for (int q = 1; q <= kQuestions; ++q) {
                // Here q counts from 1, so questions 91 to 100 are typed; the answer loop below
                // counts from 0 and tests q >= 90 for the same ten.
                const bool typed = q > kQuestions - kTyped;
                QVector<builder::OptionSpec> opts;
                if (typed)
                    opts << builder::option(QStringLiteral("ответ %1").arg(q), 1, true);
                else
                    for (int a = 1; a <= 4; ++a)
                        opts << builder::option(QStringLiteral("Вариант %1").arg(a), a, a == 1);
                voprosid << w.question(
                    test, builder::question(typed ? 3 : 1, QStringLiteral("Вопрос %1 большого теста").arg(q), opts));
            }
            const int g = w.group(QStringLiteral("Поток"));
            for (int u = 0; u < kAttempts; ++u)
                users << w.user(g, QStringLiteral("Студент%1").arg(u), QStringLiteral("Имя"), QString(), QString());
        });
    }
    // The attempts and their answer records straight through SQLite, in one transaction a file.
    QRandomGenerator rnd(20270104);
    sqlite3* t32 = nullptr;
    sqlite3* otv = nullptr;
    check(sqlite3_open(d.test32().toUtf8().constData(), &t32), t32);
    check(sqlite3_open(d.otveti().toUtf8().constData(), &otv), otv);
    // Without an open transaction each insert would commit by itself, over a million commits in
    // all.
    check(sqlite3_exec(t32, "BEGIN", nullptr, nullptr, nullptr), t32);
    check(sqlite3_exec(otv, "BEGIN", nullptr, nullptr, nullptr), otv);
    sqlite3_stmt* att = nullptr;
    sqlite3_stmt* own = nullptr;
    sqlite3_stmt* ans = nullptr;
    // Literals take no parameter number: timebegin is the sixth column but parameter 3, and
    // npravil is parameter 6.
    check(
        sqlite3_prepare_v2(t32,
                           "INSERT INTO oprosi (scenarioid, polsovatelid, scentipcon, ncomputer, datebegin, timebegin, "
                           "timeend, prerivan, nvopr, npravil) VALUES (?, ?, 0, 'bench', '2026-12-22', ?, ?, 1, ?, ?)",
                           -1, &att, nullptr),
        t32);
    check(sqlite3_prepare_v2(otv, "INSERT INTO zorvet_attempt (oprosid, questions, renewal) VALUES (?, ?, 0)", -1, &own,
                             nullptr),
          otv);
    check(
        sqlite3_prepare_v2(otv,
                           "INSERT INTO otveti (oprosid, voprosid, itog, reserv, timeotvet, textotvet, al1, al2, al3, "
                           "al4) VALUES (?, ?, ?, ?, '00:00:20', ?, ?, ?, ?, ?)",
                           -1, &ans, nullptr),
        otv);
    QStringList ids;
    for (qint64 v : voprosid) ids << QString::number(v);
    const QByteArray list = ids.join(u',').toUtf8();
    QVector<double> difficulty(kQuestions);
    for (double& x : difficulty) x = rnd.generateDouble() * 3 - 1.5;
    qint64 records = 0;
    for (int a = 0; a < kAttempts; ++a) {
        const double ability = rnd.generateDouble() * 3 - 1.5;
        // All outcomes are drawn before anything is inserted, because the attempt's row carries
        // the number of right answers and has to exist before its answer records can use its id.
        int right[kQuestions];
        int nright = 0;
        for (int q = 0; q < kQuestions; ++q) {
            // A logistic curve: equal ability and difficulty give 0.5, while ability 1.5 against
            // difficulty -1.5 gives 1 / (1 + exp(-3)), about 0.95.
            const double p = 1 / (1 + std::exp(difficulty[q] - ability));
            right[q] = rnd.generateDouble() < p;
            nright += right[q];
        }
        // Attempts begin one second apart from 08:00:00, the last of 10,000 at 10:46:39. The
        // modulo keeps larger counts below 18:00:00, before the fixed end time.
        const QByteArray begin = QTime(8, 0).addSecs(a % 36000).toString(QStringLiteral("HH:mm:ss")).toUtf8();
        sqlite3_bind_int64(att, 1, test);
        sqlite3_bind_int64(att, 2, users[a]);
        // Copied by SQLite, since begin dies with this pass while the binding survives
        // sqlite3_reset; the question list below outlives the statement and needs no copy.
        sqlite3_bind_text(att, 3, begin.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(att, 4, "23:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_int(att, 5, kQuestions);
        sqlite3_bind_int(att, 6, nright);
        check(sqlite3_step(att), t32);
        sqlite3_reset(att);
        // Read before the next insert on this connection, which would replace it; it ties the rows
        // in the other file to this attempt.
        const qint64 opros = sqlite3_last_insert_rowid(t32);
        sqlite3_bind_int64(own, 1, opros);
        sqlite3_bind_text(own, 2, list.constData(), -1, SQLITE_STATIC);
        check(sqlite3_step(own), otv);
        sqlite3_reset(own);
        for (int q = 0; q < kQuestions; ++q) {
            const bool typed = q >= kQuestions - kTyped;
            sqlite3_bind_int64(ans, 1, opros);
            sqlite3_bind_int64(ans, 2, voprosid[q]);
            sqlite3_bind_int(ans, 3, right[q]);
            sqlite3_bind_int(ans, 4, 0);
            QByteArray text;
            if (typed) {
                // The right text must equal the option made above, where questions count from 1,
                // hence q + 1. Wrong texts come from 40 variants, so they repeat across attempts.
                text = right[q] ? QStringLiteral("ответ %1").arg(q + 1).toUtf8()
                                : QStringLiteral("неверно %1").arg(rnd.bounded(40)).toUtf8();
                sqlite3_bind_text(ans, 5, text.constData(), -1, SQLITE_TRANSIENT);
            } else {
                // sqlite3_reset keeps bindings, so without this the typed text of the previous
                // attempt's last question would be stored here.
                sqlite3_bind_null(ans, 5);
            }
            // Option 1 is the right one, a wrong answer picks 2, 3 or 4, and 0 leaves all four
            // marks at 0 for a typed question.
            const int chosen = typed ? 0 : right[q] ? 1 : 2 + int(rnd.bounded(3));
            for (int k = 1; k <= 4; ++k) sqlite3_bind_int(ans, 5 + k, k == chosen ? 1 : 0);
            check(sqlite3_step(ans), otv);
            sqlite3_reset(ans);
            ++records;
        }
    }
    // Statements go first, as sqlite3_close refuses a connection that still has any; the commits
    // and closes then come before the children open the files.
    sqlite3_finalize(att);
    sqlite3_finalize(own);
    sqlite3_finalize(ans);
    check(sqlite3_exec(t32, "COMMIT", nullptr, nullptr, nullptr), t32);
    check(sqlite3_exec(otv, "COMMIT", nullptr, nullptr, nullptr), otv);
    sqlite3_close(t32);
    sqlite3_close(otv);
    std::printf("data: %d ended attempts of a %d-question test, %lld answer records (made in %.1f s)\n", kAttempts,
                kQuestions, records, made.elapsed() / 1000.0);
    std::fflush(stdout);

    // The newline ends the line that the child reads.
    const QByteArray password = d.password.toUtf8() + '\n';
    QVector<double> readMs, statsMs, readKb, statsKb;
    for (int i = 0; i < kChildren; ++i) {
        for (const char* what : {"read", "stats"}) {
            const auto f = bench::figures(bench::runSelf(
                {QStringLiteral("--child"), QString::fromLatin1(what), d.dir, d.account, QString::number(test)},
                password, 1800000));
            const double ms = f.value(QStringLiteral("ms")).toDouble();
            const double kb =
                f.value(QStringLiteral("peak_kb")).toDouble() - f.value(QStringLiteral("base_kb")).toDouble();
            // A figure that is absent converts to 0, so a child that printed nothing is caught
            // here as well.
            if (f.value(QStringLiteral("rows")).toLongLong() != records) {
                std::fprintf(stderr, "%s saw %s records, not %lld\n", what,
                             f.value(QStringLiteral("rows")).toUtf8().constData(), records);
                return 1;
            }
            (QByteArray(what) == "read" ? readMs : statsMs) << ms;
            (QByteArray(what) == "read" ? readKb : statsKb) << kb;
        }
    }
    const double rm = median(readMs), sm = median(statsMs);
    const double rk = median(readKb), sk = median(statsKb);
    std::printf("read_ms %.1f\n", rm);
    std::printf("stats_ms %.1f\n", sm);
    std::printf("read_peak_mb %.1f\nstats_peak_mb %.1f\n", rk / 1024, sk / 1024);
    // Kilobytes to bytes, shared over the records: 100,000 KB more than the plain read would be
    // 102.4 bytes each.
    std::printf("figure stats_bytes_per_record %.1f\n", (sk - rk) * 1024 / double(records));
    std::printf("ratio stats_vs_read %.2f\n", rm > 0 ? sm / rm : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child")) return child(args);
    return parent();
}
