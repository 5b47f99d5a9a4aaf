#include "store/engine.h"
#include "store/childcheck.h"
#include "store/datadir.h"
#include "store/errors.h"
#include "store/lease.h"
#include "store/server.h"
#include "store/translator.h"
#include "store/values.h"
#include "store/workgroup.h"
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace store {

// ---- Recordset ----------------------------------------------------------------------------

Recordset::Recordset(QStringList names, QVector<QVector<QVariant>> rows) : names_(std::move(names)) {
    const int nf = int(names_.size());
    count_ = int(rows.size());
    cols_.resize(nf);
    for (int f = 0; f < nf; ++f) {
        cols_[f].reserve(count_);
        for (const auto& r : rows) cols_[f].append(r.value(f));
    }
}

Recordset::Recordset(ByColumns, QStringList names, QVector<QVector<QVariant>> columns, int count)
    : names_(std::move(names)), cols_(std::move(columns)), count_(count) {}

void Recordset::MoveFirst() {
    if (count_ == 0) throw engineError(err::NoCurrentRecord);
    pos_ = 0;
}

void Recordset::MoveLast() {
    if (count_ == 0) throw engineError(err::NoCurrentRecord);
    pos_ = count_ - 1;
}

void Recordset::MoveNext() {
    if (pos_ >= count_) throw engineError(err::NoCurrentRecord);
    ++pos_;
}

void Recordset::MovePrevious() {
    if (pos_ < 0) throw engineError(err::NoCurrentRecord);
    --pos_;
}

int Recordset::RecordCount() const { return count_; }

int Recordset::index(const QString& name) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    // "table.field" finds "field"
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0) {
        const QStringView bare = QStringView(name).mid(dot + 1);
        for (int i = 0; i < names_.size(); ++i)
            if (QStringView(names_[i]).compare(bare, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QVariant Recordset::Fields(const QString& name) const {
    const int i = index(name);
    if (i < 0) throw engineError(err::ItemNotFound, name);
    return Fields(i);
}

QVariant Recordset::Fields(int i) const {
    if (i < 0 || i >= cols_.size()) throw engineError(err::ItemNotFound, QString::number(i));
    if (pos_ < 0 || pos_ >= count_) throw engineError(err::NoCurrentRecord);
    return cols_[i][pos_];
}

QVector<QVector<QVariant>> Recordset::GetRows(int n) {
    QVector<QVector<QVariant>> out(cols_.size());
    if (pos_ < 0) pos_ = 0;
    const int from = pos_;
    const int take = qMax(0, qMin(n, count_ - from));
    if (take == count_) {
        out = cols_;  // every row: the columns are shared, not copied
    } else if (take > 0) {
        for (int f = 0; f < cols_.size(); ++f) out[f] = cols_[f].mid(from, take);
    }
    pos_ = from + take;
    return out;
}

// ---- Database internals -------------------------------------------------------------------

namespace {

constexpr int kStatementCache = 64;

}  // namespace

struct Database::Impl final : SchemaInfo {
    struct Table {
        QStringList columns;            // lower case, in order
        QHash<QString, ColType> types;  // lower-case name -> type
    };
    // A prepared statement of one shape. The entries form a list from the most recently used
    // to the least, so that a use and an eviction are O(1).
    struct Entry {
        QString key;
        Translation tr;
        sqlite3_stmt* st = nullptr;
        QStringList names;
        std::vector<ColType> types;
        bool meta = false;
        int reprepared = 0;
        Entry* newer = nullptr;
        Entry* older = nullptr;
    };

    sqlite3* db = nullptr;
    int busyMs = -1;  // the busy timeout set on the connection
    mutable QHash<QString, Table> tables;
    QHash<QString, Entry*> cache;
    Entry* newest = nullptr;
    Entry* oldest = nullptr;
    int prepares = 0;  // statements translated and prepared (tests look at it)
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;

    ~Impl() override {
        clearStatements();
        if (db) sqlite3_close_v2(db);
    }

    const Table& table(const QString& name) const {
        auto it = tables.constFind(name);
        if (it != tables.constEnd()) return *it;
        Table t;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray n = name.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString c =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower();
                t.columns << c;
                t.types.insert(c, colTypeFromDecl(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
            }
        }
        sqlite3_finalize(st);
        if (tables.size() > 1000) tables.clear();  // names that are no tables are remembered too
        return *tables.insert(name, t);
    }

    ColType columnType(const QString& tableName, const QString& column) const override {
        return table(tableName).types.value(column, ColType::Unknown);
    }
    QStringList columns(const QString& tableName) const override { return table(tableName).columns; }

    void dropCache() {
        for (Entry* e = newest; e;) {
            Entry* next = e->older;
            sqlite3_finalize(e->st);
            delete e;
            e = next;
        }
        newest = oldest = nullptr;
        cache.clear();
    }

    void clearStatements() {
        dropCache();
        for (sqlite3_stmt** s : {&begin, &commit, &rollback}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }

    // After a change of the schema: types and translations are read again.
    void schemaChanged() {
        tables.clear();
        dropCache();
    }

    void unlink(Entry* e) {
        (e->newer ? e->newer->older : newest) = e->older;
        (e->older ? e->older->newer : oldest) = e->newer;
        e->newer = e->older = nullptr;
    }
    void pushNewest(Entry* e) {
        e->older = newest;
        e->newer = nullptr;
        (newest ? newest->newer : oldest) = e;
        newest = e;
    }
    void used(Entry* e) {
        if (e == newest) return;
        unlink(e);
        pushNewest(e);
    }
    void evictOldest() {
        Entry* e = oldest;
        if (!e) return;
        unlink(e);
        cache.remove(e->key);
        sqlite3_finalize(e->st);
        delete e;
    }

    // BEGIN IMMEDIATE, COMMIT, ROLLBACK: prepared once.
    int run(sqlite3_stmt*& st, const char* sql) {
        if (!st && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            return sqlite3_errcode(db);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
};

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

void RowReader::check(int i) const {
    if (i < 0 || i >= count_) throw engineError(err::ItemNotFound, QString::number(i));
}

bool RowReader::isNull(int i) const {
    check(i);
    if (cols_) return !(*cols_)[i][row_].isValid();
    return sqlite3_column_type(st_, i) == SQLITE_NULL;
}

QVariant RowReader::value(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_];
    return readColumn(st_, i, types_[i]);
}

// The common cases straight from the store's value; the others through the value Fields gives.
qint64 RowReader::integer(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_].toLongLong();
    const ColType t = types_[i];
    if (sqlite3_column_type(st_, i) == SQLITE_INTEGER && (t == ColType::Integer || t == ColType::Unknown))
        return sqlite3_column_int64(st_, i);
    const QVariant v = readColumn(st_, i, t);
    return v.isNull() ? 0 : v.toLongLong();
}

bool RowReader::yesNo(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_].toBool();
    if (sqlite3_column_type(st_, i) == SQLITE_INTEGER) return sqlite3_column_int64(st_, i) != 0;
    return readColumn(st_, i, types_[i]).toBool();
}

QString RowReader::text(int i) const {
    check(i);
    if (cols_) return (*cols_)[i][row_].toString();
    const ColType t = types_[i];
    const int type = sqlite3_column_type(st_, i);
    if (type == SQLITE_NULL) return QString();
    if (type == SQLITE_TEXT && (t == ColType::Text || t == ColType::Unknown)) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st_, i));
    }
    return readColumn(st_, i, t).toString();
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

// ---- connections kept beneath the handles -------------------------------------------------

namespace {

// A data file's connection outlives the handle that opened it: the next handle on the same
// file takes it with its prepared statements and its page cache, so a screen that opens and
// lets go of its handle at every activation does not pay for a new connection and a cold cache
// each time. A kept connection holds no lock and no snapshot (its statements are reset), so it
// is invisible to other workstations. It is taken again only for the same file (a file
// replaced or removed under its name gets a new connection) and only by the process that
// opened it: a child made by fork leaves its parent's connections alone, never using or
// closing them (closing could checkpoint and remove a WAL file the parent still uses).
struct KeptConnection {
    QString path;
    bool readOnly = false;
    QString journal;
    std::unique_ptr<Database::Impl> impl;
};

}  // namespace

struct DBEngine::Kept {
    std::vector<KeptConnection> list;
    pid_t owner = ::getpid();
    bool gone = false;  // the program is ending: connections close with their handles
    std::vector<KeptConnection>& mine() {
        if (owner != ::getpid()) {
            for (auto& c : list) (void)c.impl.release();  // the parent's
            list.clear();
            owner = ::getpid();
        }
        return list;
    }
    ~Kept() {
        mine().clear();
        gone = true;
    }
};

namespace {

constexpr size_t kKeptConnections = 8;

// The file the connection has open is no longer the one under its name.
bool fileMoved(sqlite3* db) {
    int moved = 1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return true;
    return moved != 0;
}

// The file the connection has open still begins as a database does: one spoilt in place
// (written over by another program) is opened anew, so that its open reports it as the first
// open did. Read through the connection's own file: opening and closing another descriptor on
// the file would drop every lock this process holds on it (POSIX locks belong to the process),
// the shared lock of a WAL file's connections among them; another program closing the file
// would then take it for unused, checkpoint and delete the WAL while this process still
// commits into it, and those commits would be lost.
bool looksLikeDatabase(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return false;
    char head[16];
    return f->pMethods->xRead(f, head, sizeof head, 0) == SQLITE_OK && std::memcmp(head, "SQLite format 3", 16) == 0;
}

}  // namespace

void Database::Close() {
    if (server_) server_->close();
    if (!db_) return;
    if (inTrans_) impl_->run(impl_->rollback, "ROLLBACK");
    endTransaction();
    DBEngine::Kept& k = *ws_->engine_.kept_;
    if (keep_ && !k.gone && sqlite3_get_autocommit(db_) && !fileMoved(db_)) {
        auto& list = k.mine();
        KeptConnection c;
        c.path = path_;
        c.readOnly = readOnly_;
        c.journal = journal_;
        c.impl = std::exchange(impl_, std::make_unique<Impl>());
        if (list.size() >= kKeptConnections) list.erase(list.begin());  // the oldest goes
        list.push_back(std::move(c));
    } else {
        impl_->clearStatements();
        impl_->tables.clear();
        sqlite3_close_v2(db_);
        impl_->db = nullptr;
    }
    db_ = nullptr;
    keep_ = false;
}

void DBEngine::closeKeptConnections() {
    kept_->mine().clear();
    serverPool_->clear();
}

DBEngine& Database::engine() const { return ws_->engine_; }

// ---- Workspace ----------------------------------------------------------------------------

namespace {

QString firstWordResult(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QString r;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return r;
}

}  // namespace

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool, bool readOnly) {
    DBEngine& engine = engine_;
    if (!engine.server().isEmpty()) {
        // The schema named by the file's name: letters, digits and "_" only.
        const QString schema = QFileInfo(path).completeBaseName().toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(schema).hasMatch()) throw engineError(err::FileNotFound, path);
        std::shared_ptr<Database> d(new Database());
        d->ws_ = this;
        d->path_ = path;
        d->readOnly_ = readOnly;
        d->server_ = std::make_unique<ServerDatabase>(
            engine, ServerLogin{engine.server(), engine.user_, engine.password_, engine.busyTimeoutMs()}, schema,
            readOnly);
        d->server_->open();
        for (int i = int(dbs_.size()) - 1; i >= 0; --i)
            if (dbs_[i].expired()) dbs_.remove(i);
        dbs_.append(d);
        return d;
    }
    engine.signOn();
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir()) throw engineError(err::FileNotFound, path);
    if (fi.size() == 0) throw engineError(err::NotADatabase, path);

    std::shared_ptr<Database> d(new Database());
    d->ws_ = this;
    d->path_ = path;
    d->readOnly_ = readOnly;

    // forget handles that are gone
    for (int i = int(dbs_.size()) - 1; i >= 0; --i)
        if (dbs_[i].expired()) dbs_.remove(i);

    // The file's kept connection, when there is one.
    {
        auto& list = engine.kept_->mine();
        for (auto it = list.begin(); it != list.end();) {
            if (it->path != path || it->readOnly != readOnly) {
                ++it;
            } else if (fileMoved(it->impl->db) || !looksLikeDatabase(it->impl->db)) {
                it = list.erase(it);  // the file was replaced, removed or spoilt
            } else {
                std::unique_ptr<Database::Impl> impl = std::move(it->impl);
                d->journal_ = it->journal;
                list.erase(it);
                if (d->journal_ == QLatin1String("wal") && engine.onNetworkFilesystem(path))
                    throw networkWalError(path);
                d->impl_ = std::move(impl);
                d->db_ = d->impl_->db;
                d->keep_ = true;
                dbs_.append(d);
                return d;
            }
        }
    }

    const QByteArray p = path.toUtf8();
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path);
        sqlite3_close_v2(db);
        throw e;
    }
    d->db_ = db;
    d->impl_->db = db;
    sqlite3_extended_result_codes(db, 0);
    d->impl_->busyMs = engine.busyTimeoutMs();
    sqlite3_busy_timeout(db, d->impl_->busyMs);
    // The first read tells a database from any other file; the journal mode is the directory's.
    const QString journal = firstWordResult(db, "PRAGMA journal_mode", rc).toLower();
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path);
        d->Close();
        throw e;
    }
    d->journal_ = journal;
    if (journal == QLatin1String("wal") && engine.onNetworkFilesystem(path)) {
        d->Close();
        throw networkWalError(path);
    }
    // A committed row survives a killed process and a power cut.
    const char* sync = journal == QLatin1String("wal") ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA";
    rc = sqlite3_exec(db, sync, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // a cheap read of the schema: a file that only looks like a database fails here
        firstWordResult(db, "SELECT count(*) FROM sqlite_master", rc);
    }
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path);
        d->Close();
        throw e;
    }
    registerFunctions(db, engine);
    d->keep_ = true;
    dbs_.append(d);
    return d;
}

