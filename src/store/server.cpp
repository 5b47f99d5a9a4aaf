#include "store/server.h"
#include "store/errors.h"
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

namespace {

// The connection is gone (or going): the caller connects again and carries on.
struct Lost {
    QString cause;
};

// PostgreSQL's type oids the reader knows.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kUnknown = 705, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kNumeric = 1700;

QString firstLine(const char* s) {
    QString m = QString::fromUtf8(s ? s : "").trimmed();
    const int nl = int(m.indexOf(QLatin1Char('\n')));
    return nl < 0 ? m : m.left(nl).trimmed();
}

bool lostState(pg_conn* conn, const PGresult* res) {
    if (!conn || PQstatus(conn) == CONNECTION_BAD) return true;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return res == nullptr;
    const QByteArray s(state);
    // connection exceptions; the server shutting down or starting
    return s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03";
}

ColType colTypeOfServerType(const QString& t) {
    if (t == QLatin1String("bigint") || t == QLatin1String("integer")) return ColType::Integer;
    if (t == QLatin1String("smallint") || t == QLatin1String("boolean")) return ColType::YesNo;
    if (t == QLatin1String("date")) return ColType::Date;
    if (t.startsWith(QLatin1String("time without"))) return ColType::Time;
    if (t.startsWith(QLatin1String("timestamp"))) return ColType::DateTime;
    if (t == QLatin1String("text") || t.startsWith(QLatin1String("character"))) return ColType::Text;
    if (t == QLatin1String("real") || t == QLatin1String("double precision")) return ColType::Single;
    if (t == QLatin1String("bytea")) return ColType::Blob;
    return ColType::Unknown;
}

const char* serverTypeOfField(int type) {
    switch (type) {
    case dbBoolean: return "smallint";
    case dbSingle: return "real";
    case dbDouble: return "double precision";
    case dbDate: return "timestamp";
    case dbText:
    case dbMemo: return "text";
    case dbLongBinary: return "bytea";
    default: return "bigint";
    }
}

QVariant readValue(const PGresult* res, int row, int col, Oid type) {
    if (PQgetisnull(res, row, col)) return QVariant();
    const char* s = PQgetvalue(res, row, col);
    const int n = PQgetlength(res, row, col);
    switch (type) {
    case kBool: return QVariant(s[0] == 't');
    case kInt2: return QVariant(std::strtoll(s, nullptr, 10) != 0);  // yes/no columns
    case kInt4:
    case kInt8: {
        const qlonglong v = std::strtoll(s, nullptr, 10);
        if (v >= INT_MIN && v <= INT_MAX) return QVariant(int(v));
        return QVariant(v);
    }
    case kNumeric: {
        const QByteArray b(s, n);
        if (!b.contains('.')) {
            bool ok = false;
            const qlonglong v = b.toLongLong(&ok);
            if (ok) return v >= INT_MIN && v <= INT_MAX ? QVariant(int(v)) : QVariant(v);
        }
        return QVariant(b.toDouble());
    }
    case kFloat4: return QVariant(double(QByteArray(s, n).toFloat()));
    case kFloat8: return QVariant(QByteArray(s, n).toDouble());
    case kDate: {
        QDate d;
        if (parseStoreDate(s, n, d)) return QVariant(d);
        break;
    }
    case kTime: {
        QTime t;
        if (n >= 8 && parseStoreTime(s, 8, t)) return QVariant(t);
        break;
    }
    case kTimestamp: {
        QDate d;
        QTime t;
        if (n >= 19 && parseStoreDate(s, 10, d) && parseStoreTime(s + 11, 8, t)) return QVariant(QDateTime(d, t));
        break;
    }
    case kBytea: {
        size_t len = 0;
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &len);
        QByteArray out(reinterpret_cast<const char*>(b), qsizetype(len));
        PQfreemem(b);
        return QVariant(out);
    }
    default: break;
    }
    return QVariant(QString::fromUtf8(s, n));
}

// A value sent to the server: text (or bytes), or null.
struct Param {
    QByteArray bytes;
    bool null = false;
    bool binary = false;
};

