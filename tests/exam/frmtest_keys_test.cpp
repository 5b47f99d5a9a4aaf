// The test screen with the keyboard alone and as a screen reader sees it: the Tab order of each
// answer kind with and without the moves between questions, the number strip moved along by the
// keys, Enter on a focused button, the mnemonics, the default button's mark, and the names and
// descriptions of every control.
#include "exam/frmtest_support.h"
#include "platform/wav.h"
#include "support/keyboard.h"
#include "ui/look.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

using namespace ft;

namespace {

class Keys : public ft::Screen {
public:
    // One question of each kind, 1 to 5, in that order, one answer of two options, and the two
    // questions under a document and a sound (withObjects); the screen open and active.
    frmtest* openKinds(bool naprav) {
        TestSpec t;
        t.scenario = QStringLiteral("Пять видов");
        t.naprav = naprav;
        start(t, QVector<QuestionSpec>{kind1Capital(), kind2Even(), kind3Capital(), kind4Capitals(), kind5Day(),
                                       question(1, QStringLiteral("Верно?"),
                                                {option(QStringLiteral("да"), 1, true, 0),
                                                 option(QStringLiteral("нет"), 2, false, 0)})} +
                     withObjects());
        return openActive();
    }
    // Ten yes/no questions, returning allowed; the screen open and active.
    frmtest* openTen() {
        TestSpec t;
        t.scenario = QStringLiteral("Десять вопросов");
        t.naprav = true;
        start(t, yesNo(10));
        return openActive();
    }
    frmtest* openActive() {
        frmtest* w = open();
        EXPECT_TRUE(w);
        if (w) EXPECT_TRUE(support::activate(w));
        return w;
    }
    void show(frmtest* w, int position) {
        w->state().nindex = position;
        w->Main();
        QApplication::processEvents();
    }
    // A one-answer question under a document (a PDF made by code stands for the converted one)
    // and a several-answers one under a sound.
    QVector<QuestionSpec> withObjects() {
        convertedDocument(QStringLiteral("zakon.doc"));
        support::writeFile(env.data.dir + QStringLiteral("/ton.wav"), platform::makeWavTone(500, 440));
        return {withObject(kind1Capital(), QStringLiteral("zakon.doc")),
                withObject(kind2Even(), QStringLiteral("ton.wav"))};
    }
    QString shown(frmtest* w) { return label(w, "lblindvopros")->text(); }
    QTableWidget* strip(frmtest* w) { return c<QTableWidget>(w, "fgdlift"); }
};

// The moves: the strip on its line below the recording button, "<" and ">" in the row above it.
const QStringList kStrip{"fgdlift"};
const QStringList kMoves{"cmdprevious", "Cmdnext"};

// The option buttons of one answer are one stop of Tab, the arrows move among them.
TEST_F(Keys, TabVisitsTheVisibleControlsOfEachKindInReadingOrder) {
    const struct {
        int position;
        QStringList answer;  // the answer's controls in the order Tab visits them
        const char* chosen;  // an option chosen by the keys after the round
    } kinds[] = {
        {1, {"Opt1_0"}, "Opt1_3"},
        {2, {"Chk1_0", "Chk1_1", "Chk1_2", "Chk1_3"}, nullptr},
        {3, {"txttip3otvet"}, nullptr},
        {4, {"Cbotip4otvet_0", "Cbotip4otvet_1", "Cbotip4otvet_2"}, nullptr},
        {5, {"cbotip5otvet_0", "cbotip5otvet_1", "cbotip5otvet_2"}, nullptr},
        // Two options after the fourth was chosen at position 1: Tab still enters at the first.
        {6, {"Opt1_0"}, nullptr},
        {1, {"Opt1_0"}, nullptr},  // again, after every other kind was shown
    };
    for (bool naprav : {true, false}) {
        frmtest* w = openKinds(naprav);
        ASSERT_TRUE(w);
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::to_string(k.position) + (naprav ? " with the moves" : " without the moves"));
            show(w, k.position);
            // From the recording button, which has the focus after a one-answer question is shown,
            // round the screen.
            c<QWidget>(w, "cmdrecnext")->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(support::tabOrder(w), QStringList{QStringLiteral("cmdrecnext")} +
                                                (naprav ? kStrip : QStringList()) + k.answer +
                                                (naprav ? kMoves : QStringList()));
            if (!k.chosen) continue;
            // Down from the first option to the one wanted, then Tab and back again.
            c<QWidget>(w, "Opt1_0")->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 3; ++i) support::press(w, Qt::Key_Down);
            EXPECT_EQ(support::focused(w), QString::fromLatin1(k.chosen));
            support::press(w, Qt::Key_Tab);
            support::press(w, Qt::Key_Backtab);
            EXPECT_EQ(support::focused(w), QString::fromLatin1(k.chosen));
        }
        env.closeScreens();
    }
}

