/*
 * Builds a new data directory so that its databases take their final names only once they are all
 * complete. createDataFiles checks its arguments and the directory first, clears orphaned SQLite
 * companion files, then has makeDatabase fill each database under a temporary name in the same
 * directory. After the access modes are set and the directory is synced, renames publish the files
 * one by one. An exception during this work removes the temporary files and is passed on, and a
 * failed rename also takes back those already done.
 */
#include "store/datadir.h"
#include "store/errors.h"
#include "store/permissions.h"
#include "store/schema.h"
#include "store/workgroup.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace store {

namespace {

struct NewFile {
    QString final;
    QString temp;
};

void removeWithCompanions(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

void makeDatabase(const QString& path, const QStringList& ddl, const QString& journal, bool prertext) {
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The error is made from the connection, so it is built before the close. A call never
    // returns: code after it runs only on success.
    auto fail = [&](int code) {
        const platform::Error e = sqliteError(db, code, StatementKind::Other, path);
        sqlite3_close_v2(db);
        throw e;
    };
    if (rc != SQLITE_OK) fail(rc);
    auto exec = [&](const QString& sql) {
        const QByteArray s = sql.toUtf8();
        const int r = sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr);
        if (r != SQLITE_OK) fail(r);
    };
    // The journal mode is the directory's, kept in the file (WAL persists in its header).
    exec(journal == QLatin1String("wal") ? QStringLiteral("PRAGMA journal_mode=WAL")
                                         : QStringLiteral("PRAGMA journal_mode=DELETE"));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // Tables and rows go in as one transaction. The journal mode is set before it because SQLite
    // cannot enter or leave WAL inside a transaction.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (const QString& s : ddl) exec(s);
    exec(QStringLiteral("INSERT INTO zorvet_meta (version) VALUES (%1)").arg(schema::kFormatVersion));
    if (prertext) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "INSERT INTO prertext (prerivan, text) VALUES (?1, ?2)", -1, &st, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        for (const auto& row : schema::prertextRows()) {
            const QByteArray t = row.second.toUtf8();
            sqlite3_bind_int(st, 1, row.first);
            // The size counts UTF-8 bytes, not characters. SQLITE_TRANSIENT makes SQLite take its
            // own copy, as t is gone before the next row.
            sqlite3_bind_text(st, 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            // The reset readies the statement for the next bind; rc still holds the result of the
            // step.
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) {
                sqlite3_finalize(st);
                fail(rc);
            }
        }
        sqlite3_finalize(st);
    }
    exec(QStringLiteral("COMMIT"));
    // Unlike sqlite3_close_v2, this close reports SQLITE_BUSY when a statement is still open. It
    // must succeed before the rename, which moves the main file alone.
    rc = sqlite3_close(db);  // checkpoints and removes the WAL file
    if (rc != SQLITE_OK) fail(rc);
}

void syncDirectory(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QStringList createDataFiles(const QString& dir, const QString& account, const QString& password,
                            const QString& journalIn, const std::function<bool(const QString&)>& onNetwork) {
    const QString journal = journalIn.trimmed().toLower();
    if (journal != QLatin1String("wal") && journal != QLatin1String("delete"))
        throw platform::Error(
            err::Reserved, QStringLiteral("Неизвестный режим журнала '%1': ожидается wal или delete.").arg(journalIn));
    if (account.trimmed().isEmpty()) throw engineError(err::BadAccount);
    if (!makeDirectoryPath(dir)) throw engineError(err::CannotOpen, dir);
    const QDir d(dir);
    // Asked only after the directory is made: isNetworkFilesystem answers false for a path that
    // statfs cannot find.
    if (journal == QLatin1String("wal") && onNetwork(d.absolutePath())) throw networkWalError(d.absolutePath());
    // 2770, root:zorvet when run as root: what the workstations' accounts make in it is the group's
    protectDataDirectory(d.absolutePath());

    const QStringList names = {schema::kTestFile.toLower(), schema::kAnswersFile.toLower(),
                               schema::kPicturesFile.toLower(), schema::kWorkgroupFile.toLower()};
    // start-up matches the names upper-cased: any spelling of them counts as there
    const QStringList present = d.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : present)
        for (const QString& n : names)
            if (f.compare(n, Qt::CaseInsensitive) == 0) throw engineError(err::DatabaseExists, d.filePath(f));

    // Companions of the final names whose data file is gone, in any spelling: nothing may open a
    // new file beside them.
    QStringList removed;
    // None of the data files was found above, so a companion listed here has no owner. Directories
    // are listed too: one with such a name cannot be removed as a file and stops the creation.
    const QStringList entries =
        d.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& f : entries)
        for (const QString& n : names)
            for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                if (f.compare(n + QLatin1String(suffix), Qt::CaseInsensitive) != 0) continue;
                const QString path = d.filePath(f);
                if (!QFile::remove(path))
                    throw platform::Error(
                        err::CannotOpen,
                        QStringLiteral("Файл '%1' остался от удаленного файла данных, и его не удалось "
                                       "удалить; новый файл получил бы из него старые записи. Удалите "
                                       "его и повторите создание.")
                            .arg(path));
                removed << path;
            }

    QVector<NewFile> files;
    for (const QString& n : names) files.append({d.filePath(n), d.filePath(n + QStringLiteral(".zvnew"))});
    // A temporary file left by an interrupted run would be opened as an existing database, and the
    // table definitions would run against its old content.
    for (const NewFile& f : files) removeWithCompanions(f.temp);
    try {
        makeDatabase(files[0].temp, schema::testDatabaseDdl(), journal, true);
        makeDatabase(files[1].temp, schema::answersDatabaseDdl(), journal, false);
        makeDatabase(files[2].temp, schema::picturesDatabaseDdl(), journal, false);
        // The workgroup file is read at sign-on and rarely written: the rollback journal serves
        // it on any filesystem.
        makeDatabase(files[3].temp, schema::workgroupDdl(), QStringLiteral("delete"), false);
        addAccount(files[3].temp, account, password);
        // The files' modes before they take their names: never readable by others, even for a moment.
        for (int i = 0; i < files.size(); ++i)
            if (!protectDataFile(files[i].temp, i == 3)) throw engineError(err::CannotOpen, files[i].temp);
        syncDirectory(dir);
        for (int i = 0; i < files.size(); ++i) {
            // QFile::rename does not overwrite, so a file that took the name since the check is
            // kept and counts as a failure. If the third rename fails (i = 2), the finals 0 and 1
            // are deleted here and the temporaries 2 and 3 by the handler below.
            if (!QFile::rename(files[i].temp, files[i].final)) {
                for (int k = 0; k < i; ++k) QFile::remove(files[k].final);
                throw engineError(err::CannotOpen, files[i].final);
            }
        }
        syncDirectory(dir);
    } catch (...) {
        for (const NewFile& f : files) removeWithCompanions(f.temp);
        throw;
    }
    return removed;
}

}  // namespace store
