/*
 * Replays the database work of one examinee starting a test, with plain SQL on the SQLite files in
 * stormRaw() and on PostgreSQL in stormRawServer(). Both connect and read the question count
 * first, wait at gate(), then run a fixed sequence between the clock and the instruction counter
 * and write a small stats file. The steps feed each other: the new oprosi row gives the id used by
 * the later statements, and the shuffled marked questions decide what is loaded and kept. Failed
 * statements are counted and the sequence goes on.
 */
#include "loadkit/storm_raw.h"
#include "exam/rules/loading.h"
#include "loadkit/instructions.h"
#include "store/collation.h"
#include "store/engine.h"
#include "store/translator.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <random>
#include <sqlite3.h>

namespace loadkit {

using Steady = std::chrono::steady_clock;

void StartCounts::note(const QString& sql) {
    const QString s = sql.trimmed();
    if (s.startsWith(QLatin1String("--"))) return;  // a part of the statement before it (a pragma's own)
    ++statements;
    if (s.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive)) ++commits;
    if (s.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("pragma_table_info"), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("sqlite_master"), Qt::CaseInsensitive))
        ++schemaReads;
}

void writeCounts(FILE* f, const StartCounts& c) {
    // A negative number of statements stands for a run that was not counted; it gets no count
    // lines at all rather than misleading zeros.
    if (c.statements < 0) return;
    std::fprintf(f, "statements %d\ncommits %d\nschema_reads %d\nconnections %d\n", c.statements, c.commits,
                 c.schemaReads, c.connections);
}

// Counts this process's descriptors whose link target ends in .mdb, so a file opened twice counts
// twice, while a companion such as test32.mdb-wal is left out.
int openDataFiles() {
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)) ++n;
    return n;
}

namespace {

// The callback for SQLITE_TRACE_STMT: counts is the pointer given to sqlite3_trace_v2(), st the
// statement about to run. sqlite3_sql() gives the text with its placeholders, without the bound
// values.
int countStatement(unsigned, void* counts, void* st, void*) {
    static_cast<StartCounts*>(counts)->note(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(st))));
    return 0;
}

// One SQLite connection with its tally of errors. jet() and run() both end in each(), which
// reports failures through fail(). There is no destructor, so the caller closes db.
struct Raw {
    sqlite3* db = nullptr;
    int errors = 0;
    QString firstError;

    bool open(const QString& path) {
        const QByteArray p = path.toUtf8();
        // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
        // NOMUTEX leaves out the connection's locking, so one thread at a time may use it.
        if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, store::DBEngine::instance().busyTimeoutMs());
        // Collations belong to a connection, so this one must be registered here before a
        // statement that needs it is prepared.
        store::registerRussianCollation(db);
        QByteArray journal;
        each("PRAGMA journal_mode", {},
             [&](sqlite3_stmt* st) { journal = reinterpret_cast<const char*>(sqlite3_column_text(st, 0)); });
        // The synchronous setting is not stored in the file, so it is set on each open. It depends
        // on the journal mode just read: FULL syncs the log at every commit in WAL mode, while
        // EXTRA also covers the removal of a rollback journal.
        sqlite3_exec(db, journal == "wal" ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA", nullptr, nullptr,
                     nullptr);
        return true;
    }
    void fail(const char* what) {
        // Only the first message is kept, since later failures often follow from it.
        // sqlite3_errmsg() describes the latest call on the connection, so fail() must come before
        // other calls on it.
        if (++errors == 1) firstError = QString::fromUtf8(what) + QStringLiteral(": ") + sqlite3_errmsg(db);
    }
    // Runs native SQL with the values bound in order (integers and texts), each row handed on.
    template <typename F>
    void each(const QByteArray& sql, const QVariantList& values, F&& onRow) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            fail(sql.constData());
            return;
        }
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the UTF-8
        // bytes must live here until the statement is finalized.
        QVector<QByteArray> texts;
        texts.reserve(values.size());
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (v.typeId() == QMetaType::QString) {
                texts << v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, texts.last().constData(), int(texts.last().size()), SQLITE_STATIC);
            } else {
                // Whatever is not a QString is bound as an integer, so a null would arrive as 0.
                // Bind positions start at 1, hence i + 1.
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) onRow(st);
        // The loop ends at SQLITE_DONE or at an error, including a lock held past the busy
        // timeout. Rows handed on before an error have already been used by onRow.
        if (rc != SQLITE_DONE) fail(sql.constData());
        sqlite3_finalize(st);
    }
    // A statement of the workstation's dialect, translated as the engine translates it.
    template <typename F>
    void jet(const QString& text, const QVariantList& values, F&& onRow) {
        each(store::translateJet(text).sql, values, onRow);
    }
    void jet(const QString& text, const QVariantList& values = {}) {
        jet(text, values, [](sqlite3_stmt*) {});
    }
    void run(const char* sql) {
        each(sql, {}, [](sqlite3_stmt*) {});
    }
    // A write transaction, its lock taken up front; a lock that outlived the busy timeout is
    // waited for again, as the retry rule would (without its pause).
    template <typename F>
    void transaction(F&& body) {
        for (;;) {
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
                // There is no limit on the number of tries. Nothing has been started at this
                // point, so beginning again is enough; on another error the body is skipped.
                if (sqlite3_errcode(db) == SQLITE_BUSY) continue;
                fail("BEGIN IMMEDIATE");
                return;
            }
            // Failures in the body are tallied by each() and do not stop the commit.
            body();
            int rc;
            // A busy COMMIT leaves the transaction open, so only the COMMIT is repeated and the
            // body never runs twice.
            while ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) == SQLITE_BUSY) {}
            if (rc != SQLITE_OK) fail("COMMIT");
            return;
        }
    }
};