Param paramOf(const QVariant& v) {
    Param p;
    if (!v.isValid() || v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
        p.null = true;
        return p;
    }
    switch (v.typeId()) {
    case QMetaType::Nullptr: p.null = true; break;
    case QMetaType::Bool: p.bytes = v.toBool() ? "1" : "0"; break;
    case QMetaType::Double:
    case QMetaType::Float: p.bytes = QByteArray::number(v.toDouble(), 'g', 17); break;
    case QMetaType::QByteArray:
        p.bytes = v.toByteArray();
        p.binary = true;
        break;
    case QMetaType::QDate: p.bytes = storeDate(v.toDate()).toLatin1(); break;
    case QMetaType::QTime: p.bytes = storeTime(v.toTime()).toLatin1(); break;
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        p.bytes = storeDateTime(t.date(), t.time()).toLatin1();
        break;
    }
    default: p.bytes = v.toString().toUtf8(); break;
    }
    return p;
}

QByteArray newToken() {
    quint64 w[2];
    QRandomGenerator::system()->fillRange(w);
    return QByteArray::number(w[0], 16).rightJustified(16, '0') + QByteArray::number(w[1], 16).rightJustified(16, '0');
}

bool refusedLogin(const QString& m) {
    return m.contains(QLatin1String("password authentication failed")) ||
           m.contains(QLatin1String("authentication failed")) ||
           (m.contains(QLatin1String("role \"")) && m.contains(QLatin1String("does not exist"))) ||
           m.contains(QLatin1String("no password supplied")) || m.contains(QLatin1String("no pg_hba.conf entry"));
}

platform::Error connectionError(const QString& server, const QString& cause) {
    return platform::Error(err::ServerConnection,
                           QStringLiteral("Не удается подключиться к серверу базы данных '%1': %2").arg(server, cause));
}

// The server as a message names it: its hosts and ports, no other setting.
QString serverName(const QString& conninfo) {
    char* msg = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.toUtf8().constData(), &msg);
    if (!opts) {
        PQfreemem(msg);
        return conninfo;
    }
    QString host, port, db;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val) continue;
        const QByteArray k(o->keyword);
        if (k == "host" || (k == "hostaddr" && host.isEmpty()))
            host = QString::fromUtf8(o->val);
        else if (k == "port")
            port = QString::fromUtf8(o->val);
        else if (k == "dbname")
            db = QString::fromUtf8(o->val);
    }
    PQconninfoFree(opts);
    QString out = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty()) out += QLatin1Char(':') + port;
    if (!db.isEmpty()) out += QLatin1Char('/') + db;
    return out;
}

}  // namespace

