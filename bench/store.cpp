// bench/store: our engine against the raw SQLite C API on the same files, in one run.
//   insert: one answer row inserted and committed (translator, retry guard, bound values,
//           BeginTrans/CommitTrans 1) against BEGIN IMMEDIATE / INSERT / COMMIT with the same pragmas;
//   read:   the loading query of 50,000 option rows through OpenRecordset + GetRows against
//           stepping the same query and taking every column into Qt values.
// Usage: bench_store [DIR [insert|read]]  (the data directory is made under DIR, default: the
// current directory; the second argument runs one half alone, for profiling)
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/pump.h"
#include "platform/rnd.h"
#include "platform/services.h"
#include "store/datadir.h"
#include "store/engine.h"
#include "store/retry.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kQuestions = 10000;
constexpr int kOptionsEach = 5;
const char* const kOptionsQuery =
    "select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, sootveti.sonum,"
    " vopr_alotveti.pornomer, vopr_alotveti.blok, vopr_alotveti.pravilnost from vopr_alotveti , voprosi , alotveti,"
    " sootveti where alotveti.alotvetid=vopr_alotveti.alotvetid and sootveti.sootvetid=vopr_alotveti.sootvetid and "
    " voprosi.voprosid=vopr_alotveti.voprosid  and voprosi.scenarioID=1 and voprosi.pometka=True order by"
    " voprosi.voprosid, alotveti.alnum";
// The same query as SQLite takes it.
const char* const kOptionsQueryRaw =
    "select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, sootveti.sonum,"
    " vopr_alotveti.pornomer, vopr_alotveti.blok, vopr_alotveti.pravilnost from vopr_alotveti, voprosi, alotveti,"
    " sootveti where alotveti.alotvetid = vopr_alotveti.alotvetid and sootveti.sootvetid = vopr_alotveti.sootvetid and"
    " voprosi.voprosid = vopr_alotveti.voprosid and voprosi.scenarioID = 1 and voprosi.pometka <> 0 order by"
    " voprosi.voprosid, alotveti.alnum";

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db, "open");
    sqlite3_busy_timeout(db, 3000);
    check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "pragma");
    return db;
}

