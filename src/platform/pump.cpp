/*
 * Implements waiting while events run, once against real time and once against a test clock that
 * is simply moved forward. The real wait sits in nested event loops until its deadline, optionally
 * with an application-wide filter that drops mouse, wheel, key, shortcut and touch events.
 * Handlers can therefore run inside a wait, before the caller continues.
 */
#include "platform/pump.h"
#include "platform/clock.h"
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace platform {

namespace {
// Swallows input while a wait holds the screen: windows keep painting, clicks and keys are lost.
class InputBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
        }
    }
};
}  // namespace

void QtEventPump::processEvents() { QCoreApplication::processEvents(); }

void QtEventPump::wait(qint64 ms, Input input) {
    // A zero or negative wait handles pending events once and never installs the blocker, even for
    // Input::Blocked.
    if (ms <= 0) {
        processEvents();
        return;
    }
    InputBlocker blocker;
    if (input == Input::Blocked && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(&blocker);
    const qint64 end = clock_.elapsedMs() + ms;
    while (clock_.elapsedMs() < end) {
        QEventLoop loop;
        QTimer t;
        t.setSingleShot(true);
        QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Slices of at most a second keep the value within int and recheck the clock: 2500 ms runs
        // as about 1000, 1000 and 500.
        t.start(int(std::min<qint64>(end - clock_.elapsedMs(), 1000)));
        loop.exec();
    }
    if (input == Input::Blocked && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(&blocker);
}

void TestEventPump::processEvents() { QCoreApplication::processEvents(); }

void TestEventPump::wait(qint64 ms, Input) {
    // Advanced before events run, so handlers already see the later time.
    if (ms > 0) clock_.advance(ms);
    waitedMs += std::max<qint64>(ms, 0);
    ++waits;
    QCoreApplication::processEvents();
}

}  // namespace platform
