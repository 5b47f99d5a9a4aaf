#include "store/sqlitebackend.h"
#include "store/errors.h"
#include "store/statementshape.h"
#include "store/translator.h"
#include "store/values.h"
#include <QHash>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace store {

// ---- a data file over SQLite -----------------------------------------------------------------

namespace {

// Resets a statement when its use ends, however it ends: no reader keeps a snapshot open. Its
// values stay bound until its next use binds its own (every use binds every "?"), unless one of
// them was large (bindAll): SQLite's copy of a picture is not kept for nothing.
struct Using {
    sqlite3_stmt* st;
    bool clear = false;
    ~Using() {
        if (!st) return;
        sqlite3_reset(st);
        if (clear) sqlite3_clear_bindings(st);
    }
};

// The busy poll (DBEngine::setBusyPollUs): a try every interval until the timeout has passed.
struct BusyPoll {
    int pollUs = 0;
    int timeoutMs = 0;
};

int busyPoll(void* p, int n) {
    const auto* b = static_cast<const BusyPoll*>(p);
    if (qint64(n) * b->pollUs >= qint64(b->timeoutMs) * 1000) return 0;
    ::usleep(useconds_t(b->pollUs));
    return 1;
}

}  // namespace

SqliteBackend::SqliteBackend(DBEngine& engine, QString path, bool readOnly)
    : engine_(engine), path_(std::move(path)), readOnly_(readOnly), conn_(std::make_unique<SqliteConnection>()) {}

SqliteBackend::~SqliteBackend() { close(); }

void SqliteBackend::check() {
    if (!db_) throw platform::Error(3420, QStringLiteral("Объект недопустим или больше не задан."));
    const int busy = engine_.busyTimeoutMs();
    const int poll = engine_.busyPollUs();
    if (conn_->busyMs != busy || conn_->pollUs != poll) {
        if (poll > 0) {
            static thread_local BusyPoll settings;
            settings = {poll, busy};
            sqlite3_busy_handler(db_, busyPoll, &settings);
        } else {
            sqlite3_busy_timeout(db_, busy);
        }
        conn_->busyMs = busy;
        conn_->pollUs = poll;
    }
}

namespace {

// The prepared statement of a translated text, from the cache or translated and prepared now.
SqliteConnection::Entry& prepareText(SqliteConnection& im, sqlite3* db, const QString& text, const QString& shown,
                                     const QString& path) {
    return im.cache.get(text, [&](SqliteConnection::Entry& e) {
        Translation tr = translateKept(sqliteTranslator(), text, &im, [&] { im.tables.clear(); });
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
            throw syntaxError(tr.kind, shown);
        }
        e.tr = std::move(tr);
        e.st = st;
        if (!e.tr.plainSql.isEmpty()) {
            sqlite3_stmt* plain = nullptr;
            const QByteArray& p = e.tr.plainSql;
            if (sqlite3_prepare_v3(db, p.constData(), int(p.size()), SQLITE_PREPARE_PERSISTENT, &plain, nullptr) ==
                    SQLITE_OK &&
                plain && sqlite3_bind_parameter_count(plain) == e.tr.parameters)
                e.plain = plain;
            else
                sqlite3_finalize(plain);  // the converting statement serves every use
        }
    });
}

// The prepared statement of a statement's shape, or of the statement itself (statementshape.h).
SqliteBackend::Ready prepared(SqliteConnection& im, sqlite3* db, const QString& sql, const QVariantList& params,
                              const QString& path) {
    return shapeStatement(
        sql, params, im.cache, im.refused,
        [&](const QString& shape) -> SqliteConnection::Entry& { return prepareText(im, db, shape, sql, path); },
        [&](const QString& whole) -> SqliteConnection::Entry& { return prepareText(im, db, whole, whole, path); },
        [](const QString& text) -> const QString& { return text; });
}

// Binds every value; true when one of them may be large (bytes, a long text, a value of no
// plain kind).
bool bindAll(sqlite3_stmt* st, BindRoom& room, const QVariantList& values) {
    const int n = int(values.size());
    bool large = false;
    room.used = 0;
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values[i];
        bindValue(st, i + 1, v, &room);
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::Double: break;
        case QMetaType::QString: large = large || static_cast<const QString*>(v.constData())->size() > 256; break;
        default: large = true;
        }
    }
    return large;
}

}  // namespace

void SqliteBackend::ensureTransaction() {
    if (inTrans_) return;
    const int rc = conn_->run(conn_->begin, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) throw sqliteError(db_, rc, StatementKind::Other, path_);
    inTrans_ = true;
}

void SqliteBackend::endTransaction() {
    inTrans_ = false;
    log_.clear();
}

