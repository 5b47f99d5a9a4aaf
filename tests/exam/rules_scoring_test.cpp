// Scoring and grading: the pure grading rules, then recresultat / recresultatprevent on a real
// data directory for every assessment kind.
#include "exam/rules/loading.h"
#include "exam/rules/scoring.h"
#include "rules_common.h"
#include "store/codes.h"
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace exam;

// Each threshold is tried at its exact value and just under it, so a comparison changed from "at
// least" to "more than" fails here. Percentages are compared unrounded: 84.99 stays a 4 although
// it would round to 85.
TEST(Grading, ThresholdsAreInclusive) {
    // The order is the minimum for 3, for 4, for 5, then the pass threshold. With the pass
    // threshold at 60, between 3 and 4, the same percentage can earn a 3 and still fail.
    const Thresholds t{50, 70, 85, 60};
    const struct {
        float p;
        int mark;
        QString pass;
        int rating;
    } cases[] = {
        {100, 5, "Зачет", 5},     {85, 5, "Зачет", 5},  {84.99f, 4, "Зачет", 4},  {70, 4, "Зачет", 4},
        {69.9f, 3, "Зачет", 3},   {60, 3, "Зачет", 3},  {59.9f, 3, "Незачет", 1}, {50, 3, "Незачет", 1},
        {49.9f, 2, "Незачет", 1}, {0, 2, "Незачет", 1}, {-10, 2, "Незачет", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(markFor(c.p, t), c.mark) << c.p;
        EXPECT_EQ(passFor(c.p, t), c.pass) << c.p;
        // A rating is 1 below the pass threshold, whatever the mark; from there on it equals the
        // mark. So 59.9 has the mark 3 but the rating 1, while 60 has 3 for both.
        EXPECT_EQ(ratingFor(c.p, t), c.rating) << c.p;
    }
    // A pass threshold below criteria3: a rating between them is 2.
    EXPECT_EQ(ratingFor(45, Thresholds{50, 70, 85, 40}), 2);
}

TEST(Grading, Percentages) {
    EXPECT_EQ(percentRight(7, 10), 70.0f);
    // Floats are compared exactly here, so the result must be the float nearest to the quotient,
    // not merely close to it.
    EXPECT_EQ(percentRight(2, 6), float(200.0 / 6.0));
    // The share is counted from the lower bound: (12 + 4) * 100 / (20 + 4) = 66.67.
    EXPECT_EQ(percentPoints(12, -4, 20), float(1600.0 / 24.0));
    EXPECT_EQ(percentPoints(-6, -4, 20), float(-200.0 / 24.0));  // not limited to 0..100
    EXPECT_EQ(percentSquares(3.25f, 5), 65.0f);
    // No questions, or equal bounds on the next line, would divide by zero; both give 0.
    EXPECT_EQ(percentRight(3, 0), 0.0f);
    EXPECT_EQ(percentPoints(3, 5, 5), 0.0f);
    // Points of the 32-bit extremes: differences and sums in 64 bits, never wrapped.
    EXPECT_EQ(percentPoints(2147483647, -2147483648LL, 2147483647), 100.0f);
    EXPECT_EQ(percentPoints(0, -2147483648LL, 2147483647), float(2147483648.0 * 100.0 / 4294967295.0));
    // The upper bound itself lies outside 32 bits, so the bounds must be passed as 64-bit values
    // too.
    EXPECT_EQ(percentPoints(2147483647, 0, 4 * 2147483647LL), 25.0f);
    // The float nearest to 66.666... is about 66.666664, hence seven digits end in 6 and not in 7.
    EXPECT_EQ(platform::SystemFormats().single(percentPoints(12, -4, 20)), QString("66,66666"));
}

// The statements are compared character for character, uneven spacing included. The percentage
// travels as text with a decimal comma inside csng, so it must be formatted before it gets here.
TEST(Grading, FinalStatementsAsSent) {
    EXPECT_EQ(sql::finalUpdate(0, false, "10:20:30", 10, 7, "70", 4, {}, 0, 0, 5),
              "update oprosi set  oprosi.timeend='10:20:30' ,oprosi.nvopr=10 ,oprosi.npravil=7 , "
              "oprosi.procent=csng( '70')  , oprosi.ocenka=4 where oprosi.oprosid=5");
    // Kind 1 writes zachet and leaves ocenka out of the statement, so the mark argument 0 has no
    // effect.
    EXPECT_EQ(sql::finalUpdate(1, false, "10:20:30", 10, 6, "60", 0, "Зачет", 0, 0, 5),
              "update oprosi set  oprosi.timeend='10:20:30' ,oprosi.nvopr=10 ,oprosi.npravil=6 , "
              "oprosi.procent= csng('60')  , oprosi.zachet='Зачет' where oprosi.oprosid=5");
    EXPECT_EQ(sql::finalUpdate(2, false, "10:20:30", 10, 6, "66,66666", 3, {}, 0, 0, 5),
              "update oprosi set  oprosi.timeend='10:20:30' ,oprosi.nvopr=10 ,oprosi.npravil=6 "
              ",oprosi.procent=csng( '66,66666') ,oprosi.ocenka=3 where oprosi.oprosid=5");
    EXPECT_EQ(sql::finalUpdate(4, false, "10:20:30", 5, 3, "65", 3, {}, 1, 5, 5),
              "update oprosi set  oprosi.timeend='10:20:30' ,oprosi.nvopr=5 ,oprosi.npravil=3 "
              ",oprosi.procent=csng( '65') ,oprosi.ocenka=3 ,oprosi.npravilnepol=1 ,oprosi.nvoprreal=5 "
              "where oprosi.oprosid=5");
    // The flag changes the order of the columns but not their set: the same values are written as
    // with false.
    EXPECT_EQ(sql::finalUpdate(4, true, "10:20:30", 5, 3, "65", 3, {}, 1, 4, 5),
              "update oprosi set  oprosi.timeend='10:20:30' ,oprosi.nvopr=5 ,oprosi.nvoprreal=4 "
              ",oprosi.npravilnepol=1 ,oprosi.npravil=3 ,oprosi.procent=csng( '65') ,oprosi.ocenka=3 "
              "where oprosi.oprosid=5");
    EXPECT_EQ(sql::statusUpdate(1, 5), "update oprosi set oprosi.prerivan=1 where oprosi.oprosid=5");
    // Counting itog=1 keeps timed-out answers, stored as 2, out of the number of right ones.
    EXPECT_EQ(sql::countRight(5), "select count(*) as asitog from otveti  where otveti.oprosid=5 and otveti.itog=1");
    EXPECT_EQ(sql::sumPoints(5), "select sum (otveti.reserv) as asitog from otveti  where otveti.oprosid=5");
    // The columns come in the same order as the members of Thresholds.
    EXPECT_EQ(sql::thresholds(9),
              "select criteria3, criteria4, criteria5, criteriazachet from scenarii  "
              "where scenarii.scenarioid=9");
}

namespace {

// QVariant keeps NULL apart from 0, which the tests need to tell a column left alone from one
// written as zero.
struct Row {
    QVariant prerivan, timeend, nvopr, npravil, procent, ocenka, zachet, nvoprreal, npravilnepol;
};

Row attemptRow(support::Env& env, int opros) {
    const auto r = env.w().select("test",
                                  "SELECT prerivan, timeend, nvopr, npravil, procent, ocenka, zachet, nvoprreal, "
                                  "npravilnepol FROM oprosi WHERE oprosid = ?",
                                  {opros})[0];
    // The members are filled by position, so their order must follow the SELECT list.
    return {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]};
}

// answers: (itog, reserv) per answered question; nvopr questions in the attempt.
struct Case {
    const char* name;
    // 0 gives a mark, 1 pass or fail, 2 and 3 a rating by points, 4 a rating by squares.
    int tipcon;
    int ending;  // the status it writes: 1 every question answered, 2 the time ran out, 4 ended early
    int nvopr;
    QVector<QPair<QVariant, QVariant>> answers;
    int ballmin = 0, ballmax = 0;
    float varball = 0;
    int npravilnepol = 0;
    // expected
    int npravil;
    float procent;
    // An invalid QVariant expects NULL in the column.
    QVariant ocenka;
    QVariant zachet;
    QStringList boxes = {};
};

// Timed-out answers get itog 2 and NULL points, so they add nothing to either the count or the
// sum.
QVector<QPair<QVariant, QVariant>> rightWrong(int right, int wrong, int timedOut = 0) {
    QVector<QPair<QVariant, QVariant>> out;
    for (int i = 0; i < right; ++i) out.append({1, 0});
    for (int i = 0; i < wrong; ++i) out.append({0, 0});
    for (int i = 0; i < timedOut; ++i) out.append({2, QVariant()});
    return out;
}

// Only positive points count as a right answer: {5, 8, -1, 0} holds two right answers but 12
// points.
QVector<QPair<QVariant, QVariant>> points(QVector<int> pts) {
    QVector<QPair<QVariant, QVariant>> out;
    for (int p : pts) out.append({p > 0 ? 1 : 0, p});
    return out;
}

}  // namespace

