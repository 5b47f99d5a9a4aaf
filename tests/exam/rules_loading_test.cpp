// Loading of an attempt's question set on a real data directory: the choice of questions, their
// order, the option rows, and a resumed attempt's earlier answers.
#include "exam/rules/loading.h"
#include "rules_common.h"
#include "store/codes.h"
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace exam;

// masrnd must fill the array with each number from 1 to n exactly once. Three numbers have six
// orders, so 600 draws give about 100 of each when all are equally likely; the floor of 50 leaves
// wide room for chance while still catching an order that rarely comes up.
TEST(Loading, ShuffleIsAPermutationAndEveryOrderOccurs) {
    platform::TestClock clock;
    platform::Rnd rnd;
    std::map<QVector<int>, int> seen;
    for (int i = 0; i < 600; ++i) {
        Arr1<int> a;
        masrnd(3, a, rnd, clock);
        QVector<int> v = a.vec();
        QVector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (QVector<int>{1, 2, 3}));
        ++seen[v];
        // The shuffle is handed the clock as well as the generator, so time moves on between
        // draws.
        clock.advance(137);
    }
    EXPECT_EQ(seen.size(), 6u);
    for (const auto& [order, n] : seen) EXPECT_GT(n, 50) << "an order came up " << n << " times in 600";
    // The same array goes through sizes 1, 0 and 4, so both functions must resize what they are
    // given, downwards too, and not merely write into it.
    Arr1<int> one;
    masrnd(1, one, rnd, clock);
    EXPECT_EQ(one.vec(), QVector<int>{1});
    masrnd(0, one, rnd, clock);
    EXPECT_EQ(one.size(), 0);
    masinc(4, one);
    EXPECT_EQ(one.vec(), (QVector<int>{1, 2, 3, 4}));
}

TEST(Loading, ChosenSubsetKeepsTheAnsweredQuestions) {
    const QVector<qint64> ids = {11, 12, 13, 14, 15, 16};
    Arr1<int> order(6);
    const int perm[] = {4, 1, 6, 2, 5, 3};  // ids 14, 11, 16, 12, 15, 13
    // Arr1 counts from 1 and the C array from 0. Each entry is a position in ids, also from 1:
    // order(1) = 4 means ids[3], question 14.
    for (int i = 1; i <= 6; ++i) order(i) = perm[i - 1];
    // want holds positions, not question ids. In the second case 13 and 15 stand at positions 3
    // and 5; the shuffled order 4, 1, 6, 2, 5, 3 meets 5 before 3, so these two lead, and 4, the
    // first unanswered one, fills the third place.
    const struct {
        int numvop;
        QVector<qint64> answered;
        QVector<int> want;
    } cases[] = {
        {3, {}, {4, 1, 6}},
        {3, {13, 15}, {5, 3, 4}},      // answered first, in the shuffled order, then the rest
        {2, {13, 15, 12}, {2, 5, 3}},  // more answered than asked: all of them
        {0, {}, {4}},                  // at least one question
        {9, {}, {4, 1, 6, 2, 5, 3}},   // never more than there are
        {2, {99}, {4, 1}},             // an answer of a question no longer marked
    };
    for (const auto& c : cases) EXPECT_EQ(chooseSubset(ids, order, c.numvop, c.answered), c.want) << c.numvop;
}

