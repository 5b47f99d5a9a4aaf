// The screens under a real X server and window manager (Xvfb and openbox, run by
// tests/package/with_openbox.sh), typed into and clicked with xdotool as an examinee would: the
// sign-in by the mouse and by the keyboard, and the windows placed in the middle of the screen
// every time. With ZV_SCREENSHOTS naming a folder, the screens of the road are also shot there
// (NAME_WIDTHxHEIGHT.png) on a demonstration data directory.
//
// Anywhere without an X display the tests skip.
#include "support/realx.h"
#include "exam/frmtest_support.h"
#include "startup/variable.h"
#include "support/fixture.h"
#include "support/printers.h"
#include "ui/look.h"
#include "ui/messages.h"
#include "zorvet-db/demo.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using support::Env;
using support::RealX;
using support::ScreenId;

// The window's frame (the title bar too) in the middle of the screen's free area.
::testing::AssertionResult centred(QWidget* w) {
    const QRect free = w->screen()->availableGeometry();
    const QPoint d = w->frameGeometry().center() - free.center();
    if (std::abs(d.x()) <= 2 && std::abs(d.y()) <= 16) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " frame at " << w->frameGeometry().x()
                                         << "," << w->frameGeometry().y() << " size " << w->frameGeometry().width()
                                         << "x" << w->frameGeometry().height() << ", off the middle by " << d.x() << ","
                                         << d.y();
}

// The workstation's look, as the program sets it at its start.
class Look : public ::testing::Environment {
public:
    void SetUp() override { platform::look::install(*qApp); }
};
const auto* const look = ::testing::AddGlobalTestEnvironment(new Look);

QString current(Env& env) { return env.nav.current() ? env.nav.current()->objectName() : QString(); }

TEST(RealX, SignInByMouseAndByKeyboardAndTheWindowStaysCentred) {
    RealX x;
    if (!x.available()) GTEST_SKIP() << x.why().toStdString();
    Env env;
    const int g = env.w().group(QStringLiteral("Группа А"));
    env.w().user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
                 QStringLiteral("secret7"));

    QWidget* w = env.nav.open(ScreenId::frmname2);
    ASSERT_TRUE(x.ready(w));
    EXPECT_TRUE(centred(w));
    auto* pass = env.child<QLineEdit>(w, QStringLiteral("txtpass"));

    // The mouse: a wrong password, then the right one typed over it (the wrong one is selected).
    x.click(pass);
    x.type(QStringLiteral("wrong1"));
    EXPECT_EQ(pass->text(), QStringLiteral("wrong1"));
    x.click(env.child<QPushButton>(w, QStringLiteral("cmdbegin")));
    ASSERT_TRUE(RealX::until([&] { return !env.messages.shown.isEmpty(); }));
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Пароль неверен")});
    EXPECT_EQ(pass->selectedText(), QStringLiteral("wrong1"));
    x.type(QStringLiteral("secret7"));
    EXPECT_EQ(pass->text(), QStringLiteral("secret7"));
    x.click(env.child<QPushButton>(w, QStringLiteral("cmdbegin")));
    ASSERT_TRUE(RealX::until([&] { return current(env) == QStringLiteral("frmmenu"); }));

    // Re-registration: the sign-in window in the middle again, not in a corner.
    QWidget* m = env.nav.current();
    ASSERT_TRUE(x.ready(m));
    x.click(env.child<QPushButton>(m, QStringLiteral("cmdregback")));
    ASSERT_TRUE(RealX::until([&] { return current(env) == QStringLiteral("frmname2"); }));
    support::flushDeletes();
    w = env.nav.current();
    ASSERT_TRUE(x.ready(w));
    EXPECT_TRUE(centred(w));

    // The keyboard alone: Tab from the group list to the surname list and the password box,
    // then Tab to the button and Enter on it.
    EXPECT_TRUE(RealX::until([&] { return w->focusWidget() && w->focusWidget()->objectName() == u"dbcnamgroup"; }));
    x.keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    pass = env.child<QLineEdit>(w, QStringLiteral("txtpass"));
    EXPECT_TRUE(RealX::until([&] { return pass->hasFocus(); }));
    x.type(QStringLiteral("secret7"));
    x.keys({QStringLiteral("Tab")});
    EXPECT_TRUE(RealX::until([&] { return env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->hasFocus(); }));
    x.keys({QStringLiteral("Return")});
    EXPECT_TRUE(RealX::until([&] { return current(env) == QStringLiteral("frmmenu"); }));
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Пароль неверен")}) << "no second box";
}

