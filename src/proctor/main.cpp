// zorvet-proctor DIR | --server CONNINFO [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]
//                [--account NAME] [--password P] [--exedir DIR] [--since HOURS] [--token-file FILE]
//                [--stats FILE]
// The proctor's console: the room of a data directory (or of a database server) in a browser.
// It signs on as zorvet-db does (the installation's account in EXEDIR, or --account and
// --password); it refuses to run as root; off the loopback it listens only with TLS. At its first
// start it makes the access token (the file is readable by its owner only) and prints the address
// to open once, with the token in its fragment.
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/pump.h"
#include "platform/rnd.h"
#include "platform/version.h"
#include "proctor/console.h"
#include "proctor/http.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "store/engine.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// What the scoring of an attempt the console took over would show in a box: written to the
// console's standard error; a retry box is answered Retry a few times, then Cancel (the end can
// be asked for again).
class LogMessages final : public platform::Messages {
public:
    void ok(const QString& text) override { std::fprintf(stderr, "zorvet-proctor: %s\n", qPrintable(text)); }
    platform::Choice retryCancel(const QString& text) override {
        ok(text);
        return ++retries_ % 5 == 0 ? platform::Choice::Cancel : platform::Choice::Retry;
    }
    platform::Choice yesNo(const QString& text) override {
        ok(text);
        return platform::Choice::No;
    }

private:
    int retries_ = 0;
};

int usage() {
    std::fprintf(stderr,
                 "usage: zorvet-proctor DIR | --server CONNINFO [--listen ADDR:PORT] [--tls-cert FILE --tls-key "
                 "FILE]\n       [--account NAME] [--password P] [--exedir DIR] [--since HOURS] [--token-file FILE] "
                 "[--stats FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--version")) {
        std::printf("zorvet-proctor %s\n", ZV_VERSION);
        return 0;
    }
    if (::geteuid() == 0) {
        std::fprintf(stderr, "zorvet-proctor: refusing to run as root; run it as its own account (zorvet-proctor)\n");
        return 1;
    }
    QString dir, server, listen = QStringLiteral("127.0.0.1:8470"), cert, key, account, password, exeDir, tokenFile,
                         statsFile;
    bool hasPassword = false;
    int since = 24;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == u"--server")
            server = next();
        else if (a == u"--listen")
            listen = next();
        else if (a == u"--tls-cert")
            cert = next();
        else if (a == u"--tls-key")
            key = next();
        else if (a == u"--account")
            account = next();
        else if (a == u"--password") {
            password = next();
            hasPassword = true;
        } else if (a == u"--exedir")
            exeDir = next();
        else if (a == u"--token-file")
            tokenFile = next();
        else if (a == u"--stats")
            statsFile = next();
        else if (a == u"--since")
            since = next().toInt();
        else if (a.startsWith(u"--"))
            return usage();
        else if (dir.isEmpty())
            dir = a;
        else
            return usage();
    }
    if (dir.isEmpty() == server.isEmpty() || since < 1 || cert.isEmpty() != key.isEmpty()) return usage();
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    const QHostAddress address(listen.left(colon));
    const int port = listen.mid(colon + 1).toInt();
    if (colon < 0 || address.isNull() || port < 0 || port > 65535) return usage();
    if (!address.isLoopback() && cert.isEmpty()) {
        std::fprintf(stderr, "zorvet-proctor: %s is not a loopback address: give --tls-cert and --tls-key\n",
                     qPrintable(listen));
        return 1;
    }

    // The sign-on: as given, or the installation's.
    if (exeDir.isEmpty()) exeDir = Clszorvconf::directoryFor(QCoreApplication::applicationDirPath());
    if (!hasPassword) {
        Installation inst;
        Clszorvconf::setDirectory(exeDir);
        Clszorvconf c;
        if (!inst.read(exeDir + QStringLiteral("/zorvinst.ini")) || !c.readfromfile()) {
            std::fprintf(stderr, "zorvet-proctor: no password: give --password (no installation in %s)\n",
                         qPrintable(exeDir));
            return 1;
        }
        if (account.isEmpty()) account = inst.account;
        password = scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
    }
    if (account.isEmpty()) {
        std::fprintf(stderr, "zorvet-proctor: give --account\n");
        return 1;
    }
    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    static platform::Rnd rnd;
    static LogMessages messages;
    static platform::QtEventPump pump(clock);
    platform::Services s;
    s.clock = &clock;
    s.formats = &formats;
    s.rnd = &rnd;
    s.messages = &messages;
    s.pump = &pump;
    s.computerName = proctor::kConsoleHolder;
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    engine.setDefaultUser(account);
    engine.setDefaultPassword(password);
    proctor::Console::Options co;
    co.sinceHours = since;
    if (!server.isEmpty()) {
        engine.setServer(server);
        co.test32 = QStringLiteral("test32.mdb");
        co.otveti = QStringLiteral("otveti.mdb");
    } else {
        const QString d = QFileInfo(dir).absoluteFilePath();
        engine.setSystemDB(d + QStringLiteral("/velmor32.mdw"));
        co.test32 = d + QStringLiteral("/test32.mdb");
        co.otveti = d + QStringLiteral("/otveti.mdb");
    }
    try {
        engine.signOn();
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "zorvet-proctor: %s\n", qPrintable(e.message()));
        return 1;
    }

    if (tokenFile.isEmpty())
        tokenFile = QCoreApplication::applicationDirPath() == QLatin1String("/usr/bin")
                        ? QStringLiteral("/var/lib/zorvet-proctor/token")
                        : QCoreApplication::applicationDirPath() + QStringLiteral("/zorvet-proctor.token");
    bool made = false;
    QString why;
    const QByteArray token = proctor::loadOrMakeToken(tokenFile, &made, &why);
    if (token.isEmpty()) {
        std::fprintf(stderr, "zorvet-proctor: the token: %s\n", qPrintable(why));
        return 1;
    }

    proctor::Console console(s, co);
    proctor::Server::Options so;
    so.address = address;
    so.port = quint16(port);
    so.certFile = cert;
    so.keyFile = key;
    so.token = token;
    proctor::Server http(console, so);
    if (!http.listen(&why)) {
        std::fprintf(stderr, "zorvet-proctor: cannot listen on %s: %s\n", qPrintable(listen), qPrintable(why));
        return 1;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    const QString url = QStringLiteral("%1://%2:%3/")
                            .arg(cert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), host)
                            .arg(http.port());
    if (made)
        std::printf("Откройте в браузере: %s#t=%s\n", qPrintable(url), token.constData());
    else
        std::printf("Консоль организатора: %s (ключ доступа в %s)\n", qPrintable(url), qPrintable(tokenFile));
    std::fflush(stdout);
    // The one reader: the database once a second, whatever the number of pages watching.
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &console, &proctor::Console::read);
    // --stats FILE (benchmarks): the readings of the database so far, after each one.
    if (!statsFile.isEmpty())
        QObject::connect(&reader, &QTimer::timeout, &console, [&console, statsFile] {
            QFile f(statsFile);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write("reads " + QByteArray::number(console.reads()) + "\n");
        });
    reader.start(1000);
    console.read();
    return app.exec();
}