TEST(Loading, TextsAsSent) {
    // The statements are compared character by character, so doubled blanks and the blank before a
    // comma count as part of the text.
    EXPECT_EQ(sqlMarkedQuestions(7),
              "select voprosi.voprosid from voprosi where voprosi.scenarioID=7 and voprosi.pometka=True");
    EXPECT_EQ(sqlAttemptQuestions(7, {31, 33}),
              "select voprosi.voprosid, voprosi.vopros, voprosi.tipotvet, voprosi.numvopr, voprosi.timevopr, "
              "voprosi.tipvopros, voprosi.linkvopros from voprosi where voprosi.scenarioID=7 and voprosi.pometka=True "
              "and (voprosi.voprosid=31 or voprosi.voprosid=33)  order by voprosi.numvopr");
    // Takes only the test's id: option rows are read for every marked question, even when the
    // attempt asks fewer.
    EXPECT_EQ(sqlOptions(7),
              "select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, sootveti.sonum, "
              "vopr_alotveti.pornomer, vopr_alotveti.blok, vopr_alotveti.pravilnost from vopr_alotveti , voprosi , "
              "alotveti, sootveti where alotveti.alotvetid=vopr_alotveti.alotvetid and "
              "sootveti.sootvetid=vopr_alotveti.sootvetid and  voprosi.voprosid=vopr_alotveti.voprosid  and "
              "voprosi.scenarioID=7 and voprosi.pometka=True order by voprosi.voprosid, alotveti.alnum");
    // There is no "order by" here, so the engine decides in which order earlier answers come back;
    // tests of resumed attempts must not assume one.
    EXPECT_EQ(sqlEarlierAnswers(5),
              "select otveti.voprosid, otveti.timeotvet, otveti.itog from otveti  where otveti.oprosid=5");
}

namespace {

// A test of n marked questions numbered numvopr (given order), two options each, plus one
// unmarked question; the context set as attempt creation sets it.
struct Fixture {
    support::Env env;
    int sid = 0;
    QVector<int> ids;  // voprosid in the order made
    QVector<int> numvopr;
    int unmarked = 0;
    int opros = 0;

    // The last two arguments go into globals that outlive the fixture. Each new Fixture sets them
    // again, so a value changed at the end of one test does not reach the next test that builds
    // one.
    Fixture(QVector<int> numbers, int varnumvop, int order) {
        builder::TestSpec t;
        sid = env.w().test(t);
        for (int i = 0; i < numbers.size(); ++i) {
            // The first argument runs 1, 2, 3, 4, 5 and then starts at 1 again. Each question has
            // "да" as the right option with alnum 1 and "нет" as the wrong one with alnum 2.
            builder::QuestionSpec q = builder::question(1 + i % 5, QStringLiteral("Вопрос %1").arg(numbers[i]),
                                                        {builder::option(QStringLiteral("да"), 1, true, 1),
                                                         builder::option(QStringLiteral("нет"), 2, false, 0)});
            q.numvopr = numbers[i];
            q.timevopr = QTime(0, 0, 30);
            // ids follows the order of making, not numvopr: with numbers {5, 3, 1, 4, 2}, ids[0]
            // is the question numbered 5.
            ids.append(env.w().question(sid, q));
            numvopr.append(numbers[i]);
        }
        builder::QuestionSpec off =
            builder::question(1, QStringLiteral("не отмечен"), {builder::option(QStringLiteral("x"), 1, true)});
        // Every statement that picks questions or options asks for pometka=True, so this question
        // and its option must never turn up in a loaded state.
        off.pometka = false;
        unmarked = env.w().question(sid, off);
        opros = rules::newAttempt(env, sid, 0);
        variable::varnumvop = varnumvop;
        variable::varporvoprosov = order;
    }
    // The handles and the running state are local to the call, so nothing passes through them from
    // one loading to the next. No attempt is named: the one made last by newAttempt is loaded.
    LoadReport load(AttemptState& st) {
        rules::Handles h = rules::open(env);
        Running run = rules::running();
        return loadAttempt(env.s, *h.db, *h.db1, rules::params(), run, st);
    }
};

// Follows masvopr as loaded. Tests about the order of asking go through questionAt or masporyadok
// instead.
QVector<int> numbersOf(const AttemptState& st) {
    QVector<int> out;
    for (const Question& q : st.masvopr) out.append(q.numvopr);
    return out;
}

}  // namespace

