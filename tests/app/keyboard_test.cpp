// Every screen but the test screen with the keyboard alone, and as a screen reader sees it: the
// Tab order of each screen as a table of object names, Enter and Escape where they lead
// somewhere, mnemonics, the question before signing out, and the accessible names.
//
// The screens are the real ones, opened through the program's navigator on a demonstration data
// directory. The test screen's own keyboard path and names are checked beside its answer panels;
// accessibleProblems() and tabOrder() take it as they take these.
#include "support/keyboard.h"
#include "startup/variable.h"
#include "support/fixture.h"
#include "support/printers.h"
#include "ui/look.h"
#include "zorvet-db/demo.h"
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

using support::Env;
using support::ScreenId;

// The common ground of these tests: a filled data directory with its first user signed in through
// the global variable, and screens opened by id. The attempt that two of the screens need is made
// on first demand and then reused, so a test that never opens them does not pay for it.
struct Road {
    Env env;
    qint64 attempt = 0;  // an attempt started on the catalogue and left open

    Road() {
        demo::fill(env.data, env.clock.now());
        const auto users = env.w().select(QStringLiteral("test"),
                                          QStringLiteral("SELECT polsovatelid FROM polsovateli ORDER BY polsovatelid"));
        // The query sorts by id, so row 0 is the user with the lowest one and each run signs in
        // the same person.
        variable::varpolsovatelid = users.value(0).value(0).toLongLong();
    }

    QWidget* open(ScreenId id) {
        if (id == ScreenId::frmscenold || id == ScreenId::frmresultat) {
            // This has to come before the open below, because startOne() opens screens of its own
            // and closes them all.
            if (!attempt) startOne();
            // Set on every open, not just the first: starting a test leaves its own id in
            // varopros, so a test begun from the catalogue in between would otherwise be the one
            // picked up.
            variable::varopros = attempt;
        }
        QWidget* w = env.nav.open(id);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns the screen.
        EXPECT_TRUE(support::activate(w)) << w->objectName().toStdString();
        return w;
    }

    // A test started from the catalogue and broken off: the resumption list has a row, the
    // results screen an attempt to read.
    void startOne() {
        QWidget* c = env.nav.open(ScreenId::frmscen2);
        env.child<QPushButton>(c, QStringLiteral("cmdscenario"))->click();
        // A screen that leaves is only scheduled for deletion with deleteLater(), so the pending
        // deletions are run before the test goes on.
        support::flushDeletes();
        EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmtest"));
        env.closeScreens();
        attempt = variable::varopros;
        env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE oprosi SET prerivan = 3 WHERE oprosid = ?"),
                     {attempt});
        // Messages shown on the way here are dropped, so that the caller's checks see only what
        // its own steps cause.
        env.messages.clear();
    }

    QString current() const { return env.nav.current() ? env.nav.current()->objectName() : QString(); }
};

// In Tab order. The results screen puts its four buttons before these 13 boxes, which makes 17
// stops in all.
const QStringList kResultBoxes{"txtresscenario",  "txtresname",    "txtresgroup", "txtresstatus",  "txtresdatebegin",
                               "txtrestimebegin", "txtrestimeend", "txtrestime",  "txtresnvopros", "txtresnprav",
                               "txtresprocent",   "txtresocenka",  "txtreszachet"};

TEST(Keyboard, TabVisitsTheVisibleControlsInReadingOrder) {
    const struct {
        ScreenId id;
        QStringList order;  // from the control that has the focus when the screen opens
    } screens[] = {
        {ScreenId::frmname2, {"dbcnamgroup", "dbcnamname", "txtpass", "cmdbegin"}},
        {ScreenId::frmmenu, {"cmdtestbegin", "cmdtestold", "cmdregpass", "cmdregback", "cmdtestexit"}},
        {ScreenId::frmscen2, {"dblscen", "cmdscenario", "cmdscenarioexit"}},
        {ScreenId::frmscenold, {"Dbgscenold", "cmdscenold", "cmdscenoldexit"}},
        {ScreenId::frmresultat, QStringList{"cmdresok", "Command1", "cmdresprint", "cmdresexit"} + kResultBoxes},
        {ScreenId::Frmpath, {"Txtpath", "Cmdpathedit", "CmdpathOK", "Cmdpathclose"}},
    };
    Road road;
    for (const auto& s : screens) {
        QWidget* w = road.open(s.id);
        SCOPED_TRACE(w->objectName().toStdString());
        // The whole lists are compared, so a control added to a screen, removed or moved fails
        // here until the table is changed with it.
        EXPECT_EQ(support::tabOrder(w), s.order);
        road.env.closeScreens();
    }
}

