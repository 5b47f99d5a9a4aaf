#include "store/server.h"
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

void Database::Close() {
    if (server_) server_->close();
    if (!db_) return;
    if (inTrans_) impl_->run(impl_->rollback, "ROLLBACK");
    endTransaction();
    DBEngine::Kept& k = *ws_->engine_.kept_;
    if (keep_ && !k.gone && sqlite3_get_autocommit(db_) && !fileMoved(db_)) {
        auto& list = k.mine();
        KeptConnection c;
        c.path = path_;
        c.readOnly = readOnly_;
        c.journal = journal_;
        c.impl = std::exchange(impl_, std::make_unique<Impl>());
        if (list.size() >= kKeptConnections) list.erase(list.begin());  // the oldest goes
        list.push_back(std::move(c));
    } else {
        impl_->clearStatements();
        impl_->tables.clear();
        sqlite3_close_v2(db_);
        impl_->db = nullptr;
    }
    db_ = nullptr;
    keep_ = false;
}

void DBEngine::closeKeptConnections() {
    kept_->mine().clear();
    serverPool_->clear();
}

}  // namespace store
