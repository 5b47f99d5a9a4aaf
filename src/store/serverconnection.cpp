#include "store/errors.h"
#include "store/lease.h"
#include "store/serveradmin.h"
#include "store/serverinternal.h"
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace store {

namespace pq {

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

namespace {

bool refusedLogin(const QString& m) {
    return m.contains(QLatin1String("password authentication failed")) ||
           m.contains(QLatin1String("authentication failed")) ||
           (m.contains(QLatin1String("role \"")) && m.contains(QLatin1String("does not exist"))) ||
           m.contains(QLatin1String("no password supplied")) || m.contains(QLatin1String("no pg_hba.conf entry"));
}

}  // namespace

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

}  // namespace pq

using namespace pq;

void ServerResultFree::operator()(pg_result* r) const { PQclear(r); }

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

namespace {

// The server's SQLSTATE codes as the engine's failures: a code of five characters, else the class
// of every code that begins with these two. A code is looked for whole first, then its class.
struct ServerCode {
    const char* state;
    Failure what;
    bool named;  // the text names what the message quotes first
};
constexpr ServerCode kServerCodes[] = {
    {"40001", Failure::Locked, false},        {"55P03", Failure::Locked, false},
    {"40P01", Failure::LockedByUser, false},  {"28P01", Failure::BadAccount, false},
    {"28000", Failure::BadAccount, false},    {"42703", Failure::UnknownField, true},
    {"23505", Failure::DuplicateKey, false},  {"23502", Failure::NullNotAllowed, true},
    {"42P01", Failure::TableNotFound, true},  {"42883", Failure::UndefinedFunction, true},
    {"42702", Failure::AmbiguousField, true}, {"42701", Failure::FieldDefinedTwice, false},
    {"42501", Failure::ReadOnly, false},      {"25006", Failure::ReadOnly, false},
    {"42804", Failure::TypeMismatch, false},  {"42846", Failure::TypeMismatch, false},
    {"42601", Failure::Syntax, false},        {"53100", Failure::DiskFull, false},
    {"22", Failure::TypeMismatch, false},     {"23", Failure::RuleViolation, false},
    {"42", Failure::Syntax, false},           {"58", Failure::DiskIo, false},
};

// A failed call's result (null: the connection's state tells) as a failure.
BackendFailure serverFailure(pg_conn* conn, const pg_result* res) {
    const char* st = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray state(st ? st : "");
    const QString msg = firstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    if (state == "ZV001") {  // the row security's own refusal, with its reason
        const char* why = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        return {Failure::Refused, QString::fromUtf8(why ? why : "")};
    }
    const ServerCode* found = nullptr;
    for (const ServerCode& c : kServerCodes)
        if (state == c.state) found = &c;
    for (const ServerCode& c : kServerCodes)
        if (!found && qstrlen(c.state) == 2 && state.startsWith(c.state)) found = &c;
    if (!found) return {Failure::Other, {}, 0, msg};
    if (!found->named) return {found->what};
    // the column a NOT NULL refusal names, else the first "..." of the message
    const char* col = found->what == Failure::NullNotAllowed ? PQresultErrorField(res, PG_DIAG_COLUMN_NAME) : nullptr;
    if (col) return {found->what, QString::fromUtf8(col)};
    const int a = int(msg.indexOf(QLatin1Char('"')));
    const int b = a < 0 ? -1 : int(msg.indexOf(QLatin1Char('"'), a + 1));
    return {found->what, b > a ? msg.mid(a + 1, b - a - 1) : QString()};
}

}  // namespace

platform::Error serverError(pg_conn* conn, const pg_result* res, StatementKind kind) {
    return backendError(serverFailure(conn, res), kind);
}

bool ServerDatabase::connected() const { return shared_ && shared_->conn && PQstatus(shared_->conn) == CONNECTION_OK; }

void ServerDatabase::dropConnection() {
    ServerConnection& s = *shared_;
    if (s.conn) PQfinish(s.conn);
    s.conn = nullptr;
    s.forgetSession();
    s.forgetPrepared();
    if (s.inTrans) {
        // the server rolled it back, unless its COMMIT went out
        s.inTrans = false;
        if (!s.commitSent) s.log.lose();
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

}  // namespace

QByteArray pq::setPath(const QString& schema) { return "SET search_path TO " + serverIdent(schema).toUtf8(); }

QByteArray pq::setLease(const QByteArray& engineSecret, QByteArray& secret) {
    const bool hex = std::all_of(engineSecret.cbegin(), engineSecret.cend(),
                                 [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
    secret = hex ? engineSecret : QByteArray();
    return "SET zorvet.lease TO '" + secret + "'";
}

void ServerDatabase::connectNow() {
    dropConnection();
    pg_conn* c = connectSpread(login_, engine_.reconnectWindowMs());
    // The lease this workstation holds is presented before the first statement of every
    // connection, so that a reconnect writes on as before.
    QByteArray secret;
    const QByteArray lease = setLease(engine_.leases().secret, secret);
    const QString set = QStringLiteral(
                            "SET search_path TO %1; SET synchronous_commit TO on; SET lock_timeout TO %2; "
                            "SET datestyle TO ISO, YMD; SET extra_float_digits TO 1; SET TIME ZONE 'UTC'; %3")
                            .arg(serverIdent(schema_))
                            .arg(engine_.busyTimeoutMs())
                            .arg(QString::fromLatin1(lease));
    const ServerResult r(PQexec(c, set.toUtf8().constData()));
    const bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    const platform::Error e = ok ? platform::Error(0, {}) : serverError(c, r.get(), StatementKind::Other);
    if (!ok) {
        PQfinish(c);
        throw e;
    }
    shared_->conn = c;
    shared_->path = schema_;
    shared_->lockTimeoutMs = engine_.busyTimeoutMs();
    shared_->lease = secret;
    shared_->leaseKnown = true;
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
        if (!engine_.serverPool_) engine_.serverPool_ = std::make_shared<ServerPool>();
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
    // The store's three schemas are looked for at once: a workstation opens all three on one
    // connection, and each later open finds its schema known without a round trip.
    const QByteArray name = schema_.toUtf8(),
                     known = (QLatin1Char('{') + serverSchemas().join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8();
    const char* v[] = {name.constData(), known.constData()};
    const ServerResult r(
        PQexecParams(s.conn, "SELECT nspname FROM pg_namespace WHERE nspname = $1 OR nspname = ANY($2::text[])", 2,
                     nullptr, v, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r.get()); ++i) s.schemas.insert(QString::fromUtf8(PQgetvalue(r.get(), i, 0)));
    if (!s.schemas.contains(schema_)) {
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
    const bool wrote = s.log.removeIf(mine);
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
        } else if (s.inTrans || s.log.lost() || s.commitSent) {
            // the server's transaction held this handle's writes: it is rolled back, and the
            // others' writes are done again at their next statement
            if (s.inTrans) s.rollbackNow();
            s.inTrans = s.commitSent = false;
            s.deferred.clear();
            s.log.lose();
        }
    }
    if (--s.handles <= 0) {
        s.handles = 0;
        if (s.conn && (PQstatus(s.conn) != CONNECTION_OK || PQtransactionStatus(s.conn) != PQTRANS_IDLE)) {
            PQfinish(s.conn);  // never kept in a state the next open could not use
            s.conn = nullptr;
            s.forgetSession();
            s.forgetPrepared();
        }
        s.endTransaction();
    }
    shared_.reset();
    for (sqlite3_stmt* st : std::as_const(localCache_)) sqlite3_finalize(st);
    localCache_.clear();
    if (local_) sqlite3_close_v2(local_);
    local_ = nullptr;
}

int ServerDatabase::statementsPrepared() const { return shared_ ? shared_->cache.prepared() : 0; }

int ServerDatabase::backendPid() const { return connected() ? PQbackendPID(shared_->conn) : 0; }

}  // namespace store
