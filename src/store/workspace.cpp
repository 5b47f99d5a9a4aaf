#include "store/datadir.h"
#include "store/errors.h"
#include "store/server.h"
#include "store/sqlitebackend.h"
#include "store/values.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <utility>

namespace store {

// ---- Workspace ----------------------------------------------------------------------------

namespace {

QString firstWordResult(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QString r;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return r;
}

}  // namespace

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool, bool readOnly) {
    DBEngine& engine = engine_;
    if (!engine.server().isEmpty()) {
        // The schema named by the file's name: letters, digits and "_" only.
        const QString schema = QFileInfo(path).completeBaseName().toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(schema).hasMatch()) throw engineError(err::FileNotFound, path);
        std::shared_ptr<Database> d(new Database());
        d->ws_ = this;
        d->path_ = path;
        d->readOnly_ = readOnly;
        d->server_ = std::make_unique<ServerDatabase>(
            engine, ServerLogin{engine.server(), engine.user_, engine.password_, engine.busyTimeoutMs()}, schema,
            readOnly);
        d->server_->open();
        for (int i = int(dbs_.size()) - 1; i >= 0; --i)
            if (dbs_[i].expired()) dbs_.remove(i);
        dbs_.append(d);
        return d;
    }
    engine.signOn();
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir()) throw engineError(err::FileNotFound, path);
    if (fi.size() == 0) throw engineError(err::NotADatabase, path);

    std::shared_ptr<Database> d(new Database());
    d->ws_ = this;
    d->path_ = path;
    d->readOnly_ = readOnly;

    // forget handles that are gone
    for (int i = int(dbs_.size()) - 1; i >= 0; --i)
        if (dbs_[i].expired()) dbs_.remove(i);

    // The file's kept connection, when there is one.
    {
        auto& list = engine.kept_->mine();
        for (auto it = list.begin(); it != list.end();) {
            if (it->path != path || it->readOnly != readOnly) {
                ++it;
            } else if (fileMoved(it->impl->db) || !looksLikeDatabase(it->impl->db)) {
                it = list.erase(it);  // the file was replaced, removed or spoilt
            } else {
                std::unique_ptr<Database::Impl> impl = std::move(it->impl);
                d->journal_ = it->journal;
                list.erase(it);
                if (d->journal_ == QLatin1String("wal") && engine.onNetworkFilesystem(path))
                    throw networkWalError(path);
                d->impl_ = std::move(impl);
                d->db_ = d->impl_->db;
                d->keep_ = true;
                dbs_.append(d);
                return d;
            }
        }
    }

    const QByteArray p = path.toUtf8();
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path);
        sqlite3_close_v2(db);
        throw e;
    }
    d->db_ = db;
    d->impl_->db = db;
    sqlite3_extended_result_codes(db, 0);
    d->impl_->busyMs = engine.busyTimeoutMs();
    sqlite3_busy_timeout(db, d->impl_->busyMs);
    // The first read tells a database from any other file; the journal mode is the directory's.
    const QString journal = firstWordResult(db, "PRAGMA journal_mode", rc).toLower();
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path);
        d->Close();
        throw e;
    }
    d->journal_ = journal;
    if (journal == QLatin1String("wal") && engine.onNetworkFilesystem(path)) {
        d->Close();
        throw networkWalError(path);
    }
    // A committed row survives a killed process and a power cut.
    const char* sync = journal == QLatin1String("wal") ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA";
    rc = sqlite3_exec(db, sync, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // a cheap read of the schema: a file that only looks like a database fails here
        firstWordResult(db, "SELECT count(*) FROM sqlite_master", rc);
    }
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path);
        d->Close();
        throw e;
    }
    registerFunctions(db, engine);
    d->keep_ = true;
    dbs_.append(d);
    return d;
}

void Workspace::BeginTrans() { inTrans_ = true; }

// Each database of the workspace still open, on the server (onServer) or on SQLite (onFile).
template <class Server, class File>
void Workspace::eachOpen(Server onServer, File onFile) {
    for (const auto& w : std::as_const(dbs_)) {
        const auto d = w.lock();
        if (d && d->server_)
            onServer(*d->server_);
        else if (d && d->db_)
            onFile(*d);
    }
}

void Workspace::CommitTrans(int) {
    if (!inTrans_) return;
    eachOpen([](ServerDatabase& s) { s.commit(); },
             [](Database& d) {
                 if (d.lost_) d.redoLostTransaction();
                 if (!d.inTrans_) return;
                 const int rc = d.impl_->run(d.impl_->commit, "COMMIT");
                 if (rc != SQLITE_OK) {
                     const platform::Error e = sqliteError(d.db_, rc, StatementKind::Other, d.path_);
                     if (sqlite3_get_autocommit(d.db_)) {
                         // SQLite gave the transaction up: its writes are done again at the next try
                         d.inTrans_ = false;
                         d.lost_ = !d.transLog_.isEmpty();
                     }
                     throw e;  // a busy commit stays open and is tried again
                 }
                 d.endTransaction();
             });
    inTrans_ = false;
}

void Workspace::Rollback() {
    eachOpen([](ServerDatabase& s) { s.rollback(); },
             [](Database& d) {
                 if (d.inTrans_) d.impl_->run(d.impl_->rollback, "ROLLBACK");
                 d.endTransaction();
             });
    inTrans_ = false;
}

void Workspace::Close() {
    // The default workspace stays usable (its Close only ends a transaction left open).
    if (inTrans_) Rollback();
}

}  // namespace store
