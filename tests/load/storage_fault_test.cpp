// Storage faults while a workstation records: a failing fsync, a failing write or a full disk
// (the fault VFS, faultvfs.h) during attempt creation, recording and every ending of an attempt
// (scoring, the whole-test time limit, early termination, interruption). The fault reaches
// the procedure as an engine error, the retry rule runs the step again, and whatever the outcome
// (done once the fault clears, or Cancel after the sixth failure) the files stay consistent: no
// half-written answer, no transaction left open, integrity_check ok. Then a crash right after
// each fsync of those procedures (a child process that ends there) leaves every answer either
// wholly there or wholly absent, and every attempt ended with its results (or marked
// interrupted with its counts) or open.
#include "choice/attempt.h"
#include "exam/rules/interruption.h"
#include "exam/rules/judging.h"
#include "exam/rules/loading.h"
#include "exam/rules/recording.h"
#include "exam/rules/scoring.h"
#include "exam/screen/attemptcontext.h"
#include "faultvfs.h"
#include "loadkit/workstations_kit.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "support/fixture.h"
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

// Test output shows texts as texts.

namespace {

using faultvfs::Op;

// The five questions of the test are of the kinds 1..5 at the positions 1..5.
enum class Proc {
    NewKind1,
    NewKind3,
    AgainKind1,
    Create,
    Score,
    Expire,
    EndEarly,
    Interrupt
};

// The endings: the attempt row gets its status and results (or counts) in one commit.
bool isEnding(Proc p) { return p == Proc::Score || p == Proc::Expire || p == Proc::EndEarly || p == Proc::Interrupt; }
int statusOf(Proc p) {
    switch (p) {
    case Proc::Expire: return prerivan::TimeOut;
    case Proc::EndEarly: return prerivan::EndedEarly;
    case Proc::Interrupt: return prerivan::Interrupted;
    default: return prerivan::Finished;
    }
}

const char* procName(Proc p) {
    switch (p) {
    case Proc::NewKind1: return "first answer of kind 1 (in a transaction)";
    case Proc::NewKind3: return "first answer of kind 3 (one statement)";
    case Proc::AgainKind1: return "answer given again (clear, then update)";
    case Proc::Create: return "attempt creation";
    case Proc::Score: return "scoring";
    case Proc::Expire: return "the whole-test time ran out";
    case Proc::EndEarly: return "early termination";
    case Proc::Interrupt: return "interruption";
    }
    return "";
}

// The file each procedure writes.
QString fileOf(Proc p) {
    return p == Proc::Create || isEnding(p) ? QStringLiteral("test32.mdb") : QStringLiteral("otveti.mdb");
}

// A workstation on the data directory of an Env, as far as the procedures need it.
struct Station {
    support::Env env;
    loadkit::LoadData data;
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    std::shared_ptr<store::Database> db, db1;
    exam::AttemptState st;
    exam::AttemptParams params;  // read from the context at loading, as the test screen does
    exam::Running running = exam::runningInContext();
    std::unique_ptr<exam::Recorder> rec;

