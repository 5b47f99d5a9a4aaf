// The application's look: the focus frame follows the focus on every kind of control, the
// default button carries a mark of its own, and a message box is wide enough for its title.
#include "ui/look.h"
#include "ui/messages.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// The look is installed once for the whole program, as the workstation does.
void installOnce() {
    static bool done = false;
    if (!done) look::install(*qApp);
    done = true;
}

QColor focusColour() { return QColor::fromRgb(QRgb(look::kFocusColour)); }
QColor defaultColour() { return QColor::fromRgb(QRgb(look::kDefaultColour)); }

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}

struct Window {
    QWidget w;
    QLineEdit* edit = new QLineEdit(&w);
    QComboBox* combo = new QComboBox(&w);
    QListWidget* list = new QListWidget(&w);
    QCheckBox* check = new QCheckBox(QStringLiteral("Флажок"), &w);
    QPushButton* plain = new QPushButton(QStringLiteral("Обычная"), &w);
    QPushButton* def = new QPushButton(QStringLiteral("По умолчанию"), &w);
    Window() {
        auto* lay = new QVBoxLayout(&w);
        combo->addItems({QStringLiteral("один"), QStringLiteral("два")});
        list->addItems({QStringLiteral("первый"), QStringLiteral("второй")});
        for (QWidget* c : std::initializer_list<QWidget*>{edit, combo, list, check, plain, def}) lay->addWidget(c);
        def->setDefault(true);
        w.resize(400, 400);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST(Look, TheFocusFrameRingsTheFocusedControlOfEveryKind) {
    installOnce();
    Window win;
    for (QWidget* c : std::initializer_list<QWidget*>{win.edit, win.combo, win.list, win.check, win.plain, win.def}) {
        SCOPED_TRACE(c->metaObject()->className());
        c->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QWidget* frame = look::focusFrameOf(&win.w);
        ASSERT_NE(frame, nullptr);
        const QRect control(c->mapTo(&win.w, QPoint(0, 0)), c->size());
        // Around the control, just outside it, and above its neighbours.
        EXPECT_TRUE(frame->geometry().contains(control));
        EXPECT_EQ(frame->geometry(), control.adjusted(-3, -3, 3, 3));
        EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(frame->focusPolicy(), Qt::NoFocus);
        // Seen: the frame's colour on the window's picture, left of the control and under it.
        const QImage shot = win.w.grab().toImage();
        EXPECT_TRUE(near(shot.pixelColor(control.left() - 2, control.center().y()), focusColour()));
        EXPECT_TRUE(near(shot.pixelColor(control.center().x(), control.bottom() + 2), focusColour()));
    }
    // The frame follows a control that moves, and goes with the focus out of the window.
    win.edit->setFocus();
    QApplication::processEvents();
    win.w.layout()->setContentsMargins(40, 40, 40, 40);
    win.w.layout()->activate();
    QApplication::processEvents();
    EXPECT_EQ(look::focusFrameOf(&win.w)->geometry(),
              QRect(win.edit->mapTo(&win.w, QPoint(0, 0)), win.edit->size()).adjusted(-3, -3, 3, 3));
    win.edit->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(look::focusFrameOf(&win.w), nullptr);
}

TEST(Look, TheDefaultButtonIsMarkedOtherwiseThanTheFocusedOne) {
    installOnce();
    Window win;
    win.edit->setFocus();
    QApplication::processEvents();
    const QImage def = win.def->grab().toImage(), plain = win.plain->grab().toImage();
    const QPoint inner(3, def.height() / 2);
    EXPECT_TRUE(near(def.pixelColor(inner), defaultColour())) << def.pixelColor(inner).name().toStdString();
    EXPECT_FALSE(near(plain.pixelColor(inner), defaultColour())) << plain.pixelColor(inner).name().toStdString();
    // The two marks differ in colour, so a focused default button shows both.
    EXPECT_FALSE(near(focusColour(), defaultColour()));
    win.def->setFocus();
    QApplication::processEvents();
    const QImage shot = win.w.grab().toImage();
    const QRect r(win.def->mapTo(&win.w, QPoint(0, 0)), win.def->size());
    EXPECT_TRUE(near(shot.pixelColor(r.left() - 2, r.center().y()), focusColour()));
    EXPECT_TRUE(near(shot.pixelColor(r.left() + 3, r.center().y()), defaultColour()));
}

TEST(Look, OneFontForEveryWindow) {
    installOnce();
    EXPECT_EQ(QApplication::font().family(), look::font().family());
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 9.75);
    for (look::Size s : {look::Size::Small, look::Size::Normal, look::Size::Large}) {
        EXPECT_EQ(look::font(s).family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(look::font(s).stretch(), QFont::Unstretched) << "no condensed face";
    }
}

TEST(Look, AMessageBoxIsWideEnoughForItsTitle) {
    installOnce();
    WidgetMessages boxes;
    int width = 0;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        title = box->windowTitle();
        box->accept();
    });
    boxes.ok(QStringLiteral("Да"));  // the shortest text makes the narrowest box
    EXPECT_FALSE(title.isEmpty());
    EXPECT_GE(width, leastBoxWidth());
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GT(leastBoxWidth(), QFontMetrics(bold).horizontalAdvance(title));
}

}  // namespace