void Workspace::BeginTrans() { inTrans_ = true; }

// Each database of the workspace still open, on the server (onServer) or on SQLite (onFile).
template <class Server, class File>
void Workspace::eachOpen(Server onServer, File onFile) {
    for (const auto& w : std::as_const(dbs_)) {
        const auto d = w.lock();
        if (d && d->server_)
            onServer(*d->server_);
        else if (d && d->db_)
            onFile(*d);
    }
}

void Workspace::CommitTrans(int) {
    if (!inTrans_) return;
    eachOpen([](ServerDatabase& s) { s.commit(); },
             [](Database& d) {
                 if (d.lost_) d.redoLostTransaction();
                 if (!d.inTrans_) return;
                 const int rc = d.impl_->run(d.impl_->commit, "COMMIT");
                 if (rc != SQLITE_OK) {
                     const platform::Error e = sqliteError(d.db_, rc, StatementKind::Other, d.path_);
                     if (sqlite3_get_autocommit(d.db_)) {
                         // SQLite gave the transaction up: its writes are done again at the next try
                         d.inTrans_ = false;
                         d.lost_ = !d.transLog_.isEmpty();
                     }
                     throw e;  // a busy commit stays open and is tried again
                 }
                 d.endTransaction();
             });
    inTrans_ = false;
}

