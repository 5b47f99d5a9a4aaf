// Judging each answer kind from the values of the answer controls, over the working state that
// fillQuestionState makes from option rows; the time spent; the early-termination rule.
#include "exam/rules/judging.h"
#include "exam/rules/loading.h"
#include "platform/clock.h"
#include "platform/rnd.h"
#include "startup/variable.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace exam;

namespace {

// The meaning of pornomer depends on the kind being tested: points for kinds 1 and 2, the right
// place for kind 5. A sonum of 0 leaves sootvet empty, so the option has no text in the right
// column; kind 4 passes a real sonum.
OptionRow opt(int alnum, bool right, int pornomer = 0, const QString& text = {}, int sonum = 0) {
    OptionRow o;
    o.voprosid = 7;
    o.alnum = alnum;
    o.pravilnost = right;
    o.pornomer = pornomer;
    o.alotvet = text.isEmpty() ? QStringLiteral("вариант %1").arg(alnum) : text;
    o.sonum = sonum;
    o.sootvet = sonum ? QStringLiteral("справа %1").arg(sonum) : QString();
    return o;
}

// One question (voprosid 7) of the kind with these option rows, between rows of other questions.
AttemptState oneQuestion(int kind, const QVector<OptionRow>& rows) {
    // Both neighbouring rows are marked right, so if filling took in a row of question 6 or 8, the
    // counts of right options and the options themselves would come out wrong.
    AttemptState st;
    Question q;
    q.voprosid = 7;
    q.tipotvet = kind;
    st.masvopr = {q};
    st.nvopr = 1;
    masinc(1, st.masporyadok);
    st.masotvet.resize(1, 0);
    st.maspravil.resize(1, false);
    OptionRow before = opt(1, true);
    before.voprosid = 6;
    OptionRow after = opt(2, true);
    after.voprosid = 8;
    st.masalotvet = {before};
    st.masalotvet += rows;
    st.masalotvet.append(after);
    st.nindex = 1;
    platform::TestClock clock;
    platform::Rnd rnd;
    // Filling also sets the display order of the options, so the tests go from an option number to
    // its place on screen through slotOf and letterOf instead of assuming that option 1 stands
    // first.
    fillQuestionState(AttemptParams{}, st, rnd, clock);
    return st;
}

// Slots count from 1, as judge1 expects; 0 means that no slot holds the option. Callers that index
// a list of boxes subtract 1.
int slotOf(const QuestionState& q, int alnum) {
    for (int k = 1; k <= q.masalrnd.size(); ++k)
        if (q.masalrnd(k) == alnum) return k;
    return 0;
}

// Finds the row of the right column where sonum is displayed and gives the letter of that row. The
// result is a null string when sonum is not displayed.
QString letterOf(const AttemptState& st, int sonum) {
    for (int j = 1; j <= st.cur.massootrnd.size(); ++j)
        if (st.cur.massootrnd(j) == sonum) return st.masbukva[j];
    return QString();
}

// For a refused answer just valid and message are compared; the zeros after them in the case
// tables are fillers.
struct Expect {
    bool valid;
    QString message;
    int nitog;
    int nballotvet;
    double credit;
    bool partly;
};

void check(const Verdict& v, const Expect& e, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(v.valid, e.valid);
    EXPECT_EQ(v.message, e.message);
    if (!e.valid) return;
    EXPECT_EQ(v.nitog, e.nitog);
    EXPECT_EQ(v.nballotvet, e.nballotvet);
    // Credits such as 4/9 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(v.credit, e.credit, 1e-12);
    EXPECT_EQ(v.partly, e.partly);
}

}  // namespace

