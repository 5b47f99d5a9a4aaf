#include "store/errors.h"
#include "store/lease.h"
#include "store/serverinternal.h"
#include <QRandomGenerator>
#include <cstdlib>
#include <utility>
#include <vector>

namespace store {

using namespace pq;

namespace {

QByteArray newToken() {
    quint64 w[2];
    QRandomGenerator::system()->fillRange(w);
    return QByteArray::number(w[0], 16).rightJustified(16, '0') + QByteArray::number(w[1], 16).rightJustified(16, '0');
}

// One query of a pipeline: a statement of the engine's own (with one parameter at most) or a
// prepared one with its values.
struct Query {
    QByteArray sql;  // the engine's own, or the prepared statement's name
    bool prepared = false;
    QByteArray value;  // the engine's own statement's one parameter, when hasValue
    bool hasValue = false;
    const QVector<Param>* values = nullptr;  // a prepared one's
    StatementKind kind = StatementKind::Other;
    // A prepared statement's Parse, when the connection does not have it yet: sql its name, text
    // its text; *onServer is set when the server took it.
    bool* onServer = nullptr;
    QByteArray text;
};

}  // namespace

// Runs a prepared statement with the values: the bound ones and those the engine works out.
ServerResult ServerDatabase::send(Entry* e, const QVariantList& params, bool withBegin, bool withCommit, bool lifted) {
    ServerConnection& s = *shared_;
    Bound b;
    if (e) b = bind(*e, params);
    if (!connected()) throw Lost{};
    pg_conn* conn = s.conn;

    // The writes deferred before go first, each with its own statement (prepared in the same
    // pipeline when the connection does not have it yet), held until they are sent.
    QVector<std::pair<Entry*, ServerConnection::Deferred*>> flush;
    std::vector<StatementCache<Entry>::Pin> held;
    if (!s.log.redoing())
        for (ServerConnection::Deferred& d : s.deferred) {
            Entry& x = d.db->prepared(d.text, false);
            held.emplace_back(&s.cache, &x);
            flush.append({&x, &d});
        }
    if (!flush.isEmpty() && !s.inTrans) withBegin = true;

    // What goes before the statement: the schema's search_path and the engine's lock timeout
    // when the session has others, the transaction's BEGIN and token, the spent token's delete.
    QVector<Query> q;
    QString path = s.path;
    auto inSchema = [&](const QString& schema) {
        if (path == schema) return;
        q.append({setPath(schema), false, {}, false, nullptr, StatementKind::Other});
        path = schema;
    };
    const int busy = engine_.busyTimeoutMs();
    if (s.lockTimeoutMs != busy)
        q.append({"SET lock_timeout TO " + QByteArray::number(busy), false, {}, false, nullptr, StatementKind::Other});
    // A lease taken since: the session presents its secret before the statement.
    QByteArray secret;
    const QByteArray lease = setLease(engine_.leases().secret, secret);
    if (!s.leaseKnown || s.lease != secret) q.append({lease, false, {}, false, nullptr, StatementKind::Other});
    if (withBegin) {
        s.token.value = newToken();
        s.token.schema = flush.isEmpty() ? schema_ : flush.front().second->db->schema_;
        q.append({"BEGIN", false, {}, false, nullptr, StatementKind::Other});
        q.append({"INSERT INTO " + serverIdent(s.token.schema).toUtf8() + ".zorvet_commit (token) VALUES ($1)", false,
                  s.token.value, true, nullptr, StatementKind::Other});
        if (!s.token.spent.isEmpty())
            q.append({"DELETE FROM " + serverIdent(s.token.spentSchema).toUtf8() + ".zorvet_commit WHERE token = $1",
                      false, s.token.spent, true, nullptr, StatementKind::Other});
    }
    // a statement's names are those of its schema when it is prepared and when it runs
    auto parse = [&](Entry& x) {
        if (x.onServer) return;
        Query p{x.name, false, {}, false, nullptr, x.tr.kind};
        p.onServer = &x.onServer;
        p.text = x.tr.sql;
        q.append(p);
    };
    QVector<int> flushAt;
    for (const auto& [entry, d] : std::as_const(flush)) {
        inSchema(d->db->schema_);
        parse(*entry);
        flushAt.append(int(q.size()));
        q.append({entry->name, true, {}, false, &d->bound.values, d->kind});
    }
    int statementAt = -1, parseAt = -1;
    if (e) {
        inSchema(schema_);
        if (!e->onServer) parseAt = int(q.size());
        parse(*e);
        statementAt = int(q.size());
        q.append({e->name, true, {}, false, &b.values, e->tr.kind});
    }
    if (withCommit) q.append({"COMMIT", false, {}, false, nullptr, StatementKind::Other});

    // libpq's view of a query's values
    QVector<const char*> ptrs;
    QVector<int> lengths, formats;
    auto point = [&](const QVector<Param>& values) {
        const int n = int(values.size());
        ptrs.resize(n);
        lengths.resize(n);
        formats.resize(n);
        for (int k = 0; k < n; ++k) {
            ptrs[k] = values[k].null ? nullptr : values[k].bytes.constData();
            lengths[k] = int(values[k].bytes.size());
            formats[k] = values[k].binary ? 1 : 0;
        }
        return n;
    };

    if (q.size() == 1 && statementAt == 0) {
        const int n = point(b.values);
        ServerResult r(PQexecPrepared(conn, e->name.constData(), n, ptrs.data(), lengths.data(), formats.data(), 0));
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        if (lostState(conn, r.get())) throw Lost{};
        const platform::Error err = serverError(conn, r.get(), e->tr.kind);
        r.reset();
        endFailed();
        throw err;
    }

    // One pipeline, then the replies in order. A token is spent once its transaction is known
    // to have landed.
    if (PQenterPipelineMode(conn) != 1) throw Lost{};
    bool sent = true;
    for (const Query& x : std::as_const(q)) {
        if (!sent) break;
        if (x.onServer) {
            sent = PQsendPrepare(conn, x.sql.constData(), x.text.constData(), 0, nullptr) == 1;
        } else if (x.prepared) {
            const int n = point(*x.values);
            sent = PQsendQueryPrepared(conn, x.sql.constData(), n, ptrs.data(), lengths.data(), formats.data(), 0) == 1;
        } else {
            const char* v[] = {x.value.constData()};
            sent = PQsendQueryParams(conn, x.sql.constData(), x.hasValue ? 1 : 0, nullptr, x.hasValue ? v : nullptr,
                                     nullptr, nullptr, 0) == 1;
        }
    }
    // From here a loss may have left the transaction open (its writes are done again) or, once
    // the COMMIT is out, landed: connected again, the token tells.
    if (withBegin) s.inTrans = true;
    if (withCommit) s.commitSent = true;
    if (!sent || PQpipelineSync(conn) != 1) throw Lost{};
    ServerResult result;
    ServerResult error;
    int errorAt = -1;
    bool lost = false;
    QVector<qint64> ids(flush.size(), 0);
    for (int k = 0; k < int(q.size()) && !lost; ++k) {
        ServerResult r(PQgetResult(conn));
        if (!r) {
            lost = true;
            break;
        }
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (q[k].onServer) *q[k].onServer = true;  // kept even when the transaction fails later
            const int f = int(flushAt.indexOf(k));
            if (f >= 0 && status == PGRES_TUPLES_OK && PQntuples(r.get()) == 1 && PQnfields(r.get()) == 1)
                ids[f] = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);  // an INSERT ... RETURNING
            if (k == statementAt) result = std::move(r);
        } else if (status == PGRES_PIPELINE_ABORTED) {
        } else if (lostState(conn, r.get())) {
            lost = true;
        } else if (!error) {
            error = std::move(r);
            errorAt = k;
        }
        // each query's replies end with a null
        for (int m = 0; m < 4; ++m) {
            const ServerResult more(PQgetResult(conn));
            if (!more) break;
        }
    }
    if (!lost) {
        const ServerResult sync(PQgetResult(conn));
        lost = !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC;
        lost = lost || PQexitPipelineMode(conn) != 1;
    }
    if (lost || !connected()) throw Lost{};  // the deferred writes stay deferred: sent again after the redo
    if (error) {
        result.reset();
        const platform::Error err = serverError(conn, error.get(), q[errorAt].kind);
        error.reset();
        endFailed();  // the deferred writes stay: the next try sends them again
        if (lifted && errorAt == parseAt) throw ShapeRefused{};
        throw err;
    }
    s.path = path;
    s.lockTimeoutMs = busy;
    s.lease = secret;
    s.leaseKnown = true;
    if (!flush.isEmpty()) {
        // written: now in the transaction's log, before the statement that sent them
        for (int f = 0; f < int(flush.size()); ++f) {
            ServerConnection::Deferred& d = *flush[f].second;
            if (ids[f] != 0) d.db->lastId_ = ids[f];
            s.log.append({d.db, d.sql, d.params});
        }
        s.deferred.clear();
    }
    if (withCommit) s.landed();
    return result;
}

// The writes of a transaction the server lost or rolled back, done again in a new one, each by

}  // namespace store
