// The proctor's console beside many workstations on a database server (bench/proctor): N load-kit
// workstations answer (one answer every 2 s each) while the console is started and stopped in
// turn, PHASE seconds each, with STREAMS event streams open while it runs; then
//  - the workstations' recording calls while the console ran against those while it did not
//    (median and p99 of the same run),
//  - the delay from a recorded answer to the first event that shows it (a probe attempt of the
//    bench's own, its record written as a workstation writes it with each answer),
//  - the console's readings of the database per second.
//   zv-proctor-bench [--workers 1000] [--seconds 120] [--phase 10] [--streams 20]
// The server is the one bench/proctor starts (ZV_BENCH_SERVER, the administrator's string).
#include "loadkit/server_run.h"
#include "loadkit/workstations_kit.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "store/serveradmin.h"
#include "store/servermodule.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The defaults give 120 / 10 = 12 phases, six of them with the console. Seconds and phase are
// whole seconds; streams are opened anew in each phase that has the console.
struct Options {
    int workers = 1000, seconds = 120, phase = 10, streams = 20;
};

// Nearest rank on a sorted copy, so the caller's order stays as it was: the rank q * (n - 1) is
// rounded to the closest index. With 10 values, q 0.5 gives 4.5 + 0.5 = 5, the sixth value, and q
// 0.99 gives 9.41, cut to 9, the largest. No values give 0, which the ratios at the end test for
// before dividing.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// One event stream: reads /api/events, splits the frames, hands each document on.
class Stream : public QObject {
public:
    // The handlers are connected before connectToHost is called, so neither the connection nor the
    // first bytes can come unheard. They run only while events are processed, which here means
    // inside waitMs.
    Stream(quint16 port, QByteArray token, std::function<void(const QByteArray&)> onDoc)
        : port_(port), token_(std::move(token)), onDoc_(std::move(onDoc)) {
        connect(&s_, &QTcpSocket::connected, this, [this] {
            s_.write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ + "\r\n\r\n");
        });
        connect(&s_, &QTcpSocket::readyRead, this, [this] {
            buf_ += s_.readAll();
            // A read can end in the middle of a frame or bring several, so whole frames are cut
            // off at their blank line and the rest stays in buf_ for the next read. The reply's
            // HTTP header ends its lines with CRLF and so holds no "\n\n"; it stays in front of
            // the first frame, and the search for "data: " steps over it.
            for (qsizetype cut; (cut = buf_.indexOf("\n\n")) >= 0;) {
                const QByteArray frame = buf_.left(cut);
                buf_.remove(0, cut + 2);
                const qsizetype d = frame.indexOf("data: ");
                // The 6 is the length of "data: ". Frames without data are dropped, and a stream
                // given no handler still reads and splits everything, so it loads the console like
                // the others.
                if (d >= 0 && onDoc_) onDoc_(frame.mid(d + 6));
            }
        });
        s_.connectToHost(QHostAddress::LocalHost, port_);
    }
    bool open() const { return s_.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket s_;
    quint16 port_;
    QByteArray token_, buf_;
    std::function<void(const QByteArray&)> onDoc_;
};

