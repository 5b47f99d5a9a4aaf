// Loading of a large test on the test screen: a test of 10,000 marked questions with 50,000
// options, an attempt of 100 questions.
//   load:   the screen's loading (its handles opened, loadAttempt into its tables, the handles
//           let go) against the raw SQLite C API reading the same queries straight into the
//           same tables on connections kept for the run, interleaved in rotating order in one
//           process; the whole activation to the first question shown is printed beside it.
//   memory: the peak resident memory from the test screen's activation on (the high-water mark
//           reset after the sign-on by writing 5 to /proc/self/clear_refs, then VmHWM), against
//           the peak of a bare Qt window program; the sign-on's own peak is printed beside it.
//           Where the resident memory above the bare window goes, taken while the loaded screen
//           is on show: by mapping and by kind (heap, libraries, fonts, other anonymous memory),
//           the heap in use (mallinfo2) with SQLite's part of it and what the screen's tables
//           hold, and the resident memory before, at the peak of and after the sign-on (its
//           argon2id buffer); "figure screen_*_mb" lines.
//
//   bench_engine             make the data, run the measuring children and the bare one
//   bench_engine --child DIR ACCOUNT SCENARIO OPROS    (password on standard input)
//   bench_engine --memory DIR ACCOUNT SCENARIO OPROS   (password on standard input)
//   bench_engine --minimal
#include "store/engine.h"
#include "children.h"
#include "exam/rules/loading.h"
#include "exam/screen/attemptcontext.h"
#include "exam/screen/frmtest.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/navigator.h"
#include "platform/pump.h"
#include "platform/rnd.h"
#include "platform/services.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/lease.h"
#include "store/translator.h"
#include "store/values.h"
#include "zorvet-db/builder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

using bench::median;
using bench::resetPeak;
using bench::statusKb;

namespace {

constexpr int kQuestions = 10000;
constexpr int kOptionsEach = 5;
constexpr int kAsked = 100;
constexpr int kRuns = 15;

// The resident memory by what it belongs to (/proc/self/smaps): each library or file by its
// name, the heap, other anonymous memory; "rss NAME KB" lines.
void residentByMapping() {
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly)) return;
    QMap<QString, qint64> kb;
    QString current = QStringLiteral("[anon]");
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (line.contains('-') && !line.endsWith(" kB") && std::isxdigit(static_cast<unsigned char>(line[0]))) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            current = parts.size() >= 6 ? QFileInfo(QString::fromUtf8(parts[5])).fileName() : QStringLiteral("[anon]");
            if (current.isEmpty()) current = QString::fromUtf8(parts.value(5));
        } else if (line.startsWith("Rss:")) {
            kb[current] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    for (auto it = kb.cbegin(); it != kb.cend(); ++it)
        if (it.value() > 0) std::printf("rss %s %lld\n", qPrintable(it.key()), it.value());
}

class NoNavigation final : public platform::Navigator {
public:
    QWidget* open(platform::ScreenId) override { return nullptr; }
    void endProgram() override {}
};

// The engine's own SQL text of a Jet text, prepared on a raw connection (the dialect's functions
// and collation registered on it, as the store's statements name them).
sqlite3_stmt* rawPrepare(sqlite3* db, const QString& jet) {
    const QByteArray sql = store::translateJet(jet).sql;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw prepare failed: %s\n%s\n", sqlite3_errmsg(db), sql.constData());
        std::exit(2);
    }
    return st;
}