TEST_F(Keys, TheStripIsMovedAlongByTheKeysAndEnterShowsTheChosenQuestion) {
    frmtest* w = openTen();
    ASSERT_TRUE(w);
    QTableWidget* s = strip(w);
    const struct {
        int key;
        int column;  // the strip's current number after the key
        int shown;   // the position on screen after it
    } steps[] = {
        {Qt::Key_Right, 2, 1}, {Qt::Key_Right, 3, 1},  {Qt::Key_Return, 3, 3}, {Qt::Key_Home, 1, 3},
        {Qt::Key_Left, 1, 3},  {Qt::Key_End, 10, 3},   {Qt::Key_Right, 10, 3}, {Qt::Key_Left, 9, 3},
        {Qt::Key_Enter, 9, 9}, {Qt::Key_Return, 9, 9}, {Qt::Key_Home, 1, 9},   {Qt::Key_Return, 1, 1},
    };
    env.messages.clear();
    for (const auto& k : steps) {
        SCOPED_TRACE(std::to_string(k.key));
        s->setFocus(Qt::TabFocusReason);
        support::press(w, k.key);
        EXPECT_EQ(s->currentColumn(), k.column);
        EXPECT_EQ(shown(w), QStringLiteral("вопрос № %1 из 10").arg(k.shown));
    }
    // Enter on the strip shows a question and records nothing.
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(env.messages.shown, QStringList());

    // A number chosen and the strip left without Enter: it marks the question on screen again.
    s->setFocus(Qt::TabFocusReason);
    support::press(w, Qt::Key_End);
    EXPECT_EQ(s->currentColumn(), 10);
    support::press(w, Qt::Key_Tab);
    EXPECT_EQ(s->currentColumn(), 1);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 1 из 10"));

    // An answered question is chosen as any other: shown blank, answered again.
    pick(w, QStringLiteral("да"));
    press(w);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 2 из 10"));
    s->setFocus(Qt::TabFocusReason);
    support::press(w, Qt::Key_Home);
    support::press(w, Qt::Key_Return);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 1 из 10"));
    EXPECT_EQ(records(), 1);
}

TEST_F(Keys, EnterPressesTheFocusedButtonElseRecords) {
    frmtest* w = openTen();
    ASSERT_TRUE(w);
    const struct {
        const char* focus;
        bool answered;  // an option chosen before Enter
        int shown;      // the position on screen after Enter
        int records;
    } cases[] = {
        {"Cmdnext", false, 2, 0},   {"Cmdnext", true, 3, 0}, {"cmdprevious", false, 2, 0},
        {"cmdrecnext", true, 3, 1}, {"Opt1_0", true, 4, 2},  {"fgdlift", true, 4, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.focus);
        if (k.answered) pick(w, QStringLiteral("да"));
        c<QWidget>(w, QString::fromLatin1(k.focus))->setFocus(Qt::TabFocusReason);
        support::press(w, Qt::Key_Return);
        support::flushDeletes();
        EXPECT_EQ(shown(w), QStringLiteral("вопрос № %1 из 10").arg(k.shown));
        EXPECT_EQ(records(), k.records);
    }
    EXPECT_EQ(env.messages.shown, QStringList());
}