TEST(Scoring, EveryAssessmentKindAndEnding) {
    // Example: 2+2+2-1-1 makes 4 points, and in -2..6 that is 6 of 8, or 75 %, the mark 4. The
    // early end by squares expects 2 at 15 %, where a rating at a normal end expects 1 for 30 %.
    const Case cases[] = {
        {"mark 7/10", 0, 1, 10, rightWrong(7, 2, 1), 0, 0, 0, 0, 7, 70, 4, QVariant()},
        {"mark 5/10", 0, 1, 10, rightWrong(5, 5), 0, 0, 0, 0, 5, 50, 3, QVariant()},
        {"mark 4/10", 0, 1, 10, rightWrong(4, 6), 0, 0, 0, 0, 4, 40, 2, QVariant()},
        {"mark 10/10", 0, 1, 10, rightWrong(10, 0), 0, 0, 0, 0, 10, 100, 5, QVariant()},
        {"pass 6/10", 1, 1, 10, rightWrong(6, 4), 0, 0, 0, 0, 6, 60, QVariant(), "Зачет"},
        {"fail 5/10", 1, 1, 10, rightWrong(5, 4, 1), 0, 0, 0, 0, 5, 50, QVariant(), "Незачет"},
        // A rating writes the points earned into npravil, not its count of right answers.
        {"rating 12 points in -4..20", 2, 1, 4, points({5, 8, -1, 0}), -4, 20, 0, 0, 12, float(1600.0 / 24.0), 3,
         QVariant()},
        {"rating 2+2+2-1-1", 2, 1, 5, points({2, 2, 2, -1, -1}), -2, 6, 0, 0, 4, 75, 4, QVariant()},
        {"rating below the pass threshold", 3, 1, 3, points({1, 2, 0}), 0, 10, 0, 0, 3, 30, 1, QVariant()},
        {"rating with equal bounds", 2, 1, 2, points({3, 0}), 4, 4, 0, 0, 3, 0, 1, QVariant(), {kMsgEqualBounds}},
        {"rating without any points (every question timed out)", 3, 1, 3, rightWrong(0, 0, 3), -5, 10, 0, 0, 0,
         float(500.0 / 15.0), 1, QVariant()},
        {"rating by squares", 4, 1, 5, rightWrong(3, 2), 0, 5, 3.25f, 1, 3, 65, 3, QVariant()},
        {"early end of a mark test, 2 of 6 answered right", 0, 4, 10, rightWrong(2, 4), 0, 0, 0, 0, 2,
         float(200.0 / 6.0), 2, QVariant()},
        {"early fail", 1, 4, 10, rightWrong(1, 4), 0, 0, 0, 0, 1, 20, QVariant(), "Незачет"},
        {"early end by squares", 4, 4, 10, rightWrong(1, 3), 0, 10, 1.5f, 1, 1, 15, 2, QVariant()},
        // The whole-test time ran out: over every question of the attempt, answered or not.
        {"time ran out, mark 7 of 10 with 9 answered", 0, 2, 10, rightWrong(7, 2), 0, 0, 0, 0, 7, 70, 4, QVariant()},
        {"time ran out before any answer", 0, 2, 10, {}, 0, 0, 0, 0, 0, 0, 2, QVariant()},
        {"time ran out, pass", 1, 2, 10, rightWrong(6, 1), 0, 0, 0, 0, 6, 60, QVariant(), "Зачет"},
        // Graded by points as at a normal end: 10 of 0..11 points is 90.9 %, the mark 5 (the share
        // of right answers, 5 of 6, would give 4).
        {"time ran out, rating 10 of 11 points", 2, 2, 6, points({2, 2, 2, 2, 2, 0}), 0, 11, 0, 0, 10,
         float(1000.0 / 11.0), 5, QVariant()},
        {"time ran out, rating of positive answers", 3, 2, 6, points({2, 2, -1}), 0, 10, 0, 0, 3, 30, 1, QVariant()},
        {"time ran out, rating with equal bounds",
         2,
         2,
         3,
         points({1}),
         2,
         2,
         0,
         0,
         1,
         0,
         1,
         QVariant(),
         {kMsgEqualBounds}},
        {"time ran out, rating by squares", 4, 2, 5, rightWrong(3, 1), 0, 5, 3.25f, 1, 3, 65, 3, QVariant()},
    };
    support::Env env;
    rules::Handles h = rules::open(env);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment is shared by all cases, so earlier messages must go before the boxes are
        // compared.
        env.messages.clear();
        builder::TestSpec testSpec;
        testSpec.tipcon = c.tipcon;
        const int sid = env.w().test(testSpec);
        const int opros = rules::newAttempt(env, sid, c.tipcon);
        for (int i = 0; i < c.answers.size(); ++i)
            rules::answerRow(env, opros, 1000 + i, c.answers[i].first, c.answers[i].second);
        // These are globals that outlive a case; all four are set each time so that no case is
        // graded with the bounds or points of the one before.
        variable::varballmin = c.ballmin;
        variable::varballmax = c.ballmax;
        variable::varball = c.varball;
        variable::varnpravilnepol = c.npravilnepol;
        env.clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(10, 12, 34)));
        AttemptState st;
        st.nvopr = c.nvopr;
        // An early end divides by the answered questions, 2 of 6 being 33.3 %, while an expired
        // time divides by nvopr, 7 of 10 being 70 % with 9 answered.
        st.notvet = c.answers.size();
        Running run = rules::running();
        Scorer sc(env.s, h.ws, *h.db, *h.db1, rules::params(), run, st);
        ASSERT_TRUE(c.ending == 4 ? sc.recresultatprevent() : c.ending == 2 ? sc.recresultatlimit() : sc.recresultat());
        EXPECT_EQ(env.messages.shown, c.boxes);
        const Row r = attemptRow(env, opros);
        EXPECT_EQ(r.prerivan.toInt(), c.ending);
        EXPECT_EQ(variable::varprerivan, c.ending);
        EXPECT_EQ(r.timeend.toString(), QString("10:12:34"));
        EXPECT_EQ(r.nvopr.toInt(), c.nvopr);
        EXPECT_EQ(r.npravil.toInt(), c.npravil);
        EXPECT_EQ(sc.result().varprocent, c.procent);
        // Stored through the text of at most seven significant digits with the decimal comma.
        const QString text = env.formats.single(c.procent);
        // The column holds what the text reads back as, which may differ from the computed float
        // in the last digit, so the expected value takes the same way.
        EXPECT_EQ(float(r.procent.toDouble()), QString(text).replace(',', '.').toFloat()) << text.toStdString();
        if (c.tipcon == tipcon::Rating && c.ballmin == -4) EXPECT_EQ(text, QString("66,66666"));
        // The database returns integers as 64-bit values, so the expected mark is widened before
        // the comparison.
        EXPECT_EQ(r.ocenka, c.ocenka.isValid() ? QVariant(qint64(c.ocenka.toInt())) : QVariant());
        if (c.tipcon == tipcon::PassFail) EXPECT_EQ(r.zachet.toString(), c.zachet.toString());
        if (c.tipcon == tipcon::RatingSquares) {
            EXPECT_EQ(r.npravilnepol.toInt(), c.npravilnepol);
            EXPECT_EQ(r.nvoprreal.toInt(), c.answers.size());
        } else {
            EXPECT_TRUE(r.nvoprreal.isNull());
        }
        // The next case uses the same workspace, and a transaction left open would swallow its
        // writes.
        EXPECT_FALSE(h.ws.inTransaction());
    }
}