TEST(Keyboard, ThePasswordFrameJoinsTheTabOrderAndEscapeClosesIt) {
    Road road;
    QWidget* m = road.open(ScreenId::frmmenu);
    road.env.child<QPushButton>(m, QStringLiteral("cmdregpass"))->click();
    // The open frame's three boxes and two buttons come ahead of the menu's five buttons, ten
    // stops in all, so the focus starts in the frame and not behind it.
    EXPECT_EQ(support::tabOrder(m),
              (QStringList{"txtoldpass", "txtnewpass", "txtconfpass", "cmdpasschange", "cmdpasscancel", "cmdtestbegin",
                           "cmdtestold", "cmdregpass", "cmdregback", "cmdtestexit"}));
    support::press(m, Qt::Key_Escape);
    EXPECT_FALSE(road.env.child<QGroupBox>(m, QStringLiteral("Framnupass"))->isVisible());
    EXPECT_EQ(support::focused(m), QStringLiteral("cmdregpass")) << "back on the button that opened it";
    // Without the frame Escape leaves nothing.
    support::press(m, Qt::Key_Escape);
    EXPECT_EQ(road.current(), QStringLiteral("frmmenu"));
    // Enter on a focused button presses it: the frame again.
    support::press(m, Qt::Key_Return);
    // This press works only because Escape gave the focus back to cmdregpass; with the focus on
    // another button, Enter would have led elsewhere.
    EXPECT_TRUE(road.env.child<QGroupBox>(m, QStringLiteral("Framnupass"))->isVisible());
    EXPECT_EQ(support::focused(m), QStringLiteral("txtoldpass"));
}

TEST(Keyboard, EnterTakesTheHighlightedRowAndEscapeGoesBack) {
    const struct {
        ScreenId id;
        const char* list;
        // Qt has separate codes for the main Enter key (Key_Return) and the keypad one
        // (Key_Enter), so the catalogue is tried with both.
        int key;
        const char* next;
    } cases[] = {
        {ScreenId::frmscen2, "dblscen", Qt::Key_Return, "frmtest"},
        {ScreenId::frmscen2, "dblscen", Qt::Key_Enter, "frmtest"},
        {ScreenId::frmscen2, "dblscen", Qt::Key_Escape, "frmmenu"},
        {ScreenId::frmscenold, "Dbgscenold", Qt::Key_Return, "frmtest"},
        {ScreenId::frmscenold, "Dbgscenold", Qt::Key_Escape, "frmmenu"},
    };
    Road road;
    for (const auto& c : cases) {
        QWidget* w = road.open(c.id);
        SCOPED_TRACE(w->objectName().toStdString() + " " + std::to_string(c.key));
        road.env.messages.clear();
        // Fatal, because the key goes to whatever has the focus: with another control focused, the
        // checks below would say nothing about the list.
        ASSERT_EQ(support::focused(w), QString::fromLatin1(c.list));
        support::press(w, c.key);
        // From here on w may point to a deleted screen; only the navigator is asked about what
        // came next.
        support::flushDeletes();
        EXPECT_EQ(road.current(), QString::fromLatin1(c.next));
        // The screen that was left must be gone from the navigator's list too, not just covered by
        // the new one.
        EXPECT_EQ(road.env.nav.openScreens().size(), 1);
        EXPECT_TRUE(road.env.messages.shown.isEmpty()) << road.env.messages.shown.join(" | ").toStdString();
        road.env.closeScreens();
    }
    // The test that Enter starts is the highlighted one, not the first.
    QWidget* w = road.open(ScreenId::frmscen2);
    auto* list = road.env.child<QListWidget>(w, QStringLiteral("dblscen"));
    // Two presses of Down go from row 0 to row 2, which needs at least three rows.
    ASSERT_GT(list->count(), 2);
    support::press(w, Qt::Key_Down);
    support::press(w, Qt::Key_Down);
    // Copied before Enter is pressed, since the list is destroyed together with its screen.
    const QString chosen = list->currentItem()->text();
    support::press(w, Qt::Key_Return);
    support::flushDeletes();
    EXPECT_EQ(road.current(), QStringLiteral("frmtest"));
    EXPECT_EQ(variable::varscenario, chosen);
}

