// The retry rule with scripted boxes and the test clock, and a real lock conflict between two
// processes on one data directory.
#include "store/retry.h"
#include "platform/messages.h"
#include "platform/pump.h"
#include "platform/rnd.h"
#include "platform/services.h"
#include "store_fixture.h"
#include "support/waitnote.h"
#include <QElapsedTimer>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
using platform::Choice;
using store::DBEngine;
using store::RetryGuard;
using store::RetryKind;

namespace {

const QString kLockText = QStringLiteral("Не удается обновить; в настоящее время заблокировано.");

// The test pump, remembering each pause and letting a test act during the n-th one.
class RecordingPump final : public platform::EventPump {
public:
    explicit RecordingPump(platform::TestClock& c) : inner(c) {}
    void processEvents() override {
        ++processed;
        inner.processEvents();
    }
    void wait(qint64 ms, platform::Input input) override {
        pauses << ms;
        blocked = blocked && input == platform::Input::Blocked;
        inner.wait(ms, input);
        if (onWait) onWait(int(pauses.size()));
    }
    platform::TestEventPump inner;
    QList<qint64> pauses;
    bool blocked = true;
    int processed = 0;
    std::function<void(int)> onWait;
};

class Retry : public ::testing::Test {
protected:
    platform::TestClock clock;
    RecordingPump pump{clock};
    platform::ScriptedMessages messages;
    platform::Rnd rnd;
    support::RecordingWaitNote note;
    platform::Services s;

    void SetUp() override {
        s.messages = &messages;
        s.clock = &clock;
        s.pump = &pump;
        s.rnd = &rnd;
        s.waitNote = &note;
        rnd.setState(4242);
    }

    // The pauses (ms) the rule must make for these counters, from a copy of the generator:
    // d x counter^2 microseconds, rounded up to whole milliseconds.
    QList<qint64> expectedPauses(std::initializer_list<int> counters) const {
        platform::Rnd copy = rnd;
        QList<qint64> r;
        for (int c : counters) {
            const int d = int(copy.draw() * 3000 + 1000);
            EXPECT_TRUE(d >= 1000 && d <= 3999);
            r << (qint64(d) * c * c + 999) / 1000;
        }
        return r;
    }