// Waits with the event loop running: main never calls exec(), so the streams' sockets are served
// in these waits. Each turn is limited to 20 ms to keep the overrun small. A wait of 0 returns
// without handling events.
void waitMs(qint64 ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    store::useServerModule(&store::linkedServerModule());
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments().mid(1);
    // Options come as name and value pairs; an unknown name is skipped together with its value,
    // and a last name without a value is ignored.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const int v = args[i + 1].toInt();
        if (args[i] == u"--workers")
            o.workers = v;
        else if (args[i] == u"--seconds")
            o.seconds = v;
        else if (args[i] == u"--phase")
            o.phase = v;
        else if (args[i] == u"--streams")
            o.streams = v;
    }
    const QString admin = qEnvironmentVariable("ZV_BENCH_SERVER");
    if (admin.isEmpty()) {
        std::fprintf(stderr, "zv-proctor-bench: run it through bench/proctor (ZV_BENCH_SERVER)\n");
        return 2;
    }
    // QTemporaryDir makes the directory for its owner alone. It is opened to 0755 because a
    // console started under another user id has to pass through it to reach its token directory.
    QTemporaryDir tmp;
    ::chmod(tmp.path().toUtf8().constData(), 0755);
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString build = exeDir + QStringLiteral("/..");
    std::printf("workers %d, %d s, console on and off every %d s, %d streams while on\n", o.workers, o.seconds, o.phase,
                o.streams);
    // The run lasts minutes, and output to a pipe or file would otherwise stay in the buffer until
    // the end.
    std::fflush(stdout);
    const loadkit::LoadData data =
        loadkit::make(tmp.path() + QStringLiteral("/data"), QStringLiteral("wal"), o.workers);
    const loadkit::ServerRun srv = loadkit::ServerRun::create(admin, data.d.dir);
    const QString proctor = store::proctorAccount(srv.role);

    // The probe: an attempt of the bench's own, its record charged as a workstation charges it.
    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    store::DBEngine& e = store::DBEngine::instance();
    // The engine is given pointers to the clock and the formats; both are static, so they stay
    // valid until the program ends.
    e.setClock(&clock);
    e.setFormats(&formats);
    e.setServer(srv.workstation());
    e.setDefaultUser(srv.role);
    e.setDefaultPassword(srv.password);
    auto t32 = e.Workspaces(0).OpenDatabase(QStringLiteral("test32.mdb"));
    auto ot = e.Workspaces(0).OpenDatabase(QStringLiteral("otveti.mdb"));
    const QDateTime now = QDateTime::currentDateTime();
    t32->Execute(QStringLiteral("insert into oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin) values "
                                "(?, ?, 0, ?, ?)"),
                 store::dbSeeChanges, {data.scenarioid, data.users[0], now.date(), now.time()});
    // The highest oprosid is the row just inserted, because no workstation has been started yet.
    // This has to stay ahead of the loop that starts them.
    const qint64 probe =
        t32->OpenRecordset(QStringLiteral("select max(oprosid) as m from oprosi"))->Fields(0).toLongLong();
    // The name and process id under which the probe's lease is taken; every later charge passes
    // the same holder.
    const store::lease::Holder probeHolder{QStringLiteral("ЗОНД"), qint64(::getpid())};
    store::lease::ensureTable(*ot);
    store::lease::take(*ot, probe, store::lease::read(*ot, probe), probeHolder);

    // The workstations, all beginning at one moment.
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 15000 + 30 * qint64(o.workers);
    std::vector<std::unique_ptr<QProcess>> workers;
    // Users are dealt out in turn and repeat when there are more workstations than users, while
    // the seed and the stats file are different for each. At one answer every 2 s, 1000
    // workstations make about 500 answers a second.
    for (int i = 0; i < o.workers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(exeDir + QStringLiteral("/zv-worker"),
                 {"--dir",      data.d.dir,
                  "--account",  srv.role,
                  "--password", srv.password,
                  "--server",   srv.workstation(),
                  "--user",     QString::number(data.users[i % data.users.size()]),
                  "--scenario", QString::number(data.scenarioid),
                  "--computer", QStringLiteral("РМ-%1").arg(i + 1),
                  "--start-at", QString::number(startAt),
                  "--seconds",  QString::number(o.seconds),
                  "--pace-ms",  "2000",
                  "--seed",     QString::number(1 + i),
                  "--stats",    tmp.path() + QStringLiteral("/stats-%1.txt").arg(i)});
        workers.push_back(std::move(p));
    }
    // When starting the processes took longer than allowed for, the difference is negative and the
    // phases begin at once.
    waitMs(std::max<qint64>(0, startAt - QDateTime::currentMSecsSinceEpoch()));

    // Phases: even ones without the console, odd ones with it.
    const QString tokenDir = tmp.path() + QStringLiteral("/console");
    QFile::remove(tokenDir);
    ::mkdir(tokenDir.toUtf8().constData(), 0700);
    // Run as root, the bench starts the console as user and group 65534 through setpriv. The token
    // directory has mode 0700, so it must belong to that user for the console to write its token
    // and stats there.
    const bool root = ::geteuid() == 0;
    if (root) ::chown(tokenDir.toUtf8().constData(), 65534, 65534);
    std::vector<double> delays;
    qint64 reads = 0, onMs = 0;
    int answered = 0;
    QHash<int, qint64> probeAt;  // answered value -> when it was committed (ms since epoch)
    // Only whole phases count: 125 s with phases of 10 s gives 12, and the last 5 s belong to
    // none. At least one phase is run, the one without the console.
    const int phases = std::max(1, o.seconds / o.phase);
    for (int ph = 0; ph < phases; ++ph) {
        const bool on = ph % 2 == 1;
        // Reckoned from startAt and not from the end of the phase before, so a slow start or stop
        // of the console does not shift the later phases against the workstations' times.
        const qint64 phaseEnd = startAt + qint64(ph + 1) * o.phase * 1000;
        std::unique_ptr<QProcess> console;
        std::vector<std::unique_ptr<Stream>> streams;
        QElapsedTimer running;
        if (on) {
            // Between 20000 and 39999, and different from one phase to the next, so a new console
            // does not need the port the last one has just left. Process 12345 in phase 1 gives
            // 20000 + 12346 = 32346.
            const quint16 port = quint16(20000 + (::getpid() + ph) % 20000);
            QStringList cargs{
                "--server",     srv.workstation(),   "--account", proctor,
                "--password",   srv.password,        "--listen",  QStringLiteral("127.0.0.1:%1").arg(port),
                "--token-file", tokenDir + "/token", "--stats",   tokenDir + "/stats"};
            console = std::make_unique<QProcess>();
            console->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            console->setStandardOutputFile(QProcess::nullDevice());
            if (root)
                console->start(
                    QStringLiteral("setpriv"),
                    QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", build + "/zorvet-proctor"} + cargs);
            else
                console->start(build + QStringLiteral("/zorvet-proctor"), cargs);
            running.start();
            QByteArray token;
            // Up to 200 waits of 50 ms, 10 s in all, until the token can be read. This time is
            // part of the phase, and its probe answers begin only afterwards.
            for (int k = 0; k < 200 && token.isEmpty(); ++k) {
                waitMs(50);
                QFile f(tokenDir + "/token");
                if (f.open(QIODevice::ReadOnly)) token = f.readAll().trimmed();
            }
            waitMs(300);
            for (int k = 0; k < o.streams; ++k)
                streams.push_back(std::make_unique<Stream>(
                    port, token,
                    k == 0 ? std::function<void(const QByteArray&)>([&](const QByteArray& doc) {
                        // Taken before the document is parsed, so the parsing is not counted in
                        // the delay.
                        const qint64 t = QDateTime::currentMSecsSinceEpoch();
                        for (const QJsonValue& v :
                             QJsonDocument::fromJson(doc).object()[QStringLiteral("attempts")].toArray())
                            if (v[QStringLiteral("attempt")].toInteger() == probe) {
                                const int a = v[QStringLiteral("answered")].toInt();
                                const auto it = probeAt.find(a);
                                // Erasing the entry makes only the first event with this count
                                // give a delay. If events go from 7 to 9, answer 8 gives none and
                                // is dropped at the end of the phase.
                                if (it != probeAt.end()) {
                                    delays.push_back(double(t - *it) / 1000.0);
                                    probeAt.erase(it);
                                }
                            }
                    })
                           : std::function<void(const QByteArray&)>()));
        }
        // The probe answers every 1.3 s; the next phase begins on time.
        while (QDateTime::currentMSecsSinceEpoch() < phaseEnd) {
            // The count runs on through all phases and never repeats, so it can serve as the key
            // in probeAt.
            store::lease::Progress p;
            p.answered = ++answered;
            p.shown = 1;
            store::lease::charge(*ot, probe, probeHolder, answered, p);
            // The delay is measured from the return of charge. No event can be handled before this
            // entry is in place, since the streams are read only in the wait that follows.
            probeAt.insert(answered, QDateTime::currentMSecsSinceEpoch());
            // With 400 ms of the phase left, the wait is 400 ms instead of 1300.
            waitMs(std::min<qint64>(1300, std::max<qint64>(0, phaseEnd - QDateTime::currentMSecsSinceEpoch())));
        }
        if (console) {
            QFile f(tokenDir + "/stats");
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (line.startsWith("reads ")) reads += line.mid(6).toLongLong();
            // Includes the console's start but not its stop, as the stats are read and the time
            // taken before it is terminated.
            onMs += running.elapsed();
            streams.clear();
            console->terminate();
            // Up to 5 s, taken out of the next phase. A console still running then is killed when
            // its QProcess is destroyed.
            console->waitForFinished(5000);
        }
        probeAt.clear();  // a probe answered with the console off is not waited for
    }
    // The stats files read below are the workstations' own, so each process is given up to ten
    // minutes to end first.
    for (auto& p : workers) p->waitForFinished(600000);

    // The recording calls, by the phase they began in.
    std::vector<double> off, onv, offSettled, onSettled;
    for (int i = 0; i < o.workers; ++i) {
        QFile f(tmp.path() + QStringLiteral("/stats-%1.txt").arg(i));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.startsWith("l ") && !line.startsWith("u ")) continue;
            const QList<QByteArray> v = line.split(' ');
            if (v.size() < 5) continue;
            // The fifth field is in milliseconds from the start and the second in microseconds.
            // With phases of 10 s, a call at 34500 falls in phase 3, console on, and 4500 ms into
            // it, so it counts among the settled ones too.
            const int ph = int(v[4].toLongLong() / (qint64(o.phase) * 1000));
            if (ph >= phases) continue;
            (ph % 2 == 1 ? onv : off).push_back(v[1].toDouble() / 1000.0);
            // Beside it, the calls after the first 3 s of a phase (the console's start left out).
            if (v[4].toLongLong() % (qint64(o.phase) * 1000) >= 3000)
                (ph % 2 == 1 ? onSettled : offSettled).push_back(v[1].toDouble() / 1000.0);
        }
    }
    const double offMed = quantile(off, 0.5), onMed = quantile(onv, 0.5);
    const double off99 = quantile(off, 0.99), on99 = quantile(onv, 0.99);
    std::printf("recording, console off: %zu calls, median %.2f ms, p99 %.2f ms\n", off.size(), offMed, off99);
    std::printf("recording, console on:  %zu calls, median %.2f ms, p99 %.2f ms\n", onv.size(), onMed, on99);
    std::printf("after the first 3 s of each phase: off p99 %.2f ms, on p99 %.2f ms (median %.2f / %.2f ms)\n",
                quantile(offSettled, 0.99), quantile(onSettled, 0.99), quantile(offSettled, 0.5),
                quantile(onSettled, 0.5));
    std::printf("answer to event: %zu probes, median %.2f s, p99 %.2f s\n", delays.size(), quantile(delays, 0.5),
                quantile(delays, 0.99));
    // Over the time with the console only: 300 readings in 60000 ms are 5.00 a second.
    std::printf("console readings of the database: %.2f a second\n",
                onMs > 0 ? double(reads) * 1000.0 / double(onMs) : 0.0);
    // On divided by off: 2.4 ms against 2.0 ms gives 1.200. A result of 0 means there was nothing
    // to compare with.
    std::printf("ratio proctor_recording_median %.3f\n", offMed > 0 ? onMed / offMed : 0.0);
    std::printf("ratio proctor_recording_p99 %.3f\n", off99 > 0 ? on99 / off99 : 0.0);
    // The bench closes its own databases and resets the engine before the server's side of the run
    // is dropped.
    t32->Close();
    ot->Close();
    e.reset();
    srv.drop();
    return 0;
}
