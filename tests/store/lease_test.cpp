// The workstation's own record of an attempt (zorvet_attempt): its kept questions and time, and the
// lease by which one workstation at a time runs it, on each engine.
#include "store/lease.h"
#include "store_fixture.h"
#include <QCryptographicHash>
#include <QRegularExpression>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
using namespace store::lease;

namespace {

class OwnAttempt : public StoreTest {};

TEST_F(OwnAttempt, KeptQuestionsTimeAndLease) {
    auto db1 = open(otveti());
    ensureTable(*db1);
    constexpr qint64 opros = 5000000001LL;
    EXPECT_FALSE(read(*db1, opros).exists);

    const Holder me{QStringLiteral("ПК-1"), 4242}, other{QStringLiteral("ПК-2"), 77};
    const Row none = read(*db1, opros);
    ASSERT_TRUE(take(*db1, opros, none, me));
    // Another workstation that judged the same state a moment ago does not get it too.
    EXPECT_FALSE(take(*db1, opros, none, other));
    Row r = read(*db1, opros);
    EXPECT_EQ(r.holder, me);

    storeQuestions(*db1, opros, {5000000007LL, 12, 5000000003LL}, 40);
    storeQuestions(*db1, opros, {5000000007LL, 12, 5000000003LL}, 99);  // a kept figure stays
    charge(*db1, opros, me, 65);
    r = read(*db1, opros);
    EXPECT_EQ(r.questions, (QVector<qint64>{5000000007LL, 12, 5000000003LL}));
    ASSERT_TRUE(r.seconds.has_value());
    EXPECT_EQ(*r.seconds, 65);
    const qint64 renewal = r.renewal;

    // Not the holder: nothing is written.
    try {
        charge(*db1, opros, other, 1000);
        ADD_FAILURE() << "charged without the lease";
    } catch (const LeaseLost& l) {
        EXPECT_EQ(l.computer, me.computer);
    }
    EXPECT_EQ(*read(*db1, opros).seconds, 65);

    // A lapsed lease is taken only as it was seen: a renewal since makes the take fail.
    Row seen = read(*db1, opros);
    charge(*db1, opros, me, 70);
    EXPECT_FALSE(take(*db1, opros, seen, other));
    seen = read(*db1, opros);
    EXPECT_GT(seen.renewal, renewal);
    ASSERT_TRUE(take(*db1, opros, seen, other));
    EXPECT_THROW(charge(*db1, opros, me, 80), LeaseLost);
    release(*db1, opros, other, 90);
    r = read(*db1, opros);
    EXPECT_FALSE(r.leased());
    EXPECT_EQ(*r.seconds, 90);
    EXPECT_TRUE(take(*db1, opros, r, me));
}

TEST_F(OwnAttempt, ALeaseIsJudgedByThisWorkstationsClock) {
    LeaseWatch w;
    const Holder me = thisWorkstation(QStringLiteral("ПК-1"));
    Row r;
    r.exists = true;
    EXPECT_EQ(w.judge(1, r, me, 0), LeaseState::Free);
    r.holder = me;
    EXPECT_EQ(w.judge(1, r, me, 0), LeaseState::Mine);

    // Another computer: held while its counter moves; lapsed after 30 s of this clock without.
    r.holder = {QStringLiteral("ПК-2"), 1};
    r.renewal = 3;
    EXPECT_EQ(w.judge(1, r, me, 1000), LeaseState::Held);
    EXPECT_EQ(w.judge(1, r, me, 1000 + kLapseMs - 1), LeaseState::Held);
    r.renewal = 4;
    EXPECT_EQ(w.judge(1, r, me, 1000 + kLapseMs + 5), LeaseState::Held);
    EXPECT_EQ(w.judge(1, r, me, 1000 + 2 * kLapseMs), LeaseState::Held);
    EXPECT_EQ(w.judge(1, r, me, 1005 + 2 * kLapseMs), LeaseState::Free);

    // This computer: a running process holds; one that is gone holds nothing, at once.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    r.holder = {me.computer, child};
    EXPECT_EQ(w.judge(2, r, me, 0), LeaseState::Free);
    r.holder = {me.computer, qint64(getppid())};
    EXPECT_EQ(w.judge(2, r, me, 0), LeaseState::Held);
}

// What the workstation shows is stored with each renewal; the console's writes change the record
// only as it was seen: a stale counter, a second release of the same lapse, an attempt without a
// record are refused and write nothing.
TEST_F(OwnAttempt, ProgressAndTheConsolesWrites) {
    auto db1 = open(otveti());
    ensureTable(*db1);
    constexpr qint64 opros = 5000000002LL;
    const Holder ws{QStringLiteral("ПК-3"), 31}, console{QStringLiteral("организатор"), 99};
    ASSERT_TRUE(take(*db1, opros, read(*db1, opros), ws));
    Progress p;
    p.shown = 4;
    p.answered = 3;
    p.secondsLeft = 1195;
    p.renewedAt = QStringLiteral("2026-12-22T10:05:00");
    charge(*db1, opros, ws, 5, p);
    Row r = read(*db1, opros);
    EXPECT_EQ(r.progress.shown, 4);
    EXPECT_EQ(r.progress.answered, 3);
    EXPECT_EQ(r.progress.secondsLeft, std::optional<qint64>(1195));
    EXPECT_EQ(r.progress.renewedAt, p.renewedAt);
    EXPECT_EQ(r.extraSeconds, 0);
    EXPECT_EQ(r.endRequest, EndRequest::None);
    p.secondsLeft.reset();  // a test without a whole-test limit
    charge(*db1, opros, ws, 6, p);
    EXPECT_FALSE(read(*db1, opros).progress.secondsLeft.has_value());

    addExtra(*db1, opros, 600);
    addExtra(*db1, opros, 60);
    EXPECT_EQ(read(*db1, opros).extraSeconds, 660);
    addExtra(*db1, 777, 60);  // never shown: its record is made
    EXPECT_EQ(read(*db1, 777).extraSeconds, 60);
    EXPECT_FALSE(read(*db1, 777).leased());
    EXPECT_FALSE(requestEnd(*db1, 778));

    // A release with the counter the proctor saw: a renewal since keeps the lease; of two
    // releases of one lapse exactly one succeeds.
    const qint64 seen = read(*db1, opros).renewal;
    charge(*db1, opros, ws, 7, p);
    EXPECT_FALSE(freeStalled(*db1, opros, seen));
    EXPECT_EQ(read(*db1, opros).holder, ws);
    const qint64 now = read(*db1, opros).renewal;
    EXPECT_TRUE(freeStalled(*db1, opros, now));
    EXPECT_FALSE(freeStalled(*db1, opros, now));
    EXPECT_FALSE(freeStalled(*db1, opros, now + 1)) << "nobody holds it";
    EXPECT_FALSE(read(*db1, opros).leased());
    EXPECT_THROW(charge(*db1, opros, ws, 8, p), LeaseLost);

    // Taken over by the console: the workstation that comes back is told so.
    ASSERT_TRUE(take(*db1, opros, read(*db1, opros), ws));
    const qint64 before = read(*db1, opros).renewal;
    EXPECT_FALSE(takeOver(*db1, opros, before - 1, console));
    ASSERT_TRUE(takeOver(*db1, opros, before, console));
    EXPECT_FALSE(takeOver(*db1, opros, before, console)) << "taken once";
    try {
        charge(*db1, opros, ws, 9, p);
        ADD_FAILURE() << "charged a lease the console took";
    } catch (const LeaseLost& l) {
        EXPECT_TRUE(l.byConsole);
    }
    r = read(*db1, opros);
    EXPECT_EQ(r.holder, console);
    EXPECT_EQ(r.endRequest, EndRequest::TakenOver);
    EXPECT_EQ(*r.seconds, 7);
    letGo(*db1, opros, console);
    EXPECT_FALSE(read(*db1, opros).leased());
    EXPECT_TRUE(requestEnd(*db1, opros));
    EXPECT_EQ(read(*db1, opros).endRequest, EndRequest::Requested);
}

// On the server each lease taken has a random secret of its own, whose hash alone the record
// keeps; a lease of this workstation's whose secret it no longer has (it took another since) is
// taken again, from itself, with a new one; freeing or taking it over clears the hash. The data
// files have no such column, and a lease there stays as it was.
TEST_F(OwnAttempt, ALeaseOnTheServerHasASecretOfItsOwn) {
    auto db1 = open(otveti());
    ensureTable(*db1);
    State& st = store::DBEngine::instance().leases();
    st.secret.clear();
    st.secretFor = 0;
    const Holder self{QStringLiteral("ПК-1"), qint64(::getpid())};
    ASSERT_TRUE(take(*db1, 5, read(*db1, 5), self));
    if (!server) {
        EXPECT_TRUE(st.secret.isEmpty());
        EXPECT_EQ(judge(*db1, 5, read(*db1, 5), self, 0), LeaseState::Mine);
        return;
    }
    EXPECT_EQ(st.secretFor, 5);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(st.secret)).hasMatch())
        << st.secret.toStdString();
    auto hashOf = [](const QByteArray& secret) {
        return QStringLiteral("text|") +
               QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
    };
    const QString hash = QStringLiteral("select secret from zorvet_attempt where oprosid=%1");
    EXPECT_EQ(stored(otveti(), hash.arg(5)), hashOf(st.secret));
    EXPECT_EQ(judge(*db1, 5, read(*db1, 5), self, 0), LeaseState::Mine);
    const QByteArray first = st.secret;

    ASSERT_TRUE(take(*db1, 6, read(*db1, 6), self));
    EXPECT_NE(st.secret, first);
    EXPECT_EQ(judge(*db1, 5, read(*db1, 5), self, 0), LeaseState::Free);
    ASSERT_TRUE(take(*db1, 5, read(*db1, 5), self));
    EXPECT_EQ(st.secretFor, 5);
    EXPECT_EQ(stored(otveti(), hash.arg(5)), hashOf(st.secret));
    EXPECT_EQ(judge(*db1, 5, read(*db1, 5), self, 0), LeaseState::Mine);

    ASSERT_TRUE(freeStalled(*db1, 5, read(*db1, 5).renewal));
    EXPECT_EQ(stored(otveti(), hash.arg(5)), QStringLiteral("null|"));
    ASSERT_TRUE(takeOver(*db1, 6, read(*db1, 6).renewal, {QStringLiteral("организатор"), 1}));
    EXPECT_EQ(stored(otveti(), hash.arg(6)), QStringLiteral("null|"));
}

