#pragma once
// Internal to the store: the backend of a data file over SQLite (backend.h), its connection
// with the prepared statements of each shape and the column types read from the file, and the
// connections kept beneath closed handles for the next handle on the same file.
#include "store/backend.h"
#include "store/engine.h"
#include "store/redolog.h"
#include "store/statementshape.h"
#include "store/translator.h"
#include "store/values.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace store {

// Prepared statement shapes a connection keeps (the least recently used goes).
constexpr int kStatementCache = 64;

// A data file's connection: what it has prepared, the column types it has read. It outlives
// the handle that opened it when it is kept (below).
struct SqliteConnection final : KeptSchema {
    // A prepared statement of one shape, with the names and types of its result's columns.
    struct Entry : CachedStatement {
        sqlite3_stmt* st = nullptr;
        QStringList names;
        std::vector<ColType> types;
        bool meta = false;
        int reprepared = 0;
        BindRoom room;  // the short texts of its latest use
        // The statement without the conversions that values of the columns' own types need
        // not (Translation::plainSql); null when it has none.
        sqlite3_stmt* plain = nullptr;
    };

    sqlite3* db = nullptr;
    int busyMs = -1;  // the busy timeout set on the connection
    int pollUs = 0;   // and its busy poll (DBEngine::setBusyPollUs)
    mutable TableCache tables;
    StatementCache<Entry> cache{kStatementCache, [](Entry& e) {
                                    sqlite3_finalize(e.st);
                                    sqlite3_finalize(e.plain);
                                }};
    RefusedShapes refused;  // shapes that would not prepare: their statements run whole
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;

    ~SqliteConnection() override {
        clearStatements();
        if (db) sqlite3_close_v2(db);
    }

    // A table as the file has it, read when it is first asked for.
    const TableColumns* tableOf(const QString& name) const override {
        if (const TableColumns* kept = tables.find(name)) return kept;
        TableColumns t;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray n = name.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString c =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower();
                t.columns << c;
                t.types.insert(c, colTypeFromDecl(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
            }
        }
        sqlite3_finalize(st);
        return &tables.keep(name, std::move(t));
    }

    void clearStatements() {
        cache.clear();
        for (sqlite3_stmt** s : {&begin, &commit, &rollback}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }

    // After a change of the schema: types and translations are read again.
    void schemaChanged() {
        tables.clear();
        refused.clear();
        cache.clear();
    }

    // BEGIN IMMEDIATE, COMMIT, ROLLBACK: prepared once.
    int run(sqlite3_stmt*& st, const char* sql) {
        if (!st && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            return sqlite3_errcode(db);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
};

// A data file's connection outlives the handle that opened it: the next handle on the same
// file takes it with its prepared statements and its page cache, so a screen that opens and
// lets go of its handle at every activation does not pay for a new connection and a cold cache
// each time. A kept connection holds no lock and no snapshot (its statements are reset), so it
// is invisible to other workstations. It is taken again only for the same file (a file
// replaced or removed under its name gets a new connection) and only by the process that
// opened it: a child made by fork leaves its parent's connections alone, never using or
// closing them (closing could checkpoint and remove a WAL file the parent still uses).
struct KeptConnection {
    QString path;
    bool readOnly = false;
    QString journal;
    std::unique_ptr<SqliteConnection> impl;
};

struct DBEngine::Kept {
    std::vector<KeptConnection> list;
    pid_t owner = ::getpid();
    bool gone = false;  // the program is ending: connections close with their handles
    std::vector<KeptConnection>& mine() {
        if (owner != ::getpid()) {
            for (auto& c : list) (void)c.impl.release();  // the parent's
            list.clear();
            owner = ::getpid();
        }
        return list;
    }
    ~Kept() {
        mine().clear();
        gone = true;
    }
};

class SqliteBackend final : public Backend {
public:
    SqliteBackend(DBEngine& engine, QString path, bool readOnly);
    ~SqliteBackend() override;
    // The file's kept connection when there is one, else a new connection (kept.cpp). Errors as
    // Workspace::OpenDatabase tells.
    void open();
    const QString& journal() const { return journal_; }

    std::unique_ptr<Recordset> openRecordset(const QString& sql, const QVariantList& params) override;
    int readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                 void* f) override;
    int execute(const QString& sql, const QVariantList& params, bool inWorkspace, bool deferred) override;
    qint64 lastInsertId() const override;
    QStringList fieldNames(const QString& table) override;
    QStringList knownColumns(const QString& table) override;
    void addColumn(const QString& table, const QString& name, int type, bool inWorkspace) override;
    void continueKeysAfter(const QString& table, qint64 last) override;
    void traceStatements(std::function<void(const QString&)> onStatement) override;
    void commit() override;
    void rollback() override;
    bool isOpen() const override { return db_ != nullptr; }
    void close() override;
    int statementsPrepared() const override { return conn_->cache.prepared(); }

    // A statement ready to run: the prepared statement of its shape and the values of its "?".
    using Ready = Shaped<SqliteConnection::Entry>;

private:
    void check();
    void ensureTransaction();
    int writeStatement(const QString& sql, const QVariantList& params);
    int writePrepared(const Ready& r);
    void finishFailedWrite(bool ownTransaction);
    void redoLostTransaction();
    void runWrite(bool inWorkspace, const std::function<void()>& write, std::function<void()> redo);
    void endTransaction();
    void alterAdd(const QString& table, const QString& name, int type);
    void openNew();

    DBEngine& engine_;
    QString path_;
    bool readOnly_ = false;
    sqlite3* db_ = nullptr;
    QString journal_;
    bool keep_ = false;  // opened whole: its connection is kept when the handle closes
    bool inTrans_ = false;
    // The writes of the open workspace transaction (redolog.h), lost when SQLite gives the
    // transaction up after an error (a failing disk).
    RedoLog<std::function<void()>> log_;
    std::unique_ptr<SqliteConnection> conn_;
    std::function<void(const QString&)> trace_;
};

// How many connections are kept (the oldest goes).
constexpr size_t kKeptConnections = 8;

// The file the connection has open is no longer the one under its name.
bool fileMoved(sqlite3* db);
// The file the connection has open still begins as a database does (read through the
// connection's own file, so that no lock of the process is dropped).
bool looksLikeDatabase(sqlite3* db);

}  // namespace store
