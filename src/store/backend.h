#pragma once
// Internal to the store: what a Database runs on. Each handle has one backend, chosen when the
// database is opened (Workspace::OpenDatabase): its data file over SQLite (sqlitebackend.h) or
// its schema on the database server (server.h). Database is the handle the program holds and
// forwards to it; nothing above the store knows which one runs.
#include "store/engine.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace store {

class ServerDatabase;

class Backend {
public:
    virtual ~Backend() = default;

    // Every row read at once (Database::OpenRecordset).
    virtual std::unique_ptr<Recordset> openRecordset(const QString& sql, const QVariantList& params) = 0;
    // Each row in turn (Database::ReadRows); returns the count.
    virtual int readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                         void* f) = 0;
    // A write, in the workspace's transaction (inWorkspace) or committed at once; deferred as
    // dbDeferred asks (where the backend can send it later). Returns the rows changed.
    virtual int execute(const QString& sql, const QVariantList& params, bool inWorkspace, bool deferred) = 0;
    virtual qint64 lastInsertId() const = 0;
    // The table's columns as the store spells them; 3265 naming it when there is no such table.
    virtual QStringList fieldNames(const QString& table) = 0;
    // The table's columns in lower case as the connection last read them (read now when it has
    // not); empty when it knows no such table (Database::knownColumns).
    virtual QStringList knownColumns(const QString& table) = 0;
    virtual void addColumn(const QString& table, const QString& name, int type, bool inWorkspace) = 0;
    virtual void continueKeysAfter(const QString& table, qint64 last) = 0;
    virtual void traceStatements(std::function<void(const QString&)> onStatement) = 0;

    // The workspace's transaction on this handle: committed (a commit that fails stays open
    // where the store allows a retry) or rolled back.
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Not let go of yet: the workspace's commit and rollback pass it.
    virtual bool isOpen() const = 0;
    // Lets go of the handle (its transaction left open is rolled back).
    virtual void close() = 0;
    virtual int statementsPrepared() const = 0;
    // The server backend's handle (null on the data files).
    virtual ServerDatabase* server() { return nullptr; }
};

}  // namespace store
