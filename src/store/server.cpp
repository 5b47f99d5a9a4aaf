#include "store/errors.h"
#include "store/serverinternal.h"
#include "store/statementshape.h"
#include "store/values.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace store {

using namespace pq;

ServerDatabase::ServerDatabase(DBEngine& engine, ServerLogin login, QString schema, bool readOnly)
    : engine_(engine), login_(std::move(login)), schema_(std::move(schema)), readOnly_(readOnly) {}

ServerDatabase::~ServerDatabase() { close(); }

bool ServerDatabase::inTransaction() const { return shared_ && shared_->inTrans; }

QString ServerDatabase::cacheKey(const QString& text) const { return schema_ + QChar(0) + text; }

// The tables of the handle's schema with their columns, read in one query the first time the
// connection needs them and kept (TableCache, whole) until a statement of the engine's own
// changes a table (or the translator finds a column it does not know: another workstation may
// have added it). A name that is no table there has no columns.
const TableColumns* ServerDatabase::tableOf(const QString& name) const {
    if (!shared_) return nullptr;
    ServerConnection& s = *shared_;
    auto it = s.tables.constFind(schema_);
    if (it == s.tables.constEnd() || !it->whole()) {
        if (!readTables()) return nullptr;  // a lost connection: read again when it is back
        it = s.tables.constFind(schema_);
    }
    static const TableColumns none;
    const TableColumns* t = it->find(name);
    return t ? t : &none;
}

bool ServerDatabase::readTables() const {
    ServerConnection& s = *shared_;
    if (!connected()) return false;
    // The other schemas of the store that the connection found are read in the same query (the
    // test screen's handles then translate their first statements without a round trip of their
    // own); a schema already kept is read afresh with them.
    QStringList wanted{schema_};
    for (const QString& k : s.schemas)
        if (!wanted.contains(k)) wanted << k;
    const QByteArray names = (QLatin1Char('{') + wanted.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8();
    const char* v[] = {names.constData()};
    const ServerResult res(
        PQexecParams(s.conn,
                     "SELECT ns.nspname, c.relname, a.attname, format_type(a.atttypid, a.atttypmod), "
                     "a.attidentity <> '' FROM "
                     "pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace ns ON ns.oid = "
                     "c.relnamespace WHERE ns.nspname = ANY($1::text[]) AND a.attnum > 0 AND NOT "
                     "a.attisdropped ORDER BY ns.nspname, c.relname, a.attnum",
                     1, nullptr, v, nullptr, nullptr, 0));
    const PGresult* r = res.get();
    if (PQresultStatus(r) != PGRES_TUPLES_OK) return false;
    QHash<QString, QHash<QString, TableColumns>> all;
    for (const QString& k : wanted) all[k];
    for (int i = 0; i < PQntuples(r); ++i) {
        TableColumns& t = all[QString::fromUtf8(PQgetvalue(r, i, 0))][QString::fromUtf8(PQgetvalue(r, i, 1))];
        const QString c = QString::fromUtf8(PQgetvalue(r, i, 2));
        t.columns << c;
        t.types.insert(c, colTypeOfServerType(QString::fromUtf8(PQgetvalue(r, i, 3))));
        if (PQgetvalue(r, i, 4)[0] == 't' && t.key.isEmpty()) t.key = c;
    }
    for (auto it = all.begin(); it != all.end(); ++it) s.tables[it.key()].keepWhole(std::move(it.value()));
    return true;
}

void ServerDatabase::forgetTables(bool everySchema) {
    if (!shared_) return;
    if (everySchema)
        shared_->tables.clear();
    else
        shared_->tables.remove(schema_);
}

// A failed statement ended the server's transaction: its writes are done again at the next try.
void ServerDatabase::endFailed() {
    ServerConnection& s = *shared_;
    s.rollbackNow();
    if (s.inTrans) s.log.lose();
    s.inTrans = s.commitSent = false;
}

ServerDatabase::Entry& ServerDatabase::prepared(const QString& text, bool now) {
    ServerConnection& s = *shared_;
    Entry* e = &s.cache.get(cacheKey(text), [&](Entry& made) {
        made.tr = translateKept(postgresTranslator(), text, this, [&] { forgetTables(); });
        made.name = "zv" + QByteArray::number(++s.nextName);
    });
    if (!e->onServer && now) {
        if (!connected()) throw Lost{};
        // the statement's names are those of its schema when it is prepared
        QByteArray sql = e->tr.sql;
        ServerResult r;
        if (s.path != schema_) {
            r.reset(PQexec(s.conn, setPath(schema_).constData()));
            const bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
            if (!ok && lostState(s.conn, r.get())) throw Lost{};
            if (ok) {
                r.reset();
                s.path = schema_;
            }
        }
        if (!r) r.reset(PQprepare(s.conn, e->name.constData(), sql.constData(), 0, nullptr));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            if (lostState(s.conn, r.get())) throw Lost{};
            const platform::Error err = serverError(s.conn, r.get(), e->tr.kind);
            s.cache.remove(*e);
            if (s.inTrans) endFailed();  // the failed statement ended the transaction
            throw err;
        }
        e->onServer = true;
    }
    return *e;
}

