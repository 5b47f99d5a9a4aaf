#pragma once
// What the retry rule (store/retry.h) needs of the program while a write waits for another
// workstation's lock: the error box, the Retry/Cancel question, pauses during which the windows
// paint but take no input, the waiting note, the elapsed time and the generator's draws for the
// pauses. The services object is one (platform/services.h); the rule sees nothing else of it.
#include <QString>
#include <QtGlobal>

namespace platform {

class RetryHost {
public:
    virtual ~RetryHost() = default;
    // Shows an error's text in a box with OK.
    virtual void reportError(const QString& text) = 0;
    // The retry box with Retry and Cancel: true for Retry.
    virtual bool askRetry(const QString& text) = 0;
    // Lets pending events run, then lets ms milliseconds of elapsed time pass with the input
    // blocked. canPause() is false when there is nothing to pause with (no clock or event pump):
    // pause() then only returns.
    virtual bool canPause() const = 0;
    virtual void pause(qint64 ms) = 0;
    // The note "Ожидание базы данных … N с" for the time waited so far, and its end.
    virtual void showNote(qint64 waitedMs) = 0;
    virtual void hideNote() = 0;
    // Elapsed milliseconds on the program's clock (0 without one).
    virtual qint64 elapsedMs() const = 0;
    // A draw of the program's generator, 0 <= x < 1 (0 without one).
    virtual float draw() = 0;
};

}  // namespace platform