// Every column of a row read once, as a table would take it.
void readRow(sqlite3_stmt* st, qint64& bytes) {
    // The sum serves to have every value fetched and converted; it is not a size. Text adds its
    // length in UTF-16 units and other types their integer value, so a row of 7 and "ab" adds 9,
    // and NULL adds 0.
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
            bytes += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                       sqlite3_column_bytes(st, c))
                         .size();
        } else {
            bytes += sqlite3_column_int64(st, c);
        }
    }
}

}  // namespace

// Returns 2 when a file cannot be opened, 1 when a statement failed and 0 otherwise. gate() is
// called once, after the preparation, and blocks for as long as the caller wants the start held
// back.
int stormRaw(const QString& dir, int user, int scenario, const QString& computer, unsigned seed,
             const QString& statsPath, const std::function<void()>& gate, bool countStatements) {
    // Two files mean two connections, so each transaction below covers only one of them.
    Raw test, answers;
    if (!test.open(dir + QStringLiteral("/test32.mdb")) || !answers.open(dir + QStringLiteral("/otveti.mdb"))) {
        std::fprintf(stderr, "zv-worker: cannot open the data files of %s\n", qPrintable(dir));
        return 2;
    }
    // The seed fixes the shuffle below, so workers given different seeds can ask different
    // questions of the same scenario.
    std::mt19937 rng(seed);
    const qint64 process = QCoreApplication::applicationPid();
    const QString sid = QString::number(scenario);
    // What the catalogue read before the press: the number of questions asked.
    int numvop = 0;
    test.jet(QStringLiteral("select scenarii.numvop from scenarii where scenarii.scenarioid=") + sid, {},
             [&](sqlite3_stmt* st) { numvop = sqlite3_column_int(st, 0); });
    // The counter is opened before the gate, so its setup stays out of the measured stretch.
    Instructions instructions;
    gate();
    StartCounts counts;
    if (countStatements) {
        counts = StartCounts::zero();
        for (sqlite3* db : {test.db, answers.db}) sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countStatement, &counts);
    }
    const int filesBefore = countStatements ? openDataFiles() : 0;
    const auto t0 = Steady::now();
    instructions.start();
    qint64 bytes = 0;
    // The catalogue's "Начать тестирование": the test's switches, the examinee's exemption, the
    // marked questions' count, the attempt's row.
    int tipcon = 0;
    test.jet(QStringLiteral("select  scenarii.tipnum, scenarii.numvop, scenarii.numproc, scenarii.tipcon, "
                            "scenarii.porvoprosov, scenarii.criteria3, scenarii.criteria4, scenarii.criteria5, "
                            "scenarii.criteriazachet, scenarii.naprav, scenarii.indik, scenarii.limvopr, "
                            "scenarii.limscen, scenarii.timescen, scenarii.datesozd from scenarii  where  "
                            "scenarii.scenarioID=") +
                 sid,
             {}, [&](sqlite3_stmt* st) {
                 readRow(st, bytes);
                 // Column 3, counted from 0, is scenarii.tipcon; the value is copied into the
                 // attempt's row below. Without a matching row it stays 0.
                 tipcon = sqlite3_column_int(st, 3);
             });
    test.jet(QStringLiteral("select limiti.limitvopros from limiti  where limiti.scenarioid=") + sid +
                 QStringLiteral(" and limiti.polsovatelid=") + QString::number(user) +
                 QStringLiteral(" and limiti.limitvopros=0"),
             {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    test.jet(QStringLiteral("select count (*) as nvopr from voprosi  where voprosi.scenarioID=") + sid +
                 QStringLiteral(" and voprosi.pometka=True"),
             {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    // Date and time come from one reading of the clock, so they agree even at midnight. 22
    // December 2026 at 9:05 becomes the literal #12/22/2026# and the bound text 9:05:00.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    test.transaction([&] {
        test.jet(QStringLiteral("insert into oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin, "
                                "scentipcon, ncomputer, zachet) values (") +
                     sid + QStringLiteral(", ") + QString::number(user) +
                     QStringLiteral(", 0, #%1/%2/%3#, ?, ").arg(d.month()).arg(d.day()).arg(d.year()) +
                     QString::number(tipcon) + QStringLiteral(", ?, 0)"),
                 {now.time().toString(QStringLiteral("H:mm:ss")), computer});
    });
    // The id belongs to the last insert on this connection, so it has to be read before test.db
    // inserts anything else. The statements on the answers file use it as their oprosid.
    const qint64 opros = sqlite3_last_insert_rowid(test.db);
    // The test screen: the lease read and taken.
    const QString ownRead = QStringLiteral(
        "select zorvet_attempt.questions, zorvet_attempt.seconds, zorvet_attempt.computer, "
        "zorvet_attempt.process, zorvet_attempt.renewal from zorvet_attempt where zorvet_attempt.oprosid=?");
    answers.jet(ownRead, {opros}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    // The row must exist before the choice is kept: the updates at the end change it and would
    // otherwise match nothing.
    answers.transaction([&] {
        answers.jet(
            QStringLiteral("insert into zorvet_attempt (oprosid, computer, process, renewal) values (?, ?, ?, 0)"),
            {opros, computer, process});
    });
    // The examinee's planned extra time.
    test.jet(QStringLiteral("select zorvet_examinee.extrapercent from zorvet_examinee where "
                            "zorvet_examinee.polsovatelid=?"),
             {qint64(user)}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    // Loading: the marked questions, the earlier answers, the kept choice, the chosen questions
    // and the options; the choice kept.
    QVector<qint64> marked;
    test.jet(exam::sqlMarkedQuestions(scenario), {}, [&](sqlite3_stmt* st) { marked << sqlite3_column_int64(st, 0); });
    answers.jet(exam::sqlEarlierAnswers(opros), {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    std::shuffle(marked.begin(), marked.end(), rng);
    // Taking the head of the shuffled list gives a random choice without repeats. With 15 marked
    // questions, numvop 20 gives 15, numvop 10 gives 10 and numvop 0 gives 1; an empty list stays
    // empty.
    const QVector<qint64> chosen = marked.mid(0, std::max(1, std::min(numvop, int(marked.size()))));
    QSet<qint64> asked(chosen.begin(), chosen.end());
    test.jet(exam::sqlAttemptQuestions(scenario, chosen), {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    // The query is given only the scenario, so it can return options of questions not chosen.
    // Those rows are stepped over and only the asked ones, told by column 0, are converted.
    test.jet(exam::sqlOptions(scenario), {}, [&](sqlite3_stmt* st) {
        if (asked.contains(sqlite3_column_int64(st, 0))) readRow(st, bytes);
    });
    QStringList ids;
    for (qint64 v : chosen) ids << QString::number(v);
    // Both updates share one commit. The first keeps the ids in their shuffled order, such as
    // "17,4,9"; the second writes 0 only where seconds is still null, so a value already there is
    // left alone.
    answers.transaction([&] {
        answers.jet(QStringLiteral("update zorvet_attempt set questions=? where oprosid=?"), {ids.join(','), opros});
        answers.jet(QStringLiteral("update zorvet_attempt set seconds=? where oprosid=? and seconds is null"),
                    {qint64(0), opros});
    });
    // The counter stops before the clock is read and the results are written, so neither adds to
    // the instructions.
    const qint64 ins = instructions.stop();
    const qint64 wallUs = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count();
    if (countStatements) {
        // Descriptors open before the start are taken off, so the two connections made by open()
        // do not count: 2 before and 2 after give 0.
        counts.connections = openDataFiles() - filesBefore;
        // The callback holds a pointer to the local counts, so it is removed before this function
        // ends.
        for (sqlite3* db : {test.db, answers.db}) sqlite3_trace_v2(db, 0, nullptr, nullptr);
    }
    const int errors = test.errors + answers.errors;
    if (!statsPath.isEmpty()) {
        // If the file cannot be opened the figures are dropped, and the return value still tells
        // whether statements failed.
        if (FILE* f = std::fopen(statsPath.toLocal8Bit().constData(), "w")) {
            std::fprintf(f, "attempts 1\nerrors %d\n", errors);
            if (errors) {
                // An error on the test file is preferred to one on the answers file, whichever
                // came first. simplified() folds line breaks, which keeps the message on its one
                // line of the stats file.
                const QString e = test.errors ? test.firstError : answers.firstError;
                std::fprintf(f, "error %s\n", qPrintable(e.simplified()));
            } else {
                // Times are written only for a start without errors, so one cut short by failures
                // does not pass for a fast one. The instructions are -1 where no counter is
                // available.
                std::fprintf(f, "g %lld 0 0 0\ninstructions %lld\n", (long long)wallUs, (long long)ins);
                writeCounts(f, counts);
            }
            std::fclose(f);
        }
    }
    sqlite3_close_v2(test.db);
    sqlite3_close_v2(answers.db);
    return errors ? 1 : 0;
}

namespace {

// The server's counterpart of Raw: one connection serves both schemas, and the caller opens and
// finishes it.
struct RawServer {
    PGconn* c = nullptr;
    int errors = 0;
    QString firstError;

    // Runs one statement with its values as text; each row handed on as (result, row).
    template <typename F>
    void each(const char* sql, const QList<QByteArray>& values, F&& onRow) {
        // The pointers lead into the arrays of values, which outlive the call. Every value goes as
        // text and the server infers its type; an empty array is sent as an empty string, not as
        // NULL.
        std::vector<const char*> v;
        for (const QByteArray& b : values) v.push_back(b.constData());
        PGresult* r = PQexecParams(c, sql, int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            // After a failure inside BEGIN the server rejects the following statements until the
            // transaction ends. They add to errors too, which is why the first message is the one
            // worth keeping.
            if (++errors == 1) firstError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        } else {
            for (int row = 0; row < PQntuples(r); ++row) onRow(r, row);
        }
        PQclear(r);
    }
    void run(const char* sql, const QList<QByteArray>& values = {}) {
        each(sql, values, [](PGresult*, int) {});
    }
};

// Every column of a row read once, as a table would take it.
void readRow(PGresult* r, int row, qint64& bytes) {
    // Values arrive as text, so the number 123 adds 3 here, where the SQLite readRow() adds 123.
    // NULL comes as an empty string and adds 0.
    for (int c = 0; c < PQnfields(r); ++c) bytes += QString::fromUtf8(PQgetvalue(r, row, c)).size();
}

}  // namespace

// The same steps as stormRaw() in the server's own SQL, with the same three write transactions, so
// that the figures of the two can be compared. The return codes are the same; no statements are
// counted here.
int stormRawServer(const QString& conninfo, int user, int scenario, const QString& computer, unsigned seed,
                   const QString& statsPath, const std::function<void()>& gate) {
    RawServer s;
    s.c = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(s.c) != CONNECTION_OK) {
        std::fprintf(stderr, "zv-worker: %s\n", PQerrorMessage(s.c));
        // A failed connection still has an object to release, and its message must be printed
        // before that.
        PQfinish(s.c);
        return 2;
    }
    // Set for this session, so each commit waits for its WAL to be flushed whatever the server's
    // default is.
    s.run("SET synchronous_commit TO on");
    std::mt19937 rng(seed);
    const QByteArray sid = QByteArray::number(scenario), uid = QByteArray::number(user), pc = computer.toUtf8(),
                     process = QByteArray::number(QCoreApplication::applicationPid());
    int numvop = 0;
    s.each("SELECT numvop FROM test32.scenarii WHERE scenarioid = $1", {sid},
           [&](PGresult* r, int row) { numvop = std::atoi(PQgetvalue(r, row, 0)); });
    Instructions instructions;
    gate();
    const auto t0 = Steady::now();
    instructions.start();
    qint64 bytes = 0;
    auto read = [&](PGresult* r, int row) { readRow(r, row, bytes); };
    QByteArray tipcon = "0";
    s.each(
        "SELECT tipnum, numvop, numproc, tipcon, porvoprosov, criteria3, criteria4, criteria5, criteriazachet, "
        "naprav, indik, limvopr, limscen, timescen, datesozd FROM test32.scenarii WHERE scenarioid = $1",
        {sid}, [&](PGresult* r, int row) {
            read(r, row);
            // The value is copied into the array, since each() clears the result once its rows are
            // handed on.
            tipcon = PQgetvalue(r, row, 3);
        });
    s.each("SELECT limitvopros FROM test32.limiti WHERE scenarioid = $1 AND polsovatelid = $2 AND limitvopros = 0",
           {sid, uid}, read);
    s.each("SELECT count(*) FROM test32.voprosi WHERE scenarioid = $1 AND pometka <> 0", {sid}, read);
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray opros;
    s.run("BEGIN");
    // RETURNING hands back the new id with the insert itself, so no separate query is needed. If
    // the insert fails, opros stays empty.
    s.each(
        "INSERT INTO test32.oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin, scentipcon, "
        "ncomputer, zachet) VALUES ($1, $2, 0, $3, $4, $5, $6, 0) RETURNING oprosid",
        {sid, uid, now.date().toString(Qt::ISODate).toUtf8(), now.time().toString(Qt::ISODate).toUtf8(), tipcon, pc},
        [&](PGresult* r, int row) { opros = PQgetvalue(r, row, 0); });
    s.run("COMMIT");
    const char* ownRead =
        "SELECT questions, seconds, computer, process, renewal FROM otveti.zorvet_attempt WHERE oprosid = $1";
    s.each(ownRead, {opros}, read);
    s.run("BEGIN");
    s.run("INSERT INTO otveti.zorvet_attempt (oprosid, computer, process, renewal) VALUES ($1, $2, $3, 0)",
          {opros, pc, process});
    s.run("COMMIT");
    s.each("SELECT extrapercent FROM test32.zorvet_examinee WHERE polsovatelid = $1", {uid}, read);
    QVector<qint64> marked;
    s.each("SELECT voprosid FROM test32.voprosi WHERE scenarioid = $1 AND pometka <> 0", {sid},
           [&](PGresult* r, int row) { marked << std::atoll(PQgetvalue(r, row, 0)); });
    s.each("SELECT voprosid, timeotvet, itog FROM otveti.otveti WHERE oprosid = $1", {opros}, read);
    std::shuffle(marked.begin(), marked.end(), rng);
    const QVector<qint64> chosen = marked.mid(0, std::max(1, std::min(numvop, int(marked.size()))));
    QSet<qint64> asked(chosen.begin(), chosen.end());
    QByteArray questions =
        "SELECT voprosid, vopros, tipotvet, numvopr, timevopr, tipvopros, linkvopros FROM "
        "test32.voprosi WHERE scenarioid = $1 AND pometka <> 0 AND (";
    QStringList ids;
    for (int k = 0; k < chosen.size(); ++k) {
        // The chosen ids become one condition: 12 and 5 give "voprosid = 12 OR voprosid = 5". ids
        // collects the same numbers in the same order for the update that keeps the choice.
        questions += (k ? " OR voprosid = " : "voprosid = ") + QByteArray::number(chosen[k]);
        ids << QString::number(chosen[k]);
    }
    questions += ") ORDER BY numvopr";
    s.each(questions.constData(), {sid}, read);
    s.each(
        "SELECT va.voprosid, a.alotvet, o.sootvet, a.alnum, o.sonum, va.pornomer, va.blok, va.pravilnost FROM "
        "test32.vopr_alotveti va, test32.voprosi v, test32.alotveti a, test32.sootveti o WHERE "
        "a.alotvetid = va.alotvetid AND o.sootvetid = va.sootvetid AND v.voprosid = va.voprosid AND "
        "v.scenarioid = $1 AND v.pometka <> 0 ORDER BY v.voprosid, a.alnum",
        {sid}, [&](PGresult* r, int row) {
            // The join returns the options of every marked question in the scenario; rows of
            // questions not asked are received but not converted.
            if (asked.contains(std::atoll(PQgetvalue(r, row, 0)))) read(r, row);
        });
    s.run("BEGIN");
    s.run("UPDATE otveti.zorvet_attempt SET questions = $1 WHERE oprosid = $2", {ids.join(',').toUtf8(), opros});
    s.run("UPDATE otveti.zorvet_attempt SET seconds = $1 WHERE oprosid = $2 AND seconds IS NULL", {"0", opros});
    s.run("COMMIT");
    // As in stormRaw(), the counter stops before the clock is read, and both before the stats are
    // written.
    const qint64 ins = instructions.stop();
    const qint64 wallUs = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count();
    if (!statsPath.isEmpty()) {
        if (FILE* f = std::fopen(statsPath.toLocal8Bit().constData(), "w")) {
            std::fprintf(f, "attempts 1\nerrors %d\n", s.errors);
            if (s.errors)
                std::fprintf(f, "error %s\n", qPrintable(s.firstError.simplified()));
            else
                std::fprintf(f, "g %lld 0 0 0\ninstructions %lld\n", (long long)wallUs, (long long)ins);
            std::fclose(f);
        }
    }
    PQfinish(s.c);
    return s.errors ? 1 : 0;
}

}  // namespace loadkit
