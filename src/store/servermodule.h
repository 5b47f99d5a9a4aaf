#pragma once
// The server backend (server.h, serveradmin.h) as the rest of the program reaches it. It is built
// into a module of its own (zorvet-server) that the store loads the first time a server is used,
// so that a workstation or a zorvet-db on the data files never loads the server's client library
// (libpq) and the libraries that library brings. The programs that reach the backend's internals
// (the tests, the benchmarks, the load kit) link it in (the library zv_server) and hand it to
// useServerModule before any server is used.
#include "platform/version.h"
#include "store/engine.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace store {

namespace err {
constexpr int NoServerModule = 3170;  // the server backend's module cannot be loaded
}

class Backend;
struct ServerLogin;

// An administrator's connection to the server (zorvet-db's commands on its roles).
class ServerSession {
public:
    virtual ~ServerSession() = default;
    // The first column of the statement's rows ($1... bound to params); the server's message as
    // platform::Error(0) when it fails.
    virtual QStringList column(const char* sql, const QList<QByteArray>& params = {}) = 0;
    virtual void exec(const QString& sql) = 0;
    // The SCRAM verifier of the role's password, as a quoted literal: the password itself never
    // reaches the server or its logs.
    virtual QString verifierLiteral(const QString& role, const QString& password) = 0;
};

class ServerModule {
public:
    // A database of the engine as the server's schema, opened (ServerDatabase::open).
    virtual std::unique_ptr<Backend> openDatabase(DBEngine& engine, const ServerLogin& login, const QString& schema,
                                                  bool readOnly) = 0;
    // Connects with the login and lets go: 3029 for a refused login, 3151 when it cannot connect.
    virtual void checkLogin(const ServerLogin& login) = 0;
    // connect_timeout 10 s; "Не удается подключиться к серверу базы данных: CAUSE" when it cannot.
    virtual std::unique_ptr<ServerSession> session(const QString& conninfo) = 0;
    // serveradmin.h and server.h, as they are described there.
    virtual void createServerDatabase(const QString& adminConninfo, const QString& account, const QString& password,
                                      const QString& fromDir, const QString& proctorPassword) = 0;
    virtual QStringList serverSchemasPresent(const QString& adminConninfo) = 0;
    virtual qint64 copyDirectoryToServer(const QString& dir, const QString& adminConninfo) = 0;
    virtual qint64 copyServerToDirectory(const QString& adminConninfo, const QString& dir, bool replace) = 0;
    virtual QString applyServerRights(const QString& adminConninfo, const QString& account) = 0;
    virtual QString proctorAccount(const QString& account) = 0;
    virtual QString serverIdent(const QString& name) = 0;

protected:
    ~ServerModule() = default;  // it lives as long as the program
};

// The module's one entry point: its backend, or nullptr when the module was built with other
// classes than the program asking for it (build: serverModuleBuild() of the program).
using ServerModuleEntry = ServerModule* (*)(const char* build);
inline constexpr const char* kServerModuleEntry = "zorvet_server_module";
// What program and module must share: the version and the size of the classes they pass.
inline std::string serverModuleBuild() {
    return std::string(ZV_VERSION) + '/' + std::to_string(sizeof(DBEngine)) + '/' + std::to_string(sizeof(Database)) +
           '/' + std::to_string(sizeof(Recordset)) + '/' + std::to_string(sizeof(RowReader));
}

// The server backend: the one the program linked in (useServerModule), otherwise the module,
// loaded at the first call from beside the program or the package's library directory
// (platform/module.h). When it cannot be loaded: error 3170 naming the module and why (each call
// again: the module is looked for once).
ServerModule& serverModule();
// The backend linked into the program (linkedServerModule), or nullptr: the module.
void useServerModule(ServerModule* linked);
// The backend of the library zv_server, for programs that link it in.
ServerModule& linkedServerModule();

// The module zorvet-server of the first of places that holds one that loads and fits this
// program; nullptr, with *error saying why, otherwise.
ServerModule* loadServerModule(const QStringList& places, QString* error);
// The module's file name (zorvet-server.so).
QString serverModuleName();

}  // namespace store