// One write in the open transaction. A statement that fails leaves nothing of itself behind.
int SqliteBackend::writeStatement(const QString& sql, const QVariantList& params) {
    return writePrepared(prepared(*conn_, db_, sql, params, path_));
}

// Whether values may run the statement without the conversions on write (plainTypes): each
// value of a marked "?" already has the column's type, or is empty.
bool takesPlain(const QVector<ColType>& types, const QVariantList& values) {
    if (types.size() != values.size()) return false;
    for (int i = 0; i < int(types.size()); ++i) {
        const QVariant& v = values[i];
        if (types[i] == ColType::Unknown || !v.isValid()) continue;
        const int id = v.typeId();
        const bool own =
            types[i] == ColType::Integer ? id == QMetaType::LongLong || id == QMetaType::Int : id == QMetaType::QString;
        if (!own) return false;
    }
    return true;
}

int SqliteBackend::writePrepared(const Ready& r) {
    SqliteConnection::Entry& e = *r.e;
    sqlite3_stmt* st = e.plain && takesPlain(e.tr.plainTypes, r.values) ? e.plain : e.st;
    Using use{st};
    use.clear = bindAll(st, e.room, r.values);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        const platform::Error error = sqliteError(db_, rc, e.tr.kind, path_);
        sqlite3_reset(st);
        throw error;
    }
    const int changes = sqlite3_changes(db_);
    if (changesTables(e.tr)) {  // types and translations are read again
        sqlite3_reset(st);
        use.st = nullptr;
        conn_->schemaChanged();
    }
    return changes;
}

// A write failed inside a transaction. A transaction that holds nothing yet is rolled back at
// once, so that a failed (and perhaps cancelled) step never keeps the write lock from the other
// workstations; the retry begins it again. A workspace transaction that SQLite gave up by itself
// (a disk error) has lost its earlier writes: they are done again before the next write or the
// commit.
void SqliteBackend::finishFailedWrite(bool own) {
    if (!inTrans_) return;
    if (sqlite3_get_autocommit(db_)) {
        inTrans_ = false;
        if (own)
            log_.clear();
        else
            log_.lose();
        return;
    }
    if (own || log_.isEmpty()) {
        conn_->run(conn_->rollback, "ROLLBACK");
        endTransaction();
    }
}

void SqliteBackend::redoLostTransaction() {
    ensureTransaction();
    log_.redo([](const std::function<void()>& write) { write(); },
              [this] {
                  if (!sqlite3_get_autocommit(db_)) conn_->run(conn_->rollback, "ROLLBACK");
                  inTrans_ = false;  // still lost: the next retry tries again
              });
}

// One write: inside the workspace's transaction (kept in its log, so that a transaction SQLite
// abandoned can be done again), or as a transaction of its own committed at once.
void SqliteBackend::runWrite(bool inWorkspace, const std::function<void()>& write, std::function<void()> redo) {
    const bool own = !inWorkspace;
    if (!own && log_.lost()) redoLostTransaction();
    ensureTransaction();
    try {
        write();
    } catch (const platform::Error&) {
        finishFailedWrite(own);
        throw;
    }
    if (own) {
        const int rc = conn_->run(conn_->commit, "COMMIT");
        if (rc != SQLITE_OK) {
            const platform::Error error = sqliteError(db_, rc, StatementKind::Other, path_);
            finishFailedWrite(true);
            throw error;
        }
        endTransaction();
    } else {
        log_.append(std::move(redo));
    }
}

int SqliteBackend::execute(const QString& sql, const QVariantList& params, bool inWorkspace, bool) {
    check();
    // Errors of the text come before any lock is taken.
    const Ready r = prepared(*conn_, db_, sql, params, path_);
    if (r.e->tr.kind == StatementKind::Select) throw engineError(err::SelectNotExecutable);
    if (readOnly_) throw engineError(err::ReadOnly);
    int changes = 0;
    runWrite(
        inWorkspace, [&] { changes = writePrepared(r); }, [this, sql, params] { writeStatement(sql, params); });
    return changes;
}

qint64 SqliteBackend::lastInsertId() const { return db_ ? qint64(sqlite3_last_insert_rowid(db_)) : 0; }