// The numbers are made out of order, so the ascending result can come only from sorting by
// numvopr, not from the order of insertion.
TEST(Loading, AllQuestionsAscendingWithTheirOptions) {
    Fixture f({5, 3, 1, 4, 2}, 5, 0);
    AttemptState st;
    f.load(st);
    EXPECT_EQ(st.nvoprvsego, 5);
    EXPECT_EQ(st.nvopr, 5);
    EXPECT_EQ(numbersOf(st), (QVector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(st.masporyadok.vec(), (QVector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(st.masvopr[0].vopros, QString("Вопрос 1"));
    EXPECT_EQ(st.masvopr[0].timevopr.toTime(), QTime(0, 0, 30));
    // The options of every marked question, by voprosid then alnum, none of the unmarked one.
    EXPECT_EQ(st.nalotvetvsego, 10);
    // Five marked questions with two options make the 10 rows; the unmarked question's single
    // option would have made 11.
    for (const OptionRow& o : st.masalotvet) EXPECT_NE(o.voprosid, f.unmarked);
    // Option rows go by voprosid, so the first belongs to the question made first, which is
    // numbered 5, while masvopr[0] is question 1.
    EXPECT_EQ(st.masalotvet[0].voprosid, f.ids[0]);
    EXPECT_EQ(st.masalotvet[0].alotvet, QString("да"));
    EXPECT_TRUE(st.masalotvet[0].pravilnost);
    EXPECT_EQ(st.masalotvet[0].pornomer, 1);
    EXPECT_EQ(st.masalotvet[1].alnum, 2);
    EXPECT_FALSE(st.masalotvet[1].pravilnost);
    EXPECT_EQ(st.notvet, 0);
    EXPECT_EQ(st.nindex, 1);
    EXPECT_EQ(st.masotvet.vec(), QVector<int>(5, 0));
}

TEST(Loading, SubsetsDifferButStayAscending) {
    Fixture f({1, 2, 3, 4, 5, 6, 7, 8}, 3, 0);
    QSet<QVector<int>> subsets;
    for (int i = 0; i < 20; ++i) {
        // Without a new attempt every pass would get the first pass's questions back, since a
        // choice is kept with its attempt.
        rules::newAttempt(f.env, f.sid, 0);  // each attempt draws its own
        AttemptState st;
        f.load(st);
        ASSERT_EQ(st.nvopr, 3);
        const QVector<int> n = numbersOf(st);
        EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
        // Only the asked questions' option rows are kept, two each, in the order read; every
        // marked question's rows are still counted.
        EXPECT_EQ(st.nalotvetvsego, 16);
        QVector<qint64> kept, want;
        for (const OptionRow& o : st.masalotvet) kept << o.voprosid;
        for (const Question& q : st.masvopr) want << q.voprosid << q.voprosid;
        // The option rows come in voprosid order, so the expected ids are sorted before the
        // comparison.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(kept, want);
        subsets.insert(n);
        f.env.clock.advance(1234);
    }
    // Three questions out of eight allow 56 subsets, so twenty draws that gave five or fewer would
    // point to a poor choice.
    EXPECT_GT(subsets.size(), 5);

    // A setting of 0 still yields one question; the new attempt is needed for the setting to take
    // part in a draw.
    variable::varnumvop = 0;
    rules::newAttempt(f.env, f.sid, 0);
    AttemptState one;
    f.load(one);
    EXPECT_EQ(one.nvopr, 1);
}

TEST(Loading, RandomOrderIsAPermutation) {
    Fixture f({1, 2, 3, 4, 5, 6}, 6, 1);
    bool shuffled = false;
    for (int i = 0; i < 5; ++i) {
        rules::newAttempt(f.env, f.sid, 0);
        AttemptState st;
        f.load(st);
        QVector<int> p = st.masporyadok.vec();
        // Compared before the sort below, which destroys the drawn order. One draw in 720 may be
        // ascending by chance, so a single shuffled result among the five is enough.
        shuffled = shuffled || p != QVector<int>{1, 2, 3, 4, 5, 6};
        std::sort(p.begin(), p.end());
        EXPECT_EQ(p, (QVector<int>{1, 2, 3, 4, 5, 6}));
        f.env.clock.advance(777);
    }
    EXPECT_TRUE(shuffled);
}

TEST(Loading, ResumedAttemptPutsTheAnsweredFirst) {
    Fixture f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 1);
    // Records of the questions numbered 7, 2 and 9: right, timed out, wrong.
    rules::answerRow(f.env, f.opros, f.ids[6], 1, 1, "00:01:00");
    rules::answerRow(f.env, f.opros, f.ids[1], 2, QVariant(), "00:00:30");
    rules::answerRow(f.env, f.opros, f.ids[8], 0, 0, "00:02:05");
    AttemptState st;
    const LoadReport rep = f.load(st);
    // 60 + 30 + 125 seconds: the time-out's half minute counts like the others.
    EXPECT_EQ(rep.secondsSpent, 215);
    EXPECT_EQ(rep.orphans, 0);
    EXPECT_EQ(rep.chargedSeconds, 215);
    EXPECT_EQ(st.notvet, 3);
    // The wrong answer and the timed-out one both count as not right.
    EXPECT_EQ(st.nneprav, 2);
    // Positions 1..3 hold the answered questions in the order the engine returned the records.
    ASSERT_EQ(rep.records.size(), 3);
    // A set, because the order among the three depends on the engine.
    QSet<int> answered;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(st.questionAt(k).voprosid, rep.records[k - 1].voprosid);
        EXPECT_EQ(st.maspravil(k), rep.records[k - 1].itog == itog::Right);
        answered.insert(st.questionAt(k).voprosid);
    }
    EXPECT_EQ(answered, (QSet<int>{f.ids[6], f.ids[1], f.ids[8]}));
    EXPECT_EQ(st.masotvet.vec(), (QVector<int>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(st.nindex, 4);
    QVector<int> p = st.masporyadok.vec();
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, (QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(Loading, ResumedAttemptOfFewerQuestionsKeepsItsAnsweredOnes) {
    // The order setting is 0 here, yet the answered questions 1, 5 and 10 still take positions 1
    // to 3, and the drawn one comes fourth even if its number is lower than 10.
    Fixture f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, 0);
    rules::answerRow(f.env, f.opros, f.ids[9], 1);
    rules::answerRow(f.env, f.opros, f.ids[0], 1);
    rules::answerRow(f.env, f.opros, f.ids[4], 0);
    // The same attempt is loaded fifteen times, with no new one in between, so the answered
    // questions must survive repeated loadings.
    for (int i = 0; i < 15; ++i) {
        AttemptState st;
        const LoadReport rep = f.load(st);
        ASSERT_EQ(st.nvopr, 4);
        EXPECT_EQ(rep.orphans, 0);
        EXPECT_EQ(st.notvet, 3);
        QSet<int> answered;
        for (int k = 1; k <= 3; ++k) answered.insert(st.questionAt(k).voprosid);
        EXPECT_EQ(answered, (QSet<int>{f.ids[9], f.ids[0], f.ids[4]}));
        EXPECT_EQ(firstOpenPosition(st, 1), 4);
        f.env.clock.advance(999);
    }
}

// The questions and order of an attempt's first loading are kept with it: every later loading
// asks the same ones in the same order, the answered ones where they stood; an attempt without a
// kept choice draws once and keeps that.
TEST(Loading, AResumedAttemptKeepsItsQuestionsAndTheirOrder) {
    Fixture f({1, 2, 3, 4, 5, 6}, 2, 1);
    // Reads by position, so comparing two results checks both which questions were chosen and
    // their order.
    auto ids = [](const AttemptState& st) {
        QVector<qint64> out;
        for (int p = 1; p <= st.nvopr; ++p) out << st.questionAt(p).voprosid;
        return out;
    };
    for (const bool madeElsewhere : {false, true}) {
        SCOPED_TRACE(madeElsewhere);
        const int opros = rules::newAttempt(f.env, f.sid, 0);
        if (madeElsewhere)  // one record already: no kept choice, the draw keeps it
            rules::answerRow(f.env, opros, f.ids[3], 1, 1, "00:00:20");
        AttemptState first;
        const LoadReport r0 = f.load(first);
        EXPECT_FALSE(r0.storedChoice);
        ASSERT_EQ(first.nvopr, 2);
        const QVector<qint64> shown = ids(first);
        if (madeElsewhere) EXPECT_EQ(shown[0], f.ids[3]);
        for (int i = 0; i < 5; ++i) {
            f.env.clock.advance(777);
            // From this loading on, the answer belongs to position 2 and masotvet is {0, 1}: a
            // kept order is not rearranged to put answered questions first, as a fresh draw does.
            if (i == 2 && !madeElsewhere)  // the second question answered meanwhile
                rules::answerRow(f.env, opros, shown[1], 0);
            AttemptState again;
            const LoadReport r = f.load(again);
            EXPECT_TRUE(r.storedChoice);
            EXPECT_EQ(ids(again), shown) << "loading " << i;
            if (i >= 2 && !madeElsewhere) EXPECT_EQ(again.masotvet.vec(), (QVector<int>{0, 1}));
        }
    }
    // A kept question that is no longer marked drops out; the rest keep their order.
    const int opros = rules::newAttempt(f.env, f.sid, 0);
    AttemptState st;
    f.load(st);
    const QVector<qint64> shown = ids(st);
    f.env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE voprosi SET pometka = 0 WHERE voprosid = ?"),
                   {shown[0]});
    AttemptState after;
    f.load(after);
    // Two questions were set and five are still marked, yet only one is left: a kept choice is not
    // topped up with a new draw.
    EXPECT_EQ(ids(after), QVector<qint64>{shown[1]});
    EXPECT_EQ(variable::varopros, opros);
}

// The time charged is the attempt's kept figure; without one, once, its records' times.
TEST(Loading, TheTimeChargedIsTheKeptFigure) {
    Fixture f({1, 2, 3}, 3, 0);
    rules::answerRow(f.env, f.opros, f.ids[0], 1, 1, "00:01:00");
    AttemptState st;
    EXPECT_EQ(f.load(st).chargedSeconds, 60);
    auto kept = [&] {
        return f.env.w().select(QStringLiteral("otveti"),
                                QStringLiteral("SELECT seconds FROM zorvet_attempt WHERE oprosid = ?"),
                                {f.opros})[0][0];
    };
    EXPECT_EQ(kept().toLongLong(), 60);
    // 250 differs from the 60 seconds the record adds up to, so the next loading shows which of
    // the two figures it used.
    f.env.w().exec(QStringLiteral("otveti"),
                   QStringLiteral("UPDATE zorvet_attempt SET seconds = 250 WHERE oprosid = ?"), {f.opros});
    AttemptState again;
    EXPECT_EQ(f.load(again).chargedSeconds, 250);
    EXPECT_EQ(kept().toLongLong(), 250);
}

TEST(Loading, EveryQuestionAnsweredIsReported) {
    Fixture f({1, 2, 3}, 3, 0);
    for (int id : f.ids) rules::answerRow(f.env, f.opros, id, 1);
    AttemptState st;
    f.load(st);
    EXPECT_EQ(st.notvet, 3);
    // Positions start at 1, so 0 can stand for "none open". nindex is 1 as in a fresh attempt and
    // cannot tell the two apart.
    EXPECT_EQ(firstOpenPosition(st, 1), 0);
    EXPECT_EQ(st.nindex, 1);
}

TEST(Loading, FirstOpenPositionWrapsAround) {
    AttemptState st;
    st.nvopr = 5;
    st.masotvet.resize(5, 0);
    st.masotvet(4) = 1;
    // The search includes its starting position: 3 is open and is returned itself. From 4, which
    // is answered, it goes on to 5, and once 5 is answered too it wraps to 1.
    EXPECT_EQ(firstOpenPosition(st, 3), 3);
    EXPECT_EQ(firstOpenPosition(st, 4), 5);
    st.masotvet(5) = 1;
    EXPECT_EQ(firstOpenPosition(st, 4), 1);
}

TEST(Loading, ATestWithoutMarkedQuestionsIsAClearError) {
    support::Env env;
    const int sid = env.w().test({});
    rules::newAttempt(env, sid, 0);
    rules::Handles h = rules::open(env);
    AttemptState st;
    Running run = rules::running();
    try {
        loadAttempt(env.s, *h.db, *h.db1, rules::params(), run, st);
        // Reached only if loading returns normally; FAIL then leaves the test, and the catch below
        // plays no part.
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.text(), QString("В тесте нет ни одного отмеченного вопроса."));
    }
}