TEST_F(Keys, MnemonicsKeepTheCaptionsAndOnlyTheRecordingButtonIsMarkedDefault) {
    frmtest* w = openKinds(true);
    ASSERT_TRUE(w);
    auto* rec = c<QPushButton>(w, "cmdrecnext");
    auto* menu = w->findChild<QMenu*>(QStringLiteral("mnutesttest"));
    ASSERT_TRUE(menu);
    auto* exit = w->findChild<QAction*>(QStringLiteral("mnutestexit"));
    EXPECT_EQ(platform::look::plainCaption(rec->text()), QStringLiteral("Запись ответа"));
    EXPECT_EQ(platform::look::plainCaption(menu->title()), QStringLiteral("Тест"));
    EXPECT_EQ(platform::look::plainCaption(exit->text()), QStringLiteral("Прервать тест"));
    EXPECT_EQ(QKeySequence::mnemonic(menu->title()), QKeySequence(Qt::ALT | Qt::Key(u'Т')));
    EXPECT_EQ(QKeySequence::mnemonic(exit->text()), QKeySequence(Qt::ALT | Qt::Key(u'П')));
    // The document's buttons have theirs too; no two controls of one display share a letter.
    show(w, 7);
    EXPECT_EQ(platform::look::plainCaption(c<QPushButton>(w, "cmddoczoomin")->text()), QStringLiteral("Крупнее"));
    EXPECT_EQ(platform::look::plainCaption(c<QPushButton>(w, "cmddoczoomout")->text()), QStringLiteral("Мельче"));
    for (int p = 1; p <= 8; ++p) {
        show(w, p);
        QStringList keys{QKeySequence::mnemonic(menu->title()).toString()};
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(w) && !b->shortcut().isEmpty()) keys << b->shortcut().toString();
        keys.sort();
        EXPECT_EQ(keys.removeDuplicates(), 0) << p << ": " << keys.join(' ').toStdString();
        if (p == 7) EXPECT_EQ(keys, (QStringList{"Alt+Д", "Alt+З", "Alt+К", "Alt+М", "Alt+Т"}));
    }
    // Alt+З presses the recording button.
    show(w, 2);
    c<QWidget>(w, "Chk1_0")->setFocus();
    EXPECT_FALSE(rec->isDown());
    support::press(w, QChar(u'З').unicode(), Qt::AltModifier);
    EXPECT_TRUE(rec->isDown());

    // The recording button stays the default button, which the style marks, wherever the focus
    // goes; "<" and ">" with the focus get only the focus frame, not the default button's mark.
    for (const char* name : {"Cmdnext", "cmdprevious", "Chk1_1"}) {
        c<QWidget>(w, QString::fromLatin1(name))->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(rec->isDefault()) << name;
        EXPECT_FALSE(c<QPushButton>(w, "Cmdnext")->isDefault()) << name;
        EXPECT_FALSE(c<QPushButton>(w, "cmdprevious")->isDefault()) << name;
    }
}

// The name a screen reader reads for the control: that of the label it is given by, else its own.
QString readerName(QWidget* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    if (!a) return QStringLiteral("<none>");
    for (const auto& [label, relation] : a->relations(QAccessible::Label))
        if (label) return label->text(QAccessible::Name);
    return a->text(QAccessible::Name);
}