TEST(Scoring, ARatingSumsThePointsOfEveryRecordOfTheAttemptOnly) {
    support::Env env;
    builder::TestSpec testSpec;
    testSpec.tipcon = tipcon::Rating;
    const int sid = env.w().test(testSpec);
    const int other = rules::newAttempt(env, sid, 2);
    // Another attempt at the same test: a sum not limited by oprosid would give 54 instead of 4.
    rules::answerRow(env, other, 1, 1, 50);
    const int opros = rules::newAttempt(env, sid, 2);
    rules::answerRow(env, opros, 1, 1, 6);
    // A NULL among the points must not turn the sum into NULL: 6 - 2 = 4, and (4 + 2) of 10 is 60
    // %.
    rules::answerRow(env, opros, 2, 2, QVariant());
    rules::answerRow(env, opros, 3, 0, -2);
    variable::varballmin = -2;
    variable::varballmax = 8;
    AttemptState st;
    st.nvopr = st.notvet = 3;
    rules::Handles h = rules::open(env);
    Running run = rules::running();
    Scorer sc(env.s, h.ws, *h.db, *h.db1, rules::params(), run, st);
    ASSERT_TRUE(sc.recresultat());
    EXPECT_EQ(sc.result().np, 4);
    EXPECT_EQ(sc.result().varprocent, 60.0f);
    EXPECT_EQ(attemptRow(env, opros).npravil.toInt(), 4);  // the points, not the count of right answers
}

