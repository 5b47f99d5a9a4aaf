#pragma once
// What the benchmarks that measure in child processes of their own share: running this program
// again with other arguments, reading back the "NAME VALUE" lines it prints, and the process's own
// memory figures.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

// The lines "NAME VALUE" of a child's output, by name.
inline QMap<QString, QString> figures(const QByteArray& out) {
    QMap<QString, QString> m;
    for (const QByteArray& line : out.split('\n')) {
        const int sp = line.indexOf(' ');
        if (sp > 0) m.insert(QString::fromUtf8(line.left(sp)), QString::fromUtf8(line.mid(sp + 1)));
    }
    return m;
}

// This program run again with args, input on its standard input; its standard output. A child
// that fails or outlasts timeoutMs ends the benchmark.
inline QByteArray runSelf(const QStringList& args, const QByteArray& input, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", args.join(u' ').toUtf8().constData());
        std::exit(1);
    }
    return p.readAllStandardOutput();
}

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline qint64 statusKb(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets the high-water mark of the resident memory back to what is resident now.
inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1) {
        std::fprintf(stderr, "cannot reset the peak through /proc/self/clear_refs\n");
        std::exit(2);
    }
}

// The upper median of v (0 for none).
inline double median(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

}  // namespace bench
