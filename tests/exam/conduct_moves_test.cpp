// Moving between questions and breaking an attempt off: "<", ">", the strip and the advance
// after an answer on a test of ten questions; "Прервать тест" and closing the window for each
// assessment kind, the endings that leave the row alone, and a failed interruption statement.
#include "exam/frmtest_support.h"
#include "exam/rules/interruption.h"
#include "exam/rules/limits.h"
#include "exam/rules_common.h"
#include "store/codes.h"
#include "ui/timer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <sqlite3.h>

using namespace ft;

namespace {

TestSpec testSpec(int tipcon, bool naprav = true) {
    TestSpec t;
    t.scenario = QStringLiteral("Десять вопросов");
    t.tipcon = tipcon;
    t.naprav = naprav;
    return t;
}

class Conduct : public ft::Screen {
public:
    QString shown(frmtest* w) { return label(w, "lblindvopros")->text(); }
    QString position(int p) { return QStringLiteral("вопрос № %1 из 10").arg(p); }
    void go(frmtest* w, int p) {
        auto* strip = c<QTableWidget>(w, "fgdlift");
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, p)).center());
    }
    void answer(frmtest* w, bool right = true) {
        pick(w, right ? QStringLiteral("да") : QStringLiteral("нет"));
        press(w);
    }
    void interrupt(frmtest* w) {
        w->findChild<QAction*>(QStringLiteral("mnutestexit"))->trigger();
        support::flushDeletes();
    }
    QString current() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }
};

TEST_F(Conduct, MovesBetweenTenQuestions) {
    start(testSpec(0), yesNo(10));
    frmtest* w = open();
    ASSERT_TRUE(w);
    auto* strip = c<QTableWidget>(w, "fgdlift");
    // "<" at position 1 shows position 1 again, drawn afresh.
    c<QPushButton>(w, "cmdprevious")->click();
    EXPECT_EQ(shown(w), position(1));
    EXPECT_EQ(strip->currentColumn(), 1);
    // 1-4 answered; ">" at 10 goes to the first open position, 5.
    for (int i = 0; i < 4; ++i) answer(w);
    EXPECT_EQ(shown(w), position(5));
    go(w, 10);
    EXPECT_EQ(shown(w), position(10));
    EXPECT_EQ(strip->currentColumn(), 10);
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(shown(w), position(5));
    // ">" at 3 shows 4 although it is answered (marked).
    go(w, 3);
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(shown(w), position(4));
    EXPECT_TRUE(strip->item(0, 4)->data(exam::strip::kAnsweredRole).toBool());
    EXPECT_FALSE(strip->item(0, 5)->data(exam::strip::kAnsweredRole).toBool());
    EXPECT_EQ(strip->currentColumn(), 4);
}

TEST_F(Conduct, AdvanceAfterAnAnswerTakesTheNextOpenPositionAndWraps) {
    start(testSpec(0), yesNo(10));
    frmtest* w = open();
    ASSERT_TRUE(w);
    answer(w);  // 1
    go(w, 8);
    answer(w);  // 8, then 9
    EXPECT_EQ(shown(w), position(9));
    answer(w);  // 9, then 10
    answer(w);  // 10, then round to 2
    EXPECT_EQ(shown(w), position(2));
    go(w, 7);
    answer(w);  // 7 while 1 and 8-10 are answered and 2 is not
    EXPECT_EQ(shown(w), position(2));
    EXPECT_EQ(w->state().notvet, 5);
}

