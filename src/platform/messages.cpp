/*
 * Answers message boxes without showing them: each call records its text, runs the callback, and a
 * question then takes the next queued answer or a default.
 */
#include "platform/messages.h"

namespace platform {

Choice ScriptedMessages::yesNo(const QString& text) {
    shown << QStringLiteral("yesno: ") + text;
    // Runs before the queue is read, so the callback can still add the answer to this very box.
    if (onBox) onBox(text);
    if (yesNoAnswers.empty()) return Choice::Yes;
    const Choice c = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return c;
}

void ScriptedMessages::ok(const QString& text) {
    shown << text;
    if (onBox) onBox(text);
}

Choice ScriptedMessages::retryCancel(const QString& text) {
    shown << QStringLiteral("retry: ") + text;
    if (onBox) onBox(text);
    if (answers.empty()) return defaultChoice;
    const Choice c = answers.front();
    answers.pop_front();
    return c;
}

}  // namespace platform