void Workspace::Rollback() {
    eachOpen([](ServerDatabase& s) { s.rollback(); },
             [](Database& d) {
                 if (d.inTrans_) d.impl_->run(d.impl_->rollback, "ROLLBACK");
                 d.endTransaction();
             });
    inTrans_ = false;
}

void Workspace::Close() {
    // The default workspace stays usable (its Close only ends a transaction left open).
    if (inTrans_) Rollback();
}

// ---- DBEngine -----------------------------------------------------------------------------

DBEngine& DBEngine::instance() {
    static DBEngine e;
    return e;
}

DBEngine::DBEngine()
    : kept_(std::make_unique<Kept>()),
      leases_(std::make_unique<lease::State>()),
      serverPool_(std::make_unique<ServerPool>()) {}

DBEngine::~DBEngine() { dropCheck(); }

Workspace& DBEngine::Workspaces(int index) {
    if (index != 0) throw engineError(err::ItemNotFound, QString::number(index));
    return ws_;
}

void DBEngine::Idle(int) { ++idleCalls_; }

void DBEngine::reset() {
    dropCheck();
    signedOn_ = false;
    ws_.Rollback();
    closeKeptConnections();
}

namespace {
// A workgroup file locked by another program is waited for a second at most: the sign-in screen
// retries under the retry rule, with its note, instead of hanging in one long wait.
int signOnBusyMs(int busyMs) { return std::min(busyMs, 1000); }

void checkAccount(const QString& systemDB, const QString& user, const QString& password, int busyMs) {
    if (systemDB.isEmpty() || !QFileInfo(systemDB).isFile()) throw engineError(err::NoWorkgroup, systemDB);
    if (!verifyAccount(systemDB, user, password, signOnBusyMs(busyMs))) throw engineError(err::BadAccount);
}
}  // namespace

