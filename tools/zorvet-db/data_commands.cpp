// The commands of zorvet-db that make, install, copy and query data directories (the rows of
// the "Data" section of the command table, commands.cpp).
#include "platform/error.h"
#include "platform/formats.h"
#include "startup/clszorvconf.h"
#include "startup/scrambler.h"
#include "startup/textcodec.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/permissions.h"
#include "store/servermodule.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/commands.h"
#include "zorvet-db/demo.h"
#include "zorvet-db/jet/importjet.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// Only negative numbers pass, which leaves 0 free to mean "not given" in runInstall. "-5" gives
// -5, while "0", "7", "-5x" and an empty value all throw, because toInt() must accept the whole
// text.
int parseStart(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v >= 0) throw UsageError{QStringLiteral("--start must be a negative whole number")};
    return v;
}

// Reads one line of the standard input. On a terminal it prompts and turns the echo off first;
// from a pipe or a file it reads silently, so a script can feed the password in. End of input
// gives an empty string, not an error. The prompt goes to the error stream, so that the standard
// output holds nothing but the command's result.
QString readPassword() {
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        err() << "Пароль: " << Qt::flush;
        tcgetattr(STDIN_FILENO, &old);
        // The changed settings go into a copy, because the untouched ones in old are needed to
        // restore the terminal after the line is read. Without that the shell would be left with
        // its echo off.
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // The user's Enter was not echoed, so the line is ended here; otherwise the next message
        // would follow the prompt on the same line.
        err() << "\n" << Qt::flush;
    }
    return line;
}

// The comparison is exact, so "WAL" is refused. Callers ask for the journal before they make
// anything, and a wrong value therefore leaves no half-made directory.
QString journalOf(const Args& a) {
    const QString j = a.has(QStringLiteral("journal")) ? a.value(QStringLiteral("journal")) : QStringLiteral("wal");
    if (j != u"wal" && j != u"delete") throw UsageError{QStringLiteral("--journal must be wal or delete")};
    return j;
}

// The server half of create. Account and password are generated independently of each other: with
// --account alone the given name is kept and only the password is made up. An empty --password
// counts as given, since has() looks at the presence of the option and not at its text.
int cmdCreateServer(const Args& a) {
    if (!a.positional.isEmpty()) throw UsageError{QStringLiteral("create --server takes no directory")};
    const QString account =
        a.has(QStringLiteral("account")) ? a.value(QStringLiteral("account")) : builder::generateAccount();
    const bool generated = !a.has(QStringLiteral("password"));
    const QString password = generated ? builder::generatePassword() : a.value(QStringLiteral("password"));
    // The proctor's console gets a login of its own with a generated password.
    const QString proctorPassword = builder::generatePassword();
    // Runs before anything is printed, so a failure here throws without showing the login of a
    // database that was not made. The empty fourth argument stands where the demonstration passes
    // its data directory: here there are no rows to bring along.
    store::serverModule().createServerDatabase(a.value(QStringLiteral("server")), account, password, {},
                                               proctorPassword);
    out() << "account\t" << account << "\n";
    // The workstation password is printed only when it was generated, since the caller knows the
    // one he gave. The proctor's password below is generated in every case and so is printed in
    // every case.
    if (generated) out() << "password\t" << password << "\n";
    out() << "proctor account\t" << store::serverModule().proctorAccount(account) << "\n";
    out() << "proctor password\t" << proctorPassword << "\n";
    out() << Qt::flush;
    if (generated) err() << "The password is printed only this once; install needs it.\n" << Qt::flush;
    return 0;
}

