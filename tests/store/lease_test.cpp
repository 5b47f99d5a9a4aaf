// The workstation's own record of an attempt (zorvet_attempt): its kept questions and time, and the
// lease by which one workstation at a time runs it, on each engine.
#include "store/lease.h"
#include "store_fixture.h"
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

}  // namespace
