/*
 * Runs a screen's way out in a fixed order, next screen or program end first and the window itself
 * last, and reports exceptions that escape a handler.
 */
#include "ui/screen.h"

namespace platform {

Screen::Screen(Services& s, const QString& name, QWidget* parent) : QMainWindow(parent), s_(s) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Screen::leaveFor(ScreenId id, const std::function<void()>& onLeave) {
    s_.nav->open(id);
    if (onLeave) onLeave();
    leave();
}

void Screen::leaveProgram() {
    s_.nav->endProgram();
    leave();
}

void Screen::leave() {
    close();
    // Deferred, since a handler of this screen may still be running.
    deleteLater();
}

void Screen::guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        reportUncaught(s_, e);
    }
}

}  // namespace platform