TEST(Judging, OneAnswer) {
    // alnum 3 is right and worth 2 points; alnum 4 is missing (a gap), alnum 5 worth 5.
    const AttemptState st = oneQuestion(1, {opt(1, false, 0), opt(2, false, -1), opt(3, true, 2), opt(5, false, 5)});
    const QuestionState& q = st.cur;
    // nalotvet is the highest option number, not the number of rows: four rows, but 5 because of
    // the gap at 4.
    EXPECT_EQ(q.nalotvet, 5);
    EXPECT_EQ(q.npravalnum, 3);
    struct C {
        const char* name;
        int alnum;
        Expect e;
    } cases[] = {
        {"right", 3, {true, {}, 1, 2, 1, false}},
        {"wrong, negative points", 2, {true, {}, 0, -1, 0, false}},
        {"points by the option's number past a gap", 5, {true, {}, 0, 5, 0, false}},
        {"nothing set", 0, {false, kMsgNoAnswer, 0, 0, 0, false}},
    };
    for (const auto& c : cases) {
        // Option 0 in the table stands for nothing chosen and goes to judge1 as slot 0, which is
        // refused with a message instead of being judged wrong.
        const Verdict v = judge1(q, c.alnum ? slotOf(q, c.alnum) : 0);
        check(v, c.e, c.name);
        // The verdict names the option by its own number, not by the slot it was displayed in.
        if (v.valid) EXPECT_EQ(v.nvybalnum, c.alnum);
    }
}

TEST(Judging, OneAnswerWithoutARightOptionIsWrong) {
    // Either slot is wrong here, so slot 1 can be passed without looking up which option it holds.
    const AttemptState st = oneQuestion(1, {opt(1, false), opt(2, false)});
    check(judge1(st.cur, 1), {true, {}, 0, 0, 0, false}, "no right option");
}

// Points are summed over all ticked options, right or wrong: 1, 2, 3 and 4 give 2 - 1 + 3 + 1 = 5.
// Credit is the square of the share of right options found, so two of three give 4/9, but a single
// wrong tick brings it to 0 and the answer is not partly right either.
TEST(Judging, SeveralAnswers) {
    // right: 1, 3, 4; points 2, -1, 3, 1, 0
    const AttemptState st =
        oneQuestion(2, {opt(1, true, 2), opt(2, false, -1), opt(3, true, 3), opt(4, true, 1), opt(5, false, 0)});
    EXPECT_EQ(st.cur.nprav, 3);
    struct C {
        const char* name;
        QVector<int> ticked;
        Expect e;
    } cases[] = {
        {"all right", {1, 3, 4}, {true, {}, 1, 6, 1, false}},
        {"all right and a wrong one", {1, 2, 3, 4}, {true, {}, 0, 5, 0, false}},
        {"two of three right", {1, 3}, {true, {}, 0, 5, 4.0 / 9.0, true}},
        {"one right one wrong", {1, 5}, {true, {}, 0, 2, 0, false}},
        {"nothing ticked", {}, {false, kMsgNoAnswer, 0, 0, 0, false}},
    };
    for (const auto& c : cases) {
        QVector<bool> boxes(9, false);
        // Boxes follow the display order, so an option's tick goes to its slot, less 1 for the
        // zero-based list.
        for (int a : c.ticked) boxes[slotOf(st.cur, a) - 1] = true;
        const Verdict v = judge2(st.cur, boxes);
        check(v, c.e, c.name);
        if (v.valid) {
            QVector<int> given = v.masvybalnum;
            // Sorted so that the comparison does not depend on the order in which the options were
            // displayed.
            std::sort(given.begin(), given.end());
            EXPECT_EQ(given, c.ticked) << c.name;
        }
    }
}

TEST(Judging, TypedAnswer) {
    const AttemptState st =
        oneQuestion(3, {opt(1, true, 0, "Москва"), opt(2, false, 0, "Питер"), opt(3, true, 0, "*ГРАД")});
    // Two texts are accepted, yet matching one of them earns the full credit of 1: they are
    // alternatives, not parts of an answer. A typed text equal to an option that is not marked
    // right is wrong.
    EXPECT_EQ(st.cur.nprav, 2);
    struct C {
        const char* name;
        const char* typed;
        Expect e;
    } cases[] = {
        {"equal ignoring case and blanks", "  москва ", {true, {}, 1, 0, 1, false}},
        {"second accepted text, a pattern", "Волгоград", {true, {}, 1, 0, 1, false}},
        {"a text that is not right", "Питер", {true, {}, 0, 0, 0, false}},
        {"empty", "", {false, kMsgNotTyped, 0, 0, 0, false}},
        {"only blanks", "    ", {false, kMsgNotTyped, 0, 0, 0, false}},
    };
    for (const auto& c : cases) check(judge3(st.cur, QString::fromUtf8(c.typed)), c.e, c.name);
    // Comparison ignores case, but the text kept for the record does not lose it, and the
    // apostrophe stays.
    EXPECT_EQ(judge3(st.cur, "  О'Брайен ").textotvet, QString("О'Брайен"));  // case kept, blanks removed
}