    static std::function<void()> failing(int times, int& calls) {
        return [times, &calls] {
            if (++calls <= times) throw platform::Error(store::err::Locked, kLockText);
        };
    }
};

TEST_F(Retry, FiveSilentRetriesWithGrowingPauses) {
    const auto expected = expectedPauses({1, 2, 3, 4, 5});
    const int idle = DBEngine::instance().idleCalls();
    RetryGuard g(RetryKind::Quiet, s);
    int calls = 0;
    EXPECT_TRUE(g.step(failing(5, calls)));
    EXPECT_EQ(calls, 6);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(pump.pauses, expected);
    EXPECT_TRUE(pump.blocked);
    EXPECT_EQ(pump.processed, 5);
    EXPECT_EQ(DBEngine::instance().idleCalls() - idle, 5);  // read locks released before each retry
    qint64 total = 0;
    for (qint64 p : expected) total += p;
    EXPECT_EQ(pump.inner.waitedMs, total);
    EXPECT_EQ(clock.elapsedMs(), total);  // the test clock made the pauses instant
    EXPECT_EQ(g.counter(), 5);
}

// A lost server is waited for within the reconnect window with the note and no box, both for
// the quiet and the reporting kind; past the window the rule counts and asks as usual.
TEST_F(Retry, LostServerIsWaitedForQuietlyWithinTheReconnectWindow) {
    DBEngine::instance().setReconnectWindowMs(20000);
    for (RetryKind kind : {RetryKind::Quiet, RetryKind::Reporting}) {
        messages.clear();
        note.clear();
        const qint64 start = clock.elapsedMs();
        RetryGuard g(kind, s);
        int calls = 0;
        EXPECT_TRUE(g.step([&] {
            // the server is back after 19.5 s
            if (clock.elapsedMs() - start < 19500) {
                ++calls;
                throw platform::Error(store::err::ServerConnection, QStringLiteral("соединение потеряно"));
            }
        }));
        EXPECT_EQ(calls, 39);
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_FALSE(note.texts.isEmpty());
        EXPECT_FALSE(note.visible);
        EXPECT_EQ(g.counter(), 0);
    }
    // an outage longer than the window ends in the Retry/Cancel box
    messages.clear();
    messages.answers.push_back(Choice::Cancel);
    RetryGuard g(RetryKind::Quiet, s);
    EXPECT_FALSE(
        g.step([] { throw platform::Error(store::err::ServerConnection, QStringLiteral("соединение потеряно")); }));
    EXPECT_EQ(messages.shown, QStringList({QStringLiteral("retry: соединение потеряно")}));
    DBEngine::instance().setReconnectWindowMs(30000);
}

TEST_F(Retry, PausesAreMillisecondsNotSeconds) {
    // Every draw of d (1000..3999) and every counter (1..5): d x counter^2 microseconds.
    EXPECT_EQ(store::retryPauseMs(1000, 1), 1);
    EXPECT_EQ(store::retryPauseMs(3999, 5), 100);
    EXPECT_EQ(store::retryPauseMs(2500, 2), 10);
    EXPECT_EQ(store::retryPauseMs(1001, 1), 2);  // rounded up, never a pause of nothing
    // Five failures and the box, five more after Retry: every pause 1..100 ms.
    RetryGuard g(RetryKind::Quiet, s);
    int calls = 0;
    EXPECT_TRUE(g.step(failing(10, calls)));
    ASSERT_EQ(pump.pauses.size(), 10);
    for (qint64 p : pump.pauses) {
        EXPECT_GE(p, 1);
        EXPECT_LE(p, 100);
    }
    EXPECT_LE(clock.elapsedMs(), 2 * (1 + 4 + 9 + 16 + 25) * 4);
}

TEST_F(Retry, TheWaitingNoteShowsTheSecondsWaitedWhileTheRuleWaits) {
    // Each failed try takes a second of the engine's busy wait; the note counts from the start.
    int calls = 0;
    QList<bool> visibleInPause;
    pump.onWait = [&](int) { visibleInPause << note.visible; };
    RetryGuard g(RetryKind::Quiet, s);
    EXPECT_TRUE(g.step([&] {
        if (++calls <= 3) {
            clock.advance(1000);
            throw platform::Error(store::err::Locked, kLockText);
        }
    }));
    EXPECT_EQ(note.texts,
              QStringList({QStringLiteral("Ожидание базы данных … 1 с"), QStringLiteral("Ожидание базы данных … 2 с"),
                           QStringLiteral("Ожидание базы данных … 3 с")}));
    EXPECT_EQ(visibleInPause, QList<bool>({true, true, true}));
    EXPECT_FALSE(note.visible);  // gone once the step got through
    EXPECT_EQ(note.hides, 1);

    // A step that succeeds at once shows nothing; a cancelled one takes its note away too.
    note.clear();
    EXPECT_TRUE(g.step([] {}));
    EXPECT_TRUE(note.texts.isEmpty());
    messages.answers = {Choice::Cancel};
    RetryGuard cancelled(RetryKind::Reporting, s);
    int n = 0;
    EXPECT_FALSE(cancelled.step(failing(100, n)));
    EXPECT_EQ(note.texts.size(), 6);
    EXPECT_FALSE(note.visible);
}

TEST_F(Retry, SixthFailureAsksAndRetryStartsTheCountAgainAtOne) {
    const auto expected = expectedPauses({1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1});
    RetryGuard g(RetryKind::Quiet, s);
    int calls = 0;
    EXPECT_TRUE(g.step(failing(11, calls)));
    EXPECT_EQ(calls, 12);
    EXPECT_EQ(messages.shown,
              QStringList({QStringLiteral("retry: ") + kLockText, QStringLiteral("retry: ") + kLockText}));
    EXPECT_EQ(g.boxes(), 2);
    EXPECT_EQ(g.failures(), 11);
    EXPECT_EQ(pump.pauses, expected);
}

TEST_F(Retry, CounterRunsAcrossStepsOfOneProcedure) {
    RetryGuard g(RetryKind::Quiet, s);
    int a = 0, b = 0;
    EXPECT_TRUE(g.step(failing(3, a)));
    EXPECT_TRUE(g.step(failing(3, b)));  // a step that succeeded did not reset the counter
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("retry: ") + kLockText});
    EXPECT_EQ(a, 4);  // only the failed step ran again
    EXPECT_EQ(b, 4);
}

TEST_F(Retry, ReportingKindShowsEveryFailureThenTheRetryBox) {
    const auto pauses = expectedPauses({1, 2, 3, 4, 5, 1});
    const int idle = DBEngine::instance().idleCalls();
    RetryGuard g(RetryKind::Reporting, s);
    int calls = 0;
    EXPECT_TRUE(g.step(failing(6, calls)));
    const QString report = QStringLiteral("Ошибка 3218 : ") + kLockText;
    QStringList expected;
    for (int i = 0; i < 6; ++i) expected << report;
    expected << QStringLiteral("retry: ") + kLockText;  // the sixth failure: two boxes in turn
    EXPECT_EQ(messages.shown, expected);
    EXPECT_EQ(DBEngine::instance().idleCalls(), idle);
    EXPECT_EQ(pump.pauses, pauses);
}

