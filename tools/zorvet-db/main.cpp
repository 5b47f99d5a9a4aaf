// zorvet-db: makes and inspects the workstation's data directories.
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/version.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "startup/textcodec.h"
#include "store/datadir.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/permissions.h"
#include "store/serveradmin.h"
#include "store/workgroup.h"
#include "zorvet-db/admin_cli.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/centre.h"
#include "zorvet-db/demo.h"
#include "zorvet-db/jet/importjet.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char* kUsage =
    "Usage:\n"
    "  zorvet-db create DIR [--account NAME] [--password P] [--journal wal|delete]\n"
    "  zorvet-db create --server CONNINFO [--account NAME] [--password P]\n"
    "  zorvet-db demo DIR [--account NAME] [--password P] [--journal wal|delete] [--server CONNINFO]\n"
    "                 [--history N]\n"
    "  zorvet-db install EXEDIR DIR [--account NAME] [--password P] [--key KEY] [--start N] [--server CONNINFO]\n"
    "  zorvet-db install --system DIR [--account NAME] [--password P] [--key KEY] [--start N] [--server CONNINFO]\n"
    "  zorvet-db copy SRC DST [--account NAME] [--password P]\n"
    "  zorvet-db scramble --key KEY --start N PASSWORD\n"
    "  zorvet-db descramble --key KEY --start N STORED\n"
    "  zorvet-db sql FILE 'STATEMENT' [VALUE...] [--account NAME] [--password P] [--exedir DIR] [--server CONNINFO]\n"
    "  zorvet-db import-jet JETDIR DIR [--account NAME] [--password P] [--journal wal|delete]\n"
    "  zorvet-db import-jet JETDIR --server CONNINFO [--account NAME] [--password P]\n"
    "  zorvet-db --version\n"
    "\n"
    "create   makes the four data files with one engine account; a generated account and\n"
    "         password are printed once (lines \"account NAME\" and \"password P\").\n"
    "         --journal wal (default) for a directory on the local disk, delete for one\n"
    "         shared over the network.\n"
    "         With --server: the three schemas test32, otveti, voprpici in the database of\n"
    "         CONNINFO (an administrator's libpq connection string) and a login role for the\n"
    "         workstations with only the rights they need (the account and its password).\n"
    "demo     create, then fills the directory with demonstration groups, examinees and tests.\n"
    "         With --server: the same data on the server; DIR keeps the documents and media.\n"
    "         --history N adds an exam held a month before: N examinees of a group of their\n"
    "         own took one test once each (for zorvet-db stats).\n"
    "install  writes zorvconf.ini and zorvinst.ini into EXEDIR for the data directory DIR: the\n"
    "         account (the only one of DIR when not named), the password scrambled with KEY\n"
    "         and the start argument N (generated when not given). Without --password the\n"
    "         password is read from the standard input.\n"
    "         --system writes them for the program installed from the package, into\n"
    "         /etc/zorvet, readable by root and the group zorvet only.\n"
    "         With --server: SERVER= in zorvinst.ini names the server (CONNINFO without the\n"
    "         password); DIR holds the questions' documents and media.\n"
    "copy     copies every table row for row from a data directory into a server database\n"
    "         made by create --server (its tables empty), or from a server into a data\n"
    "         directory (made when missing, with a new account unless given). A server is\n"
    "         given by its connection string (anything with \"=\" or a postgresql:// URI).\n"
    "sql      runs one statement of the workstation's SQL dialect on FILE through the engine,\n"
    "         the values bound to its \"?\" in order, and prints a header line and the rows,\n"
    "         tab-separated (\"changed\" and the count for other statements). It signs on to the\n"
    "         VELMOR32.MDW beside FILE with --account (default: its only account) and\n"
    "         --password; without --password, with the password of the installation in\n"
    "         --exedir (default: the directory of zorvet-db, or /etc/zorvet for the package)\n"
    "         when it names that workgroup file.\n"
    "         With --server: FILE names the schema (test32.mdb is test32), the account and\n"
    "         password are the server login (the installation's when not given).\n"
    "import-jet reads the old installation's TEST32.MDB, OTVETI.MDB and VOPRPICI.MDB in JETDIR\n"
    "         and makes DIR as create does, holding every table of theirs with every id kept;\n"
    "         prints the rows read and written per table. Nothing is made when a file or a\n"
    "         table cannot be read. With --server: the new database is made on the server as\n"
    "         create --server does, with the same rows.\n"
    "\n"
    "Exit status: 0 done, 1 failed (an engine error prints its number and text), 2 bad usage.\n";

