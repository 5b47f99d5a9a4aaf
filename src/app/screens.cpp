#include "app/screens.h"
#include "platform/error.h"
#include "ui/displayscale.h"
#include "ui/screen.h"
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>

namespace app {

namespace {
// Ends the program when the last screen is gone.
class LastScreenWatch : public QObject {
public:
    LastScreenWatch(ScreenNavigator* nav) : nav_(nav) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Close || e->type() == QEvent::Hide) check();
        return QObject::eventFilter(o, e);
    }
    void check() {
        for (QWidget* w : nav_->openScreens())
            if (w->isVisible()) return;
        if (nav_->quitOnLastScreen) nav_->endProgram();
    }

private:
    ScreenNavigator* nav_;
};

// A kiosk screen that leaves full-screen (the window manager, a key of its own, the screen's own
// code) is put back at once: the examinee never sees a frame or another program behind it.
class KioskWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(o);
            if (!(w->windowState() & Qt::WindowFullScreen) || (w->windowState() & Qt::WindowMinimized))
                QTimer::singleShot(0, w, [w] {
                    if (w->isVisible()) w->setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
                });
        }
        return QObject::eventFilter(o, e);
    }
};

// Full-screen without a frame: a screen's own fixed or minimum size gives way to the output's.
void showKiosk(QWidget* w, QObject* watch) {
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->installEventFilter(watch);
    w->showFullScreen();
}
// A window that is not maximised opens in the middle of the screen's free area every time, not
// wherever the window manager happens to put a window without a place.
void centre(QWidget* w, QWidget* previous) {
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QScreen* screen = previous ? previous->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    const QRect free = screen->availableGeometry();
    QRect r(QPoint(0, 0), w->size());
    r.moveCenter(free.center());
    w->move(r.topLeft());
}
}  // namespace

QList<QWidget*> ScreenNavigator::openScreens() const {
    QList<QWidget*> out;
    for (const auto& p : opened_)
        if (p) out << p.data();
    return out;
}

QWidget* ScreenNavigator::open(platform::ScreenId id) {
    auto it = factories_.find(id);
    if (it == factories_.end()) throw platform::Error(0, QStringLiteral("Экран не подключен"));
    QWidget* w = it->second(s_);
    if (!watch_) watch_ = std::make_unique<LastScreenWatch>(this);
    w->installEventFilter(watch_.get());
    QObject::connect(w, &QObject::destroyed, [this] {
        for (int i = opened_.size() - 1; i >= 0; --i)
            if (!opened_[i]) opened_.removeAt(i);
        if (quitOnLastScreen && openScreens().isEmpty()) endProgram();
    });
    QWidget* previous = current_;
    opened_ << w;
    current_ = w;
    if (s_.messages) s_.messages->setParent(w);
    // A screen designed for 800 x 600 grows with a larger display or output, centred.
    auto* grown = qobject_cast<platform::Screen*>(w);
    QScreen* display = previous && previous->screen() ? previous->screen() : QGuiApplication::primaryScreen();
    if (grown && !grown->scalesItself() && display) {
        const QSize room = kiosk ? display->geometry().size() : display->availableGeometry().size();
        const double f = platform::displayScale(room);
        if (f > 1.0) {
            const QSize size = platform::scaleScreen(grown, f, room);
            if (!kiosk && !(grown->windowState() & Qt::WindowMaximized)) grown->resize(size.boundedTo(room));
        }
    }
    if (kiosk) {
        if (!kioskWatch_) kioskWatch_ = std::make_unique<KioskWatch>();
        showKiosk(w, kioskWatch_.get());
    } else {
        centre(w, previous);
        w->show();
    }
    if (auto* screen = qobject_cast<platform::Screen*>(w)) screen->guard([screen] { screen->activate(); });
    return w;
}

void ScreenNavigator::endProgram() {
    if (ended) return;
    ended = true;
    if (onEnd) onEnd();
}

}  // namespace app