void fill(const QString& test32) {
    sqlite3* db = openRaw(test32);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    check(sqlite3_exec(db, "insert into sootveti values (1, '', 0)", nullptr, nullptr, nullptr), db, "sootveti");
    sqlite3_stmt *q = nullptr, *a = nullptr, *v = nullptr;
    sqlite3_prepare_v2(db, "insert into voprosi (voprosid, scenarioid, vopros, numvopr, pometka, tipotvet, tipvopros, timevopr)"
                           " values (?1, 1, ?2, ?1, 1, 1, 0, '00:00:00')", -1, &q, nullptr);
    sqlite3_prepare_v2(db, "insert into alotveti values (?1, ?2, ?3)", -1, &a, nullptr);
    sqlite3_prepare_v2(db, "insert into vopr_alotveti values (?1, ?2, 1, ?3, ?4, 0)", -1, &v, nullptr);
    int id = 0;
    for (int i = 1; i <= kQuestions; ++i) {
        const QByteArray text = QStringLiteral("Вопрос номер %1 о механике").arg(i).toUtf8();
        sqlite3_bind_int(q, 1, i);
        sqlite3_bind_text(q, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(q), db, "voprosi");
        sqlite3_reset(q);
        for (int k = 1; k <= kOptionsEach; ++k) {
            ++id;
            const QByteArray opt = QStringLiteral("Вариант ответа %1 к вопросу %2").arg(k).arg(i).toUtf8();
            sqlite3_bind_int(a, 1, id);
            sqlite3_bind_text(a, 2, opt.constData(), int(opt.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(a, 3, k);
            check(sqlite3_step(a), db, "alotveti");
            sqlite3_reset(a);
            sqlite3_bind_int(v, 1, i);
            sqlite3_bind_int(v, 2, id);
            sqlite3_bind_int(v, 3, k == 1 ? 1 : 0);
            sqlite3_bind_int(v, 4, k == 1 ? 2 : 0);
            check(sqlite3_step(v), db, "vopr_alotveti");
            sqlite3_reset(v);
        }
    }
    sqlite3_finalize(q);
    sqlite3_finalize(a);
    sqlite3_finalize(v);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

struct RawRow {
    qint64 voprosid, alnum, sonum, pornomer, blok;
    bool pravilnost;
    QString alotvet, sootvet;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir tmp(base + QStringLiteral("/bench-store-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a directory under %s\n", qPrintable(base));
        return 2;
    }
    const QString dir = tmp.path();
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    store::createDataFiles(dir, QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("wal"));
    fill(dir + QStringLiteral("/test32.mdb"));
    // Each side writes a copy of its own of the answers file (see below), made alike.
    QFile::copy(dir + QStringLiteral("/otveti.mdb"), dir + QStringLiteral("/otveti-ours.mdb"));
    QFile::copy(dir + QStringLiteral("/otveti.mdb"), dir + QStringLiteral("/otveti-raw.mdb"));

    platform::TestClock clock;
    platform::TestEventPump pump(clock);
    platform::ScriptedMessages messages;
    platform::SystemFormats formats;
    platform::Rnd rnd;
    platform::Services s;
    s.messages = &messages;
    s.clock = &clock;
    s.pump = &pump;
    s.rnd = &rnd;
    s.formats = &formats;

    auto& engine = store::DBEngine::instance();
    engine.setSystemDB(dir + QStringLiteral("/velmor32.mdw"));
    engine.setDefaultUser(QStringLiteral("bench"));
    engine.setDefaultPassword(QStringLiteral("bench"));
    engine.setClock(&clock);
    engine.setFormats(&formats);
    auto& ws = engine.Workspaces(0);
    auto db = ws.OpenDatabase(dir + QStringLiteral("/test32.mdb"));
    auto db1 = ws.OpenDatabase(dir + QStringLiteral("/otveti-ours.mdb"));

    // ---- insert and commit one answer row ------------------------------------------------------
    const QString insert = QStringLiteral(
        "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (?, ?, ?, ?, ?, ?)");
    int voprosid = 0;
    auto oursInsert = [&] {
        store::RetryGuard g(store::RetryKind::Quiet, s);
        ++voprosid;
        g.step([&] { ws.BeginTrans(); });
        g.step([&] { db1->Execute(insert, store::dbSeeChanges, {1, 7, voprosid, QStringLiteral("0:01:23"), 1, 1}); });
        g.step([&] { ws.CommitTrans(store::dbForceOSFlush); });
    };
    // the same with the statement text as recording builds it (a new text for every question)
    auto oursInsertText = [&] {
        store::RetryGuard g(store::RetryKind::Quiet, s);
        ++voprosid;
        const QString sql = QStringLiteral("insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (1, 7, %1, "
                                           "'0:01:23' , 1 , 1)").arg(voprosid);
        g.step([&] { ws.BeginTrans(); });
        g.step([&] { db1->Execute(sql, store::dbSeeChanges); });
        g.step([&] { ws.CommitTrans(store::dbForceOSFlush); });
    };
    // The raw side writes a copy of the file of its own: a connection that follows another
    // connection's commit on the same file pays for re-reading its cache, and that would fall
    // on one side only.
    sqlite3* raw1 = openRaw(dir + QStringLiteral("/otveti-raw.mdb"));
    sqlite3_stmt *rb = nullptr, *ri = nullptr, *rc = nullptr;
    sqlite3_prepare_v2(raw1, "BEGIN IMMEDIATE", -1, &rb, nullptr);
    sqlite3_prepare_v2(raw1, "COMMIT", -1, &rc, nullptr);
    sqlite3_prepare_v2(raw1, "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (?, ?, ?, ?, ?, ?)", -1, &ri, nullptr);
    auto rawInsert = [&] {
        ++voprosid;
        check(sqlite3_step(rb), raw1, "begin");
        sqlite3_reset(rb);
        sqlite3_bind_int(ri, 1, 1);
        sqlite3_bind_int(ri, 2, 7);
        sqlite3_bind_int(ri, 3, voprosid);
        sqlite3_bind_text(ri, 4, "00:01:23", 8, SQLITE_STATIC);
        sqlite3_bind_int(ri, 5, 1);
        sqlite3_bind_int(ri, 6, 1);
        check(sqlite3_step(ri), raw1, "insert");
        sqlite3_reset(ri);
        check(sqlite3_step(rc), raw1, "commit");
        sqlite3_reset(rc);
    };

    const int kOps = only == QLatin1String("read") ? 50 : only == QLatin1String("insert") ? 5000 : 700;
    auto timeOne = [](const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        f();
        return double(t.nsecsElapsed()) / 1e3; // microseconds
    };
    for (int i = 0; i < 20; ++i) {
        oursInsert();
        rawInsert();
        oursInsertText();
    }
    // Ours and raw in turn, so the disk's moods and the checkpoints fall on both alike (and each
    // follows a commit to the other file); the median of each. The text form runs apart.
    std::vector<double> ours, raw, text;
    for (int r = 0; r < kOps; ++r) {
        ours.push_back(timeOne(oursInsert));
        raw.push_back(timeOne(rawInsert));
    }
    for (int r = 0; r < kOps; ++r) text.push_back(timeOne(oursInsertText));
    const double insOurs = median(ours), insRaw = median(raw), insText = median(text);
    std::printf("insert and commit one answer row (%s, WAL, synchronous=FULL), median of %d:\n",
                qPrintable(QDir(base).absolutePath()), kOps);
    std::printf("  engine, bound values            %9.1f us\n", insOurs);
    std::printf("  engine, text as recording sends %9.1f us\n", insText);
    std::printf("  raw SQLite C API                %9.1f us\n", insRaw);

    // ---- read 50,000 option rows ---------------------------------------------------------------
    sqlite3* raw0 = openRaw(dir + QStringLiteral("/test32.mdb"));
    int rowsOurs = 0, rowsRaw = 0;
    qint64 sink = 0;
    auto oursRead = [&] {
        auto rs = db->OpenRecordset(QString::fromLatin1(kOptionsQuery), store::dbOpenDynaset, store::dbSeeChanges);
        rs->MoveLast();
        const int n = rs->RecordCount();
        rs->MoveFirst();
        const auto rows = rs->GetRows(n);
        rowsOurs = int(rows[0].size());
        sink += rows[3][n - 1].toInt() + rows[1][0].toString().size();
    };
    auto rawRead = [&] {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(raw0, kOptionsQueryRaw, -1, &st, nullptr), raw0, "prepare");
        std::vector<RawRow> rows;
        int r;
        while ((r = sqlite3_step(st)) == SQLITE_ROW) {
            RawRow row;
            row.voprosid = sqlite3_column_int64(st, 0);
            row.alotvet = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
            row.sootvet = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2));
            row.alnum = sqlite3_column_int64(st, 3);
            row.sonum = sqlite3_column_int64(st, 4);
            row.pornomer = sqlite3_column_int64(st, 5);
            row.blok = sqlite3_column_int64(st, 6);
            row.pravilnost = sqlite3_column_int64(st, 7) != 0;
            rows.push_back(std::move(row));
        }
        check(r, raw0, "step");
        sqlite3_finalize(st);
        rowsRaw = int(rows.size());
        sink += rows.back().alnum + rows.front().alotvet.size();
    };
    for (int i = 0; i < 2; ++i) {
        oursRead();
        rawRead();
    }
    std::vector<double> rOurs, rRaw;
    const int readRounds = only == QLatin1String("insert") ? 1 : only == QLatin1String("read") ? 40 : 9;
    for (int r = 0; r < readRounds; ++r) {
        rOurs.push_back(timeOne(oursRead) / 1000.0);
        rRaw.push_back(timeOne(rawRead) / 1000.0);
    }
    const double readOurs = median(rOurs), readRaw = median(rRaw);
    std::printf("read the options of %d questions (%d and %d rows), median of %d:\n", kQuestions, rowsOurs, rowsRaw, readRounds);
    std::printf("  engine, OpenRecordset + GetRows %9.2f ms\n", readOurs);
    std::printf("  raw SQLite C API                %9.2f ms\n", readRaw);
    if (rowsOurs != rowsRaw || rowsOurs != kQuestions * kOptionsEach) {
        std::fprintf(stderr, "row counts differ\n");
        return 1;
    }

    sqlite3_finalize(rb);
    sqlite3_finalize(ri);
    sqlite3_finalize(rc);
    sqlite3_close(raw1);
    sqlite3_close(raw0);
    db->Close();
    db1->Close();
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    std::printf("ratio store_insert %.3f\n", insOurs / insRaw);
    std::printf("ratio store_read %.3f\n", readOurs / readRaw);
    return 0;
}
