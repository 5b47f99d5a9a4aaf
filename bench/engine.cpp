// Loading of a large test on the test screen: a test of 10,000 marked questions with 50,000
// options, an attempt of 100 questions. Prints the time from activation to the first question
// shown, through the real screen (offscreen), against the same three queries through the
// SQLite C API in the same process, and the resident memory of the process with the loaded
// screen against a minimal Qt window program (this program run with --minimal).
//
//   bench_engine             make the data, run the measuring child and the minimal one
//   bench_engine --child DIR ACCOUNT SCENARIO OPROS   (password on standard input)
//   bench_engine --minimal
#include "engine/frmtest.h"
#include "engine/loading.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/navigator.h"
#include "platform/pump.h"
#include "platform/rnd.h"
#include "platform/services.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/translator.h"
#include "zorvet-db/builder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kQuestions = 10000;
constexpr int kOptionsEach = 5;
constexpr int kAsked = 100;
constexpr int kRuns = 7;

qint64 vmRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double median(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

class NoNavigation final : public platform::Navigator {
public:
    QWidget* open(platform::ScreenId) override { return nullptr; }
    void endProgram() override {}
};

// The three queries of loading through the C API: every row read into values, as the engine does.
int rawQuery(sqlite3* db, const QByteArray& sql, QVector<QVector<QVariant>>& rows) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw prepare failed: %s\n%s\n", sqlite3_errmsg(db), sql.constData());
        std::exit(2);
    }
    rows.clear();
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVector<QVariant> r(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: r[i] = QVariant(qlonglong(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: r[i] = QVariant(sqlite3_column_double(st, i)); break;
            case SQLITE_TEXT:
                r[i] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
                break;
            case SQLITE_BLOB:
                r[i] = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
                break;
            default: break;
            }
        }
        rows << r;
    }
    sqlite3_finalize(st);
    return int(rows.size());
}

// The engine's own SQL text of a Jet text; the Russian collation that it names for ORDER BY is the
// engine's registered function, and the columns ordered here are numbers, so plain SQLite sorts
// them the same without it.
QByteArray plainSql(const QString& jet) {
    QByteArray sql = store::translateJet(jet).sql;
    sql.replace(" COLLATE zv_ru", "");
    return sql;
}

double rawLoad(const QString& test32, int scenarioid, qint64* rowsRead) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(test32.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QVector<QVector<QVariant>> marked, asked, options;
    rawQuery(db, plainSql(engine::sqlMarkedQuestions(scenarioid)), marked);
    QVector<qint64> ids;
    for (const auto& r : marked) ids << r[0].toLongLong();
    // A random subset, as loading draws one.
    std::shuffle(ids.begin(), ids.end(), *QRandomGenerator::global());
    ids.resize(qMin<int>(kAsked, ids.size()));
    rawQuery(db, plainSql(engine::sqlAttemptQuestions(scenarioid, ids)), asked);
    rawQuery(db, plainSql(engine::sqlOptions(scenarioid)), options);
    sqlite3_close(db);
    *rowsRead = marked.size() + asked.size() + options.size();
    return t.nsecsElapsed() / 1e6;
}

