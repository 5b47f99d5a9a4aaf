// KIOSK=1 on an ordinary desktop: under a real window manager (openbox on a virtual X display)
// every screen of the workstation opens full-screen and without a frame, and stays so when
// something takes it out of full-screen. The screens are the real ones, opened through the
// program's navigator on a demonstration data directory.
//
// Then every button and menu item of every screen of the packaged program's road is pressed, one
// at a time on a screen opened afresh, with the real mouse, while a watcher fails the test on any
// file or print dialog that appears (in the kiosk an examinee must reach no file management).
//
// Run by with_openbox.sh; anywhere else (no X display) it is skipped.
#include "startup/installation.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"
#include "support/realx.h"
#include "ui/filedialog.h"
#include "zorvet-db/demo.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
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

// Any file or print dialog that comes up, named, and closed again so that the run goes on.
class DialogWatch : public QObject {
public:
    DialogWatch() {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(20);
    }
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (!qobject_cast<QFileDialog*>(w) && !w->inherits("QAbstractPrintDialog") &&
                !w->inherits("QPageSetupDialog") && !w->inherits("QPrintPreviewDialog"))
                continue;
            seen << QString::fromLatin1(w->metaObject()->className());
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
    }
    QStringList seen;

private:
    QTimer timer_;
};

// What can be pressed on a screen: its visible, enabled buttons, and the items of its menus.
struct Control {
    QString button;      // objectName of a button, or
    QString menu, item;  // the title of a menu of the menu bar and one of its items' text
    QString name() const { return button.isEmpty() ? menu + u'/' + item : button; }
};
QVector<Control> pressable(QWidget* screen) {
    QVector<Control> out;
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty() && !b->objectName().startsWith(u"qt_"))
            out.append({b->objectName(), {}, {}});
    if (auto* mw = qobject_cast<QMainWindow*>(screen))
        if (QMenuBar* bar = mw->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            for (QAction* top : bar->actions()) {
                if (!top->isVisible()) continue;
                if (!top->menu()) {
                    if (!top->text().trimmed().isEmpty() && top->isEnabled()) out.append({{}, top->text(), {}});
                    continue;
                }
                for (QAction* a : top->menu()->actions())
                    if (a->isVisible() && a->isEnabled() && !a->isSeparator()) out.append({{}, top->text(), a->text()});
            }
    return out;
}

TEST(KioskWindows, NoButtonOrMenuItemOfAnyScreenOpensAFileOrPrintDialog) {
    support::RealX x;
    if (!x.available()) GTEST_SKIP() << x.why().toStdString();
    Env env;
    demo::fill(env.data, env.clock.now());
    env.install();
    env.nav.kiosk = true;
    // The workstation's own file dialog, as the program has it: what pressing could bring up.
    platform::WidgetFileDialog files;
    env.s.fileDialog = &files;
    env.messages.defaultChoice = platform::Choice::Cancel;
    DialogWatch watch;
    const auto users = env.w().select(QStringLiteral("test"),
                                      QStringLiteral("SELECT polsovatelid FROM polsovateli ORDER BY polsovatelid"));
    ASSERT_FALSE(users.isEmpty());

    // Each screen with what puts the context it needs in place before it opens.
    struct Screen {
        const char* name;
        ScreenId id;
        std::function<void()> before;
    };
    auto signedIn = [&] { variable::varpolsovatelid = users[0][0].toInt(); };
    qint64 opros = 0;
    auto inAttempt = [&] {
        signedIn();
        env.closeScreens();
        QWidget* catalogue = env.nav.open(ScreenId::frmscen2);
        env.child<QPushButton>(catalogue, QStringLiteral("cmdscenario"))->click();
        support::flushDeletes();
        opros = variable::varopros;
        env.closeScreens();
    };
    const Screen screens[] = {
        {"Frmpath", ScreenId::Frmpath, [] {}},
        {"frmname2", ScreenId::frmname2, [] {}},
        {"frmmenu", ScreenId::frmmenu, signedIn},
        {"frmscen2", ScreenId::frmscen2, signedIn},
        {"frmtest", ScreenId::frmscen2, inAttempt},
        {"frmresultat", ScreenId::frmresultat, [&] { variable::varopros = int(opros); }},
        {"frmscenold", ScreenId::frmscenold,
         [&] {
             env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE oprosi SET prerivan = ? WHERE oprosid = ?"),
                          {prerivan::Interrupted, opros});
         }},
    };
    QStringList table;
    for (const Screen& sc : screens) {
        SCOPED_TRACE(sc.name);
        auto open = [&]() -> QWidget* {
            env.closeScreens();
            env.nav.ended = false;
            sc.before();
            QWidget* w = sc.id == ScreenId::frmscen2 && std::string(sc.name) == "frmtest"
                             ? env.nav.open(ScreenId::frmtest)
                             : env.nav.open(sc.id);
            support::flushDeletes();
            return w && x.ready(w) ? w : nullptr;
        };
        QWidget* first = open();
        ASSERT_TRUE(first);
        const QVector<Control> controls = pressable(first);
        EXPECT_FALSE(controls.isEmpty());
        for (const Control& c : controls) {
            table << QString::fromLatin1(sc.name) + u'\t' + c.name();
            QWidget* w = open();
            ASSERT_TRUE(w) << c.name().toStdString();
            if (!c.button.isEmpty()) {
                auto* b = w->findChild<QAbstractButton*>(c.button);
                ASSERT_TRUE(b) << c.button.toStdString();
                x.click(b);
            } else {
                QMenuBar* bar = qobject_cast<QMainWindow*>(w)->findChild<QMenuBar*>();
                QAction* top = nullptr;
                for (QAction* a : bar->actions())
                    if (a->text() == c.menu) top = a;
                ASSERT_TRUE(top);
                // What the press may close is looked up before it.
                QPointer<QMenu> m = top->menu();
                QAction* item = nullptr;
                if (m)
                    for (QAction* a : m->actions())
                        if (a->text() == c.item) item = a;
                x.clickAt(bar, bar->actionGeometry(top).center());
                if (m) {
                    ASSERT_TRUE(item) << c.name().toStdString();
                    ASSERT_TRUE(support::RealX::until([&] { return m && m->isVisible(); })) << c.name().toStdString();
                    x.clickAt(m, m->actionGeometry(item).center());
                }
            }
            QTest::qWait(300);  // the press and what it opens
            support::flushDeletes();
            EXPECT_TRUE(watch.seen.isEmpty())
                << c.name().toStdString() << " opened " << watch.seen.join(u' ').toStdString();
            watch.seen.clear();
        }
    }
    std::printf("pressed:\n%s\n", qPrintable(table.join(u'\n')));
    // The dialog's «Обзор…» is not among them: in the kiosk it is not there.
    EXPECT_FALSE(table.contains(QStringLiteral("Frmpath\tCmdpathedit")));
    env.closeScreens();
}

}  // namespace
