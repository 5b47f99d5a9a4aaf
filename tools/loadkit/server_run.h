#pragma once
// A load run's own database on a database server (the administrator's connection string of the
// throwaway server that the benchmark's script starts): made from the run's data directory,
// dropped at the end by the caller.
#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <libpq-fe.h>
#include <stdexcept>
#include <string>

namespace loadkit {

struct ServerRun {
    QString admin, dbname, role, password;
    // A database of the run's own on the server of the administrator's string: the schemas and
    // the workstations' role made, the data directory copied in, and (as on a server that has
    // run for a while, so that commits find used WAL segments to reuse instead of new ones to
    // fill with zeros) a few WAL segments switched past and recycled.
    static ServerRun create(const QString& admin, const QString& dataDir);
    // Drops the database and the role.
    void drop() const;
    QString adminDb() const { return admin + QStringLiteral(" dbname=") + dbname; }
    // host and port of the administrator's string, this database, no user or password
    QString workstation() const {
        QString out;
        PQconninfoOption* opts = PQconninfoParse(admin.toUtf8().constData(), nullptr);
        for (PQconninfoOption* p = opts; p && p->keyword; ++p)
            if (p->val && (qstrcmp(p->keyword, "host") == 0 || qstrcmp(p->keyword, "port") == 0 ||
                           qstrcmp(p->keyword, "target_session_attrs") == 0))
                out +=
                    QString::fromLatin1(p->keyword) + QLatin1Char('=') + QString::fromUtf8(p->val) + QLatin1Char(' ');
        PQconninfoFree(opts);
        return out + QStringLiteral("dbname=") + dbname;
    }
    static void exec(const QString& conninfo, const QString& sql) {
        PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        const std::string m = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        if (!ok) throw std::runtime_error(m);
    }
    static qint64 count(const QString& conninfo, const char* sql) {
        PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
        PGresult* r = PQexec(c, sql);
        const qint64 n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                             ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10)
                             : -1;
        PQclear(r);
        PQfinish(c);
        return n;
    }
};

}  // namespace loadkit