TEST(Keyboard, EnterPressesTheFocusedButton) {
    const struct {
        ScreenId id;
        // Counted along the order checked in the first test: on frmscen2 two presses go from
        // dblscen past cmdscenario to cmdscenarioexit. A control put in between changes the
        // number.
        int tabs;  // Tab presses from the first control to the button
        const char* button;
        const char* next;
    } cases[] = {
        {ScreenId::frmscen2, 2, "cmdscenarioexit", "frmmenu"},
        {ScreenId::frmscenold, 2, "cmdscenoldexit", "frmmenu"},
        {ScreenId::frmresultat, 0, "cmdresok", "frmmenu"},
        {ScreenId::frmmenu, 0, "cmdtestbegin", "frmscen2"},
    };
    Road road;
    for (const auto& c : cases) {
        QWidget* w = road.open(c.id);
        SCOPED_TRACE(c.button);
        for (int i = 0; i < c.tabs; ++i) support::press(w, Qt::Key_Tab);
        ASSERT_EQ(support::focused(w), QString::fromLatin1(c.button));
        support::press(w, Qt::Key_Return);
        support::flushDeletes();
        EXPECT_EQ(road.current(), QString::fromLatin1(c.next));
        road.env.closeScreens();
    }
}

TEST(Keyboard, MnemonicsPressButtonsAndKeepTheCaptionsWords) {
    // Alt and the marked letter press the button (it goes down at once and is clicked as it comes
    // up again, as a button pressed by its mnemonic is); the caption reads as before.
    const struct {
        ScreenId id;
        const char* button;
        const char* caption;
        // The capital letter, whose Unicode value serves as the Qt key code: 'В' is 0x0412. It
        // need not begin the caption; 'Г' is marked inside "Перерегистрироваться".
        char16_t letter;
    } cases[] = {
        {ScreenId::frmname2, "cmdbegin", "Войти в основное меню", u'В'},
        {ScreenId::frmmenu, "cmdtestbegin", "Выбрать новый тест ...", u'В'},
        {ScreenId::frmmenu, "cmdregback", "Перерегистрироваться ...", u'Г'},
        {ScreenId::frmscen2, "cmdscenarioexit", "Выход в меню", u'В'},
        {ScreenId::frmscen2, "cmdscenario", "Начать тестирование", u'Н'},
        {ScreenId::frmscenold, "cmdscenold", "Продолжить тест", u'П'},
        {ScreenId::frmresultat, "cmdresok", "Выход в меню", u'В'},
        {ScreenId::frmresultat, "cmdresexit", "Выход из программы", u'Р'},
        {ScreenId::Frmpath, "Cmdpathclose", "Закрыть", u'З'},
    };
    Road road;
    for (const auto& c : cases) {
        QWidget* w = road.open(c.id);
        SCOPED_TRACE(c.button);
        auto* b = road.env.child<QPushButton>(w, QString::fromLatin1(c.button));
        // The text on the button carries the '&' that marks the letter, so it is compared with the
        // mark taken out, and the mark itself is looked for next.
        EXPECT_EQ(platform::look::plainCaption(b->text()), QString::fromUtf8(c.caption));
        EXPECT_TRUE(b->text().contains(u'&'));
        EXPECT_FALSE(b->isDown());
        support::press(w, QChar(c.letter).unicode(), Qt::AltModifier);
        EXPECT_TRUE(b->isDown());
        // The screen is closed while the button is still down, without waiting for its click, so
        // no other screen has to be dealt with here.
        road.env.closeScreens();
    }
    // No two buttons or menus of one window share a letter.
    for (ScreenId id : {ScreenId::frmname2, ScreenId::frmmenu, ScreenId::frmscen2, ScreenId::frmscenold,
                        ScreenId::frmresultat, ScreenId::Frmpath}) {
        QWidget* w = road.open(id);
        QStringList keys;
        // Qt derives a button's shortcut from the '&' in its text, so buttons without a marked
        // letter give an empty one and are skipped.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (!b->shortcut().isEmpty()) keys << b->shortcut().toString();
        for (QAction* a : w->findChildren<QAction*>())
            if (a->objectName().startsWith(QLatin1String("mnu")) && a->menu())
                keys << QKeySequence::mnemonic(a->text()).toString();
        keys.sort();
        // removeDuplicates() returns how many entries it dropped: Alt+В, Alt+В and Alt+Г would
        // give 1, and 0 means that each letter is used once.
        EXPECT_EQ(keys.removeDuplicates(), 0) << w->objectName().toStdString() << ": " << keys.join(' ').toStdString();
        road.env.closeScreens();
    }
}