namespace {

// The names and declared types of a statement's result columns, read once per statement.
int resultColumns(SqliteConnection::Entry& e) {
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

int SqliteBackend::readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&),
                            void* f) {
    check();
    const Ready r = prepared(*conn_, db_, sql, params, path_);
    SqliteConnection::Entry& e = *r.e;
    const int nf = resultColumns(e);
    Using use{e.st};
    use.clear = bindAll(e.st, e.room, r.values);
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

std::unique_ptr<Recordset> SqliteBackend::openRecordset(const QString& sql, const QVariantList& params) {
    check();
    const Ready r = prepared(*conn_, db_, sql, params, path_);
    SqliteConnection::Entry& e = *r.e;
    sqlite3_stmt* st = e.st;
    const int nf = resultColumns(e);
    Using use{st};
    use.clear = bindAll(e.st, e.room, r.values);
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

QStringList SqliteBackend::fieldNames(const QString& table) {
    check();
    conn_->tables.forget(table.toLower());
    if (conn_->columns(table).isEmpty()) throw engineError(err::ItemNotFound, table);
    QStringList fields;
    // the names as the file spells them
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray n = table.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            fields << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return fields;
}

QStringList SqliteBackend::knownColumns(const QString& table) {
    check();
    return conn_->columns(table);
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
void SqliteBackend::alterAdd(const QString& table, const QString& name, int type) {
    conn_->tables.forget(table.toLower());
    if (conn_->columns(table).contains(name.toLower())) return;
    const QByteArray sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                               .arg(quotedName(table), quotedName(name), QString::fromLatin1(declOfFieldType(type)))
                               .toUtf8();
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) throw sqliteError(db_, rc, StatementKind::Other, path_);
    conn_->schemaChanged();
}

void SqliteBackend::addColumn(const QString& table, const QString& name, int type, bool inWorkspace) {
    check();
    if (readOnly_) throw engineError(err::ReadOnly);
    if (name.trimmed().isEmpty()) throw engineError(err::InvalidOperation);
    runWrite(
        inWorkspace, [&] { alterAdd(table, name, type); }, [this, table, name, type] { alterAdd(table, name, type); });
}

// The keys of an AUTOINCREMENT table continue after the highest one sqlite_sequence holds.
void SqliteBackend::continueKeysAfter(const QString& table, qint64 last) {
    check();
    if (readOnly_) throw engineError(err::ReadOnly);
    const QByteArray name = table.toUtf8();
    auto step = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, last);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw sqliteError(db_, rc, StatementKind::Other, path_);
    };
    const auto write = [&] {
        step("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2");
        if (sqlite3_changes(db_) == 0) step("INSERT INTO sqlite_sequence (seq, name) VALUES (?1, ?2)");
    };
    runWrite(false, write, write);
}

namespace {
int traceStatement(unsigned, void* self, void* p, void*) {
    const auto& onStatement = *static_cast<const std::function<void(const QString&)>*>(self);
    auto* st = static_cast<sqlite3_stmt*>(p);
    char* sql = sqlite3_expanded_sql(st);
    onStatement(QString::fromUtf8(sql ? sql : sqlite3_sql(st)));
    sqlite3_free(sql);
    return 0;
}
}  // namespace

void SqliteBackend::traceStatements(std::function<void(const QString&)> onStatement) {
    check();
    trace_ = std::move(onStatement);
    if (trace_)
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, traceStatement, &trace_);
    else
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
}

void SqliteBackend::commit() {
    if (log_.lost()) redoLostTransaction();
    if (!inTrans_) return;
    const int rc = conn_->run(conn_->commit, "COMMIT");
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db_, rc, StatementKind::Other, path_);
        if (sqlite3_get_autocommit(db_)) {
            // SQLite gave the transaction up: its writes are done again at the next try
            inTrans_ = false;
            log_.lose();
        }
        throw e;  // a busy commit stays open and is tried again
    }
    endTransaction();
}

void SqliteBackend::rollback() {
    if (inTrans_) conn_->run(conn_->rollback, "ROLLBACK");
    endTransaction();
}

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

// A new connection to the file: the first read tells a database from any other file.
void SqliteBackend::openNew() {
    const QByteArray p = path_.toUtf8();
    const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path_);
        sqlite3_close_v2(db);
        throw e;
    }
    db_ = db;
    conn_->db = db;
    sqlite3_extended_result_codes(db, 0);
    conn_->busyMs = engine_.busyTimeoutMs();
    sqlite3_busy_timeout(db, conn_->busyMs);
    // The first read tells a database from any other file; the journal mode is the directory's.
    const QString journal = firstWordResult(db, "PRAGMA journal_mode", rc).toLower();
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path_);
        close();
        throw e;
    }
    journal_ = journal;
    if (journal == QLatin1String("wal") && engine_.onNetworkFilesystem(path_)) {
        close();
        throw networkWalError(path_);
    }
    // A committed row survives a killed process and a power cut.
    const char* sync = journal == QLatin1String("wal") ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA";
    rc = sqlite3_exec(db, sync, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // a cheap read of the schema: a file that only looks like a database fails here
        firstWordResult(db, "SELECT count(*) FROM sqlite_master", rc);
    }
    if (rc != SQLITE_OK) {
        const platform::Error e = sqliteError(db, rc, StatementKind::Other, path_);
        close();
        throw e;
    }
    registerFunctions(db, engine_);
    keep_ = true;
}

}  // namespace store