QString serverIdent(const QString& name) {
    QString r = name;
    r.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

pg_conn* serverConnect(const ServerLogin& login) {
    const QByteArray conninfo = login.conninfo.toUtf8(), user = login.user.toUtf8(), password = login.password.toUtf8();
    // connect_timeout first, so that the connection string may set its own
    const char* keys[] = {"connect_timeout", "dbname", "user", "password", "application_name", nullptr};
    const char* values[] = {"5", conninfo.constData(), user.constData(), password.constData(), "zorvet", nullptr};
    pg_conn* c = PQconnectdbParams(keys, values, 1);
    if (c && PQstatus(c) == CONNECTION_OK) {
        PQsetClientEncoding(c, "UTF8");
        // the server's notices (a NOTICE of a statement, a WARNING) are not the workstation's
        // output: libpq would write them to its standard error
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        return c;
    }
    const QString cause = c ? firstLine(PQerrorMessage(c)) : QStringLiteral("нет памяти");
    PQfinish(c);
    if (refusedLogin(cause)) throw engineError(err::BadAccount);
    throw connectionError(serverName(login.conninfo), cause.isEmpty() ? QStringLiteral("нет ответа") : cause);
}

platform::Error serverError(pg_conn* conn, const pg_result* res, StatementKind kind) {
    const char* st = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray state(st ? st : "");
    const QString msg = firstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    const char* col = res ? PQresultErrorField(res, PG_DIAG_COLUMN_NAME) : nullptr;
    auto quoted = [&] {  // the first "..." of the message
        const int a = int(msg.indexOf(QLatin1Char('"')));
        const int b = a < 0 ? -1 : int(msg.indexOf(QLatin1Char('"'), a + 1));
        return b > a ? msg.mid(a + 1, b - a - 1) : QString();
    };
    if (state == "40001" || state == "55P03") return engineError(err::Locked);
    if (state == "40P01") return engineError(err::LockedByUser);
    if (state == "28P01" || state == "28000") return engineError(err::BadAccount);
    if (state == "42703") return engineError(err::ItemNotFound, quoted());
    if (state.startsWith("22")) return engineError(err::TypeMismatch);
    if (state == "23505") return engineError(err::DuplicateKey);
    if (state == "23502") return engineError(err::NullNotAllowed, col ? QString::fromUtf8(col) : quoted());
    if (state.startsWith("23")) return engineError(err::RuleViolation);
    if (state == "42P01") return engineError(err::TableNotFound, quoted());
    if (state == "42883") return engineError(err::UndefinedFunction, quoted());
    if (state == "42702") return engineError(err::AmbiguousField, quoted());
    if (state == "42701") return engineError(err::FieldDefinedTwice);
    if (state == "42501" || state == "25006") return engineError(err::ReadOnly);
    if (state == "42804" || state == "42846") return engineError(err::TypeMismatch);
    if (state == "42601" || state.startsWith("42"))
        return engineError(kind == StatementKind::Insert   ? err::InsertSyntax
                           : kind == StatementKind::Update ? err::UpdateSyntax
                                                           : err::SyntaxError);
    if (state == "53100") return engineError(err::DiskFull);
    if (state.startsWith("58")) return engineError(err::DiskIo);
    return engineError(err::Reserved, msg);
}

// ---- ServerDatabase ---------------------------------------------------------------------------

struct ServerDatabase::Entry {
    Translation tr;
    QByteArray name;         // of the prepared statement
    bool onServer = false;   // prepared on the current connection
    bool returnsId = false;  // an INSERT that gives its new key back
};

// The values of a prepared statement's parameters, as they go to the server.
struct ServerDatabase::Bound {
    QVector<Param> values;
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
    QString path;                                  // the search_path the server has now; empty when not known
    int lockTimeoutMs = -1;                        // the lock_timeout it has now; -1 when not known
    QHash<QString, ServerDatabase::Entry*> cache;  // by schema and text
    QSet<QString> badShapes;                       // shapes the server would not prepare: their statements run whole
    QSet<QString> schemas;                         // the schemas found there
    // the tables of each schema read, with their columns
    QHash<QString, QHash<QString, ServerDatabase::Table>> tables;
    int nextName = 0;
    int handles = 0;  // open handles on it

    bool inTrans = false;     // a transaction is open on the server (or was, before a loss)
    bool lostTrans = false;   // the connection was lost with the transaction open: redo first
    bool commitSent = false;  // COMMIT went out and no reply came
    bool redoing = false;
    QByteArray token;  // of the open (or last) transaction, in tokenSchema's zorvet_commit
    QString tokenSchema;
    QByteArray spent;  // the token of the last transaction known to have landed: deleted in the next
    QString spentSchema;
    QVector<Write> log;  // the writes of the open transaction, in order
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
    }
    void endTransaction() {
        inTrans = lostTrans = commitSent = false;
        log.clear();
        deferred.clear();
    }
    void landed() {
        endTransaction();
        spent = token;
        spentSchema = tokenSchema;
    }
    void rollbackNow() {
        if (conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE)
            PQclear(PQexec(conn, "ROLLBACK"));
        forgetSession();
    }
    ~ServerConnection() {
        for (ServerDatabase::Entry* e : std::as_const(cache)) delete e;
        // a child's copy of its parent's connection is left alone: ending it would end the parent's
        if (conn && pid == qint64(::getpid())) PQfinish(conn);
    }
};

ServerDatabase::ServerDatabase(DBEngine& engine, ServerLogin login, QString schema, bool readOnly)
    : engine_(engine), login_(std::move(login)), schema_(std::move(schema)), readOnly_(readOnly) {}

ServerDatabase::~ServerDatabase() { close(); }

bool ServerDatabase::connected() const { return shared_ && shared_->conn && PQstatus(shared_->conn) == CONNECTION_OK; }

bool ServerDatabase::inTransaction() const { return shared_ && shared_->inTrans; }

QString ServerDatabase::cacheKey(const QString& text) const { return schema_ + QChar(0) + text; }

