/*
 * Gives screens a common way to leave and to report exceptions from their handlers. Leaving calls
 * the navigator first, then closes the window and queues its deletion.
 */
#include "platform/screen.h"
#include "platform/error.h"

namespace platform {

Screen::Screen(Services& s, const QString& name, QWidget* parent) : QMainWindow(parent), s_(s) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Screen::leaveFor(ScreenId id, const std::function<void()>& onLeave) {
    s_.nav->open(id);
    // Runs only if open() did not throw, so a failed change leaves the caller's state untouched.
    if (onLeave) onLeave();
    leave();
}

void Screen::leaveProgram() {
    s_.nav->endProgram();
    leave();
}

void Screen::leave() {
    close();
    // Deferred because a handler of this screen may still be running.
    deleteLater();
}

void reportUncaught(Services& s, const std::exception& e) {
    QString text;
    if (auto* pe = dynamic_cast<const Error*>(&e))
        text = QStringLiteral("Ошибка %1 : %2").arg(pe->number()).arg(pe->text());
    else
        text = QStringLiteral("Ошибка: %1").arg(QString::fromLocal8Bit(e.what()));
    if (s.messages) s.messages->ok(text);
}

void Screen::guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        reportUncaught(s_, e);
    }
}

}  // namespace platform