// Every visible control of a screen lies inside its window.
void expectInside(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisible() || c->window() != w || c->objectName().isEmpty() || c->size().isEmpty()) continue;
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        EXPECT_TRUE(w->rect().contains(r)) << w->objectName().toStdString() << "/" << c->objectName().toStdString();
    }
}

TEST(RealX, TheScreensOfTheRoadAsTheyAreSeen) {
    RealX x;
    if (!x.available()) GTEST_SKIP() << x.why().toStdString();
    const QString dir = qEnvironmentVariable("ZV_SCREENSHOTS");
    Env env;
    demo::fill(env.data, env.clock.now());
    const auto users = env.w().select(QStringLiteral("test"),
                                      QStringLiteral("SELECT polsovatelid FROM polsovateli ORDER BY polsovatelid"));
    variable::varpolsovatelid = users.value(0).value(0).toLongLong();
    const QSize size = QGuiApplication::primaryScreen()->size();
    auto shoot = [&](QWidget* w, const QString& name) {
        ASSERT_TRUE(x.ready(w)) << name.toStdString();
        expectInside(w);
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    };
    QWidget* signIn = env.nav.open(ScreenId::frmname2);
    shoot(signIn, QStringLiteral("frmname2"));
    // A message box with the shortest of texts: its title whole in the title bar.
    platform::WidgetMessages boxes;
    boxes.setParent(signIn);
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shoot(box, QStringLiteral("message"));
        EXPECT_GE(box->width(), platform::leastBoxWidth());
        box->accept();
    });
    boxes.ok(QStringLiteral("Пароль неверен"));
    env.closeScreens();
    QWidget* m = env.nav.open(ScreenId::frmmenu);
    env.child<QPushButton>(m, QStringLiteral("cmdregpass"))->click();
    shoot(m, QStringLiteral("frmmenu"));
    env.closeScreens();
    QWidget* c = env.nav.open(ScreenId::frmscen2);
    shoot(c, QStringLiteral("frmscen2"));
    env.child<QPushButton>(c, QStringLiteral("cmdscenario"))->click();
    support::flushDeletes();
    env.closeScreens();
    env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE oprosi SET prerivan = 3 WHERE oprosid = ?"),
                 {variable::varopros});
    shoot(env.nav.open(ScreenId::frmscenold), QStringLiteral("frmscenold"));
    env.closeScreens();
    // A finished attempt of a rating test, its tabs shown.
    env.w().exec(QStringLiteral("test"),
                 QStringLiteral("UPDATE oprosi SET prerivan = 1, nvopr = 10, npravil = 7, procent = 70 "
                                "WHERE oprosid = ?"),
                 {variable::varopros});
    variable::varaut = true;
    shoot(env.nav.open(ScreenId::frmresultat), QStringLiteral("frmresultat"));
    env.closeScreens();
    shoot(env.nav.open(ScreenId::Frmpath), QStringLiteral("Frmpath"));
    env.closeScreens();
}