void ServerDatabase::dropConnection() {
    ServerConnection& s = *shared_;
    if (s.conn) PQfinish(s.conn);
    s.conn = nullptr;
    s.forgetSession();
    for (Entry* e : std::as_const(s.cache)) e->onServer = false;
    if (s.inTrans) {
        // the server rolled it back, unless its COMMIT went out
        s.inTrans = false;
        s.lostTrans = !s.commitSent && !s.log.isEmpty();
    }
}

namespace {
// A server too busy to take the connection now: its connect timeout ran out, its connection
// slots are full, it cannot start a backend at the moment, or it is starting up.
bool busyServer(const QString& cause) {
    return cause.contains(QLatin1String("timeout expired")) || cause.contains(QLatin1String("too many clients")) ||
           cause.contains(QLatin1String("too many connections")) ||
           cause.contains(QLatin1String("connection slots are reserved")) ||
           cause.contains(QLatin1String("could not fork")) || cause.contains(QLatin1String("is starting up"));
}

// Workstations that all connect at once (a room starting its tests together) can find the
// server busy; each tries again after a random pause that grows with its tries, within the
// engine's reconnect window, so that they spread out instead of failing together.
pg_conn* connectSpread(const ServerLogin& login, qint64 window) {
    QElapsedTimer t;
    t.start();
    for (int k = 0;; ++k) {
        try {
            return serverConnect(login);
        } catch (const platform::Error& e) {
            if (e.number() != err::ServerConnection || !busyServer(e.text())) throw;
            const int cap = std::min(2000, 100 << std::min(k, 5));
            const int pause = int(QRandomGenerator::global()->bounded(cap / 2, cap + 1));
            if (t.elapsed() + pause >= window) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
}

QByteArray setPath(const QString& schema) { return "SET search_path TO " + serverIdent(schema).toUtf8(); }
}  // namespace

void ServerDatabase::connectNow() {
    dropConnection();
    pg_conn* c = connectSpread(login_, engine_.reconnectWindowMs());
    const QString set = QStringLiteral(
                            "SET search_path TO %1; SET synchronous_commit TO on; SET lock_timeout TO %2; "
                            "SET datestyle TO ISO, YMD; SET extra_float_digits TO 1; SET TIME ZONE 'UTC'")
                            .arg(serverIdent(schema_))
                            .arg(engine_.busyTimeoutMs());
    PGresult* r = PQexec(c, set.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const platform::Error e = ok ? platform::Error(0, {}) : serverError(c, r, StatementKind::Other);
    PQclear(r);
    if (!ok) {
        PQfinish(c);
        throw e;
    }
    shared_->conn = c;
    shared_->path = schema_;
    shared_->lockTimeoutMs = engine_.busyTimeoutMs();
}

ServerPool::ServerPool() = default;
ServerPool::~ServerPool() = default;
void ServerPool::clear() { list_.clear(); }

namespace {
QByteArray poolKey(const ServerLogin& l) { return (l.conninfo + QChar(0) + l.user + QChar(0) + l.password).toUtf8(); }
constexpr size_t kPooledLogins = 4;  // connections of other logins than the last ones are ended
constexpr int kNameLength = 63;      // the longest name of the server's (NAMEDATALEN - 1)
}  // namespace

void ServerDatabase::open() {
    closed_ = false;
    // a name longer than the server's names are is no schema of it
    if (schema_.size() > kNameLength) throw engineError(err::FileNotFound, schema_.left(kNameLength) + QChar(0x2026));
    if (!shared_) {
        auto& list = engine_.serverPool_->list_;
        const QByteArray key = poolKey(login_);
        const qint64 pid = qint64(::getpid());
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c->pid != pid; }), list.end());
        for (const auto& c : list)
            if (c->key == key) shared_ = c;
        if (!shared_) {
            for (auto it = list.begin(); list.size() >= kPooledLogins && it != list.end();) {
                if (it->use_count() == 1)
                    it = list.erase(it);
                else
                    ++it;
            }
            shared_ = std::make_shared<ServerConnection>();
            shared_->key = key;
            shared_->pid = pid;
            list.push_back(shared_);
        }
        ++shared_->handles;
    }
    ServerConnection& s = *shared_;
    if (s.schemas.contains(schema_)) return;  // it was there when the connection found it
    if (!connected()) connectNow();
    const QByteArray name = schema_.toUtf8();
    const char* v[] = {name.constData()};
    PGresult* r =
        PQexecParams(s.conn, "SELECT 1 FROM pg_namespace WHERE nspname = $1", 1, nullptr, v, nullptr, nullptr, 0);
    const bool found = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    PQclear(r);
    if (!found) {
        close();
        throw engineError(err::FileNotFound, schema_);
    }
    s.schemas.insert(schema_);
}

