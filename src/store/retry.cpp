#include "store/retry.h"
#include "platform/error.h"
#include "store/engine.h"

namespace store {

RetryGuard::~RetryGuard() { hideNote(); }

void RetryGuard::showNote(qint64 stepStart) {
    host_.showNote(host_.elapsedMs() - stepStart);
    noteShown_ = true;
}

void RetryGuard::hideNote() {
    if (noteShown_) host_.hideNote();
    noteShown_ = false;
}

bool RetryGuard::run(void (*call)(void*), void* fn) {
    const qint64 started = host_.elapsedMs();
    qint64 lostSince = -1;
    struct NoteOff {
        RetryGuard& g;
        ~NoteOff() { g.hideNote(); }
    } noteOff{*this};
    for (;;) {
        try {
            call(fn);
            return true;
        } catch (const platform::Error& e) {
            // A refusal of the server's row security does not pass by waiting.
            if (e.number() == err::Refused) throw;
            // A lost server connection is waited for quietly while the engine's reconnect
            // window lasts: the note shows, no box; after the window the rule goes on as usual.
            if (e.number() == err::ServerConnection && host_.canPause()) {
                const qint64 now = host_.elapsedMs();
                if (lostSince < 0) lostSince = now;
                if (now - lostSince < DBEngine::instance().reconnectWindowMs()) {
                    ++failures_;
                    showNote(started);
                    host_.pause(kReconnectPauseMs);
                    continue;
                }
            } else {
                lostSince = -1;
            }
            ++counter_;
            ++failures_;
            showNote(started);
            if (kind_ == RetryKind::Reporting) host_.reportError(e.message());
            if (counter_ > 5) {
                ++boxes_;
                if (!host_.askRetry(e.text())) return false;
                counter_ = 1;
                showNote(started);
            }
            if (kind_ == RetryKind::Quiet) DBEngine::instance().Idle(1);
            const int d = int(host_.draw() * 3000 + 1000);
            host_.pause(retryPauseMs(d, counter_));
        }
    }
}

}  // namespace store