QString usage() {
    return QString::fromUtf8(kUsage) + QStringLiteral("\nPutting tests in, taking results out:\n") +
           QString::fromUtf8(admin::kUsage) + QStringLiteral("\nThe centre's upkeep:\n") +
           QString::fromUtf8(centre::kUsage);
}

using admin::err;
using admin::out;

struct UsageError {
    QString text;
};

struct Args {
    QStringList positional;
    QMap<QString, QString> options;
    bool has(const QString& k) const { return options.contains(k); }
    QString value(const QString& k) const { return options.value(k); }
};

// Options --name VALUE anywhere; "--" ends the options (values may then begin with "--").
Args parse(const QStringList& argv, const QStringList& known) {
    Args a;
    bool optionsEnd = false;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& s = argv[i];
        if (!optionsEnd && s == u"--") {
            optionsEnd = true;
        } else if (!optionsEnd && s.startsWith(u"--")) {
            const QString name = s.mid(2);
            if (!known.contains(name)) throw UsageError{QStringLiteral("unknown option ") + s};
            if (i + 1 >= argv.size())
                throw UsageError{QStringLiteral("option ") + s + QStringLiteral(" needs a value")};
            a.options.insert(name, argv[++i]);
        } else {
            a.positional << s;
        }
    }
    return a;
}

int parseStart(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v >= 0) throw UsageError{QStringLiteral("--start must be a negative whole number")};
    return v;
}

QString readPassword() {
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        err() << "Пароль: " << Qt::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        err() << "\n" << Qt::flush;
    }
    return line;
}

QString journalOf(const Args& a) {
    const QString j = a.has(QStringLiteral("journal")) ? a.value(QStringLiteral("journal")) : QStringLiteral("wal");
    if (j != u"wal" && j != u"delete") throw UsageError{QStringLiteral("--journal must be wal or delete")};
    return j;
}

bool isServer(const QString& s) {
    return s.contains(u'=') || s.startsWith(QStringLiteral("postgresql://")) ||
           s.startsWith(QStringLiteral("postgres://"));
}

int cmdCreateServer(const Args& a) {
    if (!a.positional.isEmpty()) throw UsageError{QStringLiteral("create --server takes no directory")};
    const QString account =
        a.has(QStringLiteral("account")) ? a.value(QStringLiteral("account")) : builder::generateAccount();
    const bool generated = !a.has(QStringLiteral("password"));
    const QString password = generated ? builder::generatePassword() : a.value(QStringLiteral("password"));
    store::createServerDatabase(a.value(QStringLiteral("server")), account, password);
    out() << "account\t" << account << "\n";
    if (generated) out() << "password\t" << password << "\n";
    out() << Qt::flush;
    if (generated) err() << "The password is printed only this once; install needs it.\n" << Qt::flush;
    return 0;
}