// Shared by create and demo, with three ways through it: create --server goes to cmdCreateServer,
// demo --server fills a data directory and moves its data to the server, and without --server a
// data directory is made and, for demo, filled. The arguments are checked before the first file is
// written on each way.
int create(const Args& a, bool withDemo) {
    // 0 means that no earlier exam was asked for. The option itself must be 1 to 1000, so
    // "--history 0" and "--history 1001" are both refused.
    int history = 0;
    if (a.has(QStringLiteral("history"))) {
        bool ok = false;
        history = a.value(QStringLiteral("history")).toInt(&ok);
        if (!ok || history < 1 || history > 1000)
            throw UsageError{QStringLiteral("--history must be a number of examinees, 1 to 1000")};
    }
    // Must come before the check for one directory, because create --server takes none and would
    // be refused there. The demonstration goes on, since it needs DIR for its documents and media
    // even with a server.
    if (a.has(QStringLiteral("server")) && !withDemo) return cmdCreateServer(a);
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("one directory expected")};
    if (a.has(QStringLiteral("server"))) {
        // The demonstration is made as a data directory and copied: DIR keeps its documents and media.
        const QString account =
            a.has(QStringLiteral("account")) ? a.value(QStringLiteral("account")) : builder::generateAccount();
        const bool generated = !a.has(QStringLiteral("password"));
        const QString password = generated ? builder::generatePassword() : a.value(QStringLiteral("password"));
        // Checked before anything is written: a database that holds the schemas keeps DIR as it was.
        const QStringList there = store::serverModule().serverSchemasPresent(a.value(QStringLiteral("server")));
        // The schemas found are named in the error, joined by commas, so the user sees which of
        // them are in the way.
        if (!there.isEmpty()) throw store::engineError(store::err::DatabaseExists, there.join(QStringLiteral(", ")));
        const builder::DataDir d = builder::create(a.positional[0], account, password, QStringLiteral("wal"));
        // The data files were the demonstration's way to the server: DIR keeps only its documents and media.
        const auto removeDataFiles = [&d] {
            // Four files with four endings each: the file itself, SQLite's write-ahead log and
            // shared memory, and the rollback journal. For any file most of these do not exist;
            // remove() then just returns false, and the result is ignored.
            for (const QString& f : {d.test32(), d.otveti(), d.voprpici(), d.velmor32()})
                for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(f + QLatin1String(suffix));
        };
        QStringList notes;
        try {
            // From here on both steps can throw, and the data files are removed on either failure
            // before the exception goes on to the caller. The order matters: the directory is
            // filled first, because createServerDatabase is given it as the source of the rows,
            // and the files may go only after that call has returned.
            notes = demo::fill(d, QDateTime::currentDateTime(), history);
            store::serverModule().createServerDatabase(a.value(QStringLiteral("server")), account, password, d.dir, {});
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
    // Remembered from the arguments because builder::create receives an empty string for an option
    // that was not given, and d.password then holds the password in use. This flag decides whether
    // that password is printed.
    const bool generated = !a.has(QStringLiteral("password"));
    // Account and password are printed from d, not from the arguments, as either may have been
    // made up by the builder.
    const builder::DataDir d = builder::create(a.positional[0], a.value(QStringLiteral("account")),
                                               a.value(QStringLiteral("password")), journal);
    QStringList notes;
    if (withDemo) notes = demo::fill(d, QDateTime::currentDateTime(), history);
    out() << "directory\t" << d.dir << "\n";
    out() << "account\t" << d.account << "\n";
    if (generated) out() << "password\t" << d.password << "\n";
    for (const QString& n : notes) out() << n << "\n";
    out() << Qt::flush;
    // Remarks for a person go to the error stream, after the result has been flushed; the standard
    // output keeps only the tab-separated lines and the demonstration's notes, which a script can
    // read.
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
    // The group is looked up before the directory is touched, so a system without it is left as it
    // was. The id goes back through gid for closeSystemFiles, which gives the files and the
    // directory to that group.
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

// The directory stands last in the list on purpose: it opens to the group only after both files
// have their owner and mode. When a file cannot be changed the loop throws before it gets there,
// and the directory stays at 0700.
void closeSystemFiles(const QString& dir, gid_t gid) {
    for (const QString& f : {dir + QStringLiteral("/zorvconf.ini"), dir + QStringLiteral("/zorvinst.ini"), dir}) {
        // A file may be missing when the installation failed before writing it; what is there
        // still gets its rights.
        if (!QFileInfo::exists(f)) continue;
        const QByteArray path = QFile::encodeName(f);
        const mode_t mode = f == dir ? 0750 : 0640;
        // The owner is root (0) and the group may read but not write: 0640 for the files, 0750 for
        // the directory, where the execute bit lets members enter it.
        if (chown(path.constData(), 0, gid) != 0 || chmod(path.constData(), mode) != 0)
            throw platform::Error(0, QStringLiteral("cannot give ") + f + QStringLiteral(" to root and the group ") +
                                         QLatin1String(kSystemGroup) + QStringLiteral(" (run as root)"));
    }
}

}  // namespace

int runInstall(const Args& a) {
    // --system is an option with a value, and that value is the data directory. "install --system
    // /srv/data" thus leaves no positional arguments, while "install /opt/z /srv/data" leaves two;
    // the check below refuses a mixture of the forms.
    const bool system = a.has(QStringLiteral("system"));
    if (system ? !a.positional.isEmpty() : a.positional.size() != 2)
        throw UsageError{QStringLiteral("EXEDIR and DIR, or --system DIR, expected")};
    const QString exeDir =
        system ? Clszorvconf::systemDirectoryFor(QCoreApplication::applicationDirPath()) : a.positional[0];
    const QString dataDir = system ? a.value(QStringLiteral("system")) : a.positional[1];
    // 0 tells builder::install that no start argument was given; parseStart lets no user value be
    // 0, so the two cannot be confused.
    const int start = a.has(QStringLiteral("start")) ? parseStart(a.value(QStringLiteral("start"))) : 0;
    const QString server = a.value(QStringLiteral("server"));
    // Any appearance of the word is refused, in whatever case, so "PASSWORD=x" is caught as well.
    // The check stands before readPassword(), so that nobody types a password for a command line
    // that is going to be refused.
    if (!server.isEmpty() && server.contains(QStringLiteral("password"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("--server must not hold the password: it is kept scrambled in zorvconf.ini")};
    const QString password = a.has(QStringLiteral("password")) ? a.value(QStringLiteral("password")) : readPassword();
    // The data directory is opened before the configuration directory is prepared. If the open
    // throws, for instance over the account or the password, an existing /etc/zorvet keeps its
    // rights and goes on serving the workstations.
    const builder::DataDir d = builder::open(dataDir, a.value(QStringLiteral("account")), password);
    gid_t gid = 0;
    if (system) prepareSystemDirectory(exeDir, &gid);
    try {
        // Between prepareSystemDirectory and closeSystemFiles the directory is closed to the
        // group, so with --system both ways out of this call must open it again: the handler does
        // it on failure, the line after it on success.
        builder::install(exeDir, d, a.value(QStringLiteral("key")), start, server);
    } catch (...) {
        if (system) closeSystemFiles(exeDir, gid);  // the earlier files stay readable for the group
        throw;
    }
    if (system) closeSystemFiles(exeDir, gid);
    // The package's workstations run as members of the group: the data directory becomes theirs
    // (2770 root:zorvet, the files 0660, the workgroup file 0640), whoever made it.
    if (system && server.isEmpty()) {
        // A note that comes back is shown but does not fail the command, as the configuration has
        // been written by then. With --server this step is left out: the account's data are on the
        // server and the directory only holds documents and media.
        const QString note = store::protectDataDirectory(QFileInfo(dataDir).absoluteFilePath());
        if (!note.isEmpty()) err() << "Note: " << note << "\n" << Qt::flush;
    }
    const QString exe = QFileInfo(exeDir).absoluteFilePath();
    out() << "written\t" << exe << "/zorvconf.ini\n"
          << "written\t" << exe << "/zorvinst.ini\n"
          << Qt::flush;
    return 0;
}

namespace {

// One function for both directions, as they take the same arguments; runScramble and runDescramble
// choose with forward. Key and start argument must be the same in both for the password to come
// back.
int scramble(const Args& a, bool forward) {
    if (a.positional.size() != 1 || !a.has(QStringLiteral("key")) || !a.has(QStringLiteral("start")))
        throw UsageError{QStringLiteral("--key, --start and one value expected")};
    const QString key = a.value(QStringLiteral("key"));
    const int start = parseStart(a.value(QStringLiteral("start")));
    if (forward) {
        bool ok = true;
        // Called only for its verdict; the converted bytes are dropped and scramble() gets the
        // original text. A Cyrillic password passes, one with a Chinese character ends the command
        // with status 1 and prints no scrambled value.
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
    // NULL becomes an empty field, so it looks the same as an empty text in the output.
    if (!v.isValid() || v.isNull()) return {};
    QString s;
    switch (v.typeId()) {
    case QMetaType::QDate: s = f.date(v.toDate()); break;
    case QMetaType::QTime: s = f.time(v.toTime()); break;
    case QMetaType::QDateTime: s = f.general(v.toDateTime()); break;
    case QMetaType::Bool: s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
    case QMetaType::Float: s = f.single(v.toFloat()); break;
    case QMetaType::Double: s = f.number(v.toDouble()); break;
    // Binary values are shown by their size alone, for example "<512 bytes>", as their bytes could
    // break the line or the terminal.
    case QMetaType::QByteArray: s = QStringLiteral("<%1 bytes>").arg(v.toByteArray().size()); break;
    default: s = v.toString(); break;
    }
    // The backslash must be replaced first. Done later, it would double the backslashes that the
    // other replacements put in, and a tab would come out as \\t instead of \t. In this order a
    // tab gives \t and a backslash followed by t gives \\t, so a reader can tell them apart. Tabs
    // and line ends inside a value would otherwise break the columns and rows.
    s.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return s;
}

// Decides whether a statement returns rows. Leading brackets and the blanks between them are
// peeled off one at a time, so "( (SELECT ..." is still seen as a query. TRANSFORM begins a
// crosstab query in the Jet dialect, which returns rows too. Everything else is executed as a
// change.
bool isQuery(const QString& sql) {
    QString t = sql.trimmed();
    while (t.startsWith(u'(')) t = t.mid(1).trimmed();
    return t.startsWith(QStringLiteral("select"), Qt::CaseInsensitive) ||
           t.startsWith(QStringLiteral("transform"), Qt::CaseInsensitive);
}

void printResult(store::Database& db, const QString& statement, const QVariantList& values,
                 const platform::SystemFormats& formats) {
    if (isQuery(statement)) {
        // The header is printed from the recordset's fields before the first row is looked at, so
        // a query that finds nothing still prints its column names. The end is tested before each
        // read, which covers the empty result as well.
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
        // Prints in the same shape as a query, a header and one value: a statement that changes
        // three rows gives "changed" and then "3".
        const int n = db.Execute(statement, store::dbSeeChanges, values);
        out() << "changed\n" << n << "\n";
    }
    out() << Qt::flush;
}

}  // namespace

int runSql(const Args& a) {
    if (a.positional.size() < 2) throw UsageError{QStringLiteral("FILE and STATEMENT expected")};
    // Made absolute so that a bare "test32.mdb" still leads to the directory in which the
    // workgroup file is looked for.
    const QString file = QFileInfo(a.positional[0]).absoluteFilePath();
    const QString statement = a.positional[1];
    QVariantList values;
    // The values are bound as text, just as they stood on the command line, and in their order
    // there.
    for (int i = 2; i < a.positional.size(); ++i) values << a.positional[i];
    QString workgroup;
    // With --server the login is the server's, so no workgroup file is looked for and signOn()
    // gets an empty name. Otherwise fileIn() compares upper-cased names, so a file called
    // velmor32.mdw is found too.
    if (!a.has(QStringLiteral("server"))) {
        workgroup = fileIn(QFileInfo(file).absolutePath(), QStringLiteral("VELMOR32.MDW"));
        if (workgroup.isEmpty()) throw platform::Error(0, QStringLiteral("No VELMOR32.MDW beside ") + file);
    }
    // Must come before OpenDatabase: the workspace opens the file under the account signed on
    // here.
    signOn(a, workgroup);
    static platform::SystemFormats formats;
    auto db = store::DBEngine::instance().Workspaces(0).OpenDatabase(file);
    printResult(*db, statement, values, formats);
    db->Close();
    return 0;
}

int runCopy(const Args& a) {
    if (a.positional.size() != 2) throw UsageError{QStringLiteral("SRC and DST expected")};
    const QString src = a.positional[0], dst = a.positional[1];
    // Equal answers mean two directories or two servers, and both are refused. After this line the
    // kind of dst alone settles the direction of the copy.
    if (isServer(src) == isServer(dst))
        throw UsageError{QStringLiteral("one of SRC and DST is a data directory, the other a server")};
    qint64 rows = 0;
    if (isServer(dst)) {
        rows = store::serverModule().copyDirectoryToServer(src, dst);
    } else if (QFileInfo::exists(dst + QStringLiteral("/test32.mdb")) ||
               QFileInfo::exists(dst + QStringLiteral("/TEST32.MDB"))) {
        // Into the files of a directory made before: they take the rows together, or none.
        rows = store::serverModule().copyServerToDirectory(src, dst, false);
    } else {
        // A new directory is made beside its place, hidden, and takes the place only when every
        // row is in: a copy that fails leaves nothing behind, and can simply be run again.
        const QFileInfo target(dst);
        // An existing target is accepted only as an empty directory. This is checked before any
        // work is done, and nothing of the user's is overwritten.
        if (target.exists() && !(target.isDir() && QDir(dst).isEmpty()))
            throw platform::Error(store::err::DatabaseExists,
                                  QStringLiteral("%1 существует и не является каталогом данных.").arg(dst));
        const QString parent = target.absolutePath();
        if (!QDir().mkpath(parent)) throw platform::Error(0, QStringLiteral("cannot make ") + parent);
        // For a target /srv/data this makes something like /srv/.data.copy-Ab12Cd, next to the
        // target, so that the rename at the end stays within one parent directory. The object
        // deletes its directory when it goes out of scope, and that cleans up after every
        // exception thrown below.
        QTemporaryDir work(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".copy-XXXXXX"));
        if (!work.isValid()) throw platform::Error(0, QStringLiteral("cannot make a directory in ") + parent);
        // The data go one level down, into "data", so that this part can be moved away while the
        // temporary directory itself remains for its owner to delete.
        const QString staging = work.path() + QStringLiteral("/data");
        const bool generated = !a.has(QStringLiteral("password"));
        builder::DataDir d =
            builder::create(staging, a.value(QStringLiteral("account")), a.value(QStringLiteral("password")));
        rows = store::serverModule().copyServerToDirectory(src, staging, false);
        // The engine has worked on the files in the staging directory; it is reset before that
        // directory changes its name.
        store::DBEngine::instance().reset();
        store::protectDataDirectory(staging);  // as create leaves a directory
        // The empty target has to go first, as the rename needs its name free. rmdir() removes
        // only an empty directory: if something was put there in the meantime it stays, and the
        // rename then fails with an error.
        if (target.exists()) QDir().rmdir(dst);
        if (!QDir().rename(staging, dst)) throw platform::Error(0, QStringLiteral("cannot move the copy to ") + dst);
        // Printed only after the rename, so a directory and an account are reported only when they
        // are in place.
        out() << "directory\t" << target.absoluteFilePath() << "\n"
              << "account\t" << d.account << "\n";
        if (generated) out() << "password\t" << d.password << "\n";
    }
    out() << "rows\t" << rows << "\n" << Qt::flush;
    return 0;
}

int runCreate(const Args& a) { return create(a, false); }
int runDemo(const Args& a) { return create(a, true); }
int runScramble(const Args& a) { return scramble(a, true); }
int runDescramble(const Args& a) { return scramble(a, false); }

// Translates the arguments into options for importJet, which does the work and returns the exit
// status. Both streams are handed over so that its output keeps its order with the rest of the
// tool's.
int runImportJet(const Args& a) {
    jetimport::JetImportOptions o;
    o.account = a.value(QStringLiteral("account"));
    o.password = a.value(QStringLiteral("password"));
    // Kept apart from the password itself, because an empty text could mean either an empty
    // password or none given.
    o.passwordGiven = a.has(QStringLiteral("password"));
    o.journal = journalOf(a);
    o.server = a.value(QStringLiteral("server"));
    // The number of directories depends on the destination: JETDIR alone with a server, where
    // o.dir is left unset, and JETDIR with DIR otherwise.
    if (!o.server.isEmpty()) {
        if (a.positional.size() != 1) throw UsageError{QStringLiteral("JETDIR expected (with --server, no DIR)")};
        o.jetDir = a.positional[0];
    } else {
        if (a.positional.size() != 2) throw UsageError{QStringLiteral("JETDIR and DIR expected")};
        o.jetDir = a.positional[0];
        o.dir = a.positional[1];
    }
    return jetimport::importJet(o, out(), err());
}

}  // namespace cli
