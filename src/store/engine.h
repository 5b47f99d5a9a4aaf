#pragma once
// Our database engine over SQLite, in the shapes the screens use: the engine object with its
// sign-on settings, workspaces, databases, recordsets. SQL texts are in the Jet dialect and are
// translated (translator.h). Errors are platform::Error with Jet's numbers and Russian texts.
#include "platform/error.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {
class Clock;
class SystemFormats;
}

namespace store {

using EngineError = platform::Error;

// Error numbers the rest of the program relies on.
namespace err {
constexpr int FileNotFound = 3024;
constexpr int BadAccount = 3029;  // not a valid account name or password
constexpr int NoCurrentRecord = 3021;
constexpr int ItemNotFound = 3265;  // unknown field name
constexpr int TypeMismatch = 3464;
constexpr int SyntaxError = 3075;
constexpr int ReadOnly = 3027;
constexpr int Locked = 3218;  // could not update; currently locked
constexpr int LockedByUser = 3260;
constexpr int NotADatabase = 3343;  // unrecognized database format
constexpr int NetworkWal = 3051;    // cannot open: WAL data directory on a network filesystem
constexpr int DiskIo = 3043;        // disk or network error
constexpr int DiskFull = 3035;
constexpr int ServerConnection = 3151;  // the database server cannot be reached (or was lost)
// The database server's row security refused a write (an attempt that is finished, or whose lease
// this session does not hold): the text gives the server's reason. Waiting does not change it, so
// the retry rule never retries it.
constexpr int Refused = 3033;
}

// Recordset types and options.
constexpr int dbOpenDynaset = 2;
constexpr int dbOpenSnapshot = 4;
constexpr int dbSeeChanges = 512;
constexpr int dbReadOnly = 4;
constexpr int dbForceOSFlush = 1;
// The store's own Execute option: the caller needs no count of the rows written. Inside a
// workspace transaction on the database server the write then goes out with the transaction's
// next statement or its COMMIT, in the same round trip; Execute returns 0 at once (a text that
// cannot be translated or prepared is refused at once) and an error of the write itself is the
// error of the call that sends it. On the data files it is written at once, as without it.
constexpr int dbDeferred = 0x40000;
constexpr int dbLong = 4;
// Field types of CreateField besides dbLong.
constexpr int dbBoolean = 1;
constexpr int dbSingle = 6;
constexpr int dbDouble = 7;
constexpr int dbDate = 8;
constexpr int dbText = 10;
constexpr int dbLongBinary = 11;
constexpr int dbMemo = 12;

class Recordset {
public:
    Recordset(QStringList names, QVector<QVector<QVariant>> rows);
    // Column-major: columns[field][row], every column holding count values.
    struct ByColumns {};
    Recordset(ByColumns, QStringList names, QVector<QVector<QVariant>> columns, int count);
    bool atEOF() const { return pos_ >= count_ || count_ == 0; }
    bool atBOF() const { return pos_ < 0 || count_ == 0; }
    // MoveFirst/MoveLast of an empty recordset, MoveNext at EOF, MovePrevious at BOF: 3021.
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    int RecordCount() const;  // full count after MoveLast (rows are read at open)
    // The current row's field by name (case-insensitive); 3265 for an unknown name, 3021 with
    // no current row. An empty column gives an invalid (null) QVariant.
    QVariant Fields(const QString& name) const;
    QVariant Fields(int index) const;
    int FieldCount() const { return names_.size(); }
    QString FieldName(int i) const { return names_.value(i); }
    // Up to n rows from the current one, as [field][row]; the position moves past them.
    QVector<QVector<QVariant>> GetRows(int n);
    void Close() {}

private:
    int index(const QString& name) const;
    QStringList names_;
    QVector<QVector<QVariant>> cols_;  // [field][row]
    int count_ = 0;
    int pos_ = 0;
};

enum class ColType;  // translator.h

// The current row of Database::ReadRows, read straight from the store into the caller's own
// structures: no recordset, no value boxed on the way. Each value reads as Recordset::Fields
// reads it (by the column's declared type) and is then taken as the type asked for; an empty
// column is 0, false or an empty text.
class RowReader {
public:
    int FieldCount() const { return count_; }
    bool isNull(int field) const;
    qint64 integer(int field) const;
    bool yesNo(int field) const;
    QString text(int field) const;
    QVariant value(int field) const;  // exactly what Fields gives
private:
    friend class SqliteBackend;
    friend class ServerDatabase;
    RowReader(sqlite3_stmt* st, const ColType* types, int count) : st_(st), types_(types), count_(count) {}
    // A row of values already read (the server backend): columns[field][row].
    RowReader(const QVector<QVector<QVariant>>* columns, int row)
        : st_(nullptr), types_(nullptr), count_(int(columns->size())), cols_(columns), row_(row) {}
    void check(int field) const;
    sqlite3_stmt* st_;
    const ColType* types_;
    int count_;
    const QVector<QVector<QVariant>>* cols_ = nullptr;
    int row_ = 0;
};

class TableDef {
public:
    int FieldCount() const { return fields_.size(); }
    QString FieldName(int i) const { return fields_.value(i); }
    // CreateField + Append: adds a column of the given type (dbLong) to the table.
    void AppendField(const QString& name, int type);

private:
    friend class Database;
    class Database* db_ = nullptr;
    QString table_;
    QStringList fields_;
};

class Workspace;
class Backend;
class ServerDatabase;
class ServerPool;
class DBEngine;
namespace lease {
struct State;
}

class Database {
public:
    ~Database();
    // Opens a recordset; every row is read at once and the statement is reset, so no lock or
    // snapshot is held afterwards. Values bound to "?" in order. A table column reads by its
    // declared type: INTEGER int (qlonglong beyond 32 bits), YESNO bool, DATE QDate, TIME QTime,
    // DATETIME QDateTime, SINGLE double, TEXT QString, BLOB QByteArray; an expression (count,
    // sum, ...) by its value; NULL an invalid QVariant.
    std::unique_ptr<Recordset> OpenRecordset(const QString& sql, int type = dbOpenDynaset, int options = 0,
                                             const QVariantList& params = {});
    // Reads the rows of a SELECT one at a time, calling onRow(const RowReader&) for each, and
    // returns how many there were. The statement is reset when the last row is read or onRow
    // throws, so no lock or snapshot is held afterwards. Errors as OpenRecordset.
    template <class F>
    int ReadRows(const QString& sql, const QVariantList& params, F&& onRow) {
        return readRows(
            sql, params, [](void* f, const RowReader& r) { (*static_cast<std::remove_reference_t<F>*>(f))(r); },
            &onRow);
    }
    // Runs an INSERT or UPDATE (or other statement). Values bound to "?" in order. Each value
    // written to a column is converted to the column's type as Jet converts it; a value that
    // cannot be converted is 3464 and nothing is written. Returns the number of rows changed.
    int Execute(const QString& sql, int options = 0, const QVariantList& params = {});
    // The id (INTEGER PRIMARY KEY, 64-bit) of the row that this handle's own latest successful
    // INSERT made; 0 before any. Read it after the insert's commit: a transaction that had to be
    // done again at its commit gives the id of the row written then. Inserts made on other
    // handles or by other workstations, whenever they were committed, never change it, so a new
    // row is known by this id and never looked for again by its values.
    qint64 LastInsertId() const;
    TableDef TableDefs(const QString& table);
    // The table's columns in lower case as this handle's connection last read them, read now
    // when it has not (no statement when it has): they may lack a column another workstation
    // added since, or the table itself when it was made since (empty then), but never list one
    // that is not there, as the store never drops a column. TableDefs reads them afresh.
    QStringList knownColumns(const QString& table);
    // Lets go of the handle (a transaction left open is rolled back). The file's connection is
    // kept beneath it for the next handle on the same file.
    void Close();
    bool readOnly() const { return readOnly_; }
    const QString& path() const { return path_; }

