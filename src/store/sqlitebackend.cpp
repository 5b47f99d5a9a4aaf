#include "store/sqlitebackend.h"
#include "store/errors.h"
#include "store/server.h"
#include "store/translator.h"
#include "store/values.h"
#include <QHash>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace store {

// ---- Database over SQLite -----------------------------------------------------------------

namespace {

// Resets a statement when its use ends, however it ends: no reader keeps a snapshot open.
struct Using {
    sqlite3_stmt* st;
    ~Using() {
        if (!st) return;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

}  // namespace

Database::Database() : impl_(std::make_unique<Impl>()) {}

Database::~Database() { Close(); }

int Database::statementsPrepared() const { return impl_->prepares; }

void Database::check() const {
    if (!db_) throw platform::Error(3420, QStringLiteral("Объект недопустим или больше не задан."));
    const int busy = ws_->engine_.busyTimeoutMs();
    if (impl_->busyMs != busy) {
        sqlite3_busy_timeout(db_, busy);
        impl_->busyMs = busy;
    }
}

namespace {

// The prepared statement of a translated text, from the cache or translated and prepared now.
Database::Impl::Entry& prepareText(Database::Impl& im, sqlite3* db, const QString& text, const QString& shown,
                                   const QString& path) {
    auto it = im.cache.constFind(text);
    if (it != im.cache.constEnd()) {
        im.used(*it);
        return **it;
    }
    Translation tr = translateJet(text, &im);
    if (tr.unknownTypes && (tr.kind == StatementKind::Insert || tr.kind == StatementKind::Update)) {
        // A column may have been added since the types were read (another workstation).
        im.tables.clear();
        tr = translateJet(text, &im);
    }
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(db, tr.sql.constData(), int(tr.sql.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw sqliteError(db, rc, tr.kind, path);
    }
    // The whole translation is one statement, with the placeholders the translator counted.
    bool whole = st != nullptr;
    for (const char* p = tail; whole && p && p < tr.sql.constData() + tr.sql.size(); ++p)
        whole = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ';';
    if (whole && sqlite3_bind_parameter_count(st) != tr.parameters) whole = false;
    if (!whole) {
        sqlite3_finalize(st);
        throw engineError(tr.kind == StatementKind::Insert   ? err::InsertSyntax
                          : tr.kind == StatementKind::Update ? err::UpdateSyntax
                                                             : err::SyntaxError,
                          tr.kind == StatementKind::Insert || tr.kind == StatementKind::Update ? QString() : shown);
    }
    if (im.cache.size() >= kStatementCache) im.evictOldest();
    auto* e = new Database::Impl::Entry;
    e->key = text;
    e->tr = std::move(tr);
    e->st = st;
    im.pushNewest(e);
    im.cache.insert(text, e);
    ++im.prepares;
    return *e;
}

// A statement ready to run: the prepared statement of its shape and the values of its "?".
}  // namespace

struct Database::Ready {
    Database::Impl::Entry* e;
    QVariantList values;
    int callerParameters;
};

namespace {

// The statement's literals are lifted first, so that every statement of one shape shares one
// prepared statement. A shape the store refuses although the statement itself may pass (a
// function that wants a literal argument) is run as it stands: the statement's own errors
// are the ones reported.
Database::Ready prepared(Database::Impl& im, sqlite3* db, const QString& sql, const QVariantList& params,
                         const QString& path) {
    // A text already prepared as it stands is taken without lifting it again: a statement with no
    // literals (its shape is itself, as for every statement that binds its values), or one whose
    // shape was refused and that was prepared whole.
    const auto it = im.cache.constFind(sql);
    if (it != im.cache.constEnd()) {
        im.used(*it);
        Database::Impl::Entry& e = **it;
        checkParameterCount(e.tr.parameters, params.size());
        return Database::Ready{&e, params, e.tr.parameters};
    }
    Shape shape = liftLiterals(sql);
    if (shape.lifted()) {
        Database::Impl::Entry* e = nullptr;
        try {
            e = &prepareText(im, db, shape.text, sql, path);
        } catch (const platform::Error&) {}
        if (e) {
            const int callers = shape.callerParameters();
            checkParameterCount(callers, params.size());
            return Database::Ready{e, shape.values(params), callers};
        }
    }
    Database::Impl::Entry& e = prepareText(im, db, sql, sql, path);
    checkParameterCount(e.tr.parameters, params.size());
    return Database::Ready{&e, params, e.tr.parameters};
}

void bindAll(sqlite3_stmt* st, const QVariantList& values) {
    const int n = int(values.size());
    for (int i = 0; i < n; ++i) bindValue(st, i + 1, values[i]);
}

}  // namespace

void Database::ensureTransaction() {
    if (inTrans_) return;
    const int rc = impl_->run(impl_->begin, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) throw sqliteError(db_, rc, StatementKind::Other, path_);
    inTrans_ = true;
}

void Database::endTransaction() {
    inTrans_ = false;
    lost_ = false;
    transLog_.clear();
}

// One write in the open transaction. A statement that fails leaves nothing of itself behind.
int Database::writeStatement(const QString& sql, const QVariantList& params) {
    return writePrepared(prepared(*impl_, db_, sql, params, path_));
}

int Database::writePrepared(const Ready& r) {
    Impl::Entry& e = *r.e;
    Using use{e.st};
    bindAll(e.st, r.values);
    int rc;
    while ((rc = sqlite3_step(e.st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        const platform::Error error = sqliteError(db_, rc, e.tr.kind, path_);
        sqlite3_reset(e.st);
        throw error;
    }
    const int changes = sqlite3_changes(db_);
    if (e.tr.kind == StatementKind::Other) {  // DDL: types and translations are read again
        sqlite3_reset(e.st);
        use.st = nullptr;
        impl_->schemaChanged();
    }
    return changes;
}

// A write failed inside a transaction. A transaction that holds nothing yet is rolled back at
// once, so that a failed (and perhaps cancelled) step never keeps the write lock from the other
// workstations; the retry begins it again. A workspace transaction that SQLite gave up by itself
// (a disk error) has lost its earlier writes: they are done again before the next write or the
// commit.
void Database::finishFailedWrite(bool own) {
    if (!inTrans_) return;
    if (sqlite3_get_autocommit(db_)) {
        inTrans_ = false;
        lost_ = !own && !transLog_.isEmpty();
        if (!lost_) transLog_.clear();
        return;
    }
    if (own || transLog_.isEmpty()) {
        impl_->run(impl_->rollback, "ROLLBACK");
        endTransaction();
    }
}

void Database::redoLostTransaction() {
    ensureTransaction();
    try {
        for (const auto& redo : std::as_const(transLog_)) redo();
    } catch (const platform::Error&) {
        if (!sqlite3_get_autocommit(db_)) impl_->run(impl_->rollback, "ROLLBACK");
        inTrans_ = false;  // still lost: the next retry tries again
        throw;
    }
    lost_ = false;
}

// One write: inside the workspace's transaction (kept in its log, so that a transaction SQLite
// abandoned can be done again), or as a transaction of its own committed at once.
void Database::runWrite(const std::function<void()>& write, std::function<void()> redo) {
    const bool own = !(ws_ && ws_->inTrans_);
    if (!own && lost_) redoLostTransaction();
    ensureTransaction();
    try {
        write();
    } catch (const platform::Error&) {
        finishFailedWrite(own);
        throw;
    }
    if (own) {
        const int rc = impl_->run(impl_->commit, "COMMIT");
        if (rc != SQLITE_OK) {
            const platform::Error error = sqliteError(db_, rc, StatementKind::Other, path_);
            finishFailedWrite(true);
            throw error;
        }
        endTransaction();
    } else {
        transLog_.append(std::move(redo));
    }
}

int Database::Execute(const QString& sql, int options, const QVariantList& params) {
    if (server_) return server_->execute(sql, params, ws_ && ws_->inTrans_, (options & dbDeferred) != 0);
    check();
    // Errors of the text come before any lock is taken.
    const Ready r = prepared(*impl_, db_, sql, params, path_);
    if (r.e->tr.kind == StatementKind::Select) throw engineError(err::SelectNotExecutable);
    if (readOnly_) throw engineError(err::ReadOnly);
    int changes = 0;
    runWrite([&] { changes = writePrepared(r); }, [this, sql, params] { writeStatement(sql, params); });
    return changes;
}

qint64 Database::LastInsertId() const {
    if (server_) return server_->lastInsertId();  // the key its INSERT ... RETURNING gave
    return db_ ? qint64(sqlite3_last_insert_rowid(db_)) : 0;
}

namespace {

// The names and declared types of a statement's result columns, read once per statement.
int resultColumns(Database::Impl::Entry& e) {
    sqlite3_stmt* st = e.st;
    const int nf = sqlite3_column_count(st);
    if (nf == 0) throw engineError(err::InvalidOperation);
    // read again when SQLite prepared the statement anew (another workstation changed the schema)
    const int reprepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (!e.meta || e.reprepared != reprepared || int(e.types.size()) != nf) {
        e.reprepared = reprepared;
        e.names.clear();
        e.types.assign(size_t(nf), ColType::Unknown);
        for (int c = 0; c < nf; ++c) {
            e.names << QString::fromUtf8(sqlite3_column_name(st, c));
            e.types[size_t(c)] = colTypeFromDecl(sqlite3_column_decltype(st, c));
        }
        e.meta = true;
    }
    return nf;
}

}  // namespace

int Database::readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                       void* f) {
    if (server_) {
        // the server's rows come whole; each is read from them as Fields reads it
        const std::unique_ptr<Recordset> rs = server_->openRecordset(sql, params);
        const int n = rs->RecordCount();
        const QVector<QVector<QVariant>> cols = rs->GetRows(n);
        for (int row = 0; row < n; ++row) onRow(f, RowReader(&cols, row));
        return n;
    }
    check();
    const Ready r = prepared(*impl_, db_, sql, params, path_);
    Impl::Entry& e = *r.e;
    const int nf = resultColumns(e);
    Using use{e.st};
    bindAll(e.st, r.values);
    const RowReader row(e.st, e.types.data(), nf);
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(e.st)) == SQLITE_ROW) {
        onRow(f, row);
        ++count;
    }
    if (rc != SQLITE_DONE) throw sqliteError(db_, rc, e.tr.kind, path_);
    return count;
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& sql, int, int, const QVariantList& params) {
    if (server_) return server_->openRecordset(sql, params);
    check();
    const Ready r = prepared(*impl_, db_, sql, params, path_);
    Impl::Entry& e = *r.e;
    sqlite3_stmt* st = e.st;
    const int nf = resultColumns(e);
    Using use{st};
    bindAll(st, r.values);
    QVector<QVector<QVariant>> cols(nf);
    QVector<QVariant>* col = cols.data();
    const ColType* types = e.types.data();
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < nf; ++c) col[c].emplaceBack(readColumn(st, c, types[c]));
        ++count;
    }
    if (rc != SQLITE_DONE) throw sqliteError(db_, rc, e.tr.kind, path_);
    return std::make_unique<Recordset>(Recordset::ByColumns{}, e.names, std::move(cols), count);
}