    static support::EnvOptions options(const char* journal) {
        support::EnvOptions o;
        o.journal = QString::fromLatin1(journal);
        return o;
    }
    explicit Station(const char* journal) : env(options(journal)), data(loadkit::fill(env.data, 2, 5)) {
        env.messages.defaultChoice = platform::Choice::Cancel;  // a fault that never clears ends in Cancel
        open();
    }
    void open() {
        db = ws.OpenDatabase(data.d.test32());
        db1 = ws.OpenDatabase(data.d.otveti());
    }
    // As the workstation ends: the files' connections close too (their WAL is written back),
    // so that the files can be copied alone.
    void close() {
        rec.reset();
        if (db1) db1->Close();
        if (db) db->Close();
        db.reset();
        db1.reset();
        store::DBEngine::instance().closeKeptConnections();
    }
    bool start() {
        variable::varpolsovatelid = data.users[0];
        loadkit::selectTest(*db, data.scenarioid);
        return attempt::start(env.s, *db) == attempt::StartResult::Started;
    }
    void load() {
        st = exam::AttemptState();
        params = exam::paramsFromContext();
        exam::loadAttempt(env.s, *db, *db1, params, running, st);
        rec = std::make_unique<exam::Recorder>(env.s, ws, *db1, params, st);
    }
    // The answer at position p: kind 1 the option in slot `variant`, kind 3 a typed text full
    // of quotes and SQL, the others their first valid answer.
    exam::Verdict at(int p, int variant = 1) {
        st.nindex = p;
        exam::fillQuestionState(params, st, *env.s.rnd, env.clock);
        exam::noteShown(st.cur, env.clock);
        exam::AnswerInput in;
        in.chosenSlot = variant;
        in.ticked = QVector<bool>(st.cur.nalotvet, true);
        in.typed = QStringLiteral("O'Brien\"; DROP TABLE otveti; --");
        for (int k = 1; k <= st.cur.nalotvet; ++k) in.boxes << (st.cur.tipotvet == 4 ? QString() : QString::number(k));
        exam::Verdict v = exam::judge(st, in);
        EXPECT_TRUE(v.valid);
        return v;
    }
    exam::Verdict last;  // the verdict of the last recording
    bool record(int p, int variant = 1) {
        last = at(p, variant);
        return rec->record(last, 7);
    }
    bool score() {
        exam::Scorer sc(env.s, ws, *db, *db1, params, running, st);
        return sc.recresultat();
    }
    // Everything the procedure needs before the fault.
    void prepare(Proc p) {
        if (p == Proc::Create) return;
        ASSERT_TRUE(start());
        load();
        if (p == Proc::AgainKind1) ASSERT_TRUE(record(1, 1));
        if (p == Proc::Score)
            for (int q = 1; q <= 5; ++q) ASSERT_TRUE(record(q));
        // The other endings come with questions still open.
        if (isEnding(p) && p != Proc::Score)
            for (int q = 1; q <= 3; ++q) ASSERT_TRUE(record(q));
    }
    bool run(Proc p) {
        switch (p) {
        case Proc::NewKind1: return record(1);
        case Proc::NewKind3: return record(3);
        case Proc::AgainKind1: return record(1, 2);
        case Proc::Create: return start();
        case Proc::Score: return score();
        case Proc::Expire: return exam::Scorer(env.s, ws, *db, *db1, params, running, st).recresultatlimit();
        case Proc::EndEarly: return exam::Scorer(env.s, ws, *db, *db1, params, running, st).recresultatprevent();
        case Proc::Interrupt:
            return exam::interruption::queryUnload(env.s, *db, *db1, params, running.prerivan, st).written;
        }
        return false;
    }
    QVector<QVector<QVariant>> rows(const QString& file, const QString& sql, const QVariantList& params = {}) {
        return loadkit::query(file, sql, params);
    }
    QString recordOf(int voprosPosition) {
        const int vopros = st.masvopr.value(voprosPosition - 1).voprosid;
        const auto r = rows(
            data.d.otveti(),
            QStringLiteral("SELECT count(*), group_concat(itog || '/' || coalesce(reserv, '-') || '/' || "
                           "coalesce(textotvet, '-') || '/' || coalesce(al1, '-') || coalesce(al2, '-') || "
                           "coalesce(al3, '-') || coalesce(al4, '-')) FROM otveti WHERE oprosid = %1 AND voprosid = %2")
                .arg(variable::varopros)
                .arg(vopros));
        return r[0][0].toInt() == 0 ? QStringLiteral("none")
                                    : QStringLiteral("%1x %2").arg(r[0][0].toInt()).arg(r[0][1].toString());
    }
    QString attemptRow() {
        const auto r =
            rows(data.d.test32(), QStringLiteral("SELECT count(*), max(prerivan), max(npravil) FROM oprosi"));
        return QStringLiteral("%1 rows, status %2, npravil %3")
            .arg(r[0][0].toInt())
            .arg(r[0][1].toString(), r[0][2].toString());
    }
    // What the procedure's data look like now.
    QString state(Proc p) {
        switch (p) {
        case Proc::NewKind1:
        case Proc::AgainKind1: return recordOf(1);
        case Proc::NewKind3: return recordOf(3);
        case Proc::Create: return attemptRow();
        default: return attemptRow();
        }
    }
    // What the procedure leaves when it did all its work.
    QString done(Proc p) {
        if (p == Proc::Create) return QStringLiteral("1 rows, status %1, npravil ").arg(prerivan::InProgress);
        if (isEnding(p)) {
            const auto r =
                rows(data.d.otveti(), QStringLiteral("SELECT count(*) FROM otveti WHERE itog = ?"), {itog::Right});
            return QStringLiteral("1 rows, status %1, npravil %2").arg(statusOf(p)).arg(r[0][0].toInt());
        }
        const bool update = p == Proc::AgainKind1;
        QString al;
        for (int i = 1; i <= 4; ++i)
            al += last.tipotvet == 1 && i == last.nvybalnum ? QStringLiteral("1")
                  : update                                  ? QStringLiteral("0")
                                                            : QStringLiteral("-");
        return QStringLiteral("1x %1/%2/%3/%4")
            .arg(last.nitog)
            .arg(last.tipotvet == 1 ? last.nballotvet : 0)
            .arg(last.tipotvet == 3 ? last.textotvet : QStringLiteral("-"), al);
    }
    void expectIntact() {
        for (const QString& f : {data.d.test32(), data.d.otveti(), data.d.voprpici()})
            EXPECT_EQ(loadkit::integrity(f), QStringLiteral("ok")) << f.toStdString();
    }
};

struct Fault {
    const char* name;
    Op op;
    int rc;
    int number;  // the engine error it becomes
};
const Fault kFaults[] = {
    {"fsync fails", Op::Sync, SQLITE_IOERR_FSYNC, store::err::DiskIo},
    {"write fails", Op::Write, SQLITE_IOERR_WRITE, store::err::DiskIo},
    {"disk full", Op::Write, SQLITE_FULL, store::err::DiskFull},
};
const char* kJournals[] = {"wal", "delete"};
const Proc kProcs[] = {Proc::NewKind1, Proc::NewKind3, Proc::AgainKind1, Proc::Create,
                       Proc::Score,    Proc::Expire,   Proc::EndEarly,   Proc::Interrupt};

class StorageFaults : public ::testing::Test {
protected:
    void SetUp() override { faultvfs::install(); }
    void TearDown() override { faultvfs::clear(); }
};

// A fault reaches the caller of the engine as its error, with the number and text of Jet's.
TEST_F(StorageFaults, AFailingDiskIsAnEngineError) {
    for (const char* journal : kJournals)
        for (const Fault& f : kFaults) {
            SCOPED_TRACE(std::string(journal) + ", " + f.name);
            Station w(journal);
            faultvfs::fail(f.op, QStringLiteral("otveti.mdb"), f.rc);
            try {
                w.db1->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 2, 1)"));
                ADD_FAILURE() << "no error";
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.number(), f.number) << e.text().toStdString();
                EXPECT_FALSE(e.text().isEmpty());
            }
            EXPECT_GE(faultvfs::faults(), 1);
            faultvfs::clear();
            EXPECT_EQ(w.rows(w.data.d.otveti(), QStringLiteral("SELECT count(*) FROM otveti"))[0][0].toInt(), 0);
            w.close();
            w.expectIntact();
        }
}

