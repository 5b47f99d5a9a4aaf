// What a screen reader is told unasked: an alert label (its role, its name the text it shows,
// shown anew for the same text), the announcer's line and its 10 seconds, every message box's
// text and the waiting note; and the boxes' buttons in Russian.
#include "ui/announce.h"
#include "platform/clock.h"
#include "ui/messages.h"
#include "ui/timer.h"
#include "ui/waitnote.h"
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Counts the showings of one widget.
class Showings final : public QObject {
public:
    int count = 0;
    // Returning false passes the event on, so the label is still shown as usual and the filter
    // only counts.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++count;
        return false;
    }
};

TEST(Announce, AnAlertIsShownAnewAndNamedByItsText) {
    QWidget window;
    auto* line = new QLabel(&window);
    TestClock clock(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0)));
    Announcer a(clock, line);
    Showings shown;
    line->installEventFilter(&shown);
    // A child hidden explicitly does not appear with its parent, so window.show() adds nothing to
    // the count and the 2 expected below come from the two announcements alone.
    line->hide();
    window.show();
    EXPECT_TRUE(isAlert(line));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(line);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::AlertMessage);
    EXPECT_FALSE(reader->state().focusable);

    a.announce(QStringLiteral("Осталось 10 минут"));
    a.announce(QStringLiteral("Осталось 10 минут"));  // the same again: a new showing
    EXPECT_EQ(shown.count, 2);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Осталось 10 минут"));
    EXPECT_EQ(a.said(), (QStringList{QStringLiteral("Осталось 10 минут"), QStringLiteral("Осталось 10 минут")}));
    // Gone after its 10 seconds; a line shown until further notice stays.
    EXPECT_EQ(a.timer()->interval(), Announcer::kShowMs);
    // The test clock is moved by hand and the timer fired directly, so the line's time runs out
    // without the test waiting for it.
    clock.advance(Announcer::kShowMs);
    a.timer()->fire();
    EXPECT_FALSE(line->isVisible());
    // A duration of 0 means no time limit: the timer must not be left running from the earlier
    // announcements, or it would take this line away.
    a.announce(QStringLiteral("Время на тест продлено на 5 мин."), 0);
    EXPECT_FALSE(a.timer()->running());
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Время на тест продлено на 5 мин."));

    // A label that had an accessible object before it became an alert gets the alert's.
    auto* other = new QLabel(QStringLiteral("Верно"), &window);
    other->show();
    // This query makes Qt create and cache an accessible object for the plain label, so it has to
    // come before makeAlert(); otherwise the replacing of a cached object would not be tested.
    EXPECT_NE(QAccessible::queryAccessibleInterface(other)->role(), QAccessible::AlertMessage);
    makeAlert(other);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(other)->role(), QAccessible::AlertMessage);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(other)->text(QAccessible::Name), QStringLiteral("Верно"));
}

TEST(Announce, MessageBoxesAndTheWaitingNoteAreAlertsWithRussianButtons) {
    WidgetMessages boxes;
    struct Seen {
        bool alert = false;
        QString name;
        QStringList buttons;
    };
    QVector<Seen> seen;
    // Runs inside the open box's own event loop: records what a reader would find there, then
    // clicks a button, which ends the box and lets the blocked call return. Without a given button
    // it clicks the first one.
    auto look = [&](QAbstractButton* press) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        Seen s;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        s.alert = isAlert(label);
        s.name = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        for (QAbstractButton* b : box->buttons()) s.buttons << b->text();
        seen << s;
        (press ? press : box->buttons().first())->click();
    };
    // The timer is queued before the box opens because ok() blocks until the box is closed; the
    // box's event loop then delivers the timer.
    QTimer::singleShot(0, [&] { look(nullptr); });
    boxes.ok(QStringLiteral("Пароль неверен"));
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Found by its text. Were there no such button, cancel would stay null, look() would press
        // the first button and the Choice::Cancel expected below would fail.
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == kCancelText) cancel = b;
        look(cancel);
    });
    EXPECT_EQ(boxes.retryCancel(QStringLiteral("База данных занята")), Choice::Cancel);
    QTimer::singleShot(0, [&] { look(nullptr); });
    EXPECT_EQ(boxes.retryCancel(QStringLiteral("База данных занята")), Choice::Retry);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].alert);
    EXPECT_EQ(seen[0].name, QStringLiteral("Пароль неверен"));
    EXPECT_EQ(seen[0].buttons, QStringList{QStringLiteral("ОК")});
    // The Latin O (U+004F) looks the same on the screen, so the code point is compared as well.
    EXPECT_EQ(seen[0].buttons[0].at(0).unicode(), 0x041E) << "a Cyrillic О";
    EXPECT_EQ(seen[1].buttons, (QStringList{QStringLiteral("Повторить"), QStringLiteral("Отмена")}));

    WidgetWaitNote note;
    note.show(QStringLiteral("Ожидание базы данных … 1 с"));
    auto* label = qobject_cast<QLabel*>(QApplication::topLevelWidgets().last());
    // The order of the top-level widgets is not relied on: the note's label is picked by its
    // object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("waitnote")) label = qobject_cast<QLabel*>(w);
    ASSERT_TRUE(label);
    EXPECT_TRUE(isAlert(label));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::AlertMessage);
    note.hide();
}

}  // namespace