// A change of a box by the keys keeps the focus in the box (Tab goes on to the next box); a letter typed and then a click on
// another box leaves the keyboard there, the first box holding its letter; a double-click on the
// recording button records once.
TEST_F(Conduct, ListsKeepTheFocusUnlessChosenInTheOpenList) {
    start(testSpec(0), {kind4Capitals(), kind5Day(), kind1Capital()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_FALSE(label(w, "lblautomat")->isVisible()) << "no automaton, no note";
    auto* rec = c<QPushButton>(w, "cmdrecnext");
    auto* box0 = c<QComboBox>(w, "Cbotip4otvet_0");
    auto* box1 = c<QComboBox>(w, "Cbotip4otvet_1");

    // The arrows change the box's own value; Tab then goes to the next box.
    box0->setFocus();
    QTest::keyClick(box0, Qt::Key_Down);
    EXPECT_EQ(box0->currentText(), QStringLiteral("а"));
    EXPECT_EQ(QApplication::focusWidget(), box0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), box1);

    // A letter typed, then a click on another box.
    box0->setFocus();
    box0->lineEdit()->selectAll();
    QTest::sendKeyEvent(QTest::Click, box0->lineEdit(), Qt::Key_unknown, QStringLiteral("а"), Qt::NoModifier);
    QTest::mouseClick(box1->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), box1);
    EXPECT_EQ(box0->currentText(), QStringLiteral("а"));

    // A double-click on the recording button: one answer, the next question not judged.
    env.messages.clear();
    // The events of a double-click as the window system gives them: press, release, the second
    // press as a double-click, release.
    const QPoint mid = rec->rect().center();
    QTest::mouseClick(rec, Qt::LeftButton, {}, mid);
    QMouseEvent second(QEvent::MouseButtonDblClick, mid, rec->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(rec, &second);
    QTest::mouseRelease(rec, Qt::LeftButton, {}, mid);
    support::flushDeletes();
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 2 из 3"));
    EXPECT_EQ(env.messages.shown, QStringList());
}

// ---- interruption ------------------------------------------------------------------------------

TEST_F(Conduct, InterruptionRecordsTheCountsOfEachKindThenTheMenu) {
    struct Case {
        int tipcon;
        int right, wrong;
        QString keys, row;
    } cases[] = {
        {0, 3, 1, "prerivan nvopr npravil procent nvoprreal", "prerivan=3 nvopr=4 npravil=3 procent=75 nvoprreal=null"},
        {1, 2, 1, "prerivan nvopr npravil procent", "prerivan=3 nvopr=3 npravil=2 procent=66.66666"},
        {0, 0, 0, "prerivan nvopr npravil procent", "prerivan=3 nvopr=0 npravil=0 procent=0"},
        {2, 3, 1, "prerivan nvopr npravil procent", "prerivan=3 nvopr=4 npravil=null procent=null"},
        {4, 3, 1, "prerivan nvopr nvoprreal npravil procent",
         "prerivan=3 nvopr=10 nvoprreal=4 npravil=null procent=null"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row.toStdString());
        env.closeScreens();
        start(testSpec(k.tipcon), yesNo(10), 0, 10);
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        for (int i = 0; i < k.right + k.wrong; ++i) answer(w, i < k.right);
        env.clock.advance(90 * 1000);
        env.nav.ended = false;
        interrupt(w);
        EXPECT_FALSE(w);
        EXPECT_EQ(attempt(k.keys), k.row);
        EXPECT_EQ(attempt("timeend"), QStringLiteral("timeend=") + env.clock.now().time().toString("HH:mm:ss"));
        EXPECT_EQ(current(), QStringLiteral("frmmenu"));
        EXPECT_FALSE(env.nav.ended);
        EXPECT_EQ(variable::varprerivan, prerivan::InProgress) << "the context keeps the attempt running";
    }
}

// Leaving a running test is asked first: "Нет" goes back to the same question and changes
// nothing; "Да" marks the attempt interrupted, then the menu (the menu command) or the end of the
// program (the window's close button).
TEST_F(Conduct, LeavingTheTestIsAskedFirst) {
    struct Case {
        bool byWindow;
        platform::Choice answer;
        QString question, row, screen;
        bool ended;
    } cases[] = {
        {true, platform::Choice::No, exam::interruption::kAskCloseWindow, "prerivan=0 nvopr=null", "frmtest", false},
        {true, platform::Choice::Yes, exam::interruption::kAskCloseWindow, "prerivan=3 nvopr=2", "frmtest", true},
        {false, platform::Choice::No, exam::interruption::kAskInterrupt, "prerivan=0 nvopr=null", "frmtest", false},
        {false, platform::Choice::Yes, exam::interruption::kAskInterrupt, "prerivan=3 nvopr=2", "frmmenu", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.question.toStdString() + (k.answer == platform::Choice::Yes ? " Да" : " Нет"));
        env.closeScreens();
        start(testSpec(0), yesNo(10));
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        answer(w);
        answer(w, false);
        const QString shownBefore = label(w, "Lblvopros")->text();
        env.nav.ended = false;
        env.messages.clear();
        env.messages.yesNoAnswers = {k.answer};
        if (k.byWindow) {
            w->close();
            support::flushDeletes();
        } else {
            interrupt(w);
        }
        EXPECT_EQ(env.messages.shown, QStringList{"yesno: " + k.question});
        EXPECT_EQ(attempt("prerivan nvopr"), k.row);
        EXPECT_EQ(current(), k.screen);
        EXPECT_EQ(env.nav.ended, k.ended);
        if (k.answer == platform::Choice::No) {
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->isVisible()) << "back to the question";
            EXPECT_EQ(label(w, "Lblvopros")->text(), shownBefore);
            answer(w);  // and the test goes on
            EXPECT_EQ(records(), 3);
        }
    }
}