// A directory made before the later columns gets them when a workstation first opens it; its
// records stay as they were.
TEST_F(OwnAttempt, AnOlderFileGetsTheLaterColumns) {
    if (server) GTEST_SKIP() << "a server's tables are made whole by zorvet-db create --server";
    raw(otveti(), QStringLiteral("DROP TABLE zorvet_attempt; CREATE TABLE zorvet_attempt (oprosid INTEGER PRIMARY "
                                 "KEY, questions TEXT, seconds INTEGER, computer TEXT, process INTEGER, renewal "
                                 "INTEGER); INSERT INTO zorvet_attempt VALUES (12, '3,4', 40, 'ПК-1', 5, 9)"));
    auto db1 = open(otveti());
    ensureTable(*db1);
    EXPECT_TRUE(hasConsoleColumns(*db1));
    Row r = read(*db1, 12);
    EXPECT_EQ(r.questions, (QVector<qint64>{3, 4}));
    EXPECT_EQ(r.renewal, 9);
    EXPECT_EQ(r.extraSeconds, 0);
    Progress p;
    p.shown = 2;
    charge(*db1, 12, {QStringLiteral("ПК-1"), 5}, 45, p);
    EXPECT_EQ(read(*db1, 12).progress.shown, 2);
}

}  // namespace