TEST(Scoring, CancelLeavesTheAttemptOpenWithoutResults) {
    support::EnvOptions o;
    o.journal = QStringLiteral("delete");  // readers wait for a writer in this journal mode
    support::Env env(o);
    const int sid = env.w().test({});
    const int opros = rules::newAttempt(env, sid, 0);
    rules::answerRow(env, opros, 1, 1);
    AttemptState st;
    st.nvopr = st.notvet = 1;
    // The short wait lets the locked database be reported soon instead of stalling the test.
    rules::BusyTimeout busy(20);
    rules::Handles h = rules::open(env);
    env.messages.answers = {platform::Choice::Cancel};
    sqlite3* other = nullptr;
    sqlite3_open(env.data.otveti().toUtf8().constData(), &other);
    // The exclusive lock of a second connection keeps the scorer from the file until the rollback
    // below, so the retry question must appear, and it is answered with Cancel.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Running run = rules::running();
    Scorer sc(env.s, h.ws, *h.db, *h.db1, rules::params(), run, st);
    EXPECT_FALSE(sc.recresultat());
    // The lock has to go before the row is read back, or that read would be blocked as well.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].startsWith("retry: "));
    const Row r = attemptRow(env, opros);
    EXPECT_EQ(r.prerivan.toInt(), 0);  // status and results go together: still offered for resumption
    EXPECT_TRUE(r.npravil.isNull());
    EXPECT_TRUE(r.timeend.isNull());
    EXPECT_FALSE(h.ws.inTransaction());
}
