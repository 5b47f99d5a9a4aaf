// The answer panels alone, without the test screen: each kind shows its options under its design
// names, takes the automaton's answer and reads back what the controls hold; a click on an
// option's text or a list entry chosen sends the focus to the recording button; the kind's
// controls hide and disable with it, and the other kinds' stay untouched.
#include "exam/screen/answerpanels.h"
#include "exam/rules/kinds.h"
#include "support/printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace exam;

namespace {

// A question of the kind with three options (and three right-column texts for matching), shown
// in their own order.
AttemptState question(int kind) {
    AttemptState st;
    QuestionState& c = st.cur;
    c.tipotvet = kind;
    c.nalotvet = 3;
    c.nsootvet = kind == 4 ? 3 : 0;
    c.masalrnd.resize(3);
    c.massootrnd.resize(3);
    for (int k = 1; k <= 3; ++k) {
        c.masaltext(k) = QStringLiteral("вариант %1").arg(k);
        c.massoottext(k) = QStringLiteral("пара %1").arg(k);
        c.masalrnd(k) = k;
        c.massootrnd(k) = k;
    }
    c.ntopotvet = 600;
    return st;
}

struct Case {
    int kind;
    QStringList shown;   // controls shown for three options
    QStringList hidden;  // the kind's controls beyond them
    automaton::Answer answer;
    AnswerInput expected;
    QString logged;  // the log entry take() gives
};

automaton::Answer answer(int kind) {
    automaton::Answer a;
    a.tipotvet = kind;
    a.entry = QStringLiteral("entry");
    return a;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    Case one{1, {"Opt1_0", "Opt1_2", "Lbltip1alotvet_2"}, {"Opt1_3", "Lbltip1alotvet_7"}, answer(1), {}, "entry"};
    one.answer.slot = 2;
    one.expected.chosenSlot = 2;
    out.push_back(one);
    Case several{2, {"Chk1_0", "Chk1_2", "lbltip2alotvet_2"}, {"Chk1_3", "lbltip2alotvet_8"}, answer(2), {}, "entry"};
    several.answer.ticked = {3, 1};
    several.expected.ticked = {true, false, true};
    out.push_back(several);
    Case typed{3, {"lbltip3vvedite", "txttip3otvet"}, {}, answer(3), {}, "O'Brien"};
    typed.answer.typed = QStringLiteral("O'Brien");
    typed.expected.typed = QStringLiteral("O'Brien");
    out.push_back(typed);
    Case matching{4,
                  {"lbltip4alotvet_2", "lbltip4soot_2", "Pictip4", "Cbotip4otvet_2", "lbltip4otvet_2"},
                  {"Cbotip4otvet_3", "lbltip4soot_3", "lbltip4alotvet_4"},
                  answer(4),
                  {},
                  "entry"};
    matching.answer.entries = {2, 3, 1};
    matching.expected.boxes = QStringList{"б", "в", "а"};
    out.push_back(matching);
    Case ordering{5,
                  {"lbltip5alotvet_2", "Pictip5", "cbotip5otvet_2", "lbltip5otvet_2"},
                  {"cbotip5otvet_3", "lbltip5alotvet_8"},
                  answer(5),
                  {},
                  "entry"};
    ordering.answer.entries = {3, 1, 2};
    ordering.expected.boxes = QStringList{"3", "1", "2"};
    out.push_back(ordering);
    return out;
}

QWidget* named(const QWidget& area, const QString& name) {
    QWidget* w = area.findChild<QWidget*>(name);
    EXPECT_TRUE(w) << name.toStdString();
    return w;
}

}  // namespace