TEST_F(Conduct, EndingsLeaveTheRowAlone) {
    // The normal end, early termination and the whole-test limit record their own status; the
    // close of the screen that follows changes nothing.
    struct Case {
        const char* name;
        TestSpec test;
        int wrongAnswers;  // answers given, all wrong; then the last ones right
        bool expire;
        QString row;
    };
    TestSpec normal = testSpec(0, false);
    TestSpec early = testSpec(0, false);
    early.prevent2 = true;
    TestSpec limited = testSpec(0, false);
    limited.limscen = true;
    limited.timescen = QTime(0, 0, 5);
    const Case cases[] = {
        {"normal end", normal, 0, false, "prerivan=1 nvopr=10 npravil=10"},
        {"early termination", early, 6, false, "prerivan=4 nvopr=10 npravil=0"},
        {"time limit", limited, 1, true, "prerivan=2 nvopr=10 npravil=0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.messages.clear();
        start(k.test, yesNo(10));
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        for (int i = 0; i < k.wrongAnswers && w; ++i) answer(w, false);
        if (k.expire) {
            env.clock.advance(5000);
            c<platform::Timer>(w, "tmrtestscen")->fire();
            support::flushDeletes();
        }
        while (w) answer(w);
        EXPECT_EQ(attempt("prerivan nvopr npravil"), k.row);
        EXPECT_EQ(current(), QStringLiteral("frmresultat"));
    }
}

// Another workstation holding the write lock of a file.
struct Locker {
    sqlite3* db = nullptr;
    explicit Locker(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Locker() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

TEST_F(Conduct, AFailedInterruptionSaysSoAndTheAttemptStaysResumable) {
    rules::BusyTimeout busy(20);
    start(testSpec(0), yesNo(10));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    answer(w);
    {
        Locker other(env.data.test32());
        interrupt(w);
    }
    EXPECT_FALSE(w);
    ASSERT_EQ(env.messages.shown.size(), 2);
    EXPECT_EQ(env.messages.shown[0], "yesno: " + exam::interruption::kAskInterrupt);
    EXPECT_TRUE(env.messages.shown[1].startsWith(exam::interruption::kMsgNotRecorded + "\nОшибка 32"))
        << env.messages.shown[1].toStdString();
    EXPECT_EQ(attempt("prerivan timeend"), QStringLiteral("prerivan=0 timeend=null"));
    EXPECT_EQ(current(), QStringLiteral("frmmenu"));
    EXPECT_EQ(records(), 1) << "the answer recorded stays";
}

TEST(InterruptionStatements, AsSentForEachKind) {
    using exam::interruption::statement;
    EXPECT_EQ(statement(0, "9:30:00", 10, 4, 3, "75", 7),
              "update oprosi set oprosi.timeend='9:30:00' ,oprosi.nvopr=4 ,oprosi.npravil=3 ,oprosi.procent= '75' "
              ",oprosi.prerivan=3  where oprosi.oprosid=7");
    EXPECT_EQ(
        statement(1, "9:30:00", 10, 3, 2, "66,66667", 7),
        "update oprosi set oprosi.timeend='9:30:00' ,oprosi.nvopr=3 ,oprosi.npravil=2 ,oprosi.procent= '66,66667' "
        ",oprosi.prerivan=3  where oprosi.oprosid=7");
    EXPECT_EQ(statement(3, "9:30:01", 10, 4, 3, "75", 7),
              "update oprosi set  oprosi.timeend='9:30:01' ,oprosi.nvopr=4 ,oprosi.prerivan=3 where oprosi.oprosid=7");
    EXPECT_EQ(statement(4, "9:30:02", 10, 4, 3, "75", 7),
              "update oprosi set  oprosi.timeend='9:30:02' ,oprosi.nvopr=10 ,oprosi.nvoprreal=4 ,oprosi.prerivan=3 "
              "where oprosi.oprosid=7");
    EXPECT_EQ(statement(5, "9:30:02", 10, 4, 3, "75", 7), QString());
}

}  // namespace