void ServerDatabase::checkOpen() const {
    if (closed_) throw platform::Error(3420, QStringLiteral("Объект недопустим или больше не задан."));
}

void ServerDatabase::close() {
    closed_ = true;
    if (!shared_) return;
    ServerConnection& s = *shared_;
    const auto mine = [this](const ServerConnection::Write& w) { return w.db == this; };
    const bool wrote = std::any_of(s.log.cbegin(), s.log.cend(), mine);
    s.log.erase(std::remove_if(s.log.begin(), s.log.end(), mine), s.log.end());
    s.deferred.erase(std::remove_if(s.deferred.begin(), s.deferred.end(),
                                    [this](const ServerConnection::Deferred& d) { return d.db == this; }),
                     s.deferred.end());
    if (s.ownBy == this) {
        s.ownBy = nullptr;
        s.ownLanded = false;
    }
    if (wrote || s.handles <= 1) {
        if (s.commitSent && !s.log.isEmpty()) {
            // landed or not, the token tells the others when they carry on
        } else if (s.inTrans || s.lostTrans || s.commitSent) {
            // the server's transaction held this handle's writes: it is rolled back, and the
            // others' writes are done again at their next statement
            if (s.inTrans) s.rollbackNow();
            const bool others = !s.log.isEmpty();
            const QVector<ServerConnection::Write> keep = s.log;
            s.endTransaction();
            s.log = keep;
            s.lostTrans = others;
        }
    }
    if (--s.handles <= 0) {
        s.handles = 0;
        if (s.conn && (PQstatus(s.conn) != CONNECTION_OK || PQtransactionStatus(s.conn) != PQTRANS_IDLE)) {
            PQfinish(s.conn);  // never kept in a state the next open could not use
            s.conn = nullptr;
            s.forgetSession();
            for (Entry* e : std::as_const(s.cache)) e->onServer = false;
        }
        s.endTransaction();
    }
    shared_.reset();
    for (sqlite3_stmt* st : std::as_const(localCache_)) sqlite3_finalize(st);
    localCache_.clear();
    if (local_) sqlite3_close_v2(local_);
    local_ = nullptr;
}

int ServerDatabase::backendPid() const { return connected() ? PQbackendPID(shared_->conn) : 0; }

// The tables of the handle's schema with their columns, read in one query the first time the
// connection needs them and kept until a statement of the engine's own changes a table (or the
// translator finds a column it does not know: another workstation may have added it). A name
// that is no table there has no columns.
const QHash<QString, ServerDatabase::Table>* ServerDatabase::schemaTables() const {
    if (!shared_) return nullptr;
    ServerConnection& s = *shared_;
    auto it = s.tables.constFind(schema_);
    if (it != s.tables.constEnd()) return &*it;
    if (!connected()) return nullptr;  // read when the connection is back
    const QByteArray name = schema_.toUtf8();
    const char* v[] = {name.constData()};
    PGresult* r = PQexecParams(s.conn,
                               "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                               "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                               "WHERE ns.nspname = $1 AND a.attnum > 0 AND NOT a.attisdropped "
                               "ORDER BY c.relname, a.attnum",
                               1, nullptr, v, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        PQclear(r);
        return nullptr;  // a lost connection: read again when it is back
    }
    QHash<QString, Table> all;
    for (int i = 0; i < PQntuples(r); ++i) {
        Table& t = all[QString::fromUtf8(PQgetvalue(r, i, 0))];
        const QString c = QString::fromUtf8(PQgetvalue(r, i, 1));
        t.columns << c;
        t.types.insert(c, colTypeOfServerType(QString::fromUtf8(PQgetvalue(r, i, 2))));
    }
    PQclear(r);
    return &*s.tables.insert(schema_, std::move(all));
}

