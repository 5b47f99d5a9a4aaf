// The test screen from the first question to the scored attempt row: one case per assessment
// kind and ending, each answer kind right, wrong, partly right and rejected, through the controls.
#include "frmtest_support.h"

using namespace ft;

namespace {

using Input = std::function<void(ft::Screen&, frmtest*)>;

// One try at a question: the input is carried out on the open screen, then the answer is recorded.
// Several steps for a question mean that the earlier ones are rejected and the last is accepted.
struct Step {
    Input input;
    QString message;  // the box the answer earns; empty: it is taken
};

// A whole run of the screen as data. `questions`, `steps` and `records` are parallel lists with
// one entry per question, so a question added to one needs its entry in the other two.
struct Case {
    const char* name;
    TestSpec test;
    int ballmin = 0, ballmax = 0;
    QVector<QuestionSpec> questions;
    QVector<QVector<Step>> steps;  // per question: what is tried, in order
    QStringList records;           // per question: its answer record ("none": no record)
    // The columns to read from the attempt row. `attempt` must name them in the same order,
    // because the two are compared as one string.
    QString attemptKeys;
    QString attempt;
    QStringList boxes;   // every box of the test screen, in order
    // A negative value, here and in `waits`, means that the case does not check it; 0 is checked,
    // as in the pass/fail case that expects no verdict display at all.
    float varball = -1;  // rating by squares: the credits' sum
    int waits = -1;      // verdict displays
};

const QString kNoAnswer = QStringLiteral("Ответ не дан");
const QString kNotTyped = QStringLiteral("Ответ не введен");
const QString kMalformed = QStringLiteral("Ответ введен некорректно");

// Leaves the controls untouched, so that recording meets an empty answer.
Step none(const QString& message) {
    return {[](ft::Screen&, frmtest*) {}, message};
}
Step pickS(const QString& text, const QString& message = {}) {
    // The text is captured by value, since the step runs long after the builder's argument has
    // gone. The other builders do the same.
    return {[text](ft::Screen& f, frmtest* w) { f.pick(w, text); }, message};
}
Step tickS(const QStringList& texts) {
    return {[texts](ft::Screen& f, frmtest* w) { f.tick(w, texts); }, {}};
}
Step typeS(const QString& text, const QString& message = {}) {
    return {[text](ft::Screen& f, frmtest* w) { f.type(w, text); }, message};
}
Step matchS(const QVector<QPair<QString, QString>>& pairs) {
    return {[pairs](ft::Screen& f, frmtest* w) { f.match(w, pairs); }, {}};
}
Step orderS(const QStringList& texts) {
    return {[texts](ft::Screen& f, frmtest* w) { f.order(w, texts); }, {}};
}
// Puts raw texts into the answer lists whose names begin with `prefix`, which lets a case enter
// what the lists do not offer, such as "ж" or "03". The message has no default because the cases
// use this only for answers that are rejected.
Step boxesS(const QString& prefix, const QStringList& texts, const QString& message) {
    return {[prefix, texts](ft::Screen& f, frmtest* w) { f.boxes(w, prefix, texts); }, message};
}

// Thresholds in percent: 50, 70 and 85 for the marks 3, 4 and 5, and 60 for a pass. The expected
// marks below follow from these unless a case sets its own.
TestSpec testSpec(int tipcon) {
    TestSpec t;
    t.scenario = QStringLiteral("Проверочный тест");
    t.tipcon = tipcon;
    t.criteria3 = 50;
    t.criteria4 = 70;
    t.criteria5 = 85;
    t.criteriazachet = 60;
    return t;
}

// The last number of an option is its points, and it may be negative. Picking "семь" is recorded
// as reserv=7, picking "минус четыре" as reserv=-4.
QuestionSpec ratingA() {
    return question(1, QStringLiteral("Вопрос А"),
                    {option(QStringLiteral("семь"), 1, true, 7), option(QStringLiteral("минус четыре"), 2, false, -4)});
}
// Two right options whose points add up: ticking both gives 3 + 2 = 5 in reserv.
QuestionSpec ratingB() {
    return question(2, QStringLiteral("Вопрос Б"),
                    {option(QStringLiteral("три"), 1, true, 3), option(QStringLiteral("два"), 2, true, 2),
                     option(QStringLiteral("минус один"), 3, false, -1)});
}
// `n` goes into the text because the test finds the question on the screen by its text, so two
// questions of one case must not read alike.
QuestionSpec plain(int n) {
    return question(1, QStringLiteral("Вопрос %1").arg(n),
                    {option(QStringLiteral("верно"), 1, true, 1), option(QStringLiteral("неверно"), 2, false, 0)});
}

const QVector<QPair<QString, QString>> kRightPairs = {{QStringLiteral("Франция"), QStringLiteral("Париж")},
                                                      {QStringLiteral("Италия"), QStringLiteral("Рим")},
                                                      {QStringLiteral("Испания"), QStringLiteral("Мадрид")}};
const QStringList kWrongDay = {QStringLiteral("Утро"), QStringLiteral("Вечер"), QStringLiteral("День")};

std::vector<Case> cases() {
    std::vector<Case> out;
    {
        Case c;
        c.name = "MarkEveryKindRightWrongAndRejected";
        c.test = testSpec(0);
        c.test.indik = true;
        c.questions = {kind1Capital(), kind2Even(), kind3Capital(), kind4Capitals(), kind5Day()};
        // The first question goes from no answer to a right one. The second is wrong through the
        // extra "3". Of the typed answers, blanks alone are refused, while "  москва  " is stored
        // without its outer blanks and still counts as right in lower case.
        c.steps = {{none(kNoAnswer), pickS(QStringLiteral("Москва"))},
                   {none(kNoAnswer), tickS({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("3")})},
                   {typeS(QStringLiteral("   "), kNotTyped), typeS(QStringLiteral("  москва  "))},
                   {boxesS(QStringLiteral("Cbotip4otvet"), {QStringLiteral("ж")}, kMalformed), matchS(kRightPairs)},
                   {boxesS(QStringLiteral("cbotip5otvet"), {QStringLiteral("03")}, kMalformed), orderS(kWrongDay)}};
        c.records = {QStringLiteral("itog=1 reserv=2 al3=1"), QStringLiteral("itog=0 reserv=1 al1=1 al2=1 al3=1"),
                     QStringLiteral("itog=1 reserv=0 text=«москва»"),
                     QStringLiteral("itog=1 reserv=0 al1=1 al2=2 al3=3"),
                     QStringLiteral("itog=0 reserv=0 al1=2 al2=1 al3=3")};
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent ocenka");
        // Questions 1, 3 and 4 are right: 3 of 5 is 60 percent, at least 50 and below 70, hence
        // the mark 3.
        c.attempt = QStringLiteral("prerivan=1 nvopr=5 npravil=3 procent=60 ocenka=3");
        c.boxes = {kNoAnswer, kNoAnswer, kNotTyped, kMalformed, kMalformed};
        // One verdict for each of the five accepted answers; the five rejected tries add none.
        c.waits = 5;
        out.push_back(c);
    }
    {
        Case c;
        c.name = "PassFailWithApostropheTyped";
        c.test = testSpec(1);
        c.questions = {
            kind1Capital(), kind2Even(),
            question(3, QStringLiteral("Имя четвёртого мушкетёра?"), {option(QStringLiteral("Д'Артаньян"), 1, true)})};
        // The apostrophe also delimits strings in SQL, so it has to reach the record unchanged.
        // The small "д" does not make the answer wrong, whereas ticking only one of the even
        // numbers does.
        c.steps = {
            {pickS(QStringLiteral("Москва"))}, {tickS({QStringLiteral("2")})}, {typeS(QStringLiteral("д'Артаньян"))}};
        c.records = {QStringLiteral("itog=1 reserv=2 al3=1"), QStringLiteral("itog=0 reserv=1 al1=1"),
                     QStringLiteral("itog=1 reserv=0 text=«д'Артаньян»")};
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent zachet");
        // 2 of 3 right is 66.67 percent, above the 60 needed for a pass.
        c.attempt = QStringLiteral("prerivan=1 nvopr=3 npravil=2 procent=66.66666 zachet=Зачет");
        c.waits = 0;
        out.push_back(c);
    }
    {
        Case c;
        c.name = "RatingBoundsMinus4To20With12Points";
        c.test = testSpec(2);
        c.test.criteriazachet = 20;
        c.test.criteria3 = 40;
        c.test.criteria4 = 60;
        c.test.criteria5 = 80;
        c.ballmin = -4;
        c.ballmax = 20;
        c.questions = {ratingA(), ratingB(), kind3Capital()};
        c.steps = {{pickS(QStringLiteral("семь"))},
                   {tickS({QStringLiteral("три"), QStringLiteral("два")})},
                   {typeS(QStringLiteral("Москва"))}};
        c.records = {QStringLiteral("itog=1 reserv=7 al1=1"), QStringLiteral("itog=1 reserv=5 al1=1 al2=1"),
                     QStringLiteral("itog=1 reserv=0 text=«Москва»")};
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent ocenka");
        // The percentage is the place of the points between the bounds: (12 - (-4)) / (20 - (-4))
        // = 16/24 = 66.67. That lies between this case's 60 and 80, so the mark is 4.
        c.attempt = QStringLiteral("prerivan=1 nvopr=3 npravil=12 procent=66.66666 ocenka=4");  // npravil: the points
        out.push_back(c);
    }
    {
        Case c;
        c.name = "PositiveRatingBelowZero";
        c.test = testSpec(3);
        c.test.criteriazachet = 20;
        c.ballmin = 0;
        c.ballmax = 10;
        c.questions = {ratingA()};
        c.steps = {{pickS(QStringLiteral("минус четыре"))}};
        c.records = {QStringLiteral("itog=0 reserv=-4 al2=1")};
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent ocenka");
        // Points below the lower bound are not lifted to it: (-4 - 0) / (10 - 0) is -40 percent.
        // That is under the criteriazachet of 20 and gives the mark 1.
        c.attempt = QStringLiteral("prerivan=1 nvopr=1 npravil=-4 procent=-40 ocenka=1");
        out.push_back(c);
    }
    {
        Case c;
        c.name = "SquaresCredits1_1_025_1_0";
        c.test = testSpec(4);
        c.questions = {kind1Capital(), kind3Capital(), kind2Even(), kind4Capitals(), kind5Day()};
        c.steps = {{pickS(QStringLiteral("Москва"))},
                   {typeS(QStringLiteral("Москва"))},
                   {tickS({QStringLiteral("2")})},
                   {matchS(kRightPairs)},
                   {orderS(kWrongDay)}};
        c.records = {QStringLiteral("itog=1 reserv=2 al3=1"), QStringLiteral("itog=1 reserv=0 text=«Москва»"),
                     QStringLiteral("itog=0 reserv=1 al1=1"), QStringLiteral("itog=1 reserv=0 al1=1 al2=2 al3=3"),
                     QStringLiteral("itog=0 reserv=0 al1=2 al2=1 al3=3")};
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent ocenka npravilnepol nvoprreal");
        // The credits 1 + 1 + 0.25 + 1 + 0 make 3.25, and 3.25 of 5 is 65 percent. The half-found
        // even numbers earn (1/2)² = 0.25 and are counted in npravilnepol, not in npravil.
        c.attempt = QStringLiteral("prerivan=1 nvopr=5 npravil=3 procent=65 ocenka=3 npravilnepol=1 nvoprreal=5");
        // 3.25 has an exact float form, which is why the plain equality check in the test can be
        // used.
        c.varball = 3.25f;
        out.push_back(c);
    }
    {
        Case c;
        c.name = "MarkEndsEarlyAtSixthWrongOfTen";
        c.test = testSpec(0);
        c.test.prevent2 = true;
        for (int i = 1; i <= 10; ++i) {
            // Five wrong answers still allow 5 of 10, exactly the 50 percent for a 3; the sixth
            // leaves at most 40 and ends the test. Questions 7 to 10 are given steps all the same,
            // but these are not reached and no record is expected.
            c.questions << plain(i);
            c.steps << QVector<Step>{pickS(QStringLiteral("неверно"))};
            c.records << (i <= 6 ? QStringLiteral("itog=0 reserv=0 al2=1") : QStringLiteral("none"));
        }
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent ocenka");
        c.attempt = QStringLiteral("prerivan=4 nvopr=10 npravil=0 procent=0 ocenka=2");
        c.boxes = {QStringLiteral("Вы досрочно получаете двойку. Тест прерывается.")};
        out.push_back(c);
    }
    {
        Case c;
        c.name = "PassFailEndsEarly";
        c.test = testSpec(1);
        c.test.prevent2 = true;
        c.questions = {plain(1), plain(2), plain(3), plain(4)};
        c.steps = {{pickS(QStringLiteral("верно"))},
                   {pickS(QStringLiteral("неверно"))},
                   {pickS(QStringLiteral("неверно"))},
                   {pickS(QStringLiteral("верно"))}};
        c.records = {QStringLiteral("itog=1 reserv=1 al1=1"), QStringLiteral("itog=0 reserv=0 al2=1"),
                     QStringLiteral("itog=0 reserv=0 al2=1"), QStringLiteral("none")};
        c.attemptKeys = QStringLiteral("prerivan nvopr npravil procent zachet");
        // After the second wrong answer at most 2 of 4 can be right, 50 percent against the 60
        // needed. The percentage is taken over the three questions answered, 1/3, while nvopr
        // still counts all four.
        c.attempt = QStringLiteral("prerivan=4 nvopr=4 npravil=1 procent=33.33333 zachet=Незачет");
        c.boxes = {QStringLiteral("Вы досрочно получаете незачет. Тест прерывается.")};
        out.push_back(c);
    }
    return out;
}

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// failures instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The parameter interface is mixed in separately because the fixture already brings GoogleTest's
// test base with it.
class Answers : public ft::Screen, public ::testing::WithParamInterface<Case> {};

TEST_P(Answers, RecordsAndScore) {
    const Case& c = GetParam();
    start(c.test, c.questions, c.ballmin, c.ballmax);
    // The pointer turns null once the window is deleted, which is what ends the loop below and
    // proves that the screen closed.
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    ASSERT_EQ(env.messages.shown, QStringList()) << "no box on loading";

    QVector<int> next(c.questions.size(), 0);
    int presses = 0;
    // The limit on presses keeps a screen that does not close from hanging the run.
    while (w && presses < 100) {
        const QString text = label(w, QStringLiteral("Lblvopros"))->text();
        int q = -1;
        for (int i = 0; i < c.questions.size(); ++i)
            if (c.questions[i].vopros == text) q = i;
        ASSERT_GE(q, 0) << "unknown question " << text.toStdString();
        // Stops before reading past the question's last step, which would happen if an accepted
        // question came up a second time.
        ASSERT_LT(next[q], c.steps[q].size()) << "question shown again: " << text.toStdString();
        const Step& s = c.steps[q][next[q]++];
        // The count before the press lets mid(before) pick out just the boxes this press caused.
        const int before = env.messages.shown.size();
        s.input(*this, w);
        press(w);
        ++presses;
        if (!s.message.isEmpty()) {
            // Exactly one box with exactly this text; a second box would fail too.
            ASSERT_EQ(env.messages.shown.mid(before), QStringList{s.message});
            ASSERT_TRUE(w) << "a rejected answer keeps the screen";
            EXPECT_EQ(label(w, QStringLiteral("Lblvopros"))->text(), text) << "the same question stays";
            EXPECT_EQ(label(w, QStringLiteral("lbllimvopr"))->text(), QStringLiteral("время идет ..."));
        } else if (w) {
            // Between questions the screen must be usable again and the verdict hidden by the time
            // the press returns, otherwise the next input would go to a disabled window.
            EXPECT_TRUE(w->isEnabled());
            EXPECT_FALSE(label(w, QStringLiteral("lblindikator"))->isVisible());
        }
    }
    EXPECT_FALSE(w) << "the test screen closes at the end";
    ASSERT_TRUE(env.nav.current());
    EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmresultat"));

    // Just the first boxes.size() messages are compared, so boxes that come after them do not fail
    // the case.
    EXPECT_EQ(env.messages.shown.mid(0, c.boxes.size()), c.boxes);
    for (int i = 0; i < c.questions.size(); ++i) EXPECT_EQ(record(i), c.records[i]) << "question " << i + 1;
    EXPECT_EQ(attempt(c.attemptKeys), c.attempt);
    if (c.varball >= 0) EXPECT_EQ(variable::varball, c.varball);
    if (c.waits >= 0) {
        EXPECT_EQ(env.pump.waits, c.waits);
        // Each verdict stays for 2000 ms: five of them add up to 10000.
        EXPECT_EQ(env.pump.waitedMs, 2000 * c.waits);
    }
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Frmtest, Answers, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
