/*
 * Resets engine passwords or gives login rights again, and copies whole data directories while
 * they are in use. account() checks the flags and sends the work to a directory's workgroup file
 * or to a database server; each path settles on one account first, and the two resets then print a
 * fresh password. Backup and restore of a directory share copyDirectory(): lock the data files,
 * count and copy them, release the locks, copy the other files, then reopen the copies and
 * compare. Failures travel as platform::Error with number 0 and wrong arguments as UsageError,
 * both turned into exit codes by cli::run.
 */
#include "zorvet-db/centre.h"
#include "platform/error.h"
#include "store/permissions.h"
#include "store/servermodule.h"
#include "store/workgroup.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/commands.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace centre {

namespace {

using cli::Args;
using cli::err;
using cli::fileIn;
using cli::out;
using Usage = cli::UsageError;

// Number 0 marks a failure of the tool itself: cli::run prints such an error with the command's
// prefix, and other numbers as engine messages.
platform::Error failure(const QString& text) { return platform::Error(0, text); }

// The order matters: copyDirectory walks its sources in this order and treats index 3 as the
// workgroup file. The names are upper case because fileIn and isDataFileOrCompanion compare them
// with upper-cased names.
const QStringList kDataFiles = {QStringLiteral("TEST32.MDB"), QStringLiteral("OTVETI.MDB"),
                                QStringLiteral("VOPRPICI.MDB"), QStringLiteral("VELMOR32.MDW")};

bool isDataFileOrCompanion(const QString& name) {
    QString base = name.toUpper();
    // Suffixes come off in list order, one after another, so a double ending goes too:
    // test32.mdb.zvnew-wal loses -WAL, then .ZVNEW, and leaves TEST32.MDB. With .ZVNEW first in
    // the list that name would keep an ending and be copied as an ordinary file.
    for (const char* suffix : {"-WAL", "-SHM", "-JOURNAL", ".ZVNEW"})
        if (base.endsWith(QLatin1String(suffix))) base.chop(int(qstrlen(suffix)));
    return kDataFiles.contains(base);
}

// --- account --reset ---------------------------------------------------------------------------

void printNewPassword(const QString& account, const QString& password, const QString& then) {
    out() << "account\t" << account << "\n"
          << "password\t" << password << "\n"
          << Qt::flush;
    err() << "The password is printed only this once; " << then << "\n" << Qt::flush;
}

// Gives one account of the workgroup file a generated password. Without a name the file must hold
// exactly one account; a name is matched without regard to case, and the file's own spelling is
// what gets written.
int resetDirectoryAccount(const QString& dir, const QString& named) {
    if (geteuid() != 0)
        throw failure(
            QStringLiteral("account --reset runs as root only: it writes the workgroup file, which the "
                           "workstations' accounts may only read"));
    const QString workgroup = fileIn(dir, QStringLiteral("VELMOR32.MDW"));
    if (workgroup.isEmpty()) throw failure(QStringLiteral("no VELMOR32.MDW in ") + dir);
    const QStringList accounts = store::accountNames(workgroup);
    QString account;
    if (named.isEmpty()) {
        if (accounts.size() != 1)
            throw failure(
                QStringLiteral("%1 has %2 accounts; name one with --account").arg(workgroup).arg(accounts.size()));
        account = accounts.first();
    } else {
        for (const QString& a : accounts)
            if (a.compare(named, Qt::CaseInsensitive) == 0) account = a;
        if (account.isEmpty()) throw failure(QStringLiteral("%1 has no account %2").arg(workgroup, named));
    }
    const QString password = builder::generatePassword();
    store::addAccount(workgroup, account, password);
    store::protectDataFile(workgroup, true);
    printNewPassword(account, password,
                     QStringLiteral("write the workstations' configuration again with it: printf '%s\\n' "
                                    "\"$PASSWORD\" | zorvet-db install --system ") +
                         QFileInfo(dir).absoluteFilePath());
    return 0;
}

// The workstations' login: the one named, or else the role that may log in and use the schema
// test32, other than the schema's owner, any superuser and the proctor's console's login.
QString workstationsLogin(store::ServerSession& pg, const QString& named) {
    QString account = named;
    if (account.isEmpty()) {
        const QStringList all = pg.column(
            "SELECT r.rolname FROM pg_roles r, pg_namespace n WHERE n.nspname = 'test32' AND r.rolcanlogin AND "
            "NOT r.rolsuper AND r.oid <> n.nspowner AND has_schema_privilege(r.oid, n.oid, 'USAGE') ORDER BY 1");
        QStringList roles;
        for (const QString& r : all) {
            // A role is dropped when it equals the proctor name derived from some role in the
            // list. The full list is searched because the sorting by name does not say which of
            // such a pair comes first.
            bool proctor = false;
            for (const QString& other : all) proctor = proctor || r == store::serverModule().proctorAccount(other);
            if (!proctor) roles << r;
        }
        if (roles.size() != 1)
            throw failure(
                roles.isEmpty()
                    ? QStringLiteral("no workstations' login on this server (zorvet-db create --server makes it)")
                    : QStringLiteral("several logins use the schemas (%1); name one with --account")
                          .arg(roles.join(QStringLiteral(", "))));
        // A named login is checked only for existing and being allowed to log in; the schema and
        // ownership conditions above serve the automatic choice.
        account = roles.first();
    } else if (pg.column("SELECT 1 FROM pg_roles WHERE rolname = $1 AND rolcanlogin", {account.toUtf8()}).isEmpty()) {
        throw failure(QStringLiteral("there is no login role ") + account);
    }
    return account;
}

int resetServerAccount(const QString& conninfo, const QString& named) {
    const auto pg = store::serverModule().session(conninfo);
    const QString account = workstationsLogin(*pg, named);
    const QString password = builder::generatePassword();
    // The verifier is made here: the password itself never reaches the server or its logs.
    const QString verifierLiteral = pg->verifierLiteral(account, password);
    // ALTER ROLE takes no bound parameters, so both parts are put into the statement's text: the
    // name through serverIdent, the verifier as the literal the session made.
    pg->exec(
        QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(store::serverModule().serverIdent(account), verifierLiteral));
    printNewPassword(account, password,
                     QStringLiteral("install each workstation again with it (zorvet-db install ... --server ... "
                                    "--account ") +
                         account + QStringLiteral(")"));
    return 0;
}

// The rights of this version given again to a server's logins (a server made before them).
int serverRights(const QString& conninfo, const QString& named) {
    QString account;
    {
        const auto pg = store::serverModule().session(conninfo);
        account = workstationsLogin(*pg, named);
    }
    const QString proctor = store::serverModule().applyServerRights(conninfo, account);
    out() << "rights\t" << account << "\n";
    if (!proctor.isEmpty()) out() << "rights\t" << proctor << "\n";
    out() << Qt::flush;
    return 0;
}

int account(const Args& a) {
    const bool rights = a.flags.contains(QStringLiteral("rights"));
    // Equal values mean both flags or neither, and both cases are refused, so exactly one action
    // remains below.
    if (rights == a.flags.contains(QStringLiteral("reset")))
        throw Usage{QStringLiteral("account: --reset or --rights expected")};
    if (rights) {
        if (!a.options.contains(QStringLiteral("server")) || !a.positional.isEmpty())
            throw Usage{QStringLiteral("account --rights: --server CONNINFO expected, and no directory")};
        return serverRights(a.options.value(QStringLiteral("server")), a.options.value(QStringLiteral("account")));
    }
    if (a.options.contains(QStringLiteral("server"))) {
        if (!a.positional.isEmpty()) throw Usage{QStringLiteral("account --server takes no directory")};
        return resetServerAccount(a.options.value(QStringLiteral("server")),
                                  a.options.value(QStringLiteral("account")));
    }
    if (a.positional.size() != 1) throw Usage{QStringLiteral("account: one directory expected")};
    return resetDirectoryAccount(a.positional[0], a.options.value(QStringLiteral("account")));
}

// --- backup, restore ---------------------------------------------------------------------------

struct Sqlite {
    sqlite3* db = nullptr;
    QString path;
    // SQLite hands back a handle even for most failed opens, which lets fail() quote the detailed
    // message; with a null handle it falls back on the general text of the code.
    Sqlite(const QString& p, int flags) : path(p) {
        const int rc = sqlite3_open_v2(QFile::encodeName(p).constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) fail(rc);
    }
    ~Sqlite() { sqlite3_close_v2(db); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    [[noreturn]] void fail(int rc) const {
        throw failure(
            QStringLiteral("%1: %2").arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
    }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    QVector<QVariant> column(const QString& sql) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        QVector<QVariant> out;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << (sqlite3_column_type(st, 0) == SQLITE_INTEGER
                        ? QVariant(qint64(sqlite3_column_int64(st, 0)))
                        : QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) fail(rc);
        return out;
    }
    // table -> rows
    QVector<QPair<QString, qint64>> counts() {
        QVector<QPair<QString, qint64>> out;
        // The underscore is escaped because LIKE would take it for any character; SQLite's own
        // tables, such as sqlite_sequence, are left out. Sorting by name lets copyDirectory
        // compare source and copy position by position.
        for (const QVariant& t : column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                                       "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))) {
            const QString name = t.toString();
            const QVector<QVariant> n = column(
                QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString(name).replace(u'"', QStringLiteral("\"\""))));
            out.append({name, n.value(0).toLongLong()});
        }
        return out;
    }
};

bool isEmptyDirectory(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// The data files held still: every file's write lock at once (what a workstation's write takes),
// so nothing changes in any of them while they are copied; readers go on. A workstation that
// holds one of them while it waits for another is let through by starting over.
void lockAll(std::vector<std::unique_ptr<Sqlite>>& src) {
    // Each round tries the files in order. If the third is busy, the first two are rolled back so
    // that whoever waits for them can finish, and the next round starts again from the first.
    for (int round = 0;; ++round) {
        size_t held = 0;
        for (; held < src.size(); ++held) {
            // The first file is waited for up to 10 seconds, as nothing is held yet; later ones
            // get half a second, since that wait also blocks writers of the files already locked.
            sqlite3_busy_timeout(src[held]->db, held == 0 ? 10000 : 500);
            if (src[held]->exec("BEGIN IMMEDIATE") != SQLITE_OK) break;
        }
        if (held == src.size()) return;
        const int rc = sqlite3_errcode(src[held]->db);
        for (size_t k = 0; k < held; ++k) src[k]->exec("ROLLBACK");
        // Only busy and locked are worth another try. Rounds 0 to 39 may repeat, with pauses
        // growing from 50 to 440 ms, 9.8 seconds in all; a failure in round 40 is thrown, after
        // the locks were given back.
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || round >= 40) src[held]->fail(rc);
        QThread::msleep(50 + 10 * round);
    }
}

// Lists files only, so directories are made as their files need them and an empty one is not
// carried over.
void copyOtherFiles(const QString& from, const QString& to, BackupReport& r) {
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = base.relativeFilePath(path);
        // Skipped at the top level only: docs/TEST32.MDB counts as an ordinary file and is copied,
        // while TEST32.MDB-wal beside the data files is left out, because the online backup
        // already includes what the log holds.
        if (!rel.contains(u'/') && isDataFileOrCompanion(it.fileName())) continue;
        const QString target = to + u'/' + rel;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(path, target))
            throw failure(QStringLiteral("cannot copy ") + path + QStringLiteral(" to ") + target);
        r.other << rel;
    }
}