    // After rows were copied in with their own keys (an import): the keys that the table's
    // next INSERTs give continue after last, and after every key given before. On the data
    // files only (3219 on the server, where the administration sets the key's sequence).
    void continueKeysAfter(const QString& table, qint64 last);
    // Every statement this handle runs from now on, as the store runs it with its values, is
    // passed to onStatement (none: the tracing ends). On the data files only (3219 on the
    // server); the benchmarks show with it what the engine runs.
    void traceStatements(std::function<void(const QString&)> onStatement);

    // The journal mode found at open: "wal" or "delete" (or another rollback-journal mode).
    const QString& journalMode() const { return journal_; }
    // How many statement shapes this handle's connection has translated and prepared
    // (statements of one shape share one; on the server every handle of the login shares the
    // connection; tests look at it).
    int statementsPrepared() const;
    // The server backend of this database (its schema on the server); null on SQLite.
    ServerDatabase* server() const;
    // The workspace that opened it, and its engine.
    Workspace& workspace() const { return *ws_; }
    DBEngine& engine() const;

private:
    friend class Workspace;
    friend class TableDef;
    Database();
    int readRows(const QString& sql, const QVariantList& params, void (*onRow)(void*, const RowReader&), void* f);
    void addColumn(const QString& table, const QString& name, int type);
    bool inWorkspace() const;
    Workspace* ws_ = nullptr;
    QString path_;
    QString journal_;
    bool readOnly_ = false;
    // What it runs on: the data file over SQLite or a schema of the server, chosen at open.
    std::unique_ptr<Backend> backend_;
};

class Workspace {
public:
    // shared read-write, or read-only; the first open of the run checks the sign-on (3029 when
    // refused, 3028 without a workgroup file). A missing file is 3024, a file that is no
    // database 3343, a WAL database on a network filesystem 3051. The journal mode is the
    // file's own (set when the data directory was made). exclusive is accepted and the file is
    // opened shared: no caller needs it.
    // With a server (DBEngine::setServer), the database is the server's schema named by the
    // file's name ("…/test32.mdb" is the schema test32): the login is refused with 3029, an
    // unreachable server is 3151 naming it and the cause, a missing schema 3024.
    std::shared_ptr<Database> OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false);
    // A transaction covers the databases of this workspace that are written while it is open;
    // each takes its write lock (BEGIN IMMEDIATE) at its first write. Transactions do not nest:
    // a BeginTrans inside one continues it. CommitTrans commits every database written (every
    // commit is durable; option 1 asks for nothing more); a commit that fails with a lock
    // conflict stays open and may be tried again. A write outside a transaction is a
    // transaction of its own. A first write that fails gives its lock back at once.
    void BeginTrans();
    void CommitTrans(int options = 0);
    void Rollback();
    bool inTransaction() const { return inTrans_; }
    // The default workspace stays open: Close rolls back a transaction left open.
    void Close();

private:
    friend class Database;
    friend class DBEngine;
    template <class F>
    void eachOpen(F f);
    explicit Workspace(DBEngine& engine) : engine_(engine) {}
    DBEngine& engine_;
    bool inTrans_ = false;
    QVector<std::weak_ptr<Database>> dbs_;
};