// The test screen under the mouse and keys: a letter typed into a matching box, then one click on
// another box and one on "Запись ответа", each acting at once; a double-click on the button
// records one answer and leaves the next question unanswered, without "Ответ не дан".
class RealXTest : public ft::Screen {
public:
    // The slot of the left text and the letter under which the right text is shown.
    QPair<int, QString> slotOf(frmtest* w, const QString& left, const QString& right) {
        static const QString letters[6] = {QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"),
                                           QStringLiteral("г"), QStringLiteral("д"), QStringLiteral("е")};
        int slot = -1, row = -1;
        for (int i = 0; i < 5; ++i)
            if (label(w, QStringLiteral("lbltip4alotvet_%1").arg(i))->text() == left) slot = i;
        for (int j = 0; j < 6; ++j)
            if (label(w, QStringLiteral("lbltip4soot_%1").arg(j))->text() == right) row = j;
        return {slot, row < 0 ? QString() : letters[row]};
    }
};

TEST_F(RealXTest, TypedIntoAMatchingBoxTheNextClicksActAtOnce) {
    RealX x;
    if (!x.available()) GTEST_SKIP() << x.why().toStdString();
    ft::TestSpec t;
    t.scenario = QStringLiteral("Мышью");
    start(t, {ft::kind4Capitals(), ft::kind4Capitals(), ft::kind1Capital()});
    frmtest* w = open();
    ASSERT_TRUE(x.ready(w));
    const auto [fr, pa] = slotOf(w, QStringLiteral("Франция"), QStringLiteral("Париж"));
    const auto [it, ro] = slotOf(w, QStringLiteral("Италия"), QStringLiteral("Рим"));
    ASSERT_GE(fr, 0);
    ASSERT_GE(it, 0);
    auto* first = c<QComboBox>(w, QStringLiteral("Cbotip4otvet_%1").arg(fr));
    auto* second = c<QComboBox>(w, QStringLiteral("Cbotip4otvet_%1").arg(it));
    // Into the text of the box, as one clicks to type.
    x.click(first->lineEdit());
    x.type(pa);
    EXPECT_EQ(first->currentText(), pa);
    // The first click on another box takes the keyboard there at once.
    x.click(second->lineEdit());
    EXPECT_EQ(QApplication::focusWidget(), second);
    x.type(ro);
    EXPECT_EQ(second->currentText(), ro);
    // One click on "Запись ответа" records the answer.
    x.click(c<QPushButton>(w, QStringLiteral("cmdrecnext")));
    ASSERT_TRUE(RealX::until([&] { return records() == 1; }));
    EXPECT_EQ(record(0).left(6), QStringLiteral("itog=0"));  // Испания left unmatched
    EXPECT_EQ(label(w, QStringLiteral("lblindvopros"))->text(), QStringLiteral("вопрос № 2 из 3"));

    // The second question: an entry chosen in the open list hands the focus to the button; a
    // letter typed, then a double-click on the button records the answer once.
    const auto [fr2, pa2] = slotOf(w, QStringLiteral("Франция"), QStringLiteral("Париж"));
    auto* box = c<QComboBox>(w, QStringLiteral("Cbotip4otvet_%1").arg(fr2));
    box->setFocus();
    box->showPopup();
    ASSERT_TRUE(RealX::until([&] { return box->view()->isVisible(); }));
    x.clickAt(box->view()->viewport(), box->view()->visualRect(box->view()->model()->index(1, 0)).center());
    ASSERT_TRUE(RealX::until([&] { return QApplication::focusWidget() == c<QPushButton>(w, "cmdrecnext"); }));
    EXPECT_EQ(box->currentText(), QStringLiteral("а"));
    // A click on the arrow opens the list; a letter typed closes it and goes into the box.
    x.clickAt(box, QPoint(box->width() - 4, box->height() / 2));
    ASSERT_TRUE(RealX::until([&] { return box->view()->isVisible(); }));
    x.type(pa2);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(box->currentText(), QStringLiteral("а") + pa2);
    box->lineEdit()->selectAll();
    x.type(pa2);
    EXPECT_EQ(box->currentText(), pa2);
    auto* rec = c<QPushButton>(w, QStringLiteral("cmdrecnext"));
    support::Releases releases(rec);
    x.doubleClick(rec);
    // Both presses of the double-click taken by the program before it is judged.
    ASSERT_TRUE(RealX::until([&] { return releases.count() == 2; }));
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(label(w, QStringLiteral("lblindvopros"))->text(), QStringLiteral("вопрос № 3 из 3"));
    EXPECT_EQ(env.messages.shown, QStringList());
}