BackupReport copyDirectory(const QString& dirIn, const QString& destIn) {
    const QString dir = QFileInfo(dirIn).absoluteFilePath(), dest = QFileInfo(destIn).absoluteFilePath();
    QStringList sources;
    for (const QString& n : kDataFiles) {
        const QString f = fileIn(dir, n);
        if (f.isEmpty()) throw failure(QStringLiteral("no %1 in %2").arg(n, dir));
        sources << f;
    }
    // Remembered before the directory is made: the cleanup below removes dest itself only if this
    // call created it, and otherwise just empties it.
    const bool made = !QFileInfo::exists(dest);
    if (!made && !isEmptyDirectory(dest)) throw failure(dest + QStringLiteral(" is not empty"));
    if (!store::makeDirectoryPath(dest)) throw failure(QStringLiteral("cannot make ") + dest);
    // the directory's mode first: what is copied into it is the group's (set-group-id)
    store::protectDataDirectory(dest);
    BackupReport r;
    try {
        // One connection of each file holds its write lock; another reads it for the copy (the
        // backup refuses a source connection inside a write transaction). While the locks are
        // held no workstation commits, so what the readers see is one moment of every file.
        std::vector<std::unique_ptr<Sqlite>> locks, src;
        for (const QString& f : sources) {
            // Neither open uses SQLITE_OPEN_CREATE, so a source file that vanished since the
            // lookup is an error and not a new empty database.
            locks.push_back(std::make_unique<Sqlite>(f, SQLITE_OPEN_READWRITE));
            src.push_back(std::make_unique<Sqlite>(f, SQLITE_OPEN_READONLY));
            sqlite3_busy_timeout(src.back()->db, 10000);
        }
        lockAll(locks);
        QVector<QVector<QPair<QString, qint64>>> before;
        for (size_t i = 0; i < src.size(); ++i) {
            before << src[i]->counts();
            const QString target = dest + u'/' + QFileInfo(sources[int(i)]).fileName();
            {
                Sqlite dst(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src[i]->db, "main");
                if (!b) dst.fail(sqlite3_errcode(dst.db));
                // -1 copies all remaining pages in one call, so SQLITE_DONE is the only good
                // result. The backup is finished before the code is looked at, which releases it
                // even when fail() throws.
                const int rc = sqlite3_backup_step(b, -1);
                sqlite3_backup_finish(b);
                if (rc != SQLITE_DONE) dst.fail(rc);
            }
            store::protectDataFile(target, i == 3);
            r.files << QFileInfo(target).fileName();
        }
        // Readers go first, then the locks. Nothing was written in those transactions, so ROLLBACK
        // merely lets the workstations write again before the other files are copied and the
        // checks run.
        src.clear();
        for (auto& l : locks) l->exec("ROLLBACK");
        locks.clear();
        copyOtherFiles(dir, dest, r);
        // The copy checked on its own.
        for (int i = 0; i < r.files.size(); ++i) {
            // read-write, though it only reads: its close then removes the -wal and -shm it made
            Sqlite c(dest + u'/' + r.files[i], SQLITE_OPEN_READWRITE);
            const QVector<QVariant> ok = c.column(QStringLiteral("PRAGMA integrity_check"));
            // integrity_check answers a sound file with the single row "ok" and a damaged one with
            // rows naming the problems; the first row goes into the message.
            if (ok.size() != 1 || ok[0].toString() != u"ok")
                throw failure(QStringLiteral("the copy of %1 is damaged: %2").arg(r.files[i], ok.value(0).toString()));
            const auto after = c.counts();
            if (after.size() != before[i].size())
                throw failure(QStringLiteral("the copy of %1 lacks tables").arg(r.files[i]));
            for (int k = 0; k < after.size(); ++k) {
                r.tables.append({r.files[i], after[k].first, before[i][k].second, after[k].second});
                if (after[k] != before[i][k])
                    throw failure(QStringLiteral("the copy of %1, table %2: %3 rows against %4")
                                      .arg(r.files[i], after[k].first)
                                      .arg(after[k].second)
                                      .arg(before[i][k].second));
            }
        }
        const QString note = store::protectDataDirectory(dest);
        if (!note.isEmpty()) err() << "Note: " << note << "\n" << Qt::flush;
    } catch (...) {
        if (made) {
            QDir(dest).removeRecursively();
        } else {
            for (const QString& f :
                 QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                const QString p = dest + u'/' + f;
                // isDir follows links, so a link to a directory has to be told apart here: it is
                // removed as a link and its target keeps its contents.
                if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
                    QDir(p).removeRecursively();
                else
                    QFile::remove(p);
            }
        }
        throw;
    }
    return r;
}