TEST_F(Keys, EveryControlHasARussianNameAndDescription) {
    TestSpec t;
    t.scenario = QStringLiteral("Имена");
    t.naprav = true;
    start(t, QVector<QuestionSpec>{question(1, QStringLiteral("Кто?"),
                                            {builder::option(QStringLiteral("Том & Джерри"), 1, true, 0),
                                             builder::option(QStringLiteral("Чип"), 2, false, 0)}),
                                   kind2Even(), kind3Capital(),
                                   question(4, QStringLiteral("Пары."),
                                            {pairOption(QStringLiteral("Кот & пёс"), 1, QStringLiteral("Дом"), 1, true),
                                             pairOption(QStringLiteral("Рыба"), 2, QStringLiteral("Вода"), 2, true)}),
                                   kind5Day()} +
                 withObjects());
    frmtest* w = openActive();
    ASSERT_TRUE(w);
    for (int p = 1; p <= 7; ++p) {
        SCOPED_TRACE(p);
        show(w, p);
        EXPECT_EQ(support::accessibleProblems(w), QStringList());
    }
    // The document's controls come first, above the question.
    show(w, 6);
    c<QWidget>(w, "cmdrecnext")->setFocus(Qt::TabFocusReason);
    const QStringList document{"cmddoczoomin", "cmddoczoomout", "cmddoctext", "pdfdocument", "Opt1_0"};
    EXPECT_EQ(support::tabOrder(w), QStringList{"cmdrecnext"} + kStrip + document + kMoves);
    // The options by their texts, which show as they stand ("&" is no mnemonic).
    show(w, 1);
    for (int i = 0; i < 2; ++i) {
        const QString text = label(w, QStringLiteral("Lbltip1alotvet_%1").arg(i))->text();
        EXPECT_TRUE(text == QStringLiteral("Том & Джерри") || text == QStringLiteral("Чип")) << text.toStdString();
        EXPECT_EQ(readerName(c<QWidget>(w, QStringLiteral("Opt1_%1").arg(i))), text);
    }
    show(w, 3);
    EXPECT_EQ(readerName(c<QWidget>(w, "txttip3otvet")), QStringLiteral("Введите Ваш ответ:"));
    // The lists by the items they belong to.
    show(w, 4);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readerName(c<QWidget>(w, QStringLiteral("Cbotip4otvet_%1").arg(i))),
                  QStringLiteral("для %1: ").arg(i + 1) + label(w, QStringLiteral("lbltip4alotvet_%1").arg(i))->text());
    show(w, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readerName(c<QWidget>(w, QStringLiteral("cbotip5otvet_%1").arg(i))),
                  QStringLiteral("Место %1").arg(i + 1));
    // The strip's numbers as questions, with the one on screen and the answered ones said.
    show(w, 2);
    c<QCheckBox>(w, "Chk1_0")->setChecked(true);
    press(w);
    show(w, 4);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(strip(w));
    ASSERT_TRUE(table && table->tableInterface());
    const struct {
        int position;
        const char* description;
    } cells[] = {{1, "ответа нет"}, {2, "ответ записан"}, {4, "на экране, ответа нет"}};
    for (const auto& cell : cells) {
        QAccessibleInterface* a = table->tableInterface()->cellAt(0, cell.position);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Вопрос %1").arg(cell.position));
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(cell.description));
    }
}

}  // namespace

