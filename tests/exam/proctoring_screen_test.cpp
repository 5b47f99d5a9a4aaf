// The test screen and the proctor's console: what the screen stores at its renewals and answers,
// an extension read at the next renewal (the countdown grows, a line tells it for 10 s), an end
// asked for by the console done at the next renewal as the time-out does, and an attempt the
// console took over told with its own message.
#include "exam/frmtest_support.h"
#include "exam/rules/limits.h"
#include "exam/rules/proctoring.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "ui/timer.h"

using namespace ft;

namespace {

// The whole test is limited to 600 s. The sums of 600 and 1200 and the 1195 s countdown asserted
// below all start from this figure.
TestSpec tenMinutes() {
    TestSpec t;
    t.scenario = QStringLiteral("Тест на время");
    t.limscen = true;
    t.timescen = QTime(0, 10, 0);
    return t;
}

// The screen under test and the console meet in the answers file: console() writes or reads there
// through its own handle, and renew() lets the screen notice what was written.
class Proctoring : public ft::Screen {
public:
    platform::Timer* timer(frmtest* w, const char* name) { return c<platform::Timer>(w, name); }
    // Nothing waits in real time: the test clock moves 5 s and the lease timer is fired by hand.
    // Flushing the deferred deletes afterwards is what turns a QPointer to a closed screen null,
    // so the tests can check it directly after a renewal.
    void renew(frmtest* w) {
        env.clock.advance(5000);
        timer(w, "tmrlease")->fire();
        support::flushDeletes();
    }
    // The console's side: its own handle on the answers file.
    template <typename F>
    auto console(F&& f) {
        // The handle lives for one call, and the result is taken before it closes, so f should
        // return a plain value rather than anything tied to db1. It must return something, since r
        // cannot be void; callers with nothing to report return true.
        auto db1 = store::DBEngine::instance().Workspaces(0).OpenDatabase(env.data.otveti());
        store::lease::ensureTable(*db1);
        auto r = f(*db1);
        db1->Close();
        return r;
    }
    store::lease::Row record(qint64 opros) {
        return console([&](store::Database& db1) { return store::lease::read(db1, opros); });
    }
    QString current() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }
};

