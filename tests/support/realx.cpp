/*
 * Sends input by running xdotool as a separate process, so clicks and keys reach the program
 * through the X server. The constructor settles whether that can work; a test then waits in ready
 * for its window and uses the mouse and key methods, which all go through run. Those methods drop
 * run's result, so a failed action shows only in what the screen does.
 */
#include "support/realx.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace support {

namespace {
constexpr int kWaitMs = 10000;
}

RealX::RealX() {
    if (QGuiApplication::platformName() != u"xcb")
        why_ = QStringLiteral("needs an X display with a window manager (tests/package/with_openbox.sh)");
    xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // The first reason found is kept, and an empty reason is what makes available() true.
    if (why_.isEmpty() && xdotool_.isEmpty()) why_ = QStringLiteral("xdotool is not installed");
}

bool RealX::until(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

// xdotool runs while the program's own events go on, so that the keys and clicks it sends are
// taken as they come.
bool RealX::run(const QStringList& args, QString* out) {
    QProcess p;
    p.start(xdotool_, args);
    const bool done = until([&] { return p.state() == QProcess::NotRunning; });
    // Past the time limit the process is ended and waited for before p is destroyed; the call
    // still reports failure through done.
    if (!done) {
        p.kill();
        p.waitForFinished(kWaitMs);
    }
    // Trimmed because ready compares the printed window number exactly, without its line end.
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    QApplication::processEvents();
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool RealX::ready(QWidget* window) {
    if (!QTest::qWaitForWindowExposed(window, kWaitMs)) return false;
    const QString id = QString::number(window->winId());
    // Activation is asked for again on each round, as one request may come to nothing. Both sides
    // must agree: X names this window as the focus, and Qt has heard of it.
    return until([&] {
        QString focused;
        run({QStringLiteral("windowactivate"), id});
        run({QStringLiteral("getwindowfocus")}, &focused);
        return focused == id && window->isActiveWindow();
    });
}

void RealX::click(QWidget* control) {
    // Screen coordinates, as xdotool knows nothing of widgets: a 100 × 20 control is hit at its
    // own point (49, 9).
    const QPoint at = control->mapToGlobal(control->rect().center());
    run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    run({QStringLiteral("click"), QStringLiteral("1")});
}

void RealX::clickAt(QWidget* control, const QPoint& at) {
    const QPoint g = control->mapToGlobal(at);
    run({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
    run({QStringLiteral("click"), QStringLiteral("1")});
}

void RealX::doubleClick(QWidget* control) {
    const QPoint at = control->mapToGlobal(control->rect().center());
    run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    // Both clicks come from one xdotool run, so starting a second process cannot stretch the 80 ms
    // between them.
    run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
         QStringLiteral("80"), QStringLiteral("1")});
}

// The control owns the counter, so read the count while the control exists.
Releases::Releases(QWidget* control) : QObject(control) { control->installEventFilter(this); }

bool Releases::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) ++count_;
    // Passes the event on, so counting does not change how the control behaves.
    return QObject::eventFilter(o, e);
}

void RealX::type(const QString& text) {
    run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void RealX::keys(const QStringList& names) {
    run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + names);
}

}  // namespace support
