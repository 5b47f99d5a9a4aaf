// The Jet-dialect translator and the whole path behind it: any text (read as UTF-8) is either
// refused with an engine error or translated; the translation is prepared by SQLite on an
// in-memory database holding the schema of the data directory, with the dialect's functions and
// collation registered, and a statement that reads or writes rows is run (bounded, inside a
// transaction that is rolled back). Errors are fine at every step; crashes, sanitizer reports
// and hangs are findings. The statement's shape (its literals lifted as values) translates too,
// and with its values bound does what the statement does.
#include "fuzz_common.h"
#include "platform/error.h"
#include "store/engine.h"
#include "store/schema.h"
#include "store/translator.h"
#include "store/values.h"
#include <QHash>
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>

namespace {

// The schema as the engine sees it: declared types from the database itself.
class Schema final : public store::SchemaInfo {
public:
    explicit Schema(sqlite3* db) : db_(db) {}

    store::ColType columnType(const QString& table, const QString& column) const override {
        const Table& t = load(table);
        return t.types.value(column.toLower(), store::ColType::Unknown);
    }
    QStringList columns(const QString& table) const override { return load(table).columns; }

private:
    struct Table {
        QStringList columns;
        QHash<QString, store::ColType> types;
    };
    const Table& load(const QString& name) const {
        const QString key = name.toLower();
        auto it = cache_.constFind(key);
        if (it != cache_.constEnd()) return *it;
        Table t;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray n = key.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString col =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower();
                t.columns << col;
                t.types.insert(col, store::colTypeFromDecl(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
            }
        }
        sqlite3_finalize(st);
        // Only the schema's own tables are kept: names from the input must not grow the cache.
        if (t.columns.isEmpty()) {
            static const Table none;
            return none;
        }
        return *cache_.insert(key, t);
    }
    sqlite3* db_;
    mutable QHash<QString, Table> cache_;
};

// The "?" of an SQL text outside its strings and quoted names.
int placeholders(const QByteArray& sql) {
    int n = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again: same count
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            ++n;
        }
    }
    return n;
}

void exec(sqlite3* db, const QString& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK)
        fuzz::fail("setting up the schema failed", sql + u'\n' + QString::fromUtf8(msg ? msg : ""));
}

// Statements that get a budget of virtual-machine steps: a recursive query ends as an error,
// not as a hang.
int gBudget = 0;
bool gSpent = false;  // the last statement ran out of its budget
int progress(void*) {
    if (--gBudget > 0) return 0;
    gSpent = true;
    return 1;
}

// ATTACH would create files and PRAGMA could change the connection: refused while preparing.
int authorize(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_ATTACH || action == SQLITE_DETACH || action == SQLITE_PRAGMA ? SQLITE_DENY : SQLITE_OK;
}

struct Db {
    sqlite3* db = nullptr;
    Schema* schema = nullptr;
    Db() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) fuzz::fail("cannot open an in-memory database");
        for (const QStringList& ddl : {store::schema::testDatabaseDdl(), store::schema::answersDatabaseDdl(),
                                       store::schema::picturesDatabaseDdl(), store::schema::workgroupDdl()})
            for (const QString& s : ddl) exec(db, s);
        // A few rows, so that expressions, conversions and the collation run on something.
        exec(db,
             QStringLiteral(
                 "INSERT INTO groupi VALUES (1, 'гости'), (2, 'Ёлка'), (3, 'ель');"
                 "INSERT INTO polsovateli VALUES (1, 'Иванов', 'Иван', 'Иванович', 1, ''), (2, 'ёжиков', 'Пётр', '', "
                 "2, 'x''y');"
                 "INSERT INTO disciplini VALUES (1, 'физика');"
                 "INSERT INTO scenarii (scenarioid, scenario, disciplinaid, datesozd, tipnum, numvop, numproc, tipcon, "
                 "naprav, limscen, timescen) VALUES (1, 'тест', 1, '2004-12-31', 1, 10, 50, 0, 1, 1, '00:01:00');"
                 "INSERT INTO prava_scen VALUES (1, 1, '2004-01-01 00:00:00', '2099-12-31 23:59:59');"
                 "INSERT INTO voprosi VALUES (1, 1, 'вопрос', 1, 1, 1, 0, '', '00:00:10');"
                 "INSERT INTO alotveti VALUES (1, 'да', 1), (2, 'нет', 2);"
                 "INSERT INTO vopr_alotveti VALUES (1, 1, NULL, 1, 1, 0), (1, 2, NULL, 0, 2, 0);"
                 "INSERT INTO oprosi (scenarioid, polsovatelid, datebegin, timebegin, prerivan, procent) "
                 "VALUES (1, 1, '2004-12-31', '12:00:00', 0, 66.66667);"
                 "INSERT INTO otveti (oprosid, voprosid, itog, timeotvet, al1) VALUES (1, 1, 1, '00:00:05', 1);"
                 "INSERT INTO voprpici VALUES (1, x'00ff10');"
                 "INSERT INTO prertext VALUES (0, 'в процессе'), (1, 'завершен');"));
        // The dialect's functions as an engine with no clock or formats set registers them.
        static store::DBEngine engine;
        store::registerFunctions(db, engine);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
        sqlite3_hard_heap_limit64(256LL << 20);
        sqlite3_progress_handler(db, 64, progress, nullptr);
        sqlite3_set_authorizer(db, authorize, nullptr);
        schema = new Schema(db);
    }
};