// The prepared statement of a statement's shape, or of the statement itself (statementshape.h).
// A shape is prepared on the server at once, to learn whether it is refused (confirmShape), or
// in the pipeline that first runs it, whose caller falls back to the statement as it stands on
// ShapeRefused; the statement as it stands has nothing to fall back on: it is prepared in the
// pipeline that first runs it, in the same round trip.
ServerDatabase::Ready ServerDatabase::ready(const QString& sql, const QVariantList& params, bool confirmShape) {
    ServerConnection& s = *shared_;
    return shapeStatement(
        sql, params, s.cache, s.refused, [&](const QString& shape) -> Entry& { return prepared(shape, confirmShape); },
        [&](const QString& whole) -> Entry& { return prepared(whole, false); },
        [&](const QString& text) { return cacheKey(text); });
}

void ServerDatabase::refuseShape(const QString& text) {
    ServerConnection& s = *shared_;
    const QString key = cacheKey(text);
    s.refused.add(key);
    if (Entry* e = s.cache.find(key)) s.cache.remove(*e);
}

ServerDatabase::Bound ServerDatabase::bind(Entry& e, const QVariantList& params) {
    const Translation& tr = e.tr;
    checkParameterCount(tr.parameters, params.size());
    QVector<Param> own;
    if (!tr.clientSelect.isEmpty()) {
        if (!local_) {
            if (sqlite3_open_v2(":memory:", &local_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
                throw engineError(err::DiskFull);
            registerFunctions(local_, engine_);
        }
        sqlite3_stmt*& st = localCache_[QString::fromUtf8(tr.clientSelect)];
        if (!st && sqlite3_prepare_v2(local_, tr.clientSelect.constData(), int(tr.clientSelect.size()), &st, nullptr) !=
                       SQLITE_OK) {
            const platform::Error err = sqliteError(local_, sqlite3_errcode(local_), tr.kind, schema_);
            localCache_.remove(QString::fromUtf8(tr.clientSelect));
            throw err;
        }
        const int n = sqlite3_bind_parameter_count(st);
        for (int i = 0; i < n && i < params.size(); ++i) bindValue(st, i + 1, params[i]);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            const platform::Error err = sqliteError(local_, rc, tr.kind, schema_);
            sqlite3_reset(st);
            throw err;
        }
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            Param p;
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: p.null = true; break;
            case SQLITE_INTEGER: p.bytes = QByteArray::number(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: p.bytes = QByteArray::number(sqlite3_column_double(st, c), 'g', 17); break;
            case SQLITE_BLOB:
                p.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                p.binary = true;
                break;
            default:
                p.bytes =
                    QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                break;
            }
            own.append(p);
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    const int n = int(tr.binds.size());
    Bound b;
    b.values.resize(n);
    for (int k = 0; k < n; ++k) {
        const int i = tr.binds[k];
        b.values[k] = i >= 0 ? paramOf(params[i]) : own.value(-1 - i);
    }
    return b;
}

// The writes of a transaction the server lost or rolled back, done again in a new one, each by
// the handle that wrote it.
void ServerDatabase::redo() {
    ServerConnection& s = *shared_;
    if (s.log.redoing()) throw Lost{};  // lost again while it was being done again: from the start
    s.log.redo([](const ServerConnection::Write& w) { w.db->writeOne(w.sql, w.params); },
               [&] {
                   if (s.inTrans) s.rollbackNow();
                   s.inTrans = false;
               });
}

int ServerDatabase::writeOne(const QString& sql, const QVariantList& params, bool withCommit) {
    ServerConnection& s = *shared_;
    // A new shape is prepared in the round trip that runs it (while a lost transaction is being
    // done again, at once, as each of its writes was prepared before).
    Ready r = ready(sql, params, s.log.redoing());
    if (s.log.lost()) redo();  // a shape the server refused ended the open transaction
    if (r.e->tr.kind == StatementKind::Select) throw engineError(err::SelectNotExecutable);
    ServerResult res;
    try {
        res = send(r.e, r.values, !s.inTrans, withCommit, r.text != sql);
    } catch (const ShapeRefused&) {
        refuseShape(r.text);
        if (s.log.lost()) redo();  // the refusal ended the open transaction
        r = ready(sql, params);
        if (s.log.lost()) redo();
        if (r.e->tr.kind == StatementKind::Select) throw engineError(err::SelectNotExecutable);
        res = send(r.e, r.values, !s.inTrans, withCommit);
    }
    Entry& e = *r.e;
    const int changed = QByteArray(PQcmdTuples(res.get())).toInt();
    if (e.tr.returnsKey && PQntuples(res.get()) == 1) lastId_ = std::strtoll(PQgetvalue(res.get(), 0, 0), nullptr, 10);
    if (changesTables(e.tr)) {
        forgetTables(true);
        s.refused.clear();
    }
    return changed;
}

bool ServerDatabase::tokenLanded() {
    ServerConnection& s = *shared_;
    const char* v[] = {s.token.value.constData()};
    const QByteArray sql = "SELECT 1 FROM " + serverIdent(s.token.schema).toUtf8() + ".zorvet_commit WHERE token = $1";
    const ServerResult r(PQexecParams(s.conn, sql.constData(), 1, nullptr, v, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw Lost{};
    const bool landed = PQntuples(r.get()) == 1;
    if (landed) s.token.landed();
    return landed;
}

// A COMMIT that had no reply: connected again, the token says whether the transaction landed
// (it is over) or not (its writes are done again before anything else).
void ServerDatabase::resolveCommit() {
    ServerConnection& s = *shared_;
    if (!s.commitSent) return;
    if (tokenLanded()) {
        s.ownLanded = s.ownBy != nullptr;
        s.endTransaction();
    } else {
        s.commitSent = false;
        s.ownBy = nullptr;
        s.log.lose();
    }
}

void ServerDatabase::commitNow() {
    ServerConnection& s = *shared_;
    if (!s.deferred.isEmpty()) {
        send(nullptr, {}, false, true);  // the deferred writes and the COMMIT, together
        return;
    }
    s.commitSent = true;
    const ServerResult r(PQexec(s.conn, "COMMIT"));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status == PGRES_COMMAND_OK) {
        s.landed();
        return;
    }
    if (lostState(s.conn, r.get())) throw Lost{};  // commitSent stays: connected again, the token tells
    const platform::Error err = serverError(s.conn, r.get(), StatementKind::Other);
    s.rollbackNow();
    s.commitSent = false;
    s.inTrans = false;
    s.log.lose();  // the transaction is gone; the next try does it again
    throw err;
}

std::unique_ptr<Recordset> ServerDatabase::openRecordset(const QString& sql, const QVariantList& params) {
    checkOpen();
    ServerConnection& s = *shared_;
    for (int attempt = 0;; ++attempt) {
        try {
            if (!connected()) connectNow();
            // the transaction's writes come first, so the read sees them
            resolveCommit();
            if (s.log.lost()) redo();
            // A new shape is prepared in the round trip that runs it.
            Ready ready_ = ready(sql, params, false);
            if (s.log.lost()) redo();  // a shape the server refused ended the open transaction
            ServerResult res;
            try {
                res = send(ready_.e, ready_.values, false, false, ready_.text != sql);
            } catch (const ShapeRefused&) {
                refuseShape(ready_.text);
                if (s.log.lost()) redo();  // the refusal ended the open transaction
                ready_ = ready(sql, params);
                if (s.log.lost()) redo();
                res = send(ready_.e, ready_.values);
            }
            const PGresult* r = res.get();
            const int nf = PQnfields(r);
            if (nf == 0) throw engineError(err::InvalidOperation);
            const int count = PQntuples(r);
            QStringList names;
            QVector<QVector<QVariant>> cols(nf);
            for (int c = 0; c < nf; ++c) {
                names << QString::fromUtf8(PQfname(r, c));
                const Oid t = PQftype(r, c);
                cols[c].reserve(count);
                for (int row = 0; row < count; ++row) cols[c].append(readValue(r, row, c, t));
            }
            return std::make_unique<Recordset>(Recordset::ByColumns{}, names, std::move(cols), count);
        } catch (const Lost&) {
            dropConnection();
            if (attempt > 0) throw connectionError(serverName(login_.conninfo), QStringLiteral("соединение потеряно"));
        }
    }
}

int ServerDatabase::execute(const QString& sql, const QVariantList& params, bool inWorkspace, bool deferred) {
    checkOpen();
    if (readOnly_) throw engineError(err::ReadOnly);
    ServerConnection& s = *shared_;
    for (int attempt = 0;; ++attempt) {
        try {
            if (!connected()) connectNow();
            // the write committed on its own before, whose COMMIT had no reply, asked again
            const bool again = !inWorkspace && s.ownBy == this && s.ownSql == sql && s.ownParams == params;
            resolveCommit();
            if (s.ownLanded) {
                s.ownLanded = false;
                s.ownBy = nullptr;
                if (again) return 1;  // NB: the count of the lost reply is not known
            }
            if (s.log.lost()) redo();
            if (deferred && inWorkspace && !s.log.redoing()) {
                // refused now when it cannot be translated or prepared; written with what comes next
                const Ready r = ready(sql, params);
                if (s.log.lost()) redo();  // a shape the server refused ended the open transaction
                if (r.e->tr.kind == StatementKind::Select) throw engineError(err::SelectNotExecutable);
                s.deferred.append({this, r.text, bind(*r.e, r.values), sql, params, r.e->tr.kind});
                return 0;
            }
            if (!inWorkspace) {
                s.ownBy = this;
                s.ownSql = sql;
                s.ownParams = params;
            }
            const int changed = writeOne(sql, params, !inWorkspace && !s.inTrans);
            if (inWorkspace || s.inTrans) s.log.append({this, sql, params});
            s.ownBy = nullptr;
            return changed;
        } catch (const Lost&) {
            dropConnection();
            if (attempt > 0) throw connectionError(serverName(login_.conninfo), QStringLiteral("соединение потеряно"));
        } catch (const platform::Error&) {
            if (!s.commitSent) s.ownBy = nullptr;  // else the retry of this call asks the token
            throw;
        }
    }
}

void ServerDatabase::commit() {
    if (closed_ || !shared_) return;
    ServerConnection& s = *shared_;
    for (int attempt = 0;; ++attempt) {
        try {
            if (!s.inTrans && !s.log.lost() && !s.commitSent && s.deferred.isEmpty()) return;
            if (!connected()) connectNow();
            if (s.commitSent) {
                resolveCommit();
                if (!s.log.lost() && s.deferred.isEmpty()) return;  // it landed
            }
            if (s.log.lost()) redo();
            commitNow();
            return;
        } catch (const Lost&) {
            dropConnection();
            if (attempt > 0) throw connectionError(serverName(login_.conninfo), QStringLiteral("соединение потеряно"));
        }
    }
}

void ServerDatabase::rollback() {
    if (!shared_) return;
    ServerConnection& s = *shared_;
    if (s.inTrans) s.rollbackNow();
    s.endTransaction();
}

QStringList ServerDatabase::fieldNames(const QString& table) {
    checkOpen();
    if (!connected()) connectNow();
    forgetTables();  // read as the server has them now
    const QStringList c = columns(table);
    if (c.isEmpty()) throw engineError(err::ItemNotFound, table);
    return c;
}

QStringList ServerDatabase::knownColumns(const QString& table) {
    checkOpen();
    if (!connected()) connectNow();
    return columns(table);
}

void ServerDatabase::addColumn(const QString& table, const QString& name, int type, bool inWorkspace) {
    if (name.trimmed().isEmpty()) throw engineError(err::InvalidOperation);
    if (readOnly_) throw engineError(err::ReadOnly);
    forgetTables();
    if (columnType(table, name) != ColType::Unknown || columns(table).contains(name.toLower())) return;
    execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(serverIdent(table.toLower()), serverIdent(name.toLower()), QLatin1String(serverTypeOfField(type))),
            {}, inWorkspace);
    forgetTables(true);
}

int ServerDatabase::readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                             void* f) {
    const std::unique_ptr<Recordset> rs = openRecordset(sql, params);
    const int n = rs->RecordCount();
    const QVector<QVector<QVariant>> cols = rs->GetRows(n);
    for (int row = 0; row < n; ++row) onRow(f, RowReader(&cols, row));
    return n;
}

void ServerDatabase::continueKeysAfter(const QString&, qint64) { throw engineError(err::InvalidOperation); }

void ServerDatabase::traceStatements(std::function<void(const QString&)>) { throw engineError(err::InvalidOperation); }

}  // namespace store
