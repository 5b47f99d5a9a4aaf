#pragma once
// Tests on the database server: the throwaway server that scripts/test starts (ZV_TEST_SERVER,
// the administrator's connection string) gets a database of its own for each test, made by
// createServerDatabase with a login role of its own, and dropped at the end. A test binary runs on
// the server when ZV_ENGINE=server (ctest registers the store and screen tests both ways); with
// ZV_ENGINE=server and no server the test fails: a missing server is never a skip.
#include "store/engine.h"
#include "store/serveradmin.h"
#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cmath>
#include <libpq-fe.h>
#include <stdexcept>

namespace servertest {

inline bool serverEngine() { return qgetenv("ZV_ENGINE") == "server"; }

inline QString adminConninfo() { return QString::fromLocal8Bit(qgetenv("ZV_TEST_SERVER")); }

// host and port of a connection string (no user, no password).
inline QString hostPart(const QString& conninfo) {
    QString out;
    PQconninfoOption* opts = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    if (!opts) return out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        const QByteArray k(o->keyword);
        if (o->val && (k == "host" || k == "port" || k == "hostaddr"))
            out += QString::fromLatin1(k) + QLatin1Char('=') + QString::fromUtf8(o->val) + QLatin1Char(' ');
    }
    PQconninfoFree(opts);
    return out.trimmed();
}

// One administrator's statement (several separated by ";"); throws with the server's message.
inline void adminExec(const QString& conninfo, const QString& sql) {
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect to the test server: " + m);
    }
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    const std::string m = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw std::runtime_error(m + " in " + sql.toStdString());
}

// A database of the test's own on the throwaway server, with the schemas and a login role.
class ServerDb {
public:
    ServerDb() {
        if (adminConninfo().isEmpty())
            throw std::runtime_error("ZV_ENGINE=server but ZV_TEST_SERVER names no server (scripts/test starts one)");
        name_ = QStringLiteral("zt_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        password_ = QStringLiteral("Пароль-%1'\"").arg(QRandomGenerator::system()->generate(), 0, 16);
        adminExec(adminConninfo(), QStringLiteral("CREATE DATABASE %1").arg(name_));
        store::createServerDatabase(admin(), name_, password_, {}, password_);
    }
    ~ServerDb() {
        try {
            adminExec(adminConninfo(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
            adminExec(adminConninfo(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(name_));
            adminExec(adminConninfo(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(store::proctorAccount(name_)));
        } catch (...) {}
    }
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    // The administrator's connection string for this database.
    QString admin() const { return adminConninfo() + QStringLiteral(" dbname=") + name_; }
    // What a workstation's SERVER= holds: no user, no password.
    QString server() const { return hostPart(adminConninfo()) + QStringLiteral(" dbname=") + name_; }
    const QString& account() const { return name_; }
    const QString& password() const { return password_; }

    // The engine on this server with the workstations' login.
    void signOn() const {
        auto& e = store::DBEngine::instance();
        e.reset();
        e.setServer(server());
        e.setDefaultUser(name_);
        e.setDefaultPassword(password_);
    }

    // The engine on this server as the administrator who owns the tables (the server's row
    // security does not hold its writes): for tests of the engine itself, not of the road.
    void signOnAsOwner() const {
        auto& e = store::DBEngine::instance();
        e.reset();
        e.setServer(admin());
        e.setDefaultUser(QString());
        e.setDefaultPassword(QString());
    }

    // What the administration side writes, as SQLite text of the tests: statements separated by
    // ";", blobs as x'..'. schema: test32, otveti or voprpici.
    void raw(const QString& schema, QString sql) const {
        static const QRegularExpression blob(QStringLiteral("\\bx'([0-9a-fA-F]*)'"));
        sql.replace(blob, QStringLiteral("'\\x\\1'::bytea"));
        // attempts written with their ids: the server's numbering continues after them
        if (schema == QLatin1String("test32"))
            sql += QStringLiteral(
                "; SELECT setval(pg_get_serial_sequence('test32.oprosi', 'oprosid'), "
                "coalesce(max(oprosid), 0) + 1, false) FROM test32.oprosi");
        adminExec(admin(), QStringLiteral("SET search_path TO %1; %2").arg(schema, sql));
    }

    // The first column of the first row as stored, in SQLite's terms: "type|value" (a whole
    // number in a real column reads as an integer, as SQLite's numeric affinity keeps it).
    QString stored(const QString& schema, QString sql) const {
        static const QRegularExpression fill(QStringLiteral("\\b(?:ifnull|coalesce)\\(([^()]*)\\)"));
        QRegularExpressionMatch m;
        while ((m = fill.match(sql)).hasMatch()) {
            QStringList args = m.captured(1).split(QLatin1Char(','));
            for (QString& a : args)
                if (!a.trimmed().startsWith(QLatin1Char('\''))) a = QStringLiteral("(%1)::text").arg(a.trimmed());
            sql.replace(m.capturedStart(), m.capturedLength(),
                        QStringLiteral("coalesce(%1)").arg(args.join(QStringLiteral(", "))));
        }
        static const QRegularExpression concat(QStringLiteral("\\bgroup_concat\\(([^(),]*)(?:,\\s*('[^']*'))?\\)"));
        while ((m = concat.match(sql)).hasMatch())
            sql.replace(m.capturedStart(), m.capturedLength(),
                        QStringLiteral("string_agg((%1)::text, %2)")
                            .arg(m.captured(1), m.captured(2).isEmpty() ? QStringLiteral("','") : m.captured(2)));
        // SQLite joins numbers as text
        static const QRegularExpression before(QStringLiteral("\\b([a-z_][a-z0-9_]*)(\\s*\\|\\|)"));
        static const QRegularExpression after(QStringLiteral("(\\|\\|\\s*)([a-z_][a-z0-9_]*)\\b(?!\\s*\\()"));
        sql.replace(before, QStringLiteral("\\1::text\\2"));
        sql.replace(after, QStringLiteral("\\1\\2::text"));
        PGconn* c = PQconnectdb(admin().toUtf8().constData());
        const QString set = QStringLiteral("SET search_path TO %1; SET datestyle TO ISO, YMD").arg(schema);
        PQclear(PQexec(c, set.toUtf8().constData()));
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        QString out = QStringLiteral("<no row>");
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            out = QStringLiteral("<error %1>").arg(QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
        } else if (PQntuples(r) > 0) {
            const Oid t = PQftype(r, 0);
            const QString v = QString::fromUtf8(PQgetvalue(r, 0, 0));
            if (PQgetisnull(r, 0, 0)) {
                out = QStringLiteral("null|");
            } else if (t == 20 || t == 21 || t == 23 || t == 1700) {
                out = QStringLiteral("integer|") + v;
            } else if (t == 700 || t == 701) {
                const double d = t == 700 ? double(v.toFloat()) : v.toDouble();
                out = d == std::floor(d) && std::fabs(d) < 1e15
                          ? QStringLiteral("integer|") + QString::number(qint64(d))
                          : QStringLiteral("real|") + QString::number(d, 'g', 15);
            } else if (t == 17) {
                out = QStringLiteral("blob|") + v;
            } else {
                out = QStringLiteral("text|") + v;
            }
        }
        PQclear(r);
        PQfinish(c);
        return out;
    }

private:
    QString name_;
    QString password_;
};

}  // namespace servertest
