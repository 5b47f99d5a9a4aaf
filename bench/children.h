#pragma once
// What the benchmarks that measure in child processes of their own share: running this program
// again with other arguments and reading back the "NAME VALUE" lines it prints.
#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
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

}  // namespace bench
