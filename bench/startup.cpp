// Start-up time: from starting the workstation program to its sign-in screen being shown, on a
// data directory made for the run, against a minimal Qt Widgets window program measured the same
// way in the same run. Both print a marker on stderr when their first window is shown (the
// workstation when ZV_BENCH_MARK is set); the time is taken from starting the process to the
// marker. Also: what the engine's sign-on (argon2id verification of the account) costs at the
// first OpenDatabase of a run.
//
//   bench_startup [--runs N] [--zorvet PATH]   the measurement (PATH: the built zorvet)
//   bench_startup --window                     the minimal window program
#include "store/engine.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/demo.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

int minimalWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Окно"));
    w.resize(400, 300);
    w.show();
    QTimer::singleShot(0, [] {
        std::fprintf(stderr, "ZV_MARK window shown\n");
        std::fflush(stderr);
    });
    return app.exec();
}

// Milliseconds from starting program to its marker on stderr; -1 when it never came.
double timeToMarker(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZV_BENCH_MARK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    double ms = -1;
    while (t.elapsed() < 30000) {
        if (!p.waitForReadyRead(100) && p.state() == QProcess::NotRunning) break;
        err += p.readAllStandardError();
        if (err.contains("ZV_MARK")) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    if (ms < 0) std::fprintf(stderr, "%s gave no marker: %s\n", qPrintable(program), err.constData());
    return ms;
}

double median(QVector<double> v) {
    std::sort(v.begin(), v.end());
    const int n = int(v.size());
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

QString list(const QVector<double>& v) {
    QStringList out;
    for (double x : v) out << QString::number(x, 'f', 1);
    return out.join(QStringLiteral(" "));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--window") == 0) return minimalWindow(argc, argv);

    QCoreApplication app(argc, argv);
    int runs = 9;
    QString zorvet = QCoreApplication::applicationDirPath() + QStringLiteral("/../zorvet");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--zorvet") && i + 1 < args.size())
            zorvet = args[++i];
    }
    if (!QFile::exists(zorvet)) {
        std::fprintf(stderr, "no program %s\n", qPrintable(zorvet));
        return 2;
    }

    // A data directory made for the run (the demonstration), and a workstation directory with
    // its own copy of the program and its configuration.
    QTemporaryDir tmp;
    const QString exeDir = tmp.path() + QStringLiteral("/exe");
    QDir().mkpath(exeDir);
    builder::DataDir d;
    try {
        d = builder::create(tmp.path() + QStringLiteral("/data"), QStringLiteral("benchstart"),
                            QStringLiteral("Пуск-2026"));
        demo::fill(d, QDateTime::currentDateTime());
        builder::install(exeDir, d);
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "data directory: %d %s\n", e.number(), qPrintable(e.text()));
        return 2;
    }
    const QString program = exeDir + QStringLiteral("/zorvet");
    QFile::copy(zorvet, program);
    QFile::setPermissions(program, QFile::permissions(zorvet));
    const QString self = QCoreApplication::applicationFilePath();

    // One warm-up of each (page cache, font cache), then the runs, alternating.
    timeToMarker(program, {});
    timeToMarker(self, {QStringLiteral("--window")});
    QVector<double> z, m;
    for (int i = 0; i < runs; ++i) {
        const double a = timeToMarker(program, {});
        const double b = timeToMarker(self, {QStringLiteral("--window")});
        if (a < 0 || b < 0) return 1;
        z << a;
        m << b;
    }

    // The sign-on: the first OpenDatabase of a run verifies the account (argon2id), later ones do not.
    store::DBEngine& e = store::DBEngine::instance();
    e.setSystemDB(d.velmor32());
    e.setDefaultUser(d.account);
    e.setDefaultPassword(d.password);
    QElapsedTimer t;
    t.start();
    auto first = e.Workspaces(0).OpenDatabase(d.test32());
    const double firstMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    auto second = e.Workspaces(0).OpenDatabase(d.test32());
    const double secondMs = double(t.nsecsElapsed()) / 1e6;

    const double mz = median(z), mm = median(m);
    std::printf("platform %s, %d runs each\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)"))), runs);
    std::printf("zorvet start to sign-in screen shown: median %.1f ms (%s)\n", mz, qPrintable(list(z)));
    std::printf("minimal Qt Widgets window shown:      median %.1f ms (%s)\n", mm, qPrintable(list(m)));
    std::printf(
        "engine sign-on at the first OpenDatabase (argon2id verification): %.1f ms; a later OpenDatabase: %.1f ms\n",
        firstMs, secondMs);
    std::printf("ratio startup %.2f\n", mm > 0 ? mz / mm : 0.0);
    return 0;
}