QString rawText(sqlite3_stmt* st, int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

// The raw side of loading: the same queries on connections kept for the run, straight into the
// same tables of the test screen (the same subset: the attempt's kept questions).
struct RawLoader {
    sqlite3* test = nullptr;
    sqlite3* answers = nullptr;
    RawLoader(const QString& test32, const QString& otveti) {
        for (auto [db, path] : {std::pair{&test, test32}, std::pair{&answers, otveti}}) {
            sqlite3_open_v2(path.toUtf8().constData(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            store::registerFunctions(*db, store::DBEngine::instance());
        }
    }
    ~RawLoader() {
        sqlite3_close(test);
        sqlite3_close(answers);
    }
    qint64 load(qint64 scenarioid, qint64 opros, exam::AttemptState& st) {
        qint64 rows = 0;
        sqlite3_stmt* q = rawPrepare(test, exam::sqlMarkedQuestions(scenarioid));
        st.masvoprid.clear();
        while (sqlite3_step(q) == SQLITE_ROW) st.masvoprid.append(sqlite3_column_int64(q, 0));
        sqlite3_finalize(q);
        QVector<qint64> order = st.masvoprid;  // the draw loading makes
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        q = rawPrepare(answers, exam::sqlEarlierAnswers(opros));
        QVector<exam::EarlierAnswer> earlier;
        while (sqlite3_step(q) == SQLITE_ROW) {
            exam::EarlierAnswer a;
            a.voprosid = sqlite3_column_int64(q, 0);
            a.itog = sqlite3_column_int(q, 2);
            earlier << a;
        }
        sqlite3_finalize(q);
        q = rawPrepare(
            answers,
            QStringLiteral("select zorvet_attempt.questions from zorvet_attempt where zorvet_attempt.oprosid=") +
                QString::number(opros));
        QVector<qint64> ids;
        if (sqlite3_step(q) == SQLITE_ROW)
            for (const QString& part : rawText(q, 0).split(QLatin1Char(','), Qt::SkipEmptyParts))
                ids << part.toLongLong();
        sqlite3_finalize(q);
        q = rawPrepare(test, exam::sqlAttemptQuestions(scenarioid, ids));
        st.masvopr.clear();
        while (sqlite3_step(q) == SQLITE_ROW) {
            exam::Question x;
            x.voprosid = sqlite3_column_int64(q, 0);
            x.vopros = rawText(q, 1);
            x.tipotvet = sqlite3_column_int(q, 2);
            x.numvopr = sqlite3_column_int(q, 3);
            x.tipvopros = sqlite3_column_int(q, 5);
            x.linkvopros = rawText(q, 6);
            st.masvopr.append(x);
        }
        sqlite3_finalize(q);
        q = rawPrepare(test, exam::sqlOptions(scenarioid));
        st.masalotvet.clear();
        // As loading does: every row read, those of the asked questions kept.
        QSet<qint64> asked;
        for (const exam::Question& x : st.masvopr) asked.insert(x.voprosid);
        qint64 optionRows = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++optionRows;
            exam::OptionRow o;
            o.voprosid = sqlite3_column_int64(q, 0);
            if (!asked.contains(o.voprosid)) continue;
            o.alotvet = rawText(q, 1);
            o.sootvet = rawText(q, 2);
            o.alnum = sqlite3_column_int(q, 3);
            o.sonum = sqlite3_column_int(q, 4);
            o.pornomer = sqlite3_column_int(q, 5);
            o.blok = sqlite3_column_int(q, 6);
            o.pravilnost = sqlite3_column_int64(q, 7) != 0;
            st.masalotvet.append(o);
        }
        sqlite3_finalize(q);
        rows = st.masvoprid.size() + earlier.size() + 1 + st.masvopr.size() + optionRows;
        return rows;
    }
};

struct Setup {
    platform::SystemClock clock;
    platform::Rnd rnd;
    platform::QtEventPump pump{clock};
    platform::ScriptedMessages messages;
    platform::SystemFormats formats;
    NoNavigation nav;
    platform::Services s;
    QString dir;
    qint64 scenarioid = 0, opros = 0;
    explicit Setup(const QStringList& args) {
        dir = args.value(2);
        const QString account = args.value(3);
        scenarioid = args.value(4).toLongLong();
        opros = args.value(5).toLongLong();
        QTextStream in(stdin);
        const QString password = in.readLine();
        s.messages = &messages;
        s.clock = &clock;
        s.pump = &pump;
        s.rnd = &rnd;
        s.formats = &formats;
        s.nav = &nav;
        store::DBEngine& e = store::DBEngine::instance();
        e.setClock(&clock);
        e.setFormats(&formats);
        e.setSystemDB(dir + QStringLiteral("/velmor32.mdw"));
        e.setDefaultUser(account);
        e.setDefaultPassword(password);
        using namespace variable;
        vardsn = dir + QStringLiteral("/test32.mdb");
        vardsn1 = dir + QStringLiteral("/otveti.mdb");
        vardsn2 = dir + QStringLiteral("/voprpici.mdb");
        varpathpicture = dir;
        varscenarioid = scenarioid;
        varscenario = QStringLiteral("Большой тест");
        varnumvop = kAsked;
        varporvoprosov = 1;
        varnaprav = true;
        varopros = opros;
        varcomputername = QStringLiteral("bench");
    }
    // The sign-on, as the first open of the run makes it.
    void signOn() { store::DBEngine::instance().Workspaces(0).OpenDatabase(variable::vardsn)->Close(); }
    // The test screen activated and its first question painted; false when it did not load.
    // shown, when given, is called while the screen is on show with its tables.
    bool activate(QString* first = nullptr, const std::function<void(const frmtest&)>& shown = {}) {
        auto* w = new frmtest(s);
        w->show();
        QCoreApplication::processEvents();
        w->activate();
        QCoreApplication::processEvents();  // the first question painted
        const bool ok = w->state().nvopr == kAsked && w->state().nalotvetvsego == kQuestions * kOptionsEach;
        if (!ok)
            std::fprintf(stderr, "unexpected load: %d questions, %d options\n", w->state().nvopr,
                         w->state().nalotvetvsego);
        if (first) *first = w->findChild<QLabel*>(QStringLiteral("Lblvopros"))->text();
        if (shown) shown(*w);
        w->close();
        delete w;
        QCoreApplication::processEvents();
        return ok;
    }
};

int child(const QStringList& args) {
    Setup u(args);
    u.signOn();
    auto& ws = store::DBEngine::instance().Workspaces(0);
    // The whole activation, to the first question shown (its first run keeps the attempt's
    // questions, so every loading after it asks the same ones).
    QString first;
    QVector<double> shown;
    for (int run = 0; run <= 5; ++run) {
        QElapsedTimer t;
        t.start();
        if (!u.activate(&first)) return 2;
        if (run > 0) shown << t.nsecsElapsed() / 1e6;
    }
    // The screen's loading against the raw one, in turn.
    RawLoader raw(variable::vardsn, variable::vardsn1);
    qint64 rawRows = 0;
    auto oursLoad = [&] {
        auto db = ws.OpenDatabase(variable::vardsn);
        auto db1 = ws.OpenDatabase(variable::vardsn1);
        exam::AttemptState st;
        exam::Running running = exam::runningInContext();
        exam::loadAttempt(u.s, *db, *db1, exam::paramsFromContext(), running, st);
        db1->Close();
        db->Close();
        if (st.nvopr != kAsked) std::exit(2);
    };
    auto rawLoad = [&] {
        exam::AttemptState st;
        rawRows = raw.load(u.scenarioid, u.opros, st);
        if (st.masvopr.size() != kAsked) std::exit(2);
    };
    oursLoad();
    rawLoad();
    QVector<double> ours, rawMs;
    auto timed = [](const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        f();
        return t.nsecsElapsed() / 1e6;
    };
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            ours << timed(oursLoad);
            rawMs << timed(rawLoad);
        } else {
            rawMs << timed(rawLoad);
            ours << timed(oursLoad);
        }
    }
    std::printf("shown_ms %.2f\nscreen_ms %.2f\nraw_ms %.2f\nraw_rows %lld\nboxes %d\nfirst %s\n", median(shown),
                median(ours), median(rawMs), rawRows, int(u.messages.shown.size()), first.toUtf8().constData());
    return 0;
}