void DBEngine::dropCheck() {
    if (checking_.valid()) checking_.wait();
    checking_ = {};
    checkingVersion_ = -1;
}

void DBEngine::beginSignOn(SignOnCheck where) {
    if (!server_.isEmpty()) return;  // the server checks the login when it is connected
    if (checking_.valid() && checkingVersion_ == settingsVersion_) return;
    dropCheck();
    try {
        initHashing();  // libsodium is made ready on this thread, before another one hashes
        auto check = [db = systemDB_, user = user_, password = password_, busy = busyMs_] {
            checkAccount(db, user, password, busy);
        };
        if (where == SignOnCheck::InChildProcess) checking_ = checkInChildProcess(check);
        if (!checking_.valid()) checking_ = std::async(std::launch::async, check);
        checkingVersion_ = settingsVersion_;
    } catch (const std::exception&) {
        // No thread or no hashing library now: the open checks, and reports, as without it.
    }
}

void DBEngine::signOn() {
    if (signedOn_ || !server_.isEmpty()) return;
    if (checking_.valid() && checkingVersion_ == settingsVersion_) {
        // Its result is taken once: after a refusal the next open checks again.
        std::future<void> check = std::move(checking_);
        checkingVersion_ = -1;
        check.get();
    } else {
        dropCheck();  // a check of settings changed since
        checkAccount(systemDB_, user_, password_, busyMs_);
    }
    signedOn_ = true;
}

// ---- network filesystems ------------------------------------------------------------------

bool DBEngine::onNetworkFilesystem(const QString& path) const {
    return networkProbe_ ? networkProbe_(path) : isNetworkFilesystem(path);
}

}  // namespace store

#include <sys/vfs.h>

bool store::isNetworkFilesystem(const QString& path) {
    struct statfs s {};
    QFileInfo fi(path);
    const QByteArray p = (fi.isDir() || !fi.exists() ? fi.absoluteFilePath() : fi.absolutePath()).toUtf8();
    if (statfs(p.constData(), &s) != 0) return false;
    switch (static_cast<unsigned long>(s.f_type) & 0xFFFFFFFFul) {
    case 0x6969ul:      // NFS
    case 0x517Bul:      // SMB
    case 0xFF534D42ul:  // CIFS
    case 0xFE534D42ul:  // SMB2
    case 0x01021997ul:  // 9P
    case 0x5346414Ful:  // AFS
        return true;
    default: return false;
    }
}