class DBEngine {
public:
    // The program's engine, as the screens reach it (below them, a database reaches its own).
    static DBEngine& instance();
    DBEngine();
    ~DBEngine();
    DBEngine(const DBEngine&) = delete;
    DBEngine& operator=(const DBEngine&) = delete;
    // Sign-on settings, made once at start-up before any workspace is used.
    void setSystemDB(const QString& path) { setting(systemDB_, path); }
    void setDefaultUser(const QString& user) { setting(user_, user); }
    void setDefaultPassword(const QString& password) { setting(password_, password); }
    const QString& systemDB() const { return systemDB_; }
    // Starts checking the account with the settings made so far on a thread of its own, so the
    // check (a deliberately costly hash) runs while the program sets up its first screen. The
    // next open that needs the sign-on waits for it and gives its result, the same errors as a
    // check made there; it is used only while the settings are still the ones it checked. A
    // check of the same settings already under way is kept.
    // InChildProcess runs it in a child process instead, where the hash's memory does not stall
    // the program's own start (only while the program has one thread; a thread otherwise).
    enum class SignOnCheck {
        OnThread,
        InChildProcess
    };
    void beginSignOn(SignOnCheck where = SignOnCheck::OnThread);
    Workspace& Workspaces(int index = 0);
    // Releases read locks. Statements are reset as soon as their rows are read, so no lock is
    // held between calls; Idle only counts its calls (tests look at them).
    void Idle(int flags = 1);
    int idleCalls() const { return idleCalls_; }