TEST(Judging, Matching) {
    // left 1..3, right 1..4; right pairs 1-2, 2-1, 3-4
    const AttemptState st = oneQuestion(
        4, {opt(1, true, 0, {}, 2), opt(2, true, 0, {}, 1), opt(3, true, 0, {}, 4), opt(3, false, 0, {}, 3)});
    const QuestionState& q = st.cur;
    // The left column has three items although there are four rows: option 3 occurs twice, and its
    // second row, not marked right, just brings a fourth item into the right column.
    EXPECT_EQ(q.nalotvet, 3);
    EXPECT_EQ(q.nsootvet, 4);
    EXPECT_EQ(q.nprav, 3);
    // Builds the boxes as the examinee would fill them: the box is the left item's slot, its
    // content the letter beside the right item. Pairs not given leave their boxes empty.
    auto boxes = [&](QVector<QPair<int, int>> pairs, bool upper = false) {
        QStringList b(3);
        for (auto p : pairs)
            b[slotOf(q, p.first) - 1] = upper ? letterOf(st, p.second).toUpper() : letterOf(st, p.second);
        return b;
    };
    // An empty box and a wrong letter differ: two right pairs of three with the third box empty
    // earn (2/3) squared, 4/9, while a wrong third pair earns 0. Leaving every box empty is a
    // valid wrong answer, unlike kinds 1 to 3, which refuse an empty one. With four items on the
    // right, a fifth letter is malformed.
    struct C {
        const char* name;
        QStringList b;
        Expect e;
    } cases[] = {
        {"all right", boxes({{1, 2}, {2, 1}, {3, 4}}), {true, {}, 1, 0, 1, false}},
        {"capital letters count as small ones", boxes({{1, 2}, {2, 1}, {3, 4}}, true), {true, {}, 1, 0, 1, false}},
        {"two right, one left empty", boxes({{1, 2}, {2, 1}}), {true, {}, 0, 0, 4.0 / 9.0, true}},
        {"two right, one wrong", boxes({{1, 2}, {2, 1}, {3, 3}}), {true, {}, 0, 0, 0, false}},
        {"every box empty", QStringList(3), {true, {}, 0, 0, 0, false}},
        {"a letter past the right column", {"д", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"a letter not in the list", {"ж", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"a digit", {"", "1", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"two letters", {"", "", "аб"}, {false, kMsgMalformed, 0, 0, 0, false}},
    };
    for (const auto& c : cases) check(judge4(q, c.b, st.masbukva), c.e, c.name);
    const Verdict v = judge4(q, boxes({{3, 4}}), st.masbukva);
    // Boxes left empty add no pair, and the pair holds the option's number and the sonum, not
    // slots or letters.
    EXPECT_EQ(v.masvybpara, (QVector<QPair<int, int>>{{3, 4}}));
}

TEST(Judging, Ordering) {
    // right order: alnum 3, 1, 4, 2 at places 1..4
    const AttemptState st = oneQuestion(5, {opt(1, true, 2), opt(2, true, 4), opt(3, true, 1), opt(4, true, 3)});
    const QuestionState& q = st.cur;
    // Box k stands for place k + 1 and holds the displayed number of the option put there, so the
    // digits depend on the display order. An option number of 0 would leave its box blank.
    auto boxes = [&](QVector<int> alnums) {
        QStringList b(4);
        for (int k = 0; k < alnums.size(); ++k)
            if (alnums[k]) b[k] = QString::number(slotOf(q, alnums[k]));
        return b;
    };
    // Two of four places right and the rest blank give (2/4) squared, 0.25; any misplaced option
    // gives 0. "03", "3." and "+3" are refused although their value is within 1 to 4: the form of
    // the text counts, not just the number.
    struct C {
        const char* name;
        QStringList b;
        Expect e;
    } cases[] = {
        {"right", boxes({3, 1, 4, 2}), {true, {}, 1, 0, 1, false}},
        {"first two right, the rest blank", boxes({3, 1}), {true, {}, 0, 0, 0.25, true}},
        {"two swapped", boxes({1, 3, 4, 2}), {true, {}, 0, 0, 0, false}},
        {"all blank", QStringList(4), {true, {}, 0, 0, 0, false}},
        {"zero", {"0", "", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"ten", {"10", "", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"leading zero", {"03", "", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"with a point", {"3.", "", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"above nalotvet", {"5", "", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
        {"a sign", {"+3", "", "", ""}, {false, kMsgMalformed, 0, 0, 0, false}},
    };
    for (const auto& c : cases) check(judge5(q, c.b), c.e, c.name);
    // Blanks around a number pass; pairs are (alnum, place).
    const Verdict v = judge5(q, {" " + QString::number(slotOf(q, 4)) + " ", "", "", ""});
    ASSERT_TRUE(v.valid);
    EXPECT_EQ(v.masvybpor, (QVector<QPair<int, int>>{{4, 1}}));
}

// With no right options, an empty answer has as many right parts as are required, namely none. It
// must still be judged wrong, with a credit of exactly 0 rather than the result of dividing by
// zero.
TEST(Judging, KindsThreeToFiveWithoutRightOptionsAreWrong) {
    const AttemptState t = oneQuestion(3, {opt(1, false, 0, "что угодно")});
    check(judge3(t.cur, "что угодно"), {true, {}, 0, 0, 0, false}, "typed");
    const AttemptState m = oneQuestion(4, {opt(1, false, 0, {}, 1), opt(2, false, 0, {}, 2)});
    check(judge4(m.cur, QStringList(2), m.masbukva), {true, {}, 0, 0, 0, false}, "matching, empty");
    const AttemptState o = oneQuestion(5, {opt(1, false, 1), opt(2, false, 2)});
    check(judge5(o.cur, QStringList(2)), {true, {}, 0, 0, 0, false}, "ordering, empty");
}

TEST(Judging, FillingLeavesNothingOfTheQuestionBefore) {
    // The first question sets the traces to look for: four options, the second of them right. The
    // next question has only options 1 and 3 and none right, so anything left at 2 or 4, or in
    // npravalnum, comes from here.
    AttemptState st = oneQuestion(1, {opt(1, false), opt(2, true), opt(3, false), opt(4, false)});
    Question q2;
    q2.voprosid = 9;
    q2.tipotvet = 1;
    st.masvopr.append(q2);
    st.nvopr = 2;
    masinc(2, st.masporyadok);
    OptionRow a = opt(1, false), b = opt(3, false);
    a.voprosid = b.voprosid = 9;
    st.masalotvet += {a, b};
    st.nindex = 2;
    platform::TestClock clock;
    platform::Rnd rnd;
    fillQuestionState(AttemptParams{}, st, rnd, clock);
    EXPECT_EQ(st.cur.nvoprosid, 9);
    // The highest option number of the new question, so the earlier 4 must have been replaced.
    EXPECT_EQ(st.cur.nalotvet, 3);
    EXPECT_EQ(st.cur.npravalnum, 0);
    EXPECT_TRUE(st.cur.masaltext(2).isEmpty());
    EXPECT_TRUE(st.cur.masaltext(4).isEmpty());
    EXPECT_EQ(st.cur.masaltext(3), QString("вариант 3"));
}

TEST(Judging, SquaresCreditAddsInSinglePrecision) {
    float varball = 0;
    int partly = 0;
    Verdict v;
    v.credit = 4.0 / 9.0;
    v.partly = true;
    addSquaresCredit(v, varball, partly);
    v.credit = 1;
    v.partly = false;
    addSquaresCredit(v, varball, partly);
    // The expected value repeats the rounding step by step: 4/9 is cut to float before 1 is added.
    // Adding in double and rounding once at the end could differ in the last bit, and this
    // comparison is exact.
    EXPECT_EQ(varball, float(float(4.0 / 9.0) + 1.0));
    // Just the partly right answer is counted; the fully right one leaves the counter alone.
    EXPECT_EQ(partly, 1);
}

TEST(Judging, AQuestionAnsweredAgainReplacesItsCredit) {
    // The state remembers what each question contributed, so a new verdict first takes back the
    // old credit: 0.75 - 0.25 + 1 = 1.5. The 0.5 from the earlier session belongs to no question
    // here and stays in the total. All these values are exact in binary, so they can be compared
    // for equality.
    AttemptState st;
    st.nvopr = 3;
    float varball = 0.5f;  // brought by an earlier session
    int partly = 0;
    Verdict half;
    half.credit = 0.25;
    half.partly = true;
    Verdict right;
    right.credit = 1;
    setSquaresCredit(st, 2, half, varball, partly);
    EXPECT_EQ(varball, 0.75f);
    EXPECT_EQ(partly, 1);
    setSquaresCredit(st, 2, right, varball, partly);  // the same question again
    EXPECT_EQ(varball, 1.5f);
    // The question is no longer partly right, so its share of the counter is taken back too.
    EXPECT_EQ(partly, 0);
    setSquaresCredit(st, 3, half, varball, partly);
    EXPECT_EQ(varball, 1.75f);
    EXPECT_EQ(partly, 1);
}

TEST(Judging, TimeSpentAcrossMidnight) {
    platform::TestClock clock(QDateTime(QDate(2026, 12, 22), QTime(23, 59, 30)));
    QuestionState q;
    noteShown(q, clock);
    EXPECT_EQ(q.timepokaz, QTime(23, 59, 30));
    clock.advance(83'400);
    const qint64 s = secondsSpent(q.shownElapsedMs, clock.elapsedMs());
    // 83,400 ms is cut down to whole seconds. The time of day has gone from 23:59:30 to 0:00:53,
    // so subtracting clock times would give a negative span.
    EXPECT_EQ(s, 83);
    platform::SystemFormats f;
    EXPECT_EQ(timeText(f, s), QString("0:01:23"));
    // The text wraps at a day: 86400 s reads 0:00:00 and 90061 s reads 1:01:01.
    for (const qint64 t : {0, 9, 59, 60, 600, 3599, 3600, 35999, 36000, 86399, 86400, 90061})
        EXPECT_EQ(timeText(f, t), QTime(0, 0).addSecs(int(t % 86400)).toString("H:mm:ss")) << t;
    EXPECT_EQ(timeText(f, -5), QString("0:00:00"));
    // The computer's clock set back: still counted on the elapsed clock.
    clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(8, 0, 0)));
    clock.advance(1000);
    // 83,400 and 1,000 ms make 84.4 s. The fractions are kept until the end, because the span is
    // measured from the first display.
    EXPECT_EQ(secondsSpent(q.shownElapsedMs, clock.elapsedMs()), 84);
    // An end before the start gives 0, not a negative time.
    EXPECT_EQ(secondsSpent(5000, 1000), 0);
}

// varprevmax is the best percentage still reachable. Kinds 0 and 1 count each question not yet
// wrong as right: 10 questions with 6 wrong leave 40. Kind 4 adds the credit so far to the
// unanswered questions: (5 - 3 + 1.25) / 5 is 65. The attempt ends if this is below the criterion,
// and equality goes on. Kinds 2 and 3 are not checked.
TEST(Judging, EarlyTermination) {
    struct C {
        int tipcon, nvopr, nneprav, notvet;
        double varball;
        int criteria;
        bool checked;
        double max;
        bool end;
        QString msg;
    };
    const C cases[] = {
        {0, 10, 6, 7, 0, 50, true, 40, true, kMsgEarlyMark},
        {0, 10, 5, 6, 0, 50, true, 50, false, {}},  // equal to the threshold: goes on
        {1, 10, 5, 6, 0, 60, true, 50, true, kMsgEarlyPass},
        {4, 5, 0, 3, 1.25, 70, true, 65, true, kMsgEarlyMark},
        {4, 5, 0, 3, 1.5, 70, true, 70, false, {}},
        {2, 10, 9, 9, 0, 50, false, 0, false, {}},
        {3, 10, 9, 9, 0, 50, false, 0, false, {}},
    };
    for (const auto& c : cases) {
        const EarlyDecision d = earlyTermination(c.tipcon, c.nvopr, c.nneprav, c.notvet, c.varball, c.criteria);
        SCOPED_TRACE(testing::Message() << "kind " << c.tipcon << " nneprav " << c.nneprav << " varball " << c.varball);
        EXPECT_EQ(d.checked, c.checked);
        EXPECT_NEAR(d.varprevmax, c.max, 1e-9);
        EXPECT_EQ(d.end, c.end);
        EXPECT_EQ(d.message, c.msg);
    }
}
