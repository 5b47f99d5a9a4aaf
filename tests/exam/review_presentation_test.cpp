// The review presentation (PRESENTATION=review): the options keep the order of their first
// display, a revisited question shows the answer recorded for it, and leaving a question with an
// unrecorded change asks first; without the setting a revisited question is drawn afresh, empty.
#include "exam/frmtest_support.h"
#include "startup/installation.h"

#include <QAbstractButton>
#include <QFile>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace ft;

namespace {

class Review : public ft::Screen {
public:
    // The installation file with PRESENTATION=review (or without it), read as at start-up.
    void installReview(bool on) {
        env.install();
        if (on) {
            QFile f(Installation::filePath());
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("PRESENTATION=review\r\n");
        }
        env.readFiles();
    }
    frmtest* openTest(const QVector<QuestionSpec>& qs) {
        TestSpec t;
        t.scenario = QStringLiteral("Просмотр");
        t.naprav = true;
        start(t, qs);
        return open();
    }
    // The answer controls on screen, what they show and hold, by object name.
    QString controls(frmtest* w) {
        static const QRegularExpression names(QStringLiteral(
            "^(Opt1|Lbltip1alotvet|Chk1|lbltip2alotvet|txttip3otvet|lbltip4alotvet|lbltip4soot|Cbotip4otvet|"
            "lbltip5alotvet|cbotip5otvet)_?\\d*$"));
        QStringList out;
        for (QWidget* c : w->findChildren<QWidget*>(names)) {
            if (!c->isVisibleTo(w)) continue;
            QString v;
            if (auto* l = qobject_cast<QLabel*>(c)) v = l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(c)) v = b->isChecked() ? "x" : "-";
            if (auto* e = qobject_cast<QLineEdit*>(c)) v = e->text();
            if (auto* cb = qobject_cast<QComboBox*>(c)) v = cb->currentText();
            out << c->objectName() + '=' + v;
        }
        out.sort();
        return out.join(' ');
    }
    QString shown(frmtest* w) { return label(w, "lblindvopros")->text(); }
    void go(frmtest* w, int p) {
        auto* strip = c<QTableWidget>(w, "fgdlift");
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, p)).center());
    }
    // Each kind answered in turn; a last question stays open so the attempt does not end.
    QVector<QuestionSpec> everyKind() {
        return {kind1Capital(), kind2Even(), kind3Capital(), kind4Capitals(), kind5Day(), yesNo(1)[0]};
    }
    void answerEach(frmtest* w, QStringList* seen) {
        pick(w, QStringLiteral("Москва"));
        *seen << controls(w);
        press(w);
        tick(w, {QStringLiteral("2")});
        *seen << controls(w);
        press(w);
        type(w, QStringLiteral("г. Москва"));
        *seen << controls(w);
        press(w);
        match(w, {{QStringLiteral("Франция"), QStringLiteral("Париж")},
                  {QStringLiteral("Италия"), QStringLiteral("Рим")}});
        *seen << controls(w);
        press(w);
        order(w, {QStringLiteral("Утро"), QStringLiteral("День"), QStringLiteral("Вечер")});
        *seen << controls(w);
        press(w);
    }
};

TEST_F(Review, RevisitedQuestionsKeepTheirOrderAndShowTheRecordedAnswer) {
    installReview(true);
    frmtest* w = openTest(everyKind());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->reviewPresentation());
    QStringList seen;
    answerEach(w, &seen);
    EXPECT_EQ(shown(w), "вопрос № 6 из 6");
    // Every revisit, in either direction and more than once, shows the first order and the
    // answer as it was recorded; nothing was changed, so nothing is asked.
    for (int round = 0; round < 2; ++round)
        for (int p = 1; p <= 5; ++p) {
            go(w, p);
            EXPECT_EQ(shown(w), QStringLiteral("вопрос № %1 из 6").arg(p));
            EXPECT_EQ(controls(w), seen[p - 1]) << "position " << p;
        }
    EXPECT_FALSE(env.messages.shown.join('|').contains(kMsgNotRecorded));
    // Recording is unchanged: the recorded answer pressed again is recorded again, once a question.
    go(w, 1);
    press(w);
    EXPECT_EQ(records(), 5);
    EXPECT_EQ(record(0).left(6), "itog=1");
}

TEST_F(Review, WithoutTheSettingARevisitedQuestionIsEmpty) {
    installReview(false);
    frmtest* w = openTest(everyKind());
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->reviewPresentation());
    QStringList seen;
    answerEach(w, &seen);
    go(w, 1);
    EXPECT_FALSE(controls(w).contains("=x")) << controls(w).toStdString();
    // A change left unrecorded is left without a question.
    pick(w, QStringLiteral("Омск"));
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(shown(w), "вопрос № 2 из 6");
    EXPECT_FALSE(env.messages.shown.join('|').contains(kMsgNotRecorded));
}

TEST_F(Review, LeavingAnUnrecordedChangeAsksFirst) {
    installReview(true);
    frmtest* w = openTest(yesNo(3));
    ASSERT_TRUE(w);
    auto* strip = c<QTableWidget>(w, "fgdlift");
    const QString ask = "yesno: " + kMsgNotRecorded;
    // Unchanged: ">" goes on without a question.
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(shown(w), "вопрос № 2 из 3");
    EXPECT_FALSE(env.messages.shown.contains(ask));
    // Changed, then ">", "<" and the strip (a click, End and Enter), each answered Нет: the
    // question stays as it is.
    pick(w, QStringLiteral("да"));
    const QString held = controls(w);
    struct Move {
        const char* how;
        std::function<void()> act;
    };
    const Move moves[] = {{">", [&] { c<QPushButton>(w, "Cmdnext")->click(); }},
                          {"<", [&] { c<QPushButton>(w, "cmdprevious")->click(); }},
                          {"strip", [&] { go(w, 3); }},
                          {"strip by the keys", [&] {
                               QTest::keyClick(strip, Qt::Key_End);
                               QTest::keyClick(strip, Qt::Key_Return);
                           }}};
    for (const Move& m : moves) {
        env.messages.shown.clear();
        env.messages.yesNoAnswers = {platform::Choice::No};
        m.act();
        EXPECT_EQ(env.messages.shown, QStringList{ask}) << m.how;
        EXPECT_EQ(shown(w), "вопрос № 2 из 3") << m.how;
        EXPECT_EQ(strip->currentColumn(), 2) << m.how;
        EXPECT_EQ(controls(w), held) << m.how;
    }
    EXPECT_EQ(records(), 0);
    // Да leaves it unrecorded.
    env.messages.shown.clear();
    env.messages.yesNoAnswers = {platform::Choice::Yes};
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(env.messages.shown, QStringList{ask});
    EXPECT_EQ(shown(w), "вопрос № 3 из 3");
    EXPECT_EQ(records(), 0);
    // A recorded answer is not a change: after recording, moving on asks nothing.
    pick(w, QStringLiteral("нет"));
    env.messages.shown.clear();
    press(w);
    EXPECT_EQ(shown(w), "вопрос № 1 из 3");
    EXPECT_FALSE(env.messages.shown.contains(ask));
}

}  // namespace