TEST_F(Retry, CancelLeavesTheProcedureAtTheFailingStep) {
    messages.answers = {Choice::Cancel};
    int first = 0, second = 0;
    bool third = false;
    auto procedure = [&] {
        RetryGuard g(RetryKind::Quiet, s);
        if (!g.step([&] { ++first; })) return;
        if (!g.step(failing(1000, second))) return;
        third = true;
    };
    procedure();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 6);
    EXPECT_FALSE(third);
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("retry: ") + kLockText});
    EXPECT_EQ(pump.pauses.size(), 5);  // no pause after Cancel
}

TEST_F(Retry, OnlyEngineErrorsAreRetried) {
    RetryGuard g(RetryKind::Quiet, s);
    EXPECT_THROW(g.step([] { throw std::runtime_error("not the engine"); }), std::runtime_error);
    EXPECT_EQ(g.counter(), 0);
    EXPECT_TRUE(pump.pauses.isEmpty());
    // The server's refusal of a write (row security) is the same on every try: it passes
    // through at once, with no pause, no note and no box, for either kind.
    for (RetryKind kind : {RetryKind::Quiet, RetryKind::Reporting}) {
        RetryGuard r(kind, s);
        int calls = 0;
        EXPECT_EQ(errorOf([&] {
                      r.step([&] {
                          ++calls;
                          throw platform::Error(store::err::Refused, QStringLiteral("попытка 1 завершена"));
                      });
                  }),
                  store::err::Refused);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(r.counter(), 0);
    }
    EXPECT_TRUE(pump.pauses.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(note.texts.isEmpty());
}

// ---- two processes on one data directory --------------------------------------------------

class TwoProcesses : public StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString journal() const override { return QString::fromLatin1(GetParam()); }
};

// The other workstation: a process of its own that takes the write lock of otveti.mdb through
// the engine and keeps it until told, then commits.
struct Holder {
    pid_t pid = -1;
    int toParent[2] = {-1, -1};
    int toChild[2] = {-1, -1};
    bool finished = false;

    void start(const QString& otveti) {
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 1;
            try {
                auto& ws = DBEngine::instance().Workspaces(0);
                auto db = ws.OpenDatabase(otveti);
                ws.BeginTrans();
                db->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 1, 1)"));
                char c = 'L';
                if (write(toParent[1], &c, 1) == 1 && read(toChild[0], &c, 1) == 1) {
                    ws.CommitTrans(store::dbForceOSFlush);
                    rc = 0;
                }
            } catch (...) {}
            _exit(rc);
        }
        char c = 0;
        ASSERT_EQ(read(toParent[0], &c, 1), 1) << "the other process did not take the lock";
    }

    // Tells the holder to commit and waits for it; its exit status.
    int finish() {
        if (finished || pid <= 0) return -1;
        finished = true;
        char c = 'C';
        EXPECT_EQ(write(toChild[1], &c, 1), 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~Holder() {
        finish();
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            if (fd >= 0) close(fd);
    }
};

TEST_P(TwoProcesses, LongerLockIsLockedErrorAndTheRetryRuleGetsThrough) {
    Holder other;
    other.start(otveti());
    if (HasFatalFailure()) return;

    DBEngine::instance().setBusyTimeoutMs(200);
    auto db = open(otveti());
    QElapsedTimer waited;
    waited.start();
    const int e =
        errorOf([&] { db->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (2, 1, 0)")); });
    EXPECT_TRUE(e == store::err::Locked || e == store::err::LockedByUser) << e;
    EXPECT_GE(waited.elapsed(), 150);  // short overlaps pass inside the engine's busy timeout
    // the other's uncommitted row is not seen, and reading is not refused
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("select count (*) as n from otveti"))->Fields("n").toInt(), 0);

    platform::TestClock testClock;
    RecordingPump pump(testClock);
    platform::ScriptedMessages messages;
    platform::Rnd rnd;
    platform::Services s;
    s.messages = &messages;
    s.clock = &testClock;
    s.pump = &pump;
    s.rnd = &rnd;
    int exitStatus = -1;
    pump.onWait = [&](int n) {
        if (n == 2) exitStatus = other.finish();  // the other workstation commits during the second pause
    };
    RetryGuard g(RetryKind::Quiet, s);
    EXPECT_TRUE(
        g.step([&] { db->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (2, 1, 0)")); }));
    EXPECT_EQ(g.failures(), 2);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(stored(otveti(), "select group_concat(oprosid, ',') from (select oprosid from otveti order by oprosid)"),
              QStringLiteral("text|1,2"));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, TwoProcesses, ::testing::Values("wal", "delete"));

}  // namespace