// A fault that lasts: five silent retries (the reporting kind shows every failure), the sixth
// failure asks Retry/Cancel; Cancel leaves nothing half done, and once the disk works again the
// same procedure does its work exactly once.
TEST_F(StorageFaults, CancelAfterTheSixthFailureLeavesTheFilesConsistent) {
    for (const char* journal : kJournals)
        for (const Fault& f : kFaults)
            for (Proc p : kProcs) {
                SCOPED_TRACE(std::string(journal) + ", " + f.name + ", " + procName(p));
                Station w(journal);
                w.prepare(p);
                if (HasFatalFailure()) return;
                const QString undone = w.state(p);
                w.env.messages.clear();
                faultvfs::fail(f.op, fileOf(p), f.rc);
                EXPECT_FALSE(w.run(p));
                EXPECT_GE(faultvfs::faults(), 1);
                faultvfs::clear();
                const QStringList boxes = w.env.messages.shown.filter(QStringLiteral("retry: "));
                // The interruption is not retried: it fails at once, and the attempt stays open.
                EXPECT_EQ(boxes.size(), p == Proc::Interrupt ? 0 : 1)
                    << w.env.messages.shown.join(QLatin1Char('\n')).toStdString();
                if (p == Proc::AgainKind1 || p == Proc::Expire)
                    EXPECT_EQ(w.env.messages.shown.filter(QStringLiteral("Ошибка %1 : ").arg(f.number)).size(), 6);
                EXPECT_FALSE(w.ws.inTransaction());
                EXPECT_EQ(w.state(p), undone);
                if (p == Proc::NewKind1 || p == Proc::NewKind3) {
                    EXPECT_EQ(w.st.notvet, 0);
                    EXPECT_EQ(w.st.masotvet(p == Proc::NewKind1 ? 1 : 3), 0);  // the question stays open
                }
                if (p == Proc::Create) EXPECT_EQ(variable::varopros, 0);

                // The disk works again: the examinee does it again.
                w.env.messages.clear();
                EXPECT_TRUE(w.run(p));
                const QString done = w.done(p);
                EXPECT_EQ(w.state(p), done);
                EXPECT_TRUE(w.env.messages.shown.isEmpty())
                    << w.env.messages.shown.join(QLatin1Char('\n')).toStdString();
                w.close();
                w.expectIntact();
                EXPECT_EQ(w.state(p), done);  // after the files were closed and opened again
            }
}

