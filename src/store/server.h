#pragma once
// The engine's second backend (backend.h): one database of the engine as a schema of a
// PostgreSQL database, over libpq, chosen when the database is opened while the engine names a
// server; nothing above the engine knows which backend runs. Internal to the store.
//
// The workstation has one connection to the server, shared by every handle of its engine with
// the same login: the three databases are schemas of one database, and each statement runs with
// its handle's schema as the search_path (set in the same round trip when another handle's
// schema was the last), so that a statement's prepared form and its translation are those of its
// own schema. A workspace transaction is therefore one transaction of the server, whichever of
// the schemas it writes, and its COMMIT is atomic across them.
//
// Each answer is one committed transaction (synchronous_commit on). Every write transaction
// also writes a token of its own into the zorvet_commit table of the schema it first writes, so
// that when the connection is lost after COMMIT was sent, the engine, connected again, reads
// whether the transaction landed instead of guessing; one that did not land is written again
// from the transaction's log (the writes of every handle in it), never twice. A token whose
// transaction is known to have landed is spent: the connection's next transaction deletes it,
// so the tables hold a token or two a connection. A lost connection that cannot be made again at
// once is error 3151 (the retry rule retries it, quietly within the engine's reconnect window).
//
// Round trips: a transaction's BEGIN and token go out in one pipeline with its first write, and
// a write committed on its own goes out with its COMMIT too, so that it costs one round trip.
// Statements are keyed by their schema and shape (the literals lifted as on SQLite) and
// prepared once a connection. The connection stays when the last handle closes, with its
// prepared statements, for the next open with the same login (as SQLite's connections are kept
// beneath the handles), so that screens opening and closing their databases do not connect
// anew each time.
#include "store/backend.h"
#include "store/engine.h"
#include "store/statementshape.h"
#include "store/translator.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;
struct sqlite3;
struct sqlite3_stmt;

namespace store {

class DBEngine;

// The connection settings of a server login.
struct ServerLogin {
    QString conninfo;  // the libpq connection string, without the password
    QString user;
    QString password;
    int lockTimeoutMs = 3000;
};

// Connects (dbname, hosts and the rest from conninfo, the login's user and password). Throws
// 3029 for a refused login and 3151, naming the server and the cause, when it cannot connect.
pg_conn* serverConnect(const ServerLogin& login);

// The engine error for a failed call (res may be null: then the connection's state tells).
platform::Error serverError(pg_conn* conn, const pg_result* res, StatementKind kind);

// A result of the server's, owned: cleared when its owner lets go of it.
struct ServerResultFree {
    void operator()(pg_result* r) const;
};
using ServerResult = std::unique_ptr<pg_result, ServerResultFree>;

// A quoted identifier / literal for SQL texts made by the engine and the tools.
QString serverIdent(const QString& name);

struct ServerConnection;

class ServerDatabase final : public Backend, public KeptSchema {
public:
    // engine: the engine it belongs to (its lock timeout and reconnect window, the dialect's
    // functions, the pool of connections).
    ServerDatabase(DBEngine& engine, ServerLogin login, QString schema, bool readOnly);
    ~ServerDatabase() override;

    void open();  // connects and checks the schema (3024 naming it when it is not there)
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const QVariantList& params) override;
    // The server's rows come whole; each is read from them as Fields reads it.
    int readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                 void* f) override;
    // A write: in the workspace's transaction (inWorkspace) or committed at once. deferred (in
    // the workspace's transaction only): sent with the connection's next statement or COMMIT.
    int execute(const QString& sql, const QVariantList& params, bool inWorkspace, bool deferred = false) override;
    // Commits the connection's transaction: every handle's writes in it, together.
    void commit() override;
    void rollback() override;
    bool inTransaction() const;
    QStringList fieldNames(const QString& table) override;
    QStringList knownColumns(const QString& table) override;
    void addColumn(const QString& table, const QString& name, int type, bool inWorkspace) override;
    // Refused (3219): the administration sets a key's sequence on the server.
    void continueKeysAfter(const QString& table, qint64 last) override;
    // Refused (3219): the benchmarks trace the data files only.
    void traceStatements(std::function<void(const QString&)> onStatement) override;
    // The key this handle's last INSERT gave its row (0 when it gave none).
    qint64 lastInsertId() const override { return lastId_; }
    bool isOpen() const override { return !closed_; }
    // Those of the connection, which its handles share.
    int statementsPrepared() const override;
    ServerDatabase* server() override { return this; }
    // Lets go of the handle: its writes in an open transaction are rolled back (those of the
    // other handles are kept, done again when the server rolled them back with them).
    void close() override;
    const QString& schema() const { return schema_; }

    // Tests: the connection's backend process id, to end it from outside.
    int backendPid() const;

private:
    friend struct ServerConnection;
    struct Entry;
    // A statement ready to run: the prepared statement of its shape and the values of its "?"
    // (statementshape.h), with the text it was prepared from.
    using Ready = Shaped<Entry>;
    struct Bound;
    void connectNow();
    bool connected() const;
    void dropConnection();
    // now: prepared on the server at once (its errors here); else in the pipeline that runs it.
    Entry& prepared(const QString& text, bool now = true);
    // confirmShape: a shape new to the connection is prepared at once, to learn whether the
    // server refuses it. Otherwise it is prepared in the pipeline that first runs it, in the same
    // round trip: the caller sends it as lifted and, on ShapeRefused, refuses the shape
    // (refuseShape) and runs the statement as it stands.
    Ready ready(const QString& sql, const QVariantList& params, bool confirmShape = true);
    void refuseShape(const QString& text);
    // Runs a prepared statement; withBegin: the transaction's BEGIN and token go before it,
    // withCommit: its COMMIT after it, all in one round trip (with the schema's search_path
    // when the connection has another).
    // e null: no statement of the caller's (the deferred writes and the COMMIT). The writes
    // deferred on the connection go out first, unless it is redoing a lost transaction.
    // lifted: e is the shape of a statement whose literals were lifted; when the server refuses
    // its Parse in this pipeline, ShapeRefused is thrown instead of the error (the transaction
    // the pipeline was in has ended as for any failed statement).
    ServerResult send(Entry* e, const QVariantList& values, bool withBegin = false, bool withCommit = false,
                      bool lifted = false);
    // The values of a prepared statement's parameters, those the engine works out among them.
    Bound bind(Entry& e, const QVariantList& params);
    void commitNow();
    bool tokenLanded();
    void resolveCommit();
    void redo();
    int writeOne(const QString& sql, const QVariantList& params, bool withCommit = false);
    void endFailed();
    QString cacheKey(const QString& text) const;

    DBEngine& engine_;
    ServerLogin login_;
    QString schema_;
    bool readOnly_ = false;
    std::shared_ptr<ServerConnection> shared_;  // while open
    sqlite3* local_ = nullptr;                  // evaluates the dialect's functions as on SQLite
    QHash<QString, sqlite3_stmt*> localCache_;
    const TableColumns* tableOf(const QString& table) const override;
    bool readTables() const;
    void forgetTables(bool everySchema = false);
    bool closed_ = false;
    void checkOpen() const;
    qint64 lastId_ = 0;
};

// The workstation's connections to the server, one for each login (in practice one), kept for
// the handles to share and for the next open after the last handle closed: one pool per engine,
// which owns it.
class ServerPool {
public:
    ServerPool();
    ~ServerPool();
    void clear();  // ends them (the engine's reset)

private:
    friend class ServerDatabase;
    std::vector<std::shared_ptr<ServerConnection>> list_;
};

}  // namespace store
