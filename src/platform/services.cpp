/*
 * Forwards the retry rule's requests to whichever services are set, so callers need no null checks
 * of their own. Absent members turn requests into no-ops or neutral results.
 */
#include "platform/services.h"
#include "platform/error.h"
#include <QSysInfo>

namespace platform {

QString hostComputerName() {
    const QString n = QSysInfo::machineHostName();
    return n.isEmpty() ? QStringLiteral("неизвестно") : n;
}

void Services::reportError(const QString& text) {
    if (messages) messages->ok(text);
}

// Without a message service this is false, which ends retrying as Cancel would.
bool Services::askRetry(const QString& text) { return messages && messages->retryCancel(text) == Choice::Retry; }

void Services::pause(qint64 ms) {
    if (!pump) return;
    // Runs before the blocker is in place, so input already queued still reaches the windows.
    pump->processEvents();
    pump->wait(ms, Input::Blocked);
}

void Services::showNote(qint64 waitedMs) {
    if (waitNote) waitNote->show(waitNoteText(waitedMs));
}

void Services::hideNote() {
    if (waitNote) waitNote->hide();
}

float Services::draw() { return rnd ? rnd->draw() : 0.0f; }

void reportUncaught(Services& s, const std::exception& e) {
    QString text;
    if (auto* pe = dynamic_cast<const Error*>(&e))
        text = pe->message();
    else
        text = QStringLiteral("Ошибка: %1").arg(QString::fromLocal8Bit(e.what()));
    if (s.messages) s.messages->ok(text);
}

}  // namespace platform