TableDef Database::TableDefs(const QString& table) {
    if (server_) {
        TableDef d;
        d.db_ = this;
        d.table_ = table;
        d.fields_ = server_->fieldNames(table);
        return d;
    }
    check();
    impl_->tables.remove(table.toLower());
    const Impl::Table& t = impl_->table(table.toLower());
    if (t.columns.isEmpty()) throw engineError(err::ItemNotFound, table);
    TableDef d;
    d.db_ = this;
    d.table_ = table;
    // the names as the file spells them
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray n = table.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            d.fields_ << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return d;
}

namespace {

QString quotedName(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

const char* declOfFieldType(int type) {
    switch (type) {
    case dbBoolean: return "YESNO";
    case dbSingle: return "SINGLE";
    case dbDouble: return "SINGLE";
    case dbDate: return "DATETIME";
    case dbText:
    case dbMemo: return "TEXT";
    case dbLongBinary: return "BLOB";
    default: return "INTEGER";
    }
}

}  // namespace

// ALTER TABLE ... ADD COLUMN in the open transaction, unless the column is there: another
// workstation may have added it meanwhile, and under the write lock that is seen.
void Database::alterAdd(const QString& table, const QString& name, int type) {
    impl_->tables.remove(table.toLower());
    if (impl_->table(table.toLower()).types.contains(name.toLower())) return;
    const QByteArray sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                               .arg(quotedName(table), quotedName(name), QString::fromLatin1(declOfFieldType(type)))
                               .toUtf8();
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) throw sqliteError(db_, rc, StatementKind::Other, path_);
    impl_->schemaChanged();
}

void Database::addColumn(const QString& table, const QString& name, int type) {
    if (server_) {
        if (name.trimmed().isEmpty()) throw engineError(err::InvalidOperation);
        server_->addColumn(table, name, type, ws_ && ws_->inTrans_);
        return;
    }
    check();
    if (readOnly_) throw engineError(err::ReadOnly);
    if (name.trimmed().isEmpty()) throw engineError(err::InvalidOperation);
    runWrite([&] { alterAdd(table, name, type); }, [this, table, name, type] { alterAdd(table, name, type); });
}

void TableDef::AppendField(const QString& name, int type) {
    if (!db_) throw engineError(err::InvalidOperation);
    db_->addColumn(table_, name, type);
    fields_ << name;
}

DBEngine& Database::engine() const { return ws_->engine_; }

}  // namespace store