namespace {

// Notes, each time the verdict appears, where the keyboard is and whether the screen is enabled.
class VerdictWatch final : public QObject {
public:
    QStringList seen;  // "control enabled|disabled" at each showing
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(o);
            QWidget* f = QApplication::focusWidget();
            seen << ((f && f->isVisible() ? f->objectName() : QStringLiteral("nowhere")) + QLatin1Char(' ') +
                     (w->window()->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")));
        }
        return false;
    }
};

// Recording by Enter from wherever the keyboard is: the next question's answer takes the keyboard
// when it was on the answer before, never a "<" that Enter would press; the recording button
// keeps it where it had it. While the verdict shows, the keyboard stays where it was on a control
// that shows (the screen is not disabled), with the verdict or without.
TEST_F(Keys, AfterRecordingTheKeyboardIsOnTheNextAnswer) {
    const struct {
        bool indik;
        const char* focus[5];  // after recording question 1..5 by Enter
    } cases[] = {
        {false, {"cmdrecnext", "txttip3otvet", "Cbotip4otvet_0", "cbotip5otvet_0", "cmdrecnext"}},
        {true, {"cmdrecnext", "txttip3otvet", "Cbotip4otvet_0", "cbotip5otvet_0", "cmdrecnext"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.indik);
        env.closeScreens();
        env.messages.clear();  // the question of the screen closed
        TestSpec t;
        t.scenario = QStringLiteral("Пять видов");
        t.naprav = true;
        t.indik = k.indik;
        start(t, {kind1Capital(), kind2Even(), kind3Capital(), kind4Capitals(), kind5Day(), kind1Capital()});
        frmtest* w = openActive();
        ASSERT_TRUE(w);
        VerdictWatch verdict;
        env.child<QLabel>(w, QStringLiteral("lblindikator"))->installEventFilter(&verdict);
        const std::function<void()> answers[] = {
            [&] { pick(w, QStringLiteral("Москва")); },
            [&] {
                tick(w, {QStringLiteral("2"), QStringLiteral("4")});
            },
            [&] { type(w, QStringLiteral("Москва")); },
            [&] {
                match(w, {{QStringLiteral("Италия"), QStringLiteral("Рим")}});
            },
            [&] {
                order(w, {QStringLiteral("Утро"), QStringLiteral("День"), QStringLiteral("Вечер")});
            },
        };
        for (int q = 0; q < 5; ++q) {
            answers[q]();
            support::press(w, Qt::Key_Return);
            support::flushDeletes();
            EXPECT_EQ(records(), q + 1);
            EXPECT_EQ(shown(w), QStringLiteral("вопрос № %1 из 6").arg(q + 2));
            QWidget* f = QApplication::focusWidget();
            EXPECT_EQ(f ? f->objectName() : QStringLiteral("nowhere"), QString::fromLatin1(k.focus[q]));
        }
        EXPECT_EQ(env.messages.shown, QStringList());
        // The keyboard during each verdict: where the answer was recorded from.
        EXPECT_EQ(verdict.seen,
                  k.indik
                      ? QStringList({QStringLiteral("cmdrecnext enabled"), QStringLiteral("cmdrecnext enabled"),
                                     QStringLiteral("txttip3otvet enabled"), QStringLiteral("Cbotip4otvet_0 enabled"),
                                     QStringLiteral("cbotip5otvet_0 enabled")})
                      : QStringList());
    }
}

// The arrows choose among the options as they move, round the ends; Enter records the choice.
TEST_F(Keys, ArrowsChooseTheOptionTheyMoveTo) {
    TestSpec t;
    t.scenario = QStringLiteral("Один ответ");
    start(t, {kind1Capital(), kind1Capital()});
    frmtest* w = openActive();
    ASSERT_TRUE(w);
    c<QWidget>(w, "Opt1_0")->setFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        const char* chosen;
    } steps[] = {{Qt::Key_Down, "Opt1_1"}, {Qt::Key_Down, "Opt1_2"}, {Qt::Key_Up, "Opt1_1"},
                 {Qt::Key_Left, "Opt1_0"}, {Qt::Key_Up, "Opt1_3"},   {Qt::Key_Right, "Opt1_0"}};
    for (const auto& s : steps) {
        support::press(w, s.key);
        SCOPED_TRACE(s.chosen);
        EXPECT_EQ(QApplication::focusWidget(), c<QWidget>(w, s.chosen));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(i))->isChecked(),
                      QStringLiteral("Opt1_%1").arg(i) == QLatin1String(s.chosen));
    }
    const QString text = label(w, "Lbltip1alotvet_0")->text();
    support::press(w, Qt::Key_Return);
    support::flushDeletes();
    EXPECT_EQ(env.messages.shown, QStringList());
    EXPECT_EQ(records(), 1);
    EXPECT_TRUE(record(0).startsWith(
        QStringLiteral("itog=%1 ").arg(text == QStringLiteral("Москва") ? itog::Right : itog::Wrong)))
        << record(0).toStdString();
}

}  // namespace
