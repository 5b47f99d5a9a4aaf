// KIOSK=1 on an ordinary desktop: under a real window manager (openbox on a virtual X display)
// every screen of the workstation opens full-screen and without a frame, and stays so when
// something takes it out of full-screen. The screens are the real ones, opened through the
// program's navigator on a demonstration data directory.
//
// Run by with_openbox.sh; anywhere else (no X display) it is skipped.
#include "startup/installation.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"
#include "zorvet-db/demo.h"
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using support::Env;
using support::ScreenId;

// Full-screen on the whole screen, frameless by its flags and by what the window manager drew.
::testing::AssertionResult kioskShown(QWidget* screenWidget) {
    QPointer<QWidget> w = screenWidget;
    if (!w) return ::testing::AssertionFailure() << "no screen";
    const QRect screen = w->screen()->geometry();
    const bool settled = QTest::qWaitFor(
        [&] {
            return w && w->isVisible() && (w->windowState() & Qt::WindowFullScreen) && w->geometry() == screen &&
                   w->frameGeometry() == screen;
        },
        5000);
    if (!w) return ::testing::AssertionFailure() << "the screen closed itself";
    const QString name = w->objectName();
    if (!settled)
        return ::testing::AssertionFailure()
               << name.toStdString() << ": state " << int(w->windowState()) << ", geometry " << w->geometry().width()
               << "x" << w->geometry().height() << "+" << w->geometry().x() << "+" << w->geometry().y() << ", frame "
               << w->frameGeometry().width() << "x" << w->frameGeometry().height() << ", screen " << screen.width()
               << "x" << screen.height();
    if (!(w->windowFlags() & Qt::FramelessWindowHint))
        return ::testing::AssertionFailure() << name.toStdString() << " has a frame";
    return ::testing::AssertionSuccess();
}

// Shown, then taken out of full-screen (as a window manager's key or the screen's own code
// would), it is full-screen again.
void expectKioskAndKept(QWidget* w, const char* name) {
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->objectName(), QString::fromLatin1(name));
    EXPECT_TRUE(kioskShown(w)) << "opened";
    w->showNormal();
    QTest::qWait(100);
    EXPECT_TRUE(kioskShown(w)) << "after showNormal";
    w->showMinimized();
    QTest::qWait(100);
    EXPECT_TRUE(kioskShown(w)) << "after showMinimized";
}

TEST(KioskWindows, EveryScreenFullScreenFramelessAndKeptSo) {
    if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "needs an X display with a window manager";
    Env env;
    demo::fill(env.data, env.clock.now());
    env.install();
    // The program turns the navigator's kiosk on from the installation setting.
    support::writeFile(Installation::filePath(), support::readFile(Installation::filePath()) + "KIOSK=1\r\n");
    Installation inst;
    ASSERT_TRUE(inst.read());
    ASSERT_TRUE(inst.kiosk);
    env.nav.kiosk = inst.kiosk;

    const auto guests = env.w().select(QStringLiteral("test"),
                                       QStringLiteral("SELECT polsovatelid FROM polsovateli ORDER BY polsovatelid"));
    ASSERT_FALSE(guests.isEmpty());
    variable::varpolsovatelid = guests[0][0].toInt();

    expectKioskAndKept(env.nav.open(ScreenId::frmname2), "frmname2");
    env.closeScreens();
    expectKioskAndKept(env.nav.open(ScreenId::frmmenu), "frmmenu");
    env.closeScreens();
    QWidget* catalogue = env.nav.open(ScreenId::frmscen2);
    expectKioskAndKept(catalogue, "frmscen2");
    // Starting the chosen test opens the test window through the navigator.
    env.child<QPushButton>(catalogue, QStringLiteral("cmdscenario"))->click();
    support::flushDeletes();
    expectKioskAndKept(env.nav.current(), "frmtest");
    env.closeScreens();
    ASSERT_GT(variable::varopros, 0);
    expectKioskAndKept(env.nav.open(ScreenId::frmresultat), "frmresultat");
    env.closeScreens();
    // The attempt left interrupted, for the resumption screen to list.
    env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE oprosi SET prerivan = ? WHERE oprosid = ?"),
                 {prerivan::Interrupted, variable::varopros});
    expectKioskAndKept(env.nav.open(ScreenId::frmscenold), "frmscenold");
    env.closeScreens();
    expectKioskAndKept(env.nav.open(ScreenId::Frmpath), "Frmpath");
    env.closeScreens();
}

}  // namespace