TEST(AnswerPanels, EachKindShowsTakesAndReadsItsAnswer) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.kind);
        QWidget area;
        area.resize(800, 600);
        AnswerPanels panels(&area);
        area.show();
        AnswerPanel* p = panels.panel(c.kind);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->kind(), c.kind);
        EXPECT_FALSE(p->hint().isEmpty());
        const AttemptState st = question(c.kind);
        p->present(st);
        for (const QString& n : c.shown) {
            QWidget* w = named(area, n);
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->isVisible()) << n.toStdString();
            EXPECT_TRUE(w->isEnabled()) << n.toStdString();
        }
        for (const QString& n : c.hidden) EXPECT_TRUE(named(area, n)->isHidden()) << n.toStdString();
        // Nothing chosen yet: the read answer is empty.
        const AnswerInput before = p->read(st.cur);
        EXPECT_EQ(before.chosenSlot, 0);
        EXPECT_FALSE(before.ticked.contains(true));
        EXPECT_TRUE(before.typed.isEmpty());
        for (const QString& b : before.boxes) EXPECT_TRUE(b.isEmpty());

        EXPECT_EQ(p->take(c.answer), c.logged);
        const AnswerInput in = p->read(st.cur);
        EXPECT_EQ(in.chosenSlot, c.expected.chosenSlot);
        EXPECT_EQ(in.ticked, c.expected.ticked);
        EXPECT_EQ(in.typed, c.expected.typed);
        EXPECT_EQ(in.boxes, c.expected.boxes);
        // The kind's rules give the same answer for the automaton's, and take it for the same.
        const KindRules* rules = kindRules(c.kind);
        ASSERT_TRUE(rules);
        const AnswerInput drawn = rules->input(c.answer, st.cur, st.masbukva);
        EXPECT_EQ(drawn.chosenSlot, in.chosenSlot);
        EXPECT_EQ(drawn.ticked, in.ticked);
        EXPECT_EQ(drawn.typed, in.typed);
        EXPECT_EQ(drawn.boxes, in.boxes);
        EXPECT_TRUE(rules->same(in, c.expected));
        EXPECT_FALSE(rules->same(in, before));

        // showAnswer() is the inverse of read(): on a fresh presentation the answer comes back.
        p->present(st);
        EXPECT_TRUE(rules->same(p->read(st.cur), before));
        p->showAnswer(c.expected);
        EXPECT_TRUE(rules->same(p->read(st.cur), c.expected));

        // The panel covers its visible controls from the area's corner, below the question.
        p->fit();
        for (const QString& n : c.shown) {
            QWidget* w = named(area, n);
            EXPECT_TRUE(p->geometry().contains(w->mapTo(&area, w->rect().bottomRight()))) << n.toStdString();
        }
        // The other kinds are left as they were: hidden.
        for (AnswerPanel* other : panels.all())
            if (other != p) EXPECT_TRUE(other->childrenRect().isEmpty()) << other->kind();

        p->disableControls();
        // Every control that takes input is disabled (the texts of matching and ordering stay as
        // they were, as the design has it).
        for (const QString& n : c.shown) {
            QWidget* w = named(area, n);
            if (w->focusPolicy() != Qt::NoFocus) EXPECT_FALSE(w->isEnabled()) << n.toStdString();
        }
        p->hideControls();
        for (const QString& n : c.shown) EXPECT_TRUE(named(area, n)->isHidden()) << n.toStdString();
        EXPECT_EQ(panels.panel(0), nullptr);
        EXPECT_EQ(panels.panel(6), nullptr);
    }
}

// A list's text that is none of its entries (typed into the editable list) is shown as it stood.
TEST(AnswerPanels, ShowAnswerKeepsATypedListTextAsItStood) {
    for (int kind : {tipotvet::Matching, tipotvet::Ordering}) {
        SCOPED_TRACE(kind);
        QWidget area;
        AnswerPanels panels(&area);
        AnswerPanel* p = panels.panel(kind);
        const AttemptState st = question(kind);
        p->present(st);
        AnswerInput in;
        in.boxes = QStringList{QStringLiteral("Б "), QString(), QStringLiteral("07")};
        p->showAnswer(in);
        EXPECT_EQ(p->read(st.cur).boxes, in.boxes);
    }
}

TEST(AnswerPanels, AnOptionsTextSendsTheFocusToTheRecordingButtonAListChangedByKeysDoesNot) {
    QWidget area;
    area.resize(800, 600);
    AnswerPanels panels(&area);
    area.show();
    for (int kind : {1, 2}) {
        AnswerPanel* p = panels.panel(kind);
        p->present(question(kind));
        QSignalSpy spy(p, &AnswerPanel::toRecordButton);
        const QString text = kind == 1 ? QStringLiteral("Lbltip1alotvet_1") : QStringLiteral("lbltip2alotvet_1");
        auto* l = area.findChild<QLabel*>(text);
        ASSERT_TRUE(l);
        QTest::mouseClick(l, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1) << kind;
        if (kind == 1) EXPECT_TRUE(area.findChild<QRadioButton*>("Opt1_1")->isChecked());
        auto* box = area.findChild<QCheckBox*>("Chk1_1");
        if (kind == 2) {
            EXPECT_TRUE(box->isChecked());
            QTest::mouseClick(l, Qt::LeftButton);  // a second click clears it again
            EXPECT_FALSE(box->isChecked());
        }
        // A disabled text does nothing.
        p->disableControls();
        const int clicks = spy.count();
        QTest::mouseClick(l, Qt::LeftButton);
        EXPECT_EQ(spy.count(), clicks) << kind;
        p->hideControls();
    }
    AnswerPanel* p = panels.panel(5);
    p->present(question(5));
    QSignalSpy spy(p, &AnswerPanel::toRecordButton);
    auto* cb = area.findChild<QComboBox*>("cbotip5otvet_0");
    ASSERT_TRUE(cb);
    // A list entry taken by the keys, or from the typed text, keeps the focus in the box.
    Q_EMIT cb->activated(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}
