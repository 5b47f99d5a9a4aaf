// The screens under a real X server and window manager (Xvfb and openbox, run by
// tests/package/with_openbox.sh), typed into and clicked with xdotool as an examinee would: the
// sign-in by the mouse and by the keyboard, and the windows placed in the middle of the screen
// every time. With ZV_SCREENSHOTS naming a folder, the screens of the road are also shot there
// (NAME_WIDTHxHEIGHT.png) on a demonstration data directory.
//
// Anywhere without an X display the tests skip.
#include "support/realx.h"
#include "startup/variable.h"
#include "support/fixture.h"
#include "support/printers.h"
#include "ui/look.h"
#include "ui/messages.h"
#include "zorvet-db/demo.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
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
        if (!c->isVisible() || c->window() != w || c->objectName().isEmpty()) continue;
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

}  // namespace