// Reached only after copyDirectory has passed its checks, which is why the closing line can state
// the result outright and one count per table is enough.
void printReport(const char* verb, const QString& dest, const BackupReport& r) {
    for (const QString& f : r.files) out() << verb << "\t" << dest << "/" << f << "\n";
    for (const TableCount& t : r.tables) out() << "rows\t" << t.file << "\t" << t.table << "\t" << t.copy << "\n";
    for (const QString& f : r.other) out() << "file\t" << f << "\n";
    out() << "checked\tintegrity ok, rows equal\n" << Qt::flush;
}

// A server's three schemas, read in one snapshot, into a new data directory.
int backupServer(const QString& conninfo, const QString& dest) {
    if (QFileInfo::exists(dest) && !isEmptyDirectory(dest)) throw failure(dest + QStringLiteral(" is not empty"));
    const bool made = !QFileInfo::exists(dest);
    try {
        // create makes the full set of files with a generated account, so the workgroup file is
        // new and does not come from the server; the three data files are filled next and are the
        // ones checked below.
        const builder::DataDir d = builder::create(dest);
        const qint64 rows = store::serverModule().copyServerToDirectory(conninfo, d.dir, false);
        for (const QString& f : {d.test32(), d.otveti(), d.voprpici()}) {
            Sqlite c(f, SQLITE_OPEN_READWRITE);
            const QVector<QVariant> ok = c.column(QStringLiteral("PRAGMA integrity_check"));
            if (ok.size() != 1 || ok[0].toString() != u"ok")
                throw failure(QStringLiteral("the copy of %1 is damaged").arg(f));
        }
        out() << "directory\t" << d.dir << "\n"
              << "account\t" << d.account << "\n"
              << "password\t" << d.password << "\n"
              << "rows\t" << rows << "\n"
              << "checked\tintegrity ok\n"
              << Qt::flush;
        err() << "The copy has an engine account of its own, printed only this once.\n" << Qt::flush;
    } catch (...) {
        if (made) QDir(dest).removeRecursively();
        throw;
    }
    return 0;
}