// The heap as the C library sees it, and SQLite's own part of it.
struct Heap {
    qint64 inUseKb = 0;   // allocated and not freed, on the heap and in mappings of their own
    qint64 sqliteKb = 0;  // of which SQLite's: page caches, schemas, prepared statements
    static Heap now() {
        const struct mallinfo2 mi = mallinfo2();
        return {qint64((mi.uordblks + mi.hblkhd) / 1024), qint64(sqlite3_memory_used() / 1024)};
    }
};

// The bytes a text holds on the heap (its block, header and characters), 0 when shared or empty.
qint64 textBytes(const QString& t) { return t.capacity() > 0 ? 16 + 2 * (t.capacity() + 1) : 0; }

// What the screen's tables hold on the heap, in kB: the option rows, the questions, the drawn ids.
struct Tables {
    qint64 optionsKb = 0, questionsKb = 0, idsKb = 0;
    explicit Tables(const exam::AttemptState& st) {
        qint64 b = st.masalotvet.capacity() * qint64(sizeof(exam::OptionRow));
        for (const exam::OptionRow& o : st.masalotvet) b += textBytes(o.alotvet) + textBytes(o.sootvet);
        optionsKb = b / 1024;
        b = st.masvopr.capacity() * qint64(sizeof(exam::Question));
        for (const exam::Question& q : st.masvopr) b += textBytes(q.vopros) + textBytes(q.linkvopros);
        questionsKb = b / 1024;
        idsKb = (st.masvoprid.capacity() + st.masporyadok.vec().capacity()) * qint64(sizeof(qint64)) / 1024;
    }
};