TEST_F(Proctoring, AnExtensionGrowsTheCountdownAtTheNextRenewal) {
    const qint64 opros = start(tenMinutes(), yesNo(3));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    pick(w, QStringLiteral("да"));
    press(w);
    store::lease::Row r = record(opros);
    // The screen has already moved on to the second question, yet the row still says 1: it was
    // written with the answer, and position 2 arrives with a renewal.
    EXPECT_EQ(r.progress.shown, 1) << "stored with the answer, in its transaction";
    EXPECT_EQ(r.progress.answered, 1);
    ASSERT_TRUE(r.progress.secondsLeft.has_value());
    // The sum is compared rather than either part, so the check holds however the 600 s are split
    // between time left and time charged.
    EXPECT_EQ(*r.progress.secondsLeft + *r.seconds, 600) << "the limit: what is left and what is charged";
    EXPECT_FALSE(r.progress.renewedAt.isEmpty());

    console([&](store::Database& db1) {
        store::lease::addExtra(db1, opros, 600);
        return true;
    });
    QLabel* line = label(w, "lblextended");
    EXPECT_FALSE(line->isVisible());
    renew(w);
    ASSERT_TRUE(w);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Время на тест продлено на 10 мин."));
    // 600 s of limit plus 600 s of extension, less the 5 s that renew() let pass, leaves 1195 s.
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: ") + env.formats.timeFromSeconds(1195));
    renew(w);
    r = record(opros);
    EXPECT_EQ(*r.progress.secondsLeft + *r.seconds, 1200) << "the limit grown by exactly the extension";
    EXPECT_TRUE(line->isVisible());
    // The line appeared at the first renewal and the second one already moved the clock by 5 s, so
    // these 5 s complete the ten.
    env.clock.advance(5000);
    timer(w, "tmrextended")->fire();
    EXPECT_FALSE(line->isVisible()) << "10 s after it showed";
    // Read once: the next renewals add nothing more.
    renew(w);
    r = record(opros);
    EXPECT_EQ(r.progress.shown, 2) << "the renewal stores the question on screen";
    // An extension applied a second time would give 1800 here.
    EXPECT_EQ(*r.progress.secondsLeft + *r.seconds, 1200);
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(Proctoring, TheConsolesEndIsDoneAtTheNextRenewalAsTheTimeOut) {
    const qint64 opros = start(tenMinutes(), yesNo(3));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    pick(w, QStringLiteral("да"));
    press(w);
    ASSERT_TRUE(console([&](store::Database& db1) { return store::lease::requestEnd(db1, opros); }));
    renew(w);
    EXPECT_FALSE(w);
    EXPECT_EQ(env.messages.shown, QStringList{exam::proctoring::kMsgEndedByProctor});
    EXPECT_EQ(current(), QStringLiteral("frmresultat"));
    // The two questions not reached still count in nvopr, so ending early does not shrink the test
    // to what was answered.
    EXPECT_EQ(attempt("prerivan npravil nvopr"), QStringLiteral("prerivan=2 npravil=1 nvopr=3"));
    EXPECT_FALSE(record(opros).leased());
}

// Covers what the console writes before any screen has opened the attempt: extra time must already
// be in the first countdown, and a requested end must close the attempt on opening, without
// waiting for a renewal.
TEST_F(Proctoring, AnAttemptEndedOrExtendedWhileNobodyHeldItIsSoWhenItOpens) {
    TestSpec t = tenMinutes();
    t.timescen = QTime(0, 1, 0);
    const qint64 opros = start(t, yesNo(3));
    console([&](store::Database& db1) {
        store::lease::addExtra(db1, opros, 300);
        return true;
    });
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    // 60 s of limit and 300 s of extra time make 360 s, shown as 0:06:00.
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:06:00"));
    EXPECT_FALSE(label(w, "lblextended")->isVisible()) << "given before the start: the limit from the start";
    env.closeScreens();
    support::flushDeletes();

    const qint64 other = start(t, yesNo(2));
    console([&](store::Database& db1) {
        store::lease::storeQuestions(db1, other, {}, 0);
        return store::lease::requestEnd(db1, other);
    });
    env.messages.shown.clear();
    w = open();
    support::flushDeletes();
    EXPECT_FALSE(w);
    EXPECT_EQ(env.messages.shown, QStringList{exam::proctoring::kMsgEndedByProctor});
    // The same code as for an end carried out at a renewal.
    EXPECT_EQ(attempt("prerivan"), QStringLiteral("prerivan=2"));
}

TEST_F(Proctoring, AWorkstationThatComesBackToATakenOverAttemptSaysSo) {
    const qint64 opros = start(tenMinutes(), yesNo(3));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    console([&](store::Database& db1) {
        const store::lease::Row r = store::lease::read(db1, opros);
        // The takeover is given the renewal value just read through the same handle, while the
        // screen still believes it holds the attempt; it learns otherwise at its next renewal.
        return store::lease::takeOver(db1, opros, r.renewal, {QStringLiteral("организатор"), 1});
    });
    renew(w);
    EXPECT_FALSE(w);
    EXPECT_EQ(env.messages.shown, QStringList{store::lease::msgEndedByConsole()});
    EXPECT_EQ(current(), QStringLiteral("frmmenu"));
    EXPECT_EQ(attempt("prerivan"), QStringLiteral("prerivan=0")) << "the console scores it, not this workstation";
}

// Planned extra time (the roster's sixth column): every limit of the examinee's attempt grows by
// the per cent, shown so from the start.
TEST_F(Proctoring, PlannedExtraTimeScalesBothLimits) {
    // Half as much time again is applied to the test's 600 s, giving 900 s, and to each question's
    // 20 s, giving 30 s.
    TestSpec t = tenMinutes();
    t.limvopr = true;
    QVector<QuestionSpec> qs = yesNo(3);
    for (QuestionSpec& q : qs) q.timevopr = QTime(0, 0, 20);
    const qint64 opros = start(t, qs);
    // The row is added after the attempt is started but before the screen opens, so the per cent
    // has to be picked up at opening.
    env.w().insert(QStringLiteral("test"), QStringLiteral("zorvet_examinee"),
                   {{QStringLiteral("polsovatelid"), uid}, {QStringLiteral("extrapercent"), 50}});
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:15:00"));
    EXPECT_EQ(label(w, "lbllimvopr")->text(), QStringLiteral("осталось: 30 с."));
    EXPECT_EQ(w->params().plannedPercent, 50);
    Q_UNUSED(opros);
}

// The cases pin rounding to the nearest second: 7 s plus 50 % is 10.5 and gives 11, while 1 s plus
// 1 % is 1.01 and stays 1. A limit in seconds may exceed a day, whereas a QTime limit stops at
// 23:59:59: 20 hours plus 300 % would be 80 hours.
TEST(PlannedExtraTime, Arithmetic) {
    struct Case {
        qint64 seconds;
        int percent;
        qint64 planned;
    };
    for (const Case& c : {Case{600, 0, 600}, Case{600, 50, 900}, Case{600, 300, 2400}, Case{7, 50, 11}, Case{1, 1, 1},
                          Case{86400 * 2, 100, 86400 * 4}})
        EXPECT_EQ(exam::limits::planned(c.seconds, c.percent), c.planned) << c.seconds << " " << c.percent;
    EXPECT_EQ(exam::limits::planned(QTime(0, 0, 20), 50), QTime(0, 0, 30));
    EXPECT_EQ(exam::limits::planned(QTime(20, 0, 0), 300), QTime(23, 59, 59)) << "a question's limit stays in a day";
    EXPECT_FALSE(exam::limits::planned(QTime(), 50).isValid()) << "no limit stays none";
}

// The examinee's extra time is looked up afresh at every attempt: a directory made before its
// table gives none, and once the administration has made the table and given the examinee a
// per cent, the next attempt reads it, on the connection kept from the first.
TEST(PlannedExtraTime, TableMadeBetweenTwoAttemptsIsReadByTheNext) {
    support::Env env;
    env.w().exec(QStringLiteral("test"), QStringLiteral("DROP TABLE zorvet_examinee"));
    auto& ws = store::DBEngine::instance().Workspaces(0);
    auto db = ws.OpenDatabase(variable::vardsn);
    // A missing table has to read as no extra time, not as an error that would stop the attempt.
    EXPECT_EQ(exam::limits::plannedPercent(*db, 7), 0);
    db->Close();
    env.w().exec(
        QStringLiteral("test"),
        QStringLiteral("CREATE TABLE zorvet_examinee (polsovatelid INTEGER PRIMARY KEY, extrapercent INTEGER)"));
    env.w().insert(QStringLiteral("test"), QStringLiteral("zorvet_examinee"),
                   {{QStringLiteral("polsovatelid"), 7}, {QStringLiteral("extrapercent"), 40}});
    db = ws.OpenDatabase(variable::vardsn);
    EXPECT_EQ(exam::limits::plannedPercent(*db, 7), 40);
    // An examinee without a row gets 0 as well.
    EXPECT_EQ(exam::limits::plannedPercent(*db, 8), 0);
    env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE zorvet_examinee SET extrapercent = 60"));
    // The handle stays open across the update, so a per cent remembered from the earlier read
    // would still give 40.
    EXPECT_EQ(exam::limits::plannedPercent(*db, 7), 60);
}

}  // namespace
