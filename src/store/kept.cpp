#include "store/errors.h"
#include "store/sqlitebackend.h"
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace store {

// ---- connections kept beneath the handles -------------------------------------------------

// The file the connection has open is no longer the one under its name.
bool fileMoved(sqlite3* db) {
    int moved = 1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return true;
    return moved != 0;
}

// The file the connection has open still begins as a database does: one spoilt in place
// (written over by another program) is opened anew, so that its open reports it as the first
// open did. Read through the connection's own file: opening and closing another descriptor on
// the file would drop every lock this process holds on it (POSIX locks belong to the process),
// the shared lock of a WAL file's connections among them; another program closing the file
// would then take it for unused, checkpoint and delete the WAL while this process still
// commits into it, and those commits would be lost.
bool looksLikeDatabase(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return false;
    char head[16];
    return f->pMethods->xRead(f, head, sizeof head, 0) == SQLITE_OK && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// Lets go of the handle: its transaction left open is rolled back, and the connection is kept
// for the next handle on the file when it may be.
void SqliteBackend::close() {
    if (!db_) return;
    if (inTrans_) conn_->run(conn_->rollback, "ROLLBACK");
    endTransaction();
    if (trace_) {
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        trace_ = nullptr;
    }
    DBEngine::Kept& k = *engine_.kept_;
    if (keep_ && !k.gone && sqlite3_get_autocommit(db_) && !fileMoved(db_)) {
        auto& list = k.mine();
        KeptConnection c;
        c.path = path_;
        c.readOnly = readOnly_;
        c.journal = journal_;
        c.impl = std::exchange(conn_, std::make_unique<SqliteConnection>());
        if (list.size() >= kKeptConnections) list.erase(list.begin());  // the oldest goes
        list.push_back(std::move(c));
    } else {
        conn_->clearStatements();
        conn_->tables.clear();
        sqlite3_close_v2(db_);
        conn_->db = nullptr;
    }
    db_ = nullptr;
    keep_ = false;
}

// The file's kept connection, when there is one; else a new one.
void SqliteBackend::open() {
    auto& list = engine_.kept_->mine();
    for (auto it = list.begin(); it != list.end();) {
        if (it->path != path_ || it->readOnly != readOnly_) {
            ++it;
        } else if (fileMoved(it->impl->db) || !looksLikeDatabase(it->impl->db)) {
            it = list.erase(it);  // the file was replaced, removed or spoilt
        } else {
            conn_ = std::move(it->impl);
            db_ = conn_->db;
            journal_ = it->journal;
            list.erase(it);
            if (journal_ == QLatin1String("wal") && engine_.onNetworkFilesystem(path_))
                throw networkWalError(path_);  // closed with the handle, not kept
            keep_ = true;
            return;
        }
    }
    openNew();
}

void DBEngine::closeKeptConnections() {
    kept_->mine().clear();
    serverPool_.reset();  // the server backend makes another at its next open
}

}  // namespace store