// The peak from the test screen's activation on, in a process of its own; where the resident
// memory goes: the sign-on's argon2id buffer, the heap with the loaded screen and what of it the
// screen's tables and SQLite hold.
int memory(const QStringList& args) {
    Setup u(args);
    const qint64 beforeKb = statusKb("VmRSS");
    const Heap h0 = Heap::now();
    u.signOn();
    const qint64 signonPeak = statusKb("VmHWM");
    const qint64 afterSignonKb = statusKb("VmRSS");
    const Heap h1 = Heap::now();
    resetPeak();
    qint64 shownKb = 0;
    Heap h2;
    Tables tables{exam::AttemptState()};
    const bool ok = u.activate(nullptr, [&](const frmtest& w) {
        shownKb = statusKb("VmRSS");
        h2 = Heap::now();
        tables = Tables(w.state());
        residentByMapping();
    });
    if (!ok) return 2;
    std::printf("signon_peak_kb %lld\npeak_kb %lld\nrss_kb %lld\n", signonPeak, statusKb("VmHWM"), statusKb("VmRSS"));
    std::printf("before_signon_kb %lld\nafter_signon_kb %lld\nshown_kb %lld\n", beforeKb, afterSignonKb, shownKb);
    std::printf("heap_before_signon_kb %lld\nheap_after_signon_kb %lld\nheap_shown_kb %lld\n", h0.inUseKb, h1.inUseKb,
                h2.inUseKb);
    std::printf("sqlite_shown_kb %lld\noptions_kb %lld\nquestions_kb %lld\nids_kb %lld\n", h2.sqliteKb,
                tables.optionsKb, tables.questionsKb, tables.idsKb);
    return 0;
}

int minimal() {
    QMainWindow w;
    w.setCentralWidget(new QLabel(QStringLiteral("Минимальное окно")));
    w.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    std::printf("peak_kb %lld\nrss_kb %lld\n", statusKb("VmHWM"), statusKb("VmRSS"));
    residentByMapping();
    return 0;
}

// What a mapping of /proc/self/smaps is, by its name.
QString kindOf(const QString& name) {
    if (name == QLatin1String("[heap]")) return QStringLiteral("heap");
    if (name.contains(QLatin1String(".so"))) return QStringLiteral("libraries");
    if (name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".otf")) ||
        name.endsWith(QLatin1String(".pcf.gz")) || name.contains(QLatin1String("fontconfig")))
        return QStringLiteral("fonts");
    if (name.startsWith(QLatin1Char('['))) return QStringLiteral("other anonymous");  // [anon], [stack], ...
    if (name.startsWith(QLatin1String("bench_"))) return QStringLiteral("the program");
    return QStringLiteral("other files");
}

// The "rss NAME KB" lines of a child's output.
QMap<QString, qint64> residents(const QByteArray& out) {
    QMap<QString, qint64> m;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("rss ")) {
            const QList<QByteArray> p = line.split(' ');
            if (p.size() == 3) m.insert(QString::fromUtf8(p[1]), p[2].toLongLong());
        }
    return m;
}

