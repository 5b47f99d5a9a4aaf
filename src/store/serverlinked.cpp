// The server backend behind the store's interface to it (servermodule.h): the same in the module
// zorvet-server and in the programs that link the backend in.
#include "platform/error.h"
#include "store/server.h"
#include "store/serveradmin.h"
#include "store/servermodule.h"
#include <cstring>
#include <libpq-fe.h>
#include <vector>

namespace store {

namespace {

platform::Error failure(const QString& text) { return platform::Error(0, text); }

class Session final : public ServerSession {
public:
    explicit Session(const QString& conninfo) {
        const QByteArray ci = conninfo.toUtf8();
        const char* keys[] = {"connect_timeout", "dbname", "application_name", nullptr};
        const char* values[] = {"10", ci.constData(), "zorvet-db", nullptr};
        c_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(c_) != CONNECTION_OK) {
            const QString cause = QString::fromUtf8(PQerrorMessage(c_)).trimmed();
            PQfinish(c_);
            c_ = nullptr;
            throw failure(QStringLiteral("Не удается подключиться к серверу базы данных: ") + cause);
        }
    }
    ~Session() override { PQfinish(c_); }
    QStringList column(const char* sql, const QList<QByteArray>& params) override {
        std::vector<const char*> v;
        for (const QByteArray& p : params) v.push_back(p.constData());
        const ServerResult r =
            checked(ServerResult(PQexecParams(c_, sql, int(v.size()), nullptr, v.data(), nullptr, nullptr, 0)));
        QStringList out;
        for (int i = 0; i < PQntuples(r.get()); ++i) out << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
        return out;
    }
    void exec(const QString& sql) override { checked(ServerResult(PQexec(c_, sql.toUtf8().constData()))); }
    QString verifierLiteral(const QString& role, const QString& password) override {
        const QByteArray pw = password.toUtf8(), user = role.toUtf8();
        char* verifier = PQencryptPasswordConn(c_, pw.constData(), user.constData(), "scram-sha-256");
        if (!verifier) throw failure(QString::fromUtf8(PQerrorMessage(c_)).trimmed());
        char* literal = PQescapeLiteral(c_, verifier, std::strlen(verifier));
        PQfreemem(verifier);
        if (!literal) throw failure(QString::fromUtf8(PQerrorMessage(c_)).trimmed());
        const QString text = QString::fromUtf8(literal);
        PQfreemem(literal);
        return text;
    }

private:
    // The result of a call that succeeded; otherwise the server's words as the failure.
    static ServerResult checked(ServerResult r) {
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            throw failure(QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed());
        return r;
    }
    PGconn* c_ = nullptr;
};

class Linked final : public ServerModule {
public:
    std::unique_ptr<Backend> openDatabase(DBEngine& engine, const ServerLogin& login, const QString& schema,
                                          bool readOnly) override {
        auto server = std::make_unique<ServerDatabase>(engine, login, schema, readOnly);
        server->open();
        return server;
    }
    void checkLogin(const ServerLogin& login) override { PQfinish(serverConnect(login)); }
    std::unique_ptr<ServerSession> session(const QString& conninfo) override {
        return std::make_unique<Session>(conninfo);
    }
    void createServerDatabase(const QString& adminConninfo, const QString& account, const QString& password,
                              const QString& fromDir, const QString& proctorPassword) override {
        store::createServerDatabase(adminConninfo, account, password, fromDir, proctorPassword);
    }
    QStringList serverSchemasPresent(const QString& adminConninfo) override {
        return store::serverSchemasPresent(adminConninfo);
    }
    qint64 copyDirectoryToServer(const QString& dir, const QString& adminConninfo) override {
        return store::copyDirectoryToServer(dir, adminConninfo);
    }
    qint64 copyServerToDirectory(const QString& adminConninfo, const QString& dir, bool replace) override {
        return store::copyServerToDirectory(adminConninfo, dir, replace);
    }
    QString applyServerRights(const QString& adminConninfo, const QString& account) override {
        return store::applyServerRights(adminConninfo, account);
    }
    QString proctorAccount(const QString& account) override { return store::proctorAccount(account); }
    QString serverIdent(const QString& name) override { return store::serverIdent(name); }
};

}  // namespace

ServerModule& linkedServerModule() {
    static Linked backend;
    return backend;
}

}  // namespace store
