/*
 * Opens databases, on a server or as files, and ends transactions across those the workspace has
 * open. OpenDatabase keeps a weak handle to each in dbs_, through which CommitTrans and Rollback
 * reach the backends. BeginTrans itself touches no backend; it sets the flag that CommitTrans and
 * Close look at.
 */
#include "store/errors.h"
#include "store/server.h"
#include "store/servermodule.h"
#include "store/sqlitebackend.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace store {

// ---- Workspace ----------------------------------------------------------------------------

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool, bool readOnly) {
    DBEngine& engine = engine_;
    std::shared_ptr<Database> d(new Database());
    d->ws_ = this;
    d->path_ = path;
    d->readOnly_ = readOnly;
    if (!engine.server().isEmpty()) {
        // The schema named by the file's name: letters, digits and "_" only.
        const QString schema = QFileInfo(path).completeBaseName().toLower();
        // "Stock.v2.mdb" gives the schema "stock.v2", whose dot is refused as a file not found.
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(schema).hasMatch()) throw engineError(err::FileNotFound, path);
        d->backend_ = serverModule().openDatabase(
            engine, ServerLogin{engine.server(), engine.user_, engine.password_, engine.busyTimeoutMs()}, schema,
            readOnly);
    } else {
        engine.signOn();
        const QFileInfo fi(path);
        if (!fi.exists() || fi.isDir()) throw engineError(err::FileNotFound, path);
        // SQLite would take a file of no bytes for a new, empty database.
        if (fi.size() == 0) throw engineError(err::NotADatabase, path);
        auto file = std::make_unique<SqliteBackend>(engine, path, readOnly);
        file->open();
        // Read before the move below, which leaves file empty.
        d->journal_ = file->journal();
        d->backend_ = std::move(file);
    }
    // forget handles that are gone
    for (int i = int(dbs_.size()) - 1; i >= 0; --i)
        if (dbs_[i].expired()) dbs_.remove(i);
    dbs_.append(d);
    return d;
}

void Workspace::BeginTrans() { inTrans_ = true; }

// Each database of the workspace still open.
template <class F>
void Workspace::eachOpen(F f) {
    // The lock keeps a database alive while f works on it.
    for (const auto& w : std::as_const(dbs_)) {
        const auto d = w.lock();
        if (d && d->backend_ && d->backend_->isOpen()) f(*d->backend_);
    }
}

void Workspace::CommitTrans(int) {
    if (!inTrans_) return;
    eachOpen([](Backend& b) { b.commit(); });
    // Cleared last: should a commit throw, Close still rolls back.
    inTrans_ = false;
}

// Unlike CommitTrans, goes to the backends even when inTrans_ is not set.
void Workspace::Rollback() {
    eachOpen([](Backend& b) { b.rollback(); });
    inTrans_ = false;
}

void Workspace::Close() {
    // The default workspace stays usable (its Close only ends a transaction left open).
    if (inTrans_) Rollback();
}

}  // namespace store