int parent() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/data");
    QElapsedTimer t;
    t.start();
    builder::DataDir d = builder::create(dir);
    int scenarioid = 0, opros = 0;
    {
        builder::Writer w(d);
        w.batch([&] {
            builder::TestSpec testSpec;
            testSpec.scenario = QStringLiteral("Большой тест");
            testSpec.numvop = kAsked;
            testSpec.porvoprosov = 1;
            scenarioid = w.test(testSpec);
            for (int q = 1; q <= kQuestions; ++q) {
                builder::QuestionSpec qs;
                qs.vopros = QStringLiteral("Вопрос номер %1 большого теста: какой из вариантов верен?").arg(q);
                qs.tipotvet = 1;
                qs.numvopr = q;
                for (int a = 1; a <= kOptionsEach; ++a) {
                    builder::OptionSpec o;
                    o.alotvet = QStringLiteral("Вариант %1 вопроса %2").arg(a).arg(q);
                    o.alnum = a;
                    o.pravilnost = a == 1;
                    o.pornomer = a == 1 ? 1 : 0;
                    qs.options << o;
                }
                w.question(scenarioid, qs);
            }
            const int g = w.group(QStringLiteral("Группа"));
            const int u = w.user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QString());
            opros = int(w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                 {{QStringLiteral("scenarioid"), scenarioid},
                                  {QStringLiteral("polsovatelid"), u},
                                  {QStringLiteral("prerivan"), prerivan::InProgress},
                                  {QStringLiteral("datebegin"), QDate::currentDate()},
                                  {QStringLiteral("timebegin"), QTime::currentTime()},
                                  {QStringLiteral("scentipcon"), tipcon::Mark},
                                  {QStringLiteral("ncomputer"), QStringLiteral("bench")}}));
        });
    }
    std::printf("data: %d marked questions, %d options, attempt of %d questions (made in %.1f s)\n", kQuestions,
                kQuestions * kOptionsEach, kAsked, t.elapsed() / 1000.0);

    const QStringList childArgs{d.dir, d.account, QString::number(scenarioid), QString::number(opros)};
    const QByteArray password = d.password.toUtf8() + '\n';
    const auto c = bench::figures(bench::runSelf(QStringList{QStringLiteral("--child")} + childArgs, password, 600000));
    const QByteArray memOut = bench::runSelf(QStringList{QStringLiteral("--memory")} + childArgs, password, 600000);
    const QByteArray minOut = bench::runSelf({QStringLiteral("--minimal")}, {}, 600000);
    const auto mem = bench::figures(memOut);
    const auto m = bench::figures(minOut);
    const double screenMs = c.value(QStringLiteral("screen_ms")).toDouble();
    const double rawMs = c.value(QStringLiteral("raw_ms")).toDouble();
    const double peak = mem.value(QStringLiteral("peak_kb")).toDouble();
    const double peakMin = m.value(QStringLiteral("peak_kb")).toDouble();
    std::printf("loading of the test screen (its handles, loadAttempt, interleaved with raw, median of %d): %.2f ms\n",
                kRuns, screenMs);
    std::printf("the same queries through the SQLite C API into the same tables (kept connections, %s rows): %.2f ms\n",
                c.value(QStringLiteral("raw_rows")).toUtf8().constData(), rawMs);
    std::printf("activation to the first question shown (median of 5): %.1f ms\n",
                c.value(QStringLiteral("shown_ms")).toDouble());
    std::printf("first question shown: %s (message boxes: %s)\n", c.value(QStringLiteral("first")).toUtf8().constData(),
                c.value(QStringLiteral("boxes")).toUtf8().constData());
    std::printf(
        "peak resident memory from the test screen's activation on: %.1f MB (resident after: %.1f MB); "
        "bare Qt window program: %.1f MB peak (%.1f MB resident)\n",
        peak / 1024.0, mem.value(QStringLiteral("rss_kb")).toDouble() / 1024.0, peakMin / 1024.0,
        m.value(QStringLiteral("rss_kb")).toDouble() / 1024.0);
    // Where the resident memory above the bare window lies, the largest differences first.
    {
        const QMap<QString, qint64> a = residents(memOut), b = residents(minOut);
        QSet<QString> names;
        for (auto it = a.cbegin(); it != a.cend(); ++it) names.insert(it.key());
        for (auto it = b.cbegin(); it != b.cend(); ++it) names.insert(it.key());
        QVector<QPair<qint64, QString>> diff;
        for (const QString& n : names) diff << qMakePair(a.value(n) - b.value(n), n);
        std::sort(diff.begin(), diff.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        std::printf("resident with the loaded screen, above the bare window (kB):\n");
        for (int i = 0; i < diff.size() && i < 12; ++i)
            std::printf("  %+8lld  %s (%lld against %lld)\n", (long long)diff[i].first, qPrintable(diff[i].second),
                        (long long)a.value(diff[i].second), (long long)b.value(diff[i].second));
    }
    // The same by kind, and what the heap of the loaded screen holds.
    const auto kb = [&](const char* name) { return mem.value(QString::fromLatin1(name)).toLongLong(); };
    {
        QMap<QString, qint64> a, b;
        for (auto [from, to] : {std::pair{residents(memOut), &a}, std::pair{residents(minOut), &b}})
            for (auto it = from.cbegin(); it != from.cend(); ++it) (*to)[kindOf(it.key())] += it.value();
        std::printf("resident with the loaded screen by kind, above the bare window (kB):\n");
        for (const QString& k :
             {QStringLiteral("heap"), QStringLiteral("libraries"), QStringLiteral("fonts"),
              QStringLiteral("other anonymous"), QStringLiteral("the program"), QStringLiteral("other files")})
            std::printf("  %+8lld  %s (%lld against %lld)\n", (long long)(a.value(k) - b.value(k)), qPrintable(k),
                        (long long)a.value(k), (long long)b.value(k));
        std::printf(
            "heap in use (kB): %lld before the sign-on, %lld after it, %lld with the screen loaded; of that SQLite "
            "%lld (page caches, schemas, statements), the option rows %lld, the questions %lld, the drawn ids %lld\n",
            kb("heap_before_signon_kb"), kb("heap_after_signon_kb"), kb("heap_shown_kb"), kb("sqlite_shown_kb"),
            kb("options_kb"), kb("questions_kb"), kb("ids_kb"));
        std::printf(
            "resident (kB): %lld before the sign-on, %lld at its peak (the argon2id buffer), %lld after it, %lld with "
            "the screen loaded\n",
            kb("before_signon_kb"), kb("signon_peak_kb"), kb("after_signon_kb"), kb("shown_kb"));
        std::printf("figure screen_heap_mb %.1f\n",
                    (a.value(QStringLiteral("heap")) + a.value(QStringLiteral("other anonymous"))) / 1024.0);
        std::printf("figure screen_tables_mb %.1f\n",
                    double(kb("options_kb") + kb("questions_kb") + kb("ids_kb")) / 1024.0);
        std::printf("figure screen_sqlite_mb %.1f\n", double(kb("sqlite_shown_kb")) / 1024.0);
        std::printf("figure screen_libraries_mb %.1f\n", double(a.value(QStringLiteral("libraries"))) / 1024.0);
        std::printf("figure screen_fonts_mb %.1f\n", double(a.value(QStringLiteral("fonts"))) / 1024.0);
    }
    std::printf("figure signon_peak_mb %.1f\n", mem.value(QStringLiteral("signon_peak_kb")).toDouble() / 1024.0);
    std::printf("ratio engine_load %.2f\n", rawMs > 0 ? screenMs / rawMs : 0.0);
    std::printf("ratio engine_rss %.2f\n", peakMin > 0 ? peak / peakMin : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes about window hints are not figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg && msg.contains(QLatin1String("propagateSizeHints"))) return;
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child")) return child(args);
    if (args.value(1) == QLatin1String("--memory")) return memory(args);
    if (args.value(1) == QLatin1String("--minimal")) return minimal();
    return parent();
}
