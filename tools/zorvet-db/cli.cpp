// The command line of zorvet-db: the parser, the help, the run of one command and the sign-on.
#include "zorvet-db/cli.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/formats.h"
#include "platform/version.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "store/engine.h"
#include "store/workgroup.h"
#include "zorvet-db/bank.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cli {

// Built on first use and kept for the whole run, so the commands write through one buffer; text
// may stay in it until a flush, hence the Qt::flush at the end of each output.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

namespace {

const QStringList kSignOnOptions{QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("exedir"),
                                 QStringLiteral("server")};

const char* const kSignOnUsage =
    "  SIGN-ON: [--account NAME] [--password P] [--exedir DIR]\n"
    "  On a database server: --server CONNINFO in place of DIR (an administrator's login, who may\n"
    "  write the tests; the workstations' own login may not).\n";

QString synopses(Section s) {
    QString t;
    for (const Command& c : commands())
        if (c.section == s) t += c.synopsis;
    return t;
}

QString descriptions(Section s) {
    QString t;
    for (const Command& c : commands())
        if (c.section == s) t += c.description;
    return t;
}

}  // namespace

const Command* find(const QString& name) {
    for (const Command& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

// Sorts words into flags, options with a value, and positionals. For a command with sign-on,
// "--account ann DIR -- --x" gives account=ann and the positionals DIR and --x. The form
// --account=ann is refused, because the whole "account=ann" is looked up as a name.
Args parse(const QStringList& argv, const Command& c) {
    QStringList known = c.options;
    if (c.signOn) known += kSignOnOptions;
    Args a;
    bool optionsEnd = false;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& s = argv[i];
        if (!optionsEnd && s == u"--") {
            optionsEnd = true;
        } else if (!optionsEnd && s.startsWith(u"--")) {
            const QString name = s.mid(2);
            if (c.flags.contains(name)) {
                a.flags << name;
                continue;
            }
            if (!known.contains(name)) throw UsageError{QStringLiteral("unknown option ") + s};
            if (i + 1 >= argv.size())
                throw UsageError{QStringLiteral("option ") + s + QStringLiteral(" needs a value")};
            // The next word is taken as the value whatever it looks like, even if it begins with
            // two dashes.
            a.options.insert(name, argv[++i]);
        } else {
            a.positional << s;
        }
    }
    // An empty string takes the place of DIR, so the command finds its other arguments at the same
    // index either way: "--server S FILE" gives an empty first positional and FILE second.
    if (c.serverForDir && a.has(QStringLiteral("server"))) a.positional.prepend(QString());
    return a;
}

QString usage() {
    return QStringLiteral("Usage:\n") + synopses(Section::Data) + QStringLiteral("  zorvet-db --version\n\n") +
           descriptions(Section::Data) +
           QStringLiteral(
               "\nExit status: 0 done, 1 failed (an engine error prints its number and text), 2 bad "
               "usage.\n\nPutting tests in, taking results out:\n") +
           synopses(Section::Admin) + QString::fromUtf8(kSignOnUsage) + u'\n' + descriptions(Section::Admin) +
           QStringLiteral("The commands sign on to the VELMOR32.MDW of DIR as the sql command does.\n") +
           QStringLiteral("\nThe centre's upkeep:\n") + synopses(Section::Centre) + u'\n' +
           descriptions(Section::Centre);
}

// args begins with the command's name, not the program's. Help that was asked for returns 0; an
// empty command line prints the same text but returns 2.
int run(QStringList args) {
    if (args.size() == 1 && args[0] == u"--version") {
        out() << "zorvet-db " << ZV_VERSION << "\n" << Qt::flush;
        return 0;
    }
    if (args.isEmpty() || args[0] == u"-h" || args[0] == u"--help" || args[0] == u"help") {
        out() << usage() << Qt::flush;
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    const Command* c = find(name);
    if (!c) {
        err() << "zorvet-db: unknown command " << name << "\n\n" << usage() << Qt::flush;
        return 2;
    }
    const QString prefix = QStringLiteral("zorvet-db ") + name + QStringLiteral(": ");
    auto afterFailure = [&] {
        if (!c->afterFailure.isEmpty()) err() << c->afterFailure << "\n";
        err() << Qt::flush;
    };
    try {
        // Parsing happens inside the try, so a bad option and a command's own UsageError end in
        // the same message and status 2.
        return c->run(parse(args, *c));
    } catch (const UsageError& u) {
        err() << prefix << u.text << "\n\nUsage:\n" << c->synopsis;
        if (c->synopsis.contains(QStringLiteral("[SIGN-ON]"))) err() << kSignOnUsage;
        err() << Qt::flush;
        return 2;
    } catch (const bank::Error& e) {
        err() << prefix << e.message() << "\n";
        afterFailure();
        return 1;
    } catch (const platform::Error& e) {
        // A nonzero number is an engine error, whose message is printed without a prefix; number 0
        // is the tool's own failure and names the command.
        if (e.number() != 0)
            err() << e.message() << "\n";
        else
            err() << prefix << e.text() << "\n";
        afterFailure();
        return 1;
    } catch (const std::exception& e) {
        err() << prefix << e.what() << "\n";
        afterFailure();
        return 1;
    }
}

// ---- Sign-on -------------------------------------------------------------------------------

QString fileIn(const QString& dir, const QString& upperName) {
    // upperName must already be upper case, since only the directory's entry is converted:
    // "TEST32.MDB" finds test32.mdb. The path returned keeps the spelling on disk, and no match
    // gives an empty string.
    const QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
        if (f.toUpper() == upperName) return d.absoluteFilePath(f);
    return {};
}

bool isServer(const QString& s) {
    return s.contains(u'=') || s.startsWith(QStringLiteral("postgresql://")) ||
           s.startsWith(QStringLiteral("postgres://"));
}

QString installationDirectory(const Args& a) {
    return a.has(QStringLiteral("exedir")) ? QFileInfo(a.value(QStringLiteral("exedir"))).absoluteFilePath()
                                           : Clszorvconf::directoryFor(QCoreApplication::applicationDirPath());
}

namespace {

[[noreturn]] void noPassword(const QString& why) {
    throw platform::Error(0, QStringLiteral("No password: give --password (") + why + u')');
}

}  // namespace

void signOn(const Args& a, const QString& workgroup) {
    // Static because the engine is a single shared instance that is given pointers to both, and
    // they must outlive this call.
    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    const QString server = a.value(QStringLiteral("server"));
    QString account = a.value(QStringLiteral("account"));
    QString password = a.value(QStringLiteral("password"));
    // Tests whether the option is present, not whether it has text, so an explicit empty password
    // also bypasses the installation's files.
    if (!a.has(QStringLiteral("password"))) {
        const QString exeDir = installationDirectory(a);
        const QString conf = exeDir + QStringLiteral("/zorvconf.ini");
        Clszorvconf::setDirectory(exeDir);
        Clszorvconf c;
        Installation inst;
        QString error;
        if (!server.isEmpty()) {
            // The installation's login when it names this server, or else the connection string's own.
            if (inst.read(exeDir + QStringLiteral("/zorvinst.ini")) && inst.server == server && c.readfromfile()) {
                if (account.isEmpty()) account = inst.account;
                password = scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
            }
        } else {
            if (!QFileInfo(conf).isFile()) noPassword(QStringLiteral("no ") + conf);
            c.readfromfile();
            if (!inst.read(&error)) noPassword(error);
            // Canonical paths are compared so that a symbolic link or a relative path to the same
            // workgroup file still matches.
            if (QFileInfo(c.systemdatabase()).canonicalFilePath() != QFileInfo(workgroup).canonicalFilePath())
                noPassword(conf + QStringLiteral(" names another workgroup file"));
            // The stored password belongs to the installation's account alone, so a different
            // --account cannot use it and needs --password. The comparison is case-sensitive.
            if (account.isEmpty())
                account = inst.account;
            else if (inst.account != account)
                noPassword(QStringLiteral("the installation in ") + exeDir +
                           QStringLiteral(" signs on as another account"));
            password = scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
        }
    }
    // Chiefly for --password given without --account on a directory: the name can be inferred only
    // if the workgroup file holds a single account.
    if (server.isEmpty() && account.isEmpty()) {
        const QStringList accounts = store::accountNames(workgroup);
        if (accounts.size() != 1)
            throw platform::Error(
                0, QStringLiteral("%1 has %2 accounts; name one with --account").arg(workgroup).arg(accounts.size()));
        account = accounts.first();
    }
    // Set even when empty, because the engine instance is shared and would otherwise keep an
    // earlier server; the workgroup file matters only for a directory.
    engine.setServer(server);
    if (server.isEmpty()) engine.setSystemDB(workgroup);
    engine.setDefaultUser(account);
    engine.setDefaultPassword(password);
}

}  // namespace cli