void ServerDatabase::forgetTables(bool everySchema) {
    if (!shared_) return;
    if (everySchema)
        shared_->tables.clear();
    else
        shared_->tables.remove(schema_);
}

ColType ServerDatabase::columnType(const QString& table, const QString& column) const {
    const QHash<QString, Table>* all = schemaTables();
    if (!all) return ColType::Unknown;
    auto it = all->constFind(table.toLower());
    return it == all->constEnd() ? ColType::Unknown : it->types.value(column.toLower(), ColType::Unknown);
}

QStringList ServerDatabase::columns(const QString& table) const {
    const QHash<QString, Table>* all = schemaTables();
    return all ? all->value(table.toLower()).columns : QStringList();
}

// A failed statement ended the server's transaction: its writes are done again at the next try.
void ServerDatabase::endFailed() {
    ServerConnection& s = *shared_;
    s.rollbackNow();
    if (s.inTrans) s.lostTrans = !s.log.isEmpty();
    s.inTrans = s.commitSent = false;
}

ServerDatabase::Entry& ServerDatabase::prepared(const QString& text, bool now) {
    ServerConnection& s = *shared_;
    const QString key = cacheKey(text);
    auto it = s.cache.find(key);
    Entry* e = it == s.cache.end() ? nullptr : *it;
    if (!e) {
        Translation tr = postgresTranslator().translate(text, this);
        if (tr.unknownTypes && (tr.kind == StatementKind::Insert || tr.kind == StatementKind::Update)) {
            forgetTables();
            tr = postgresTranslator().translate(text, this);
        }
        e = new Entry;
        e->tr = std::move(tr);
        e->name = "zv" + QByteArray::number(++s.nextName);
        if (e->tr.kind == StatementKind::Insert && e->tr.table == QLatin1String("oprosi") &&
            columns(QStringLiteral("oprosi")).contains(QStringLiteral("oprosid"))) {
            e->tr.sql += " RETURNING oprosid";
            e->returnsId = true;
        }
        if (s.cache.size() >= 384 && s.deferred.isEmpty()) {  // the three schemas' statements
            for (Entry* old : std::as_const(s.cache)) {
                if (old->onServer && connected()) {
                    const QByteArray d = "DEALLOCATE " + old->name;
                    PQclear(PQexec(s.conn, d.constData()));
                }
                delete old;
            }
            s.cache.clear();
        }
        s.cache.insert(key, e);
    }
    if (!e->onServer && now) {
        if (!connected()) throw Lost{};
        // the statement's names are those of its schema when it is prepared
        QByteArray sql = e->tr.sql;
        PGresult* r = nullptr;
        if (s.path != schema_) {
            r = PQexec(s.conn, setPath(schema_).constData());
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok && lostState(s.conn, r)) {
                PQclear(r);
                throw Lost{};
            }
            if (ok) {
                PQclear(r);
                r = nullptr;
                s.path = schema_;
            }
        }
        if (!r) r = PQprepare(s.conn, e->name.constData(), sql.constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            if (lostState(s.conn, r)) {
                PQclear(r);
                throw Lost{};
            }
            const platform::Error err = serverError(s.conn, r, e->tr.kind);
            PQclear(r);
            s.cache.remove(key);
            delete e;
            if (s.inTrans) endFailed();  // the failed statement ended the transaction
            throw err;
        }
        PQclear(r);
        e->onServer = true;
    }
    return *e;
}