// A fault that clears after two failures: the retry rule runs the failed step again and the
// procedure does its work, once, without asking the examinee anything.
TEST_F(StorageFaults, TheStepRunsAgainWhenTheFaultClears) {
    for (const char* journal : kJournals)
        for (const Fault& f : kFaults)
            for (Proc p : kProcs) {
                if (p == Proc::Interrupt) continue;  // not retried (above)
                SCOPED_TRACE(std::string(journal) + ", " + f.name + ", " + procName(p));
                Station w(journal);
                w.prepare(p);
                if (HasFatalFailure()) return;
                w.env.messages.clear();
                const int waits = w.env.pump.waits;
                faultvfs::fail(f.op, fileOf(p), f.rc, 2);
                EXPECT_TRUE(w.run(p));
                EXPECT_EQ(faultvfs::faults(), 2);
                faultvfs::clear();
                EXPECT_EQ(w.env.pump.waits - waits, 2) << "a retry pause for each failure";
                EXPECT_TRUE(w.env.messages.shown.filter(QStringLiteral("retry: ")).isEmpty());
                EXPECT_EQ(w.state(p), w.done(p));
                EXPECT_FALSE(w.ws.inTransaction());
                w.close();
                w.expectIntact();
            }
}

// A crash right after each fsync and each write of a procedure (the k-th one reaches the disk,
// then the process ends): afterwards the procedure's data are either as before or wholly done.
TEST_F(StorageFaults, ACrashAtAnyWriteOrFsyncLeavesNothingHalfDone) {
    // The procedure as a workstation that has just opened its handles runs it; returns what its
    // data hold when it is done.
    auto runFresh = [](Station& w, Proc p, const std::function<void()>& beforeRun) {
        w.close();
        w.open();
        w.rec = std::make_unique<exam::Recorder>(w.env.s, w.ws, *w.db1, w.params, w.st);
        const bool records = p == Proc::NewKind1 || p == Proc::AgainKind1 || p == Proc::NewKind3;
        if (records) w.last = w.at(p == Proc::NewKind3 ? 3 : 1, p == Proc::AgainKind1 ? 2 : 1);
        const QString done = w.done(p);
        beforeRun();
        if (records)
            w.rec->record(w.last, 7);
        else
            w.run(p);
        return done;
    };
    for (const char* journal : kJournals)
        for (Proc p : kProcs)
            for (Op op : {Op::Sync, Op::Write}) {
                Station w(journal);
                w.prepare(p);
                if (HasFatalFailure()) return;
                const QString undone = w.state(p);
                // The prepared files, put back before each crash.
                w.close();
                const QStringList files{w.data.d.test32(), w.data.d.otveti(), w.data.d.voprpici()};
                for (const QString& f : files) ASSERT_TRUE(QFile::copy(f, f + QStringLiteral(".prepared")));
                auto restore = [&] {
                    for (const QString& f : files) {
                        for (const char* side : {"-wal", "-shm", "-journal"}) QFile::remove(f + QLatin1String(side));
                        QFile::remove(f);
                        QFile::copy(f + QStringLiteral(".prepared"), f);
                    }
                };
                const exam::AttemptState prepared = w.st;
                const int preparedOpros = variable::varopros;
                auto childRun = [&](const std::function<void()>& beforeRun) {
                    w.st = prepared;
                    variable::varopros = preparedOpros;
                    return runFresh(w, p, beforeRun);
                };
                // How many calls the procedure makes.
                childRun([&] { faultvfs::count(op, QString()); });
                const int points = faultvfs::calls();
                faultvfs::clear();
                w.close();
                ASSERT_GT(points, 0);
                const QString expectFile = w.env.tmp.path() + QStringLiteral("/done.txt");
                for (int k = 1; k <= points; ++k) {
                    SCOPED_TRACE(std::string(journal) + ", " + procName(p) + ", crash after " +
                                 (op == Op::Sync ? "fsync " : "write ") + std::to_string(k) + " of " +
                                 std::to_string(points));
                    restore();
                    const pid_t pid = fork();  // no handle is open across it
                    if (pid == 0) {
                        childRun([&] {
                            support::writeFile(expectFile, w.done(p).toUtf8());
                            faultvfs::crashAfter(op, QString(), k);
                        });
                        _exit(0);
                    }
                    int status = 0;
                    ASSERT_EQ(waitpid(pid, &status, 0), pid);
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77)
                        << "the child did not end at the crash point";
                    w.expectIntact();
                    const QString done = QString::fromUtf8(support::readFile(expectFile));
                    const QString now = w.state(p);
                    if (qEnvironmentVariableIsSet("ZV_SHOW_CRASH_POINTS"))
                        std::printf("%s %s %s %d/%d: %s\n", journal, procName(p), op == Op::Sync ? "fsync" : "write", k,
                                    points, qPrintable(now));
                    EXPECT_TRUE(now == undone || now == done)
                        << "after the crash: " << now.toStdString() << "\nbefore: " << undone.toStdString()
                        << "\ndone: " << done.toStdString();
                }
                w.st = prepared;
                variable::varopros = preparedOpros;
            }
}

}  // namespace
