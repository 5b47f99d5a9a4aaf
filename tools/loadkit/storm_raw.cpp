#include "loadkit/storm_raw.h"
#include "exam/rules/loading.h"
#include "store/collation.h"
#include "store/engine.h"
#include "store/translator.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace loadkit {

namespace {

using Steady = std::chrono::steady_clock;

struct Raw {
    sqlite3* db = nullptr;
    int errors = 0;
    QString firstError;

    bool open(const QString& path) {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, store::DBEngine::instance().busyTimeoutMs());
        store::registerRussianCollation(db);
        QByteArray journal;
        each("PRAGMA journal_mode", {},
             [&](sqlite3_stmt* st) { journal = reinterpret_cast<const char*>(sqlite3_column_text(st, 0)); });
        sqlite3_exec(db, journal == "wal" ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA", nullptr, nullptr,
                     nullptr);
        return true;
    }
    void fail(const char* what) {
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
        QVector<QByteArray> texts;
        texts.reserve(values.size());
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (v.typeId() == QMetaType::QString) {
                texts << v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, texts.last().constData(), int(texts.last().size()), SQLITE_STATIC);
            } else {
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) onRow(st);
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
                if (sqlite3_errcode(db) == SQLITE_BUSY) continue;
                fail("BEGIN IMMEDIATE");
                return;
            }
            body();
            int rc;
            while ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) == SQLITE_BUSY) {}
            if (rc != SQLITE_OK) fail("COMMIT");
            return;
        }
    }
};

// Every column of a row read once, as a table would take it.
void readRow(sqlite3_stmt* st, qint64& bytes) {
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

int stormRaw(const QString& dir, int user, int scenario, const QString& computer, unsigned seed,
             const QString& statsPath, const std::function<void()>& gate) {
    Raw test, answers;
    if (!test.open(dir + QStringLiteral("/test32.mdb")) || !answers.open(dir + QStringLiteral("/otveti.mdb"))) {
        std::fprintf(stderr, "zv-worker: cannot open the data files of %s\n", qPrintable(dir));
        return 2;
    }
    std::mt19937 rng(seed);
    const qint64 process = QCoreApplication::applicationPid();
    const QString sid = QString::number(scenario);
    // What the catalogue read before the press: the number of questions asked.
    int numvop = 0;
    test.jet(QStringLiteral("select scenarii.numvop from scenarii where scenarii.scenarioid=") + sid, {},
             [&](sqlite3_stmt* st) { numvop = sqlite3_column_int(st, 0); });
    gate();
    const auto t0 = Steady::now();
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
                 tipcon = sqlite3_column_int(st, 3);
             });
    test.jet(QStringLiteral("select limiti.limitvopros from limiti  where limiti.scenarioid=") + sid +
                 QStringLiteral(" and limiti.polsovatelid=") + QString::number(user) +
                 QStringLiteral(" and limiti.limitvopros=0"),
             {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    test.jet(QStringLiteral("select count (*) as nvopr from voprosi  where voprosi.scenarioID=") + sid +
                 QStringLiteral(" and voprosi.pometka=True"),
             {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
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
    const qint64 opros = sqlite3_last_insert_rowid(test.db);
    // The test screen: the lease read and taken.
    const QString ownRead = QStringLiteral(
        "select zorvet_attempt.questions, zorvet_attempt.seconds, zorvet_attempt.computer, "
        "zorvet_attempt.process, zorvet_attempt.renewal from zorvet_attempt where zorvet_attempt.oprosid=?");
    answers.jet(ownRead, {opros}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    answers.transaction([&] {
        answers.jet(
            QStringLiteral("insert into zorvet_attempt (oprosid, computer, process, renewal) values (?, ?, ?, 0)"),
            {opros, computer, process});
    });
    // Loading: the marked questions, the earlier answers, the kept choice, the chosen questions
    // and the options; the choice kept.
    QVector<qint64> marked;
    test.jet(engine::sqlMarkedQuestions(scenario), {},
             [&](sqlite3_stmt* st) { marked << sqlite3_column_int64(st, 0); });
    answers.jet(engine::sqlEarlierAnswers(opros), {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    answers.jet(ownRead, {opros}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    std::shuffle(marked.begin(), marked.end(), rng);
    const QVector<qint64> chosen = marked.mid(0, std::max(1, std::min(numvop, int(marked.size()))));
    QSet<qint64> asked(chosen.begin(), chosen.end());
    test.jet(engine::sqlAttemptQuestions(scenario, chosen), {}, [&](sqlite3_stmt* st) { readRow(st, bytes); });
    test.jet(engine::sqlOptions(scenario), {}, [&](sqlite3_stmt* st) {
        if (asked.contains(sqlite3_column_int64(st, 0))) readRow(st, bytes);
    });
    QStringList ids;
    for (qint64 v : chosen) ids << QString::number(v);
    answers.transaction([&] {
        answers.jet(QStringLiteral("update zorvet_attempt set questions=? where oprosid=?"), {ids.join(','), opros});
        answers.jet(QStringLiteral("update zorvet_attempt set seconds=? where oprosid=? and seconds is null"),
                    {qint64(0), opros});
    });
    const qint64 wallUs = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - t0).count();
    const int errors = test.errors + answers.errors;
    if (!statsPath.isEmpty()) {
        if (FILE* f = std::fopen(statsPath.toLocal8Bit().constData(), "w")) {
            std::fprintf(f, "attempts 1\nerrors %d\n", errors);
            if (errors) {
                const QString e = test.errors ? test.firstError : answers.firstError;
                std::fprintf(f, "error %s\n", qPrintable(e.simplified()));
            } else {
                std::fprintf(f, "g %lld 0 0 0\n", (long long)wallUs);
            }
            std::fclose(f);
        }
    }
    sqlite3_close_v2(test.db);
    sqlite3_close_v2(answers.db);
    return errors ? 1 : 0;
}

}  // namespace loadkit