int cmdCreate(const QStringList& argv, bool withDemo) {
    QStringList known{QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("journal"),
                      QStringLiteral("server")};
    if (withDemo) known << QStringLiteral("history");
    const Args a = parse(argv, known);
    if (a.has(QStringLiteral("server")) && !withDemo) return cmdCreateServer(a);
    int history = 0;
    if (a.has(QStringLiteral("history"))) {
        bool ok = false;
        history = a.value(QStringLiteral("history")).toInt(&ok);
        if (!ok || history < 1 || history > 1000)
            throw UsageError{QStringLiteral("--history must be a number of examinees, 1 to 1000")};
    }
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("one directory expected")};
    if (a.has(QStringLiteral("server"))) {
        // The demonstration is made as a data directory and copied: DIR keeps its documents and media.
        const QString account =
            a.has(QStringLiteral("account")) ? a.value(QStringLiteral("account")) : builder::generateAccount();
        const bool generated = !a.has(QStringLiteral("password"));
        const QString password = generated ? builder::generatePassword() : a.value(QStringLiteral("password"));
        // Checked before anything is written: a database that holds the schemas keeps DIR as it was.
        const QStringList there = store::serverSchemasPresent(a.value(QStringLiteral("server")));
        if (!there.isEmpty()) throw store::engineError(store::err::DatabaseExists, there.join(QStringLiteral(", ")));
        const builder::DataDir d = builder::create(a.positional[0], account, password, QStringLiteral("wal"));
        // The data files were the demonstration's way to the server: DIR keeps only its documents and media.
        const auto removeDataFiles = [&d] {
            for (const QString& f : {d.test32(), d.otveti(), d.voprpici(), d.velmor32()})
                for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(f + QLatin1String(suffix));
        };
        QStringList notes;
        try {
            notes = demo::fill(d, QDateTime::currentDateTime(), history);
            store::createServerDatabase(a.value(QStringLiteral("server")), account, password, d.dir);
        } catch (...) {
            removeDataFiles();
            throw;
        }
        removeDataFiles();
        out() << "directory\t" << d.dir << "\n"
              << "account\t" << account << "\n";
        if (generated) out() << "password\t" << password << "\n";
        for (const QString& n : notes) out() << n << "\n";
        out() << Qt::flush;
        return 0;
    }
    const QString journal = journalOf(a);
    const bool generated = !a.has(QStringLiteral("password"));
    const builder::DataDir d = builder::create(a.positional[0], a.value(QStringLiteral("account")),
                                               a.value(QStringLiteral("password")), journal);
    QStringList notes;
    if (withDemo) notes = demo::fill(d, QDateTime::currentDateTime(), history);
    out() << "directory\t" << d.dir << "\n";
    out() << "account\t" << d.account << "\n";
    if (generated) out() << "password\t" << d.password << "\n";
    for (const QString& n : notes) out() << n << "\n";
    out() << Qt::flush;
    for (const QString& f : d.removed) err() << "Removed " << f << ": left over from a deleted data file.\n";
    if (!d.permissionNote.isEmpty()) err() << "Note: " << d.permissionNote << "\n";
    if (generated) err() << "The password is printed only this once; install needs it.\n";
    err() << Qt::flush;
    return 0;
}

// The group that may read the package's configuration (the package's postinst makes it).
const char* const kSystemGroup = store::kDataGroup;

// The package's configuration directory made readable by root and the group only: the directory
// is closed (0700) while the files are written, the files get 0640 and the group, and only then
// does the directory open to the group (0750). Nothing is readable by others at any moment.
void prepareSystemDirectory(const QString& dir, gid_t* gid) {
    const group* g = getgrnam(kSystemGroup);
    if (!g)
        throw platform::Error(0, QStringLiteral("there is no group %1 (the package's installation makes it: "
                                                "addgroup --system %1)")
                                     .arg(QLatin1String(kSystemGroup)));
    *gid = g->gr_gid;
    const QByteArray path = QFile::encodeName(dir);
    // directories above it that are missing are made open to all, as /etc is
    if (!store::makeDirectoryPath(dir) || chmod(path.constData(), 0700) != 0)
        throw platform::Error(0, QStringLiteral("cannot make the directory ") + dir + QStringLiteral(" (run as root)"));
}

void closeSystemFiles(const QString& dir, gid_t gid) {
    for (const QString& f : {dir + QStringLiteral("/zorvconf.ini"), dir + QStringLiteral("/zorvinst.ini"), dir}) {
        if (!QFileInfo::exists(f)) continue;
        const QByteArray path = QFile::encodeName(f);
        const mode_t mode = f == dir ? 0750 : 0640;
        if (chown(path.constData(), 0, gid) != 0 || chmod(path.constData(), mode) != 0)
            throw platform::Error(0, QStringLiteral("cannot give ") + f + QStringLiteral(" to root and the group ") +
                                         QLatin1String(kSystemGroup) + QStringLiteral(" (run as root)"));
    }
}