// Runs a prepared statement that reads or writes rows: bounded, parameters bound, inside a
// transaction that is rolled back.
void step(sqlite3* db, sqlite3_stmt* st) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        if (i % 2)
            sqlite3_bind_text(st, i, "12:34:56", -1, SQLITE_STATIC);
        else
            sqlite3_bind_int(st, i, i);
    }
    gBudget = 20000;  // progress calls, 64 steps each
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW && ++n < 1000)
        for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
    sqlite3_reset(st);
    gBudget = 1 << 30;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// What a statement did: its result code, its rows (as type and text, sorted: the order of rows
// that no ORDER BY fixes is the plan's) and the rows it changed.
struct Outcome {
    bool complete = false;  // neither out of budget nor cut at the row limit
    int rc = 0;
    QStringList rows;
    int changes = 0;
    bool operator==(const Outcome& o) const { return rc == o.rc && rows == o.rows && changes == o.changes; }
};

// The caller's k-th value (from 0), alike for a statement and its shape.
void bindCaller(sqlite3_stmt* st, int i, int k) {
    if (k % 2)
        sqlite3_bind_text(st, i, "12:34:56", -1, SQLITE_STATIC);
    else
        sqlite3_bind_int(st, i, k);
}

Outcome runOnce(sqlite3* db, sqlite3_stmt* st, const store::Shape* shape) {
    Outcome o;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const int n = sqlite3_bind_parameter_count(st);
    int caller = 0, lifted = 0;
    for (int i = 1; i <= n; ++i) {
        if (shape && i - 1 < shape->placeholders.size() && shape->placeholders[i - 1] == 'l')
            store::bindValue(st, i, shape->literals.value(lifted++));
        else
            bindCaller(st, i, caller++);
    }
    gBudget = 20000;
    gSpent = false;
    int rows = 0;
    while ((o.rc = sqlite3_step(st)) == SQLITE_ROW && ++rows < 1000) {
        QString row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            row += QString::number(sqlite3_column_type(st, c)) + u':';
            row += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + u'|';
        }
        o.rows << row;
    }
    o.complete = !gSpent && rows < 1000;
    o.changes = sqlite3_changes(db);
    sqlite3_reset(st);
    gBudget = 1 << 30;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    o.rows.sort();
    return o;
}

// The statement's shape: its literals lifted, the shape translated with a "?" for every value,
// and, where both run, the shape with the lifted values bound does what the statement does.
void checkShape(Db& d, const QString& jet, const store::Translation& tr) {
    const store::Shape shape = store::liftLiterals(jet);
    if (!shape.lifted()) {
        if (shape.text != jet) fuzz::fail("a statement without lifted literals changed its text", fuzz::shown(jet));
        return;
    }
    if (shape.callerParameters() != tr.parameters)
        fuzz::fail("the shape counts other caller's values than the statement has", fuzz::shown(jet));
    store::Translation str;
    try {
        str = store::translateJet(shape.text, d.schema);
    } catch (const platform::Error&) {
        fuzz::fail("the shape of a statement that translates does not translate",
                   fuzz::shown(jet) + QStringLiteral("\nshape: ") + fuzz::shown(shape.text));
    }
    if (str.parameters != shape.placeholders.size() || placeholders(str.sql) != str.parameters)
        fuzz::fail("the shape's translation has other placeholders than the shape's values",
                   fuzz::shown(jet) + QStringLiteral("\nshape: ") + fuzz::shown(shape.text));
    // values that differ from run to run are not compared
    for (const char* w :
         {"random", "zv_now", "zv_today", "zv_timeofday", "changes", "last_insert", "sqlite_", "julianday('now"})
        if (tr.sql.toLower().contains(w)) return;
    sqlite3_stmt *a = nullptr, *b = nullptr;
    gBudget = 1 << 30;
    if (sqlite3_prepare_v2(d.db, tr.sql.constData(), int(tr.sql.size()), &a, nullptr) == SQLITE_OK && a &&
        sqlite3_prepare_v2(d.db, str.sql.constData(), int(str.sql.size()), &b, nullptr) == SQLITE_OK && b &&
        sqlite3_get_autocommit(d.db) && sqlite3_bind_parameter_count(a) == tr.parameters &&
        sqlite3_bind_parameter_count(b) == str.parameters) {
        const Outcome x = runOnce(d.db, a, nullptr);
        const Outcome y = runOnce(d.db, b, &shape);
        if (x.complete && y.complete && !(x == y))
            fuzz::fail("the shape with its values bound does another thing than the statement",
                       fuzz::shown(jet) + QStringLiteral("\nshape: ") + fuzz::shown(shape.text) +
                           QStringLiteral("\nrc %1/%2, rows %3/%4, changes %5/%6")
                               .arg(x.rc)
                               .arg(y.rc)
                               .arg(x.rows.size())
                               .arg(y.rows.size())
                               .arg(x.changes)
                               .arg(y.changes));
    }
    sqlite3_finalize(a);
    sqlite3_finalize(b);
}