int backup(const Args& a, bool restore) {
    if (a.has(QStringLiteral("server"))) {
        if (a.positional.size() != 1) throw Usage{QStringLiteral("backup --server CONNINFO DEST expected")};
        return backupServer(a.value(QStringLiteral("server")), QFileInfo(a.positional[0]).absoluteFilePath());
    }
    if (a.positional.size() != 2)
        throw Usage{restore ? QStringLiteral("restore: DEST and DIR expected")
                            : QStringLiteral("backup: DIR and DEST expected")};
    const QString to = QFileInfo(a.positional[1]).absoluteFilePath();
    const BackupReport r = restore ? restoreDirectory(a.positional[0], to) : backupDirectory(a.positional[0], to);
    printReport(restore ? "restored" : "copied", to, r);
    return 0;
}

}  // namespace

BackupReport backupDirectory(const QString& dir, const QString& dest) { return copyDirectory(dir, dest); }

// The same copy with the roles exchanged, so a restore gets the same locks, emptiness test and
// checks as a backup.
BackupReport restoreDirectory(const QString& backup, const QString& dir) { return copyDirectory(backup, dir); }

}  // namespace centre

namespace cli {

int runAccount(const Args& a) { return centre::account(a); }
int runBackup(const Args& a) { return centre::backup(a, false); }
int runRestore(const Args& a) { return centre::backup(a, true); }

}  // namespace cli