int child(const QStringList& args) {
    const QString dir = args.value(2), account = args.value(3);
    const int scenarioid = args.value(4).toInt(), opros = args.value(5).toInt();
    QTextStream in(stdin);
    const QString password = in.readLine();

    platform::SystemClock clock;
    platform::QtEventPump pump(clock);
    platform::ScriptedMessages messages;
    platform::SystemFormats formats;
    NoNavigation nav;
    platform::Services s;
    s.messages = &messages;
    s.clock = &clock;
    s.pump = &pump;
    s.rnd = &platform::programRnd();
    s.formats = &formats;
    s.nav = &nav;
    store::DBEngine& e = store::DBEngine::instance();
    e.setClock(&clock);
    e.setFormats(&formats);
    setNowClock(&clock);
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

    // One load that signs on and warms the caches and the fonts, then the measured ones.
    QVector<double> screen, raw;
    qint64 rss = 0;
    QString first;
    for (int run = 0; run <= kRuns; ++run) {
        auto* w = new frmtest(s);
        w->show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w->activate();
        QCoreApplication::processEvents();  // the first question painted
        const double ms = t.nsecsElapsed() / 1e6;
        if (w->state().nvopr != kAsked || w->state().nalotvetvsego != kQuestions * kOptionsEach) {
            std::fprintf(stderr, "unexpected load: %d questions, %d options\n", w->state().nvopr,
                         w->state().nalotvetvsego);
            return 2;
        }
        if (run > 0) screen << ms;
        if (run == kRuns) {
            rss = vmRssKb();
            first = w->findChild<QLabel*>(QStringLiteral("Lblvopros"))->text();
        }
        w->close();
        delete w;
        QCoreApplication::processEvents();
    }
    qint64 rows = 0;
    for (int run = 0; run <= kRuns; ++run) {
        const double ms = rawLoad(vardsn, scenarioid, &rows);
        if (run > 0) raw << ms;
    }
    std::printf("screen_ms %.2f\nraw_ms %.2f\nraw_rows %lld\nrss_kb %lld\nboxes %d\nfirst %s\n", median(screen),
                median(raw), rows, rss, int(messages.shown.size()), first.toUtf8().constData());
    return 0;
}

int minimal() {
    QMainWindow w;
    w.setCentralWidget(new QLabel(QStringLiteral("Минимальное окно")));
    w.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    std::printf("rss_kb %lld\n", vmRssKb());
    return 0;
}

QMap<QString, QString> figures(const QByteArray& out) {
    QMap<QString, QString> m;
    for (const QByteArray& line : out.split('\n')) {
        const int sp = line.indexOf(' ');
        if (sp > 0) m.insert(QString::fromUtf8(line.left(sp)), QString::fromUtf8(line.mid(sp + 1)));
    }
    return m;
}

QByteArray runSelf(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", args.value(0).toUtf8().constData());
        std::exit(1);
    }
    return p.readAllStandardOutput();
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
                                  {QStringLiteral("prerivan"), 0},
                                  {QStringLiteral("datebegin"), QDate::currentDate()},
                                  {QStringLiteral("timebegin"), QTime::currentTime()},
                                  {QStringLiteral("scentipcon"), 0},
                                  {QStringLiteral("ncomputer"), QStringLiteral("bench")}}));
        });
    }
    std::printf("data: %d marked questions, %d options, attempt of %d questions (made in %.1f s)\n", kQuestions,
                kQuestions * kOptionsEach, kAsked, t.elapsed() / 1000.0);

    const auto c = figures(runSelf({QStringLiteral("--child"), d.dir, d.account, QString::number(scenarioid),
                                    QString::number(opros)},
                                   d.password.toUtf8() + '\n'));
    const auto m = figures(runSelf({QStringLiteral("--minimal")}, {}));
    const double screenMs = c.value(QStringLiteral("screen_ms")).toDouble();
    const double rawMs = c.value(QStringLiteral("raw_ms")).toDouble();
    const double rss = c.value(QStringLiteral("rss_kb")).toDouble();
    const double rssMin = m.value(QStringLiteral("rss_kb")).toDouble();
    std::printf("loading through the test screen (activate to first question shown, median of %d): %.1f ms\n", kRuns,
                screenMs);
    std::printf("the same three queries through the SQLite C API (median of %d, %s rows): %.1f ms\n", kRuns,
                c.value(QStringLiteral("raw_rows")).toUtf8().constData(), rawMs);
    std::printf("first question shown: %s (message boxes: %s)\n", c.value(QStringLiteral("first")).toUtf8().constData(),
                c.value(QStringLiteral("boxes")).toUtf8().constData());
    std::printf("resident memory with the loaded test screen: %.1f MB; minimal Qt window program: %.1f MB\n",
                rss / 1024.0, rssMin / 1024.0);
    std::printf("ratio engine_load %.2f\n", rawMs > 0 ? screenMs / rawMs : 0.0);
    std::printf("ratio engine_rss %.2f\n", rssMin > 0 ? rss / rssMin : 0.0);
    return 0;
}

} // namespace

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
    if (args.value(1) == QLatin1String("--minimal")) return minimal();
    return parent();
}