void one(const uint8_t* data, size_t size) {
    static Db d;
    const QString jet = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    store::Translation tr;
    try {
        tr = store::translateJet(jet, d.schema);
    } catch (const platform::Error& e) {
        if (e.number() <= 0 || e.text().isEmpty())
            fuzz::fail("an engine error without number or text", fuzz::shown(jet));
        return;
    }
    // Without a schema too (the translator must not rely on one).
    try {
        (void)store::translateJet(jet, nullptr);
    } catch (const platform::Error&) {}
    static const bool show = qEnvironmentVariableIsSet("ZV_FUZZ_SHOW");  // reproducing a finding by hand
    const QString sqlShown = fuzz::shown(QString::fromUtf8(tr.sql));
    if (show)
        std::fprintf(stderr, "jet: %s\nsql: %s\nparameters: %d\n", fuzz::shown(jet).toUtf8().constData(),
                     sqlShown.toUtf8().constData(), tr.parameters);

    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    gBudget = 1 << 30;
    const int rc = sqlite3_prepare_v2(d.db, tr.sql.constData(), int(tr.sql.size()), &st, &tail);
    const char* end = tr.sql.constData() + tr.sql.size();
    const QByteArray rest =
        rc == SQLITE_OK && tail && tail < end ? QByteArray(tail, end - tail).trimmed() : QByteArray();
    const QString prepared = QString::fromUtf8(st ? sqlite3_sql(st) : "");
    const int storeParameters = st ? sqlite3_bind_parameter_count(st) : 0;
    if (show)
        std::fprintf(stderr, "prepare: %d %s\nprepared: %s\n", rc, sqlite3_errmsg(d.db), prepared.toUtf8().constData());
    const bool rows = tr.kind == store::StatementKind::Select || tr.kind == store::StatementKind::Insert ||
                      tr.kind == store::StatementKind::Update || tr.kind == store::StatementKind::Delete;
    if (rc == SQLITE_OK && st && rows && sqlite3_get_autocommit(d.db)) step(d.db, st);
    sqlite3_finalize(st);
    if (!sqlite3_get_autocommit(d.db)) {
        sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        fuzz::fail("a transaction stayed open", fuzz::shown(jet));
    }

    // The store compiles the whole translation: nothing after the statement is left unread
    // (a part that is silently dropped could be the WHERE of a DELETE).
    if (!rest.isEmpty())
        fuzz::fail("the store compiled only a part of the translation",
                   fuzz::shown(jet) + QStringLiteral("\nsql:      ") + sqlShown + QStringLiteral("\nprepared: ") +
                       fuzz::shown(prepared));
    // Every placeholder of the translation is one the translator counted (and that the engine
    // binds): none may come from another character of the text.
    if (placeholders(tr.sql) != tr.parameters)
        fuzz::fail("the translation holds a placeholder that the text did not have",
                   fuzz::shown(jet) + QStringLiteral("\nsql: ") + sqlShown +
                       QStringLiteral("\nparameters: %1").arg(tr.parameters));
    // What the engine binds is what the store expects: the counted "?" are all there are.
    if (rc == SQLITE_OK && st && storeParameters != tr.parameters)
        fuzz::fail("the store sees another number of parameters than the translation counted",
                   fuzz::shown(jet) + QStringLiteral("\nsql: ") + sqlShown);
    checkShape(d, jet, tr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run(data, size, [&] { one(data, size); });
}
