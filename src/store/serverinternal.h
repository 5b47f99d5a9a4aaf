#pragma once
// Internal to the server backend (server.h): the workstation's shared connection with its
// transaction state, the statements it has prepared, the values as they go to the server and
// come back, and what the connection, the pipeline and the statements share.
//   serverconnection.cpp  connecting, the pool of connections, opening and closing a handle
//   servervalues.cpp      the server's values and types and the engine's
//   serverpipeline.cpp    one round trip: the deferred writes, BEGIN and token, the statement, COMMIT
//   server.cpp            prepare, bind, write, commit and redo
#include "store/redolog.h"
#include "store/server.h"
#include "store/statementshape.h"
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <libpq-fe.h>
#include <unistd.h>

namespace store {

namespace pq {

// The connection is gone (or going): the caller connects again and carries on.
struct Lost {
    QString cause;
};

// The server refused the Parse of a shape (the statement with its literals lifted) in the
// pipeline that first ran it: the statement runs as it stands.
struct ShapeRefused {};

// Whether the connection is gone (or going) after a failed call.
bool lostState(pg_conn* conn, const PGresult* res);
ColType colTypeOfServerType(const QString& t);
const char* serverTypeOfField(int type);
QVariant readValue(const PGresult* res, int row, int col, Oid type);

// A value sent to the server: text (or bytes), or null.
struct Param {
    QByteArray bytes;
    bool null = false;
    bool binary = false;
};
Param paramOf(const QVariant& v);

platform::Error connectionError(const QString& server, const QString& cause);
// The server as a message names it: its hosts and ports, no other setting.
QString serverName(const QString& conninfo);
QByteArray setPath(const QString& schema);
// The statement that presents the lease secret of the engine (lease::State) to the session: the
// setting zorvet.lease, which the server's row security compares with the attempt's record.
// secret is what is presented: hexadecimal digits only, anything else presents none.
QByteArray setLease(const QByteArray& engineSecret, QByteArray& secret);

}  // namespace pq

// The statements a connection keeps prepared, of the three schemas together (the least recently
// used goes: DEALLOCATE on the server).
constexpr int kServerStatements = 384;

struct ServerDatabase::Entry : CachedStatement {
    QByteArray name;        // of the prepared statement
    bool onServer = false;  // prepared on the current connection
};

// The values of a prepared statement's parameters, as they go to the server.
struct ServerDatabase::Bound {
    QVector<pq::Param> values;
};

// The workstation's one connection (for a login), shared by its handles: what it has prepared
// and the transaction open on it, with the writes of every handle in it.
struct ServerConnection {
    struct Write {
        ServerDatabase* db;  // the handle that wrote it (its writes leave the log when it closes)
        QString sql;
        QVariantList params;
    };
    QByteArray key;  // server and login
    qint64 pid = 0;  // the process that connected (a forked child connects anew)
    pg_conn* conn = nullptr;
    QString path;             // the search_path the server has now; empty when not known
    int lockTimeoutMs = -1;   // the lock_timeout it has now; -1 when not known
    QByteArray lease;         // the lease secret it presents now (zorvet.lease)
    bool leaseKnown = false;  // false: what it presents is not known
    // by schema and text (ServerDatabase::cacheKey)
    StatementCache<ServerDatabase::Entry> cache{kServerStatements, [this](ServerDatabase::Entry& e) { deallocate(e); }};
    RefusedShapes refused;              // shapes the server would not prepare: their statements run whole
    QSet<QString> schemas;              // the schemas found there
    QHash<QString, TableCache> tables;  // of each schema read
    int nextName = 0;
    int handles = 0;  // open handles on it

    bool inTrans = false;     // a transaction is open on the server (or was, before a loss)
    bool commitSent = false;  // COMMIT went out and no reply came
    // The writes of the open transaction, of every handle (redolog.h): lost with the connection
    // before the COMMIT went out, or when the server rolled the transaction back.
    RedoLog<Write> log;
    // Whether a transaction landed, when the reply to its COMMIT never came: a token of its own
    // written with its first write into the zorvet_commit table of the schema it first writes.
    struct CommitToken {
        QByteArray value;  // of the open (or last) transaction
        QString schema;
        QByteArray spent;  // of the last transaction known to have landed: the next deletes it
        QString spentSchema;
        void landed() {
            spent = value;
            spentSchema = schema;
        }
    } token;
    // Writes of the open transaction not sent yet: they go out with the next statement.
    struct Deferred {
        ServerDatabase* db;
        QString text;  // of its prepared statement
        ServerDatabase::Bound bound;
        QString sql;  // the write as asked, for the log
        QVariantList params;
        StatementKind kind;
    };
    QVector<Deferred> deferred;
    // A write committed on its own whose COMMIT may have had no reply: the same write asked
    // again next (the retry of the call that failed) is answered by the token, not written a
    // second time. ownLanded: the token said it landed.
    ServerDatabase* ownBy = nullptr;
    QString ownSql;
    QVariantList ownParams;
    bool ownLanded = false;

    // The server rolled the transaction back (or it failed): what the server's session had set
    // inside it is back to what it was before.
    void forgetSession() {
        path.clear();
        lockTimeoutMs = -1;
        leaseKnown = false;
    }
    void endTransaction() {
        inTrans = commitSent = false;
        log.clear();
        deferred.clear();
    }
    void landed() {
        endTransaction();
        token.landed();
    }
    void rollbackNow() {
        if (conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE)
            ServerResult(PQexec(conn, "ROLLBACK")).reset();
        forgetSession();
    }
    // A statement the cache lets go of is let go of on the server too, while the connection that
    // prepared it is there.
    void deallocate(ServerDatabase::Entry& e) {
        if (!e.onServer || !conn || PQstatus(conn) != CONNECTION_OK) return;
        const QByteArray d = "DEALLOCATE " + e.name;
        ServerResult(PQexec(conn, d.constData())).reset();
    }
    // The connection is gone: nothing is prepared on the next one yet.
    void forgetPrepared() {
        cache.each([](ServerDatabase::Entry& e) { e.onServer = false; });
    }
    ~ServerConnection() {
        // a child's copy of its parent's connection is left alone: ending it would end the parent's
        if (conn && pid == qint64(::getpid())) PQfinish(conn);
        conn = nullptr;  // the statements go with it, not one by one
    }
};

}  // namespace store