// The statement's literals are lifted first, as on SQLite, so that every statement of one shape
// shares one prepared statement. A shape the server refuses although the statement itself may
// pass (a value whose type only its literal tells) is remembered, and its statements run whole.
ServerDatabase::Ready ServerDatabase::ready(const QString& sql, const QVariantList& params) {
    ServerConnection& s = *shared_;
    Shape shape = liftLiterals(sql);
    if (shape.lifted() && !s.badShapes.contains(cacheKey(shape.text))) {
        Entry* e = nullptr;
        try {
            e = &prepared(shape.text);
        } catch (const platform::Error&) {
            if (s.badShapes.size() >= 384) s.badShapes.clear();
            s.badShapes.insert(cacheKey(shape.text));
        }
        if (e) {
            checkParameterCount(shape.callerParameters(), params.size());
            return Ready{e, shape.values(params), shape.text};
        }
    }
    // the statement as it stands has nothing to fall back on: it is prepared in the pipeline
    // that first runs it, in the same round trip
    Entry& e = prepared(sql, false);
    checkParameterCount(e.tr.parameters, params.size());
    return Ready{&e, params, sql};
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

namespace {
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
pg_result* ServerDatabase::send(Entry* e, const QVariantList& params, bool withBegin, bool withCommit) {
    ServerConnection& s = *shared_;
    Bound b;
    if (e) b = bind(*e, params);
    if (!connected()) throw Lost{};
    pg_conn* conn = s.conn;

    // The writes deferred before go first, each with its own statement (prepared in the same
    // pipeline when the connection does not have it yet).
    QVector<std::pair<Entry*, ServerConnection::Deferred*>> flush;
    if (!s.redoing)
        for (ServerConnection::Deferred& d : s.deferred) flush.append({&d.db->prepared(d.text, false), &d});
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
    if (withBegin) {
        s.token = newToken();
        s.tokenSchema = flush.isEmpty() ? schema_ : flush.front().second->db->schema_;
        q.append({"BEGIN", false, {}, false, nullptr, StatementKind::Other});
        q.append({"INSERT INTO " + serverIdent(s.tokenSchema).toUtf8() + ".zorvet_commit (token) VALUES ($1)", false,
                  s.token, true, nullptr, StatementKind::Other});
        if (!s.spent.isEmpty())
            q.append({"DELETE FROM " + serverIdent(s.spentSchema).toUtf8() + ".zorvet_commit WHERE token = $1", false,
                      s.spent, true, nullptr, StatementKind::Other});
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
    int statementAt = -1;
    if (e) {
        inSchema(schema_);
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
        PGresult* r = PQexecPrepared(conn, e->name.constData(), n, ptrs.data(), lengths.data(), formats.data(), 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        const bool lost = lostState(conn, r);
        if (!lost) {
            const platform::Error err = serverError(conn, r, e->tr.kind);
            PQclear(r);
            endFailed();
            throw err;
        }
        PQclear(r);
        throw Lost{};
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
    PGresult* result = nullptr;
    PGresult* error = nullptr;
    int errorAt = -1;
    bool lost = false;
    QVector<qint64> ids(flush.size(), 0);
    for (int k = 0; k < int(q.size()) && !lost; ++k) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            lost = true;
            break;
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (q[k].onServer) *q[k].onServer = true;  // kept even when the transaction fails later
            const int f = int(flushAt.indexOf(k));
            if (f >= 0 && status == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQnfields(r) == 1)
                ids[f] = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);  // an INSERT ... RETURNING
            if (k == statementAt)
                result = r;
            else
                PQclear(r);
        } else if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(r);
        } else if (lostState(conn, r)) {
            PQclear(r);
            lost = true;
        } else if (!error) {
            error = r;
            errorAt = k;
        } else {
            PQclear(r);
        }
        // each query's replies end with a null
        for (int m = 0; m < 4; ++m) {
            PGresult* more = PQgetResult(conn);
            if (!more) break;
            PQclear(more);
        }
    }
    if (!lost) {
        PGresult* sync = PQgetResult(conn);
        lost = !sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        PQclear(sync);
        lost = lost || PQexitPipelineMode(conn) != 1;
    }
    if (lost || !connected()) {
        PQclear(result);
        PQclear(error);
        throw Lost{};  // the deferred writes stay deferred: sent again after the redo
    }
    if (error) {
        PQclear(result);
        const platform::Error err = serverError(conn, error, q[errorAt].kind);
        PQclear(error);
        endFailed();  // the deferred writes stay: the next try sends them again
        throw err;
    }
    s.path = path;
    s.lockTimeoutMs = busy;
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
// the handle that wrote it.
void ServerDatabase::redo() {
    ServerConnection& s = *shared_;
    if (s.redoing) throw Lost{};  // lost again while it was being done again: from the start
    const QVector<ServerConnection::Write> writes = s.log;
    s.redoing = true;
    s.lostTrans = false;
    try {
        for (const ServerConnection::Write& w : writes) w.db->writeOne(w.sql, w.params);
    } catch (...) {
        s.redoing = false;
        if (s.inTrans) s.rollbackNow();
        s.inTrans = false;
        s.lostTrans = true;
        throw;
    }
    s.redoing = false;
}

int ServerDatabase::writeOne(const QString& sql, const QVariantList& params, bool withCommit) {
    ServerConnection& s = *shared_;
    const Ready r = ready(sql, params);
    if (s.lostTrans) redo();  // a shape the server refused ended the open transaction
    Entry& e = *r.e;
    if (e.tr.kind == StatementKind::Select) throw engineError(err::SelectNotExecutable);
    PGresult* res = send(&e, r.values, !s.inTrans, withCommit);
    const int changed = QByteArray(PQcmdTuples(res)).toInt();
    if (e.returnsId && PQntuples(res) == 1) lastId_ = std::strtoll(PQgetvalue(res, 0, 0), nullptr, 10);
    PQclear(res);
    if (e.tr.kind == StatementKind::Other) forgetTables(true);
    return changed;
}

bool ServerDatabase::tokenLanded() {
    ServerConnection& s = *shared_;
    const char* v[] = {s.token.constData()};
    const QByteArray sql = "SELECT 1 FROM " + serverIdent(s.tokenSchema).toUtf8() + ".zorvet_commit WHERE token = $1";
    PGresult* r = PQexecParams(s.conn, sql.constData(), 1, nullptr, v, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        PQclear(r);
        throw Lost{};
    }
    const bool landed = PQntuples(r) == 1;
    PQclear(r);
    if (landed) {
        s.spent = s.token;
        s.spentSchema = s.tokenSchema;
    }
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
        s.lostTrans = !s.log.isEmpty();
    }
}

void ServerDatabase::commitNow() {
    ServerConnection& s = *shared_;
    if (!s.deferred.isEmpty()) {
        PQclear(send(nullptr, {}, false, true));  // the deferred writes and the COMMIT, together
        return;
    }
    s.commitSent = true;
    PGresult* r = PQexec(s.conn, "COMMIT");
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK) {
        PQclear(r);
        s.landed();
        return;
    }
    if (lostState(s.conn, r)) {
        PQclear(r);
        throw Lost{};  // commitSent stays: connected again, the token tells
    }
    const platform::Error err = serverError(s.conn, r, StatementKind::Other);
    PQclear(r);
    s.rollbackNow();
    s.commitSent = false;
    s.inTrans = false;
    s.lostTrans = !s.log.isEmpty();  // the transaction is gone; the next try does it again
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
            if (s.lostTrans) redo();
            const Ready ready_ = ready(sql, params);
            if (s.lostTrans) redo();  // a shape the server refused ended the open transaction
            PGresult* r = send(ready_.e, ready_.values);
            const int nf = PQnfields(r);
            if (nf == 0) {
                PQclear(r);
                throw engineError(err::InvalidOperation);
            }
            const int count = PQntuples(r);
            QStringList names;
            QVector<QVector<QVariant>> cols(nf);
            for (int c = 0; c < nf; ++c) {
                names << QString::fromUtf8(PQfname(r, c));
                const Oid t = PQftype(r, c);
                cols[c].reserve(count);
                for (int row = 0; row < count; ++row) cols[c].append(readValue(r, row, c, t));
            }
            PQclear(r);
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
            if (s.lostTrans) redo();
            if (deferred && inWorkspace && !s.redoing) {
                // refused now when it cannot be translated or prepared; written with what comes next
                const Ready r = ready(sql, params);
                if (s.lostTrans) redo();  // a shape the server refused ended the open transaction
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
            if (!s.inTrans && !s.lostTrans && !s.commitSent && s.deferred.isEmpty()) return;
            if (!connected()) connectNow();
            if (s.commitSent) {
                resolveCommit();
                if (!s.lostTrans && s.deferred.isEmpty()) return;  // it landed
            }
            if (s.lostTrans) redo();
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

void ServerDatabase::addColumn(const QString& table, const QString& name, int type, bool inWorkspace) {
    if (readOnly_) throw engineError(err::ReadOnly);
    forgetTables();
    if (columnType(table, name) != ColType::Unknown || columns(table).contains(name.toLower())) return;
    execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(serverIdent(table.toLower()), serverIdent(name.toLower()), QLatin1String(serverTypeOfField(type))),
            {}, inWorkspace);
    forgetTables(true);
}

}  // namespace store