int cmdInstall(const QStringList& argv) {
    const Args a = parse(argv, {QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("key"),
                                QStringLiteral("start"), QStringLiteral("system"), QStringLiteral("server")});
    const bool system = a.has(QStringLiteral("system"));
    if (system ? !a.positional.isEmpty() : a.positional.size() != 2)
        throw UsageError{QStringLiteral("EXEDIR and DIR, or --system DIR, expected")};
    const QString exeDir =
        system ? Clszorvconf::systemDirectoryFor(QCoreApplication::applicationDirPath()) : a.positional[0];
    const QString dataDir = system ? a.value(QStringLiteral("system")) : a.positional[1];
    const int start = a.has(QStringLiteral("start")) ? parseStart(a.value(QStringLiteral("start"))) : 0;
    const QString server = a.value(QStringLiteral("server"));
    if (!server.isEmpty() && server.contains(QStringLiteral("password"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("--server must not hold the password: it is kept scrambled in zorvconf.ini")};
    const QString password = a.has(QStringLiteral("password")) ? a.value(QStringLiteral("password")) : readPassword();
    const builder::DataDir d = builder::open(dataDir, a.value(QStringLiteral("account")), password);
    gid_t gid = 0;
    if (system) prepareSystemDirectory(exeDir, &gid);
    try {
        builder::install(exeDir, d, a.value(QStringLiteral("key")), start, server);
    } catch (...) {
        if (system) closeSystemFiles(exeDir, gid);  // the earlier files stay readable for the group
        throw;
    }
    if (system) closeSystemFiles(exeDir, gid);
    // The package's workstations run as members of the group: the data directory becomes theirs
    // (2770 root:zorvet, the files 0660, the workgroup file 0640), whoever made it.
    if (system && server.isEmpty()) {
        const QString note = store::protectDataDirectory(QFileInfo(dataDir).absoluteFilePath());
        if (!note.isEmpty()) err() << "Note: " << note << "\n" << Qt::flush;
    }
    const QString exe = QFileInfo(exeDir).absoluteFilePath();
    out() << "written\t" << exe << "/zorvconf.ini\n"
          << "written\t" << exe << "/zorvinst.ini\n"
          << Qt::flush;
    return 0;
}

int cmdScramble(const QStringList& argv, bool forward) {
    const Args a = parse(argv, {QStringLiteral("key"), QStringLiteral("start")});
    if (a.positional.size() != 1 || !a.has(QStringLiteral("key")) || !a.has(QStringLiteral("start")))
        throw UsageError{QStringLiteral("--key, --start and one value expected")};
    const QString key = a.value(QStringLiteral("key"));
    const int start = parseStart(a.value(QStringLiteral("start")));
    if (forward) {
        bool ok = true;
        textcodec::toCp1251(a.positional[0], &ok);
        if (!ok) {
            err() << "The password holds characters outside the Windows-1251 code page.\n";
            return 1;
        }
        out() << scrambler::scramble(key, start, a.positional[0]) << "\n";
    } else {
        out() << scrambler::descramble(key, start, a.positional[0]) << "\n";
    }
    return 0;
}

// A field as the workstation's formats show it, kept on one line.
QString cell(const QVariant& v, const platform::SystemFormats& f) {
    if (!v.isValid() || v.isNull()) return {};
    QString s;
    switch (v.typeId()) {
    case QMetaType::QDate: s = f.date(v.toDate()); break;
    case QMetaType::QTime: s = f.time(v.toTime()); break;
    case QMetaType::QDateTime: s = f.general(v.toDateTime()); break;
    case QMetaType::Bool: s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
    case QMetaType::Float: s = f.single(v.toFloat()); break;
    case QMetaType::Double: s = f.number(v.toDouble()); break;
    case QMetaType::QByteArray: s = QStringLiteral("<%1 bytes>").arg(v.toByteArray().size()); break;
    default: s = v.toString(); break;
    }
    s.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return s;
}

bool isQuery(const QString& sql) {
    QString t = sql.trimmed();
    while (t.startsWith(u'(')) t = t.mid(1).trimmed();
    return t.startsWith(QStringLiteral("select"), Qt::CaseInsensitive) ||
           t.startsWith(QStringLiteral("transform"), Qt::CaseInsensitive);
}

// The password of the installation in exeDir when its configuration names this workgroup file.
QString installedPassword(const QString& exeDir, const QString& workgroup, const QString& account, QString* why) {
    const QString conf = exeDir + QStringLiteral("/zorvconf.ini");
    if (!QFileInfo(conf).isFile()) {
        *why = QStringLiteral("no ") + conf;
        return {};
    }
    Clszorvconf::setDirectory(exeDir);
    Clszorvconf c;
    c.readfromfile();
    Installation inst;
    QString error;
    if (!inst.read(&error)) {
        *why = error;
        return {};
    }
    if (QFileInfo(c.systemdatabase()).canonicalFilePath() != QFileInfo(workgroup).canonicalFilePath()) {
        *why = conf + QStringLiteral(" names another workgroup file");
        return {};
    }
    if (!account.isEmpty() && inst.account != account) {
        *why = QStringLiteral("the installation in ") + exeDir + QStringLiteral(" signs on as another account");
        return {};
    }
    return scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
}

void printResult(store::Database& db, const QString& statement, const QVariantList& values,
                 const platform::SystemFormats& formats) {
    if (isQuery(statement)) {
        auto rs = db.OpenRecordset(statement, store::dbOpenSnapshot, 0, values);
        QStringList header;
        for (int i = 0; i < rs->FieldCount(); ++i) header << rs->FieldName(i);
        out() << header.join(u'\t') << "\n";
        while (!rs->atEOF()) {
            QStringList row;
            for (int i = 0; i < rs->FieldCount(); ++i) row << cell(rs->Fields(i), formats);
            out() << row.join(u'\t') << "\n";
            rs->MoveNext();
        }
        rs->Close();
    } else {
        const int n = db.Execute(statement, store::dbSeeChanges, values);
        out() << "changed\n" << n << "\n";
    }
    out() << Qt::flush;
}

int cmdSql(const QStringList& argv) {
    const Args a = parse(argv, {QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("exedir"),
                                QStringLiteral("server")});
    if (a.positional.size() < 2) throw UsageError{QStringLiteral("FILE and STATEMENT expected")};
    const QString file = QFileInfo(a.positional[0]).absoluteFilePath();
    const QString statement = a.positional[1];
    QVariantList values;
    for (int i = 2; i < a.positional.size(); ++i) values << a.positional[i];

    if (a.has(QStringLiteral("server"))) {
        QString account = a.value(QStringLiteral("account"));
        QString password = a.value(QStringLiteral("password"));
        if (!a.has(QStringLiteral("password"))) {
            // the installation's login, when it names this server
            const QString exeDir = a.has(QStringLiteral("exedir"))
                                       ? QFileInfo(a.value(QStringLiteral("exedir"))).absoluteFilePath()
                                       : QCoreApplication::applicationDirPath();
            Installation inst;
            Clszorvconf::setDirectory(exeDir);
            Clszorvconf c;
            if (!inst.read(exeDir + QStringLiteral("/zorvinst.ini")) ||
                inst.server != a.value(QStringLiteral("server")) || !c.readfromfile()) {
                err() << "No password: give --password (the installation in " << exeDir << " names no such server).\n";
                return 1;
            }
            if (account.isEmpty()) account = inst.account;
            password = scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
        }
        if (account.isEmpty()) throw UsageError{QStringLiteral("--account expected")};
        static platform::SystemClock clock;
        static platform::SystemFormats formats;
        store::DBEngine& engine = store::DBEngine::instance();
        engine.setClock(&clock);
        engine.setFormats(&formats);
        engine.setServer(a.value(QStringLiteral("server")));
        engine.setDefaultUser(account);
        engine.setDefaultPassword(password);
        auto db = engine.Workspaces(0).OpenDatabase(file);
        printResult(*db, statement, values, formats);
        db->Close();
        return 0;
    }

    const QDir dir = QFileInfo(file).absoluteDir();
    QString workgroup;
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        if (f.toUpper() == u"VELMOR32.MDW") workgroup = dir.absoluteFilePath(f);
    if (workgroup.isEmpty()) {
        err() << "No VELMOR32.MDW beside " << file << "\n";
        return 1;
    }
    QString account = a.value(QStringLiteral("account"));
    QString password = a.value(QStringLiteral("password"));
    if (!a.has(QStringLiteral("password"))) {
        const QString exeDir = a.has(QStringLiteral("exedir"))
                                   ? QFileInfo(a.value(QStringLiteral("exedir"))).absoluteFilePath()
                                   : Clszorvconf::directoryFor(QCoreApplication::applicationDirPath());
        QString why;
        password = installedPassword(exeDir, workgroup, account, &why);
        if (account.isEmpty()) {
            Installation inst;
            if (why.isEmpty() && inst.read(exeDir + QStringLiteral("/zorvinst.ini"))) account = inst.account;
        }
        if (!why.isEmpty()) {
            err() << "No password: give --password (" << why << ").\n";
            return 1;
        }
    }
    if (account.isEmpty()) {
        const QStringList accounts = store::accountNames(workgroup);
        if (accounts.size() != 1) {
            err() << workgroup << " has " << accounts.size() << " accounts; name one with --account.\n";
            return 1;
        }
        account = accounts.first();
    }

    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    engine.setSystemDB(workgroup);
    engine.setDefaultUser(account);
    engine.setDefaultPassword(password);

    auto db = engine.Workspaces(0).OpenDatabase(file);
    printResult(*db, statement, values, formats);
    db->Close();
    return 0;
}

int cmdCopy(const QStringList& argv) {
    const Args a = parse(argv, {QStringLiteral("account"), QStringLiteral("password")});
    if (a.positional.size() != 2) throw UsageError{QStringLiteral("SRC and DST expected")};
    const QString src = a.positional[0], dst = a.positional[1];
    if (isServer(src) == isServer(dst))
        throw UsageError{QStringLiteral("one of SRC and DST is a data directory, the other a server")};
    qint64 rows = 0;
    if (isServer(dst)) {
        rows = store::copyDirectoryToServer(src, dst);
    } else if (QFileInfo::exists(dst + QStringLiteral("/test32.mdb")) ||
               QFileInfo::exists(dst + QStringLiteral("/TEST32.MDB"))) {
        // Into the files of a directory made before: they take the rows together, or none.
        rows = store::copyServerToDirectory(src, dst);
    } else {
        // A new directory is made beside its place, hidden, and takes the place only when every
        // row is in: a copy that fails leaves nothing behind, and can simply be run again.
        const QFileInfo target(dst);
        if (target.exists() && !(target.isDir() && QDir(dst).isEmpty()))
            throw platform::Error(store::err::DatabaseExists,
                                  QStringLiteral("%1 существует и не является каталогом данных.").arg(dst));
        const QString parent = target.absolutePath();
        if (!QDir().mkpath(parent)) throw platform::Error(0, QStringLiteral("cannot make ") + parent);
        QTemporaryDir work(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".copy-XXXXXX"));
        if (!work.isValid()) throw platform::Error(0, QStringLiteral("cannot make a directory in ") + parent);
        const QString staging = work.path() + QStringLiteral("/data");
        const bool generated = !a.has(QStringLiteral("password"));
        builder::DataDir d =
            builder::create(staging, a.value(QStringLiteral("account")), a.value(QStringLiteral("password")));
        rows = store::copyServerToDirectory(src, staging);
        store::DBEngine::instance().reset();
        store::protectDataDirectory(staging);  // as create leaves a directory
        if (target.exists()) QDir().rmdir(dst);
        if (!QDir().rename(staging, dst)) throw platform::Error(0, QStringLiteral("cannot move the copy to ") + dst);
        out() << "directory\t" << target.absoluteFilePath() << "\n"
              << "account\t" << d.account << "\n";
        if (generated) out() << "password\t" << d.password << "\n";
    }
    out() << "rows\t" << rows << "\n" << Qt::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    store::useDataUmask();  // the files it makes in a data directory are the group's, never others'
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && args[0] == u"--version") {
        out() << "zorvet-db " << ZV_VERSION << "\n" << Qt::flush;
        return 0;
    }
    if (args.isEmpty() || args[0] == u"-h" || args[0] == u"--help" || args[0] == u"help") {
        out() << usage() << Qt::flush;
        return args.isEmpty() ? 2 : 0;
    }
    const QString cmd = args.takeFirst();
    if (int status = 0; admin::runCommand(cmd, args, &status)) return status;
    if (int status = 0; centre::runCommand(cmd, args, &status)) return status;
    try {
        if (cmd == u"create") return cmdCreate(args, false);
        if (cmd == u"demo") return cmdCreate(args, true);
        if (cmd == u"install") return cmdInstall(args);
        if (cmd == u"scramble") return cmdScramble(args, true);
        if (cmd == u"descramble") return cmdScramble(args, false);
        if (cmd == u"sql") return cmdSql(args);
        if (cmd == u"import-jet") return jetimport::importJetCommand(args, out(), err());
        if (cmd == u"copy") return cmdCopy(args);
        throw UsageError{QStringLiteral("unknown command ") + cmd};
    } catch (const UsageError& e) {
        err() << "zorvet-db: " << e.text << "\n\n" << usage() << Qt::flush;
        return 2;
    } catch (const platform::Error& e) {
        if (e.number() != 0)
            err() << e.message() << "\n" << Qt::flush;
        else
            err() << "zorvet-db: " << e.text() << "\n" << Qt::flush;
        return 1;
    } catch (const std::exception& e) {
        err() << "zorvet-db: " << e.what() << "\n" << Qt::flush;
        return 1;
    }
}