TEST(Keyboard, SigningOutFromTheResultsAsksFirst) {
    Road road;
    QWidget* w = road.open(ScreenId::frmresultat);
    auto* b = road.env.child<QPushButton>(w, QStringLiteral("Command1"));
    // The answer is set before the click, because the question is asked and answered while the
    // click is being handled.
    road.env.messages.yesNoAnswers = {platform::Choice::No};
    b->click();
    support::flushDeletes();
    EXPECT_EQ(road.env.messages.shown, QStringList{QStringLiteral("yesno: Выйти и зайти под другим именем?")});
    EXPECT_EQ(road.current(), QStringLiteral("frmresultat")) << "Нет: the results stay";
    // Without this the list would hold the question twice after the second click, and the
    // comparison with a single entry would fail.
    road.env.messages.clear();
    road.env.messages.yesNoAnswers = {platform::Choice::Yes};
    // The same button can be used again only because the answer No left its screen open; after
    // this click it may be gone.
    b->click();
    support::flushDeletes();
    EXPECT_EQ(road.env.messages.shown, QStringList{QStringLiteral("yesno: Выйти и зайти под другим именем?")});
    EXPECT_EQ(road.current(), QStringLiteral("frmname2"));
}

TEST(Accessible, EveryControlTheKeyboardReachesHasARussianName) {
    Road road;
    for (ScreenId id : {ScreenId::frmname2, ScreenId::frmmenu, ScreenId::frmscen2, ScreenId::frmscenold,
                        ScreenId::frmresultat, ScreenId::Frmpath}) {
        QWidget* w = road.open(id);
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(support::accessibleProblems(w), QStringList());
        if (id == ScreenId::frmmenu) {
            // The frame's controls are hidden until this button is pressed, so the menu is checked
            // a second time with them on view.
            road.env.child<QPushButton>(w, QStringLiteral("cmdregpass"))->click();
            EXPECT_EQ(support::accessibleProblems(w), QStringList()) << "the password frame";
        }
        road.env.closeScreens();
    }
}

// Shows that the empty lists expected in the test above mean something, by giving the check
// controls that must fail it.
TEST(Accessible, TheCheckFindsAControlWithoutAName) {
    QWidget w;
    auto* b = new QPushButton(&w);
    b->setObjectName(QStringLiteral("cmdnothing"));
    auto* e = new QLineEdit(&w);
    e->setObjectName(QStringLiteral("txtnothing"));
    // Both controls start at the corner of the window; the box is moved down so that it does not
    // lie over the button.
    e->move(0, 40);
    ASSERT_TRUE(support::activate(&w));
    const QStringList problems = support::accessibleProblems(&w);
    // One complaint of each sort for the button and one for the box, hence two and two.
    EXPECT_EQ(problems.filter(QStringLiteral("empty name")).size(), 2) << problems.join('\n').toStdString();
    EXPECT_EQ(problems.filter(QStringLiteral("no description")).size(), 2);
    // A name that merely repeats the object name is no longer empty but is still reported, under
    // another heading and for this box alone.
    e->setAccessibleName(QStringLiteral("txtnothing"));
    EXPECT_EQ(support::accessibleProblems(&w).filter(QStringLiteral("object name")).size(), 1)
        << support::accessibleProblems(&w).join(QLatin1Char(10)).toStdString();
}

}  // namespace
