// Start-up time: from starting the workstation program to its sign-in screen being painted, on a
// data directory made for the run, against a bare Qt Widgets window program (bench_startup_window,
// which links Qt Widgets alone) measured the same way in the same run, the two taking turns in a
// rotating order. Both print a marker on stderr after their window's first paint (the workstation
// when ZV_BENCH_MARK is set); the time is taken from starting the process to the marker. Also:
// what the engine's sign-on (argon2id verification of the account) costs at the first
// OpenDatabase of a run.
//
//   bench_startup [--runs N] [--zorvet PATH]   (PATH: the built zorvet)
#include "store/engine.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/demo.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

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

QString spread(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? QString()
                       : QStringLiteral("min %1 / median %2 / max %3 ms")
                             .arg(v.front(), 0, 'f', 1)
                             .arg(median(v), 0, 'f', 1)
                             .arg(v.back(), 0, 'f', 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 15;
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
    const QString window = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_window");
    if (!QFile::exists(window)) {
        std::fprintf(stderr, "no program %s\n", qPrintable(window));
        return 2;
    }

    // One warm-up of each (page cache, font cache), then the runs, taking turns: the workstation
    // first in even rounds, the window first in odd ones.
    timeToMarker(program, {});
    timeToMarker(window, {});
    QVector<double> z, m;
    for (int i = 0; i < runs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = timeToMarker(program, {});
            b = timeToMarker(window, {});
        } else {
            b = timeToMarker(window, {});
            a = timeToMarker(program, {});
        }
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
    std::printf("zorvet start to sign-in screen painted: %s (%s)\n", qPrintable(spread(z)), qPrintable(list(z)));
    std::printf("bare Qt Widgets window painted:         %s (%s)\n", qPrintable(spread(m)), qPrintable(list(m)));
    std::printf(
        "engine sign-on at the first OpenDatabase (argon2id verification): %.1f ms; a later OpenDatabase: %.1f ms\n",
        firstMs, secondMs);
    std::printf("ratio startup %.2f\n", mm > 0 ? mz / mm : 0.0);
    return 0;
}