    // The clock that Now and DateDiff read, and the formats of csng/datevalue/timevalue.
    void setClock(const platform::Clock* clock) { clock_ = clock; }
    void setFormats(const platform::SystemFormats* f) { formats_ = f; }
    const platform::Clock* clock() const { return clock_; }
    const platform::SystemFormats* formats() const { return formats_; }
    // How long a statement waits for another workstation's lock before failing with 3218
    // (taken up by open databases at their next statement).
    void setBusyTimeoutMs(int ms) { busyMs_ = ms; }
    int busyTimeoutMs() const { return busyMs_; }
    // The database server: a libpq connection string without the password (empty: the data
    // files). With a server, DefaultUser and DefaultPassword are its login and SystemDB is not read.
    void setServer(const QString& conninfo) { setting(server_, conninfo); }
    const QString& server() const { return server_; }
    // How long a lost server connection is retried quietly before the retry rule asks
    // Retry/Cancel (milliseconds; an installation setting).
    void setReconnectWindowMs(int ms) { reconnectMs_ = ms; }
    int reconnectWindowMs() const { return reconnectMs_; }
    // Forget the sign-on and close the connections kept beneath closed handles (tests; a new run).
    void reset();
    // A data file's connection stays open when its last handle closes, for the next handle on
    // the file; this closes those that no handle uses.
    void closeKeptConnections();

    // Checks the account against the workgroup file (or waits for the check that beginSignOn
    // started); throws 3029 when refused, 3028 without a workgroup file.
    void signOn();

    // Whether a data file lies on a network filesystem, where a WAL database is refused: the
    // filesystem's own answer (isNetworkFilesystem), or the probe's when one is set (tests).
    void setNetworkProbe(std::function<bool(const QString& path)> probe) { networkProbe_ = std::move(probe); }
    bool onNetworkFilesystem(const QString& path) const;

    // What the program knows of its own records: leases watched, tables made (lease.h).
    lease::State& leases() { return *leases_; }

    struct Kept;  // the connections kept beneath closed handles

    // How a statement waits for another workstation's lock on the data files: > 0 polls at this
    // interval (microseconds) until the busy timeout has passed, 0 leaves the wait to SQLite's
    // own backoff (the default). An experiment of the load kit; the server waits by its lock
    // timeout either way. Taken up by open databases at their next statement.
    void setBusyPollUs(int us) { busyPollUs_ = us; }
    int busyPollUs() const { return busyPollUs_; }

private:
    friend class Workspace;
    friend class Database;
    friend class SqliteBackend;
    friend class ServerDatabase;
    void setting(QString& field, const QString& value) {
        if (field != value) ++settingsVersion_;
        field = value;
        signedOn_ = false;
    }
    // Waits for a check under way to end and forgets it.
    void dropCheck();
    QString systemDB_, user_, password_, server_;
    int reconnectMs_ = 30000;
    bool signedOn_ = false;
    int settingsVersion_ = 0;     // counts changes of the settings
    std::future<void> checking_;  // the check beginSignOn started, until signOn takes its result
    int checkingVersion_ = -1;    // the settings it checks
    const platform::Clock* clock_ = nullptr;
    const platform::SystemFormats* formats_ = nullptr;
    int busyMs_ = 3000;
    int busyPollUs_ = 0;
    int idleCalls_ = 0;
    std::function<bool(const QString&)> networkProbe_;
    std::unique_ptr<Kept> kept_;
    std::unique_ptr<lease::State> leases_;
    std::shared_ptr<ServerPool> serverPool_;  // made by the server backend at its first open
    Workspace ws_{*this};
};

}  // namespace store