// The test screen as an examinee sees it on this display: a question of each answer kind, a
// picture question and the number strip of 30 questions, with the whole-test countdown; nothing
// outside the window, no scroll bar (the strip's on a screen of today). With ZV_SCREENSHOTS, one picture of each
// (frmtest_KIND_WIDTHxHEIGHT.png).
TEST_F(RealXTest, TheTestScreenAsItIsSeen) {
    RealX x;
    if (!x.available()) GTEST_SKIP() << x.why().toStdString();
    const QString dir = qEnvironmentVariable("ZV_SCREENSHOTS");
    const QSize size = QGuiApplication::primaryScreen()->size();
    QImage picture(360, 240, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    {
        QPainter p(&picture);
        p.fillRect(40, 40, 120, 80, Qt::yellow);
        p.drawText(QRect(0, 150, 360, 60), Qt::AlignCenter, QStringLiteral("Рисунок"));
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    picture.save(&buf, "PNG");
    QVector<ft::QuestionSpec> qs = {ft::kind1Capital(),  ft::kind2Even(), ft::kind3Capital(),
                                    ft::kind4Capitals(), ft::kind5Day(),  ft::kind1Capital()};
    qs[5].tipvopros = 2;
    for (int i = qs.size() + 1; i <= 30; ++i)
        qs << ft::question(1, QStringLiteral("Вопрос %1").arg(i),
                           {ft::option("да", 1, true, 1), ft::option("нет", 2, false, 0)});
    ft::TestSpec t;
    t.scenario = QStringLiteral("Экран теста");
    t.naprav = true;
    t.numvop = 30;
    t.limscen = true;
    t.timescen = QTime(0, 45, 0);
    start(t, qs);
    env.w().picture(vids[5], png);
    frmtest* w = open();
    ASSERT_TRUE(x.ready(w));
    const char* const kinds[] = {"kind1", "kind2", "kind3", "kind4", "kind5", "picture"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kinds[i]);
        if (i == 1) {
            // The strip with answered positions: the first answered, the second on screen.
            pick(w, QStringLiteral("Москва"));
            press(w);
        } else if (i > 1) {
            c<QPushButton>(w, "Cmdnext")->click();
        }
        ASSERT_TRUE(RealX::until([&] { return w->isVisible() && w->isActiveWindow(); }));
        QApplication::processEvents();
        expectInside(w);
        auto* area = c<QScrollArea>(w, "scrollvopros");
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        // The 30 numbers whole on a screen of today (a smaller one scrolls them).
        if (size.width() >= 1366) EXPECT_FALSE(c<QTableWidget>(w, "fgdlift")->horizontalScrollBar()->isVisible());
        if (dir.isEmpty()) continue;
        QDir().mkpath(dir);
        const QString file =
            QStringLiteral("%1/frmtest_%2_%3x%4.png").arg(dir, kinds[i]).arg(size.width()).arg(size.height());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    }
    // The announcement line (F2, a time warning) within the window, over no other control.
    w->sayTimeNow();
    QLabel* line = label(w, "lblannounce");
    ASSERT_TRUE(line->isVisible());
    ASSERT_TRUE(x.ready(w));
    expectInside(w);
    const QRect at(line->mapTo(w, QPoint(0, 0)), line->size());
    for (QWidget* other : c<QWidget>(w, "pole")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == line || !other->isVisible()) continue;
        EXPECT_FALSE(at.intersects(QRect(other->mapTo(w, QPoint(0, 0)), other->size())))
            << other->objectName().toStdString();
    }
    if (!dir.isEmpty())
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral("%1/frmtest_announce_%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
}

}  // namespace
