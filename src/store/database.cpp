// Database, the handle the program holds: what both backends share (the handle's workspace,
// the dialect's options, the table definitions), the rest forwarded to the backend chosen at
// open (backend.h).
#include "store/backend.h"
#include "store/errors.h"
#include <utility>

namespace store {

Database::Database() = default;

Database::~Database() { Close(); }

// False as well for a handle that has no workspace yet. Writes take this value at each call, so a
// BeginTrans made after the open still covers them.
bool Database::inWorkspace() const { return ws_ && ws_->inTrans_; }

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& sql, int, int, const QVariantList& params) {
    return backend_->openRecordset(sql, params);
}

int Database::readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                       void* f) {
    return backend_->readRows(sql, params, onRow, f);
}

int Database::Execute(const QString& sql, int options, const QVariantList& params) {
    // Of the option bits only dbDeferred has an effect here: 512 (dbSeeChanges) alone gives false,
    // 512 | 0x40000 gives true.
    return backend_->execute(sql, params, inWorkspace(), (options & dbDeferred) != 0);
}

qint64 Database::LastInsertId() const { return backend_ ? backend_->lastInsertId() : 0; }

TableDef Database::TableDefs(const QString& table) {
    TableDef d;
    d.fields_ = backend_->fieldNames(table);
    // A plain pointer back to this handle: the TableDef must not outlive it if AppendField is to
    // be called.
    d.db_ = this;
    d.table_ = table;
    return d;
}

QStringList Database::knownColumns(const QString& table) { return backend_->knownColumns(table); }

void Database::addColumn(const QString& table, const QString& name, int type) {
    backend_->addColumn(table, name, type, inWorkspace());
}

void TableDef::AppendField(const QString& name, int type) {
    if (!db_) throw engineError(err::InvalidOperation);
    // The column goes into the table first; if that throws, the name list stays as it was.
    db_->addColumn(table_, name, type);
    fields_ << name;
}

void Database::continueKeysAfter(const QString& table, qint64 last) { backend_->continueKeysAfter(table, last); }

void Database::traceStatements(std::function<void(const QString&)> onStatement) {
    backend_->traceStatements(std::move(onStatement));
}

void Database::Close() {
    // The backend object is kept after closing, so the destructor calls its close() again after an
    // explicit Close; a backend has to accept the repeat.
    if (backend_) backend_->close();
}

int Database::statementsPrepared() const { return backend_ ? backend_->statementsPrepared() : 0; }

ServerDatabase* Database::server() const { return backend_ ? backend_->server() : nullptr; }

DBEngine& Database::engine() const { return ws_->engine_; }

}  // namespace store
