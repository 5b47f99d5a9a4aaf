#include "store/retry.h"
#include "store/engine.h"

namespace store {

namespace {
qint64 elapsedOf(const platform::Services& s) { return s.clock ? s.clock->elapsedMs() : 0; }
}  // namespace

RetryGuard::~RetryGuard() { hideNote(); }

void RetryGuard::showNote(qint64 stepStart) {
    if (!s_.waitNote) return;
    s_.waitNote->show(platform::waitNoteText(elapsedOf(s_) - stepStart));
    noteShown_ = true;
}

void RetryGuard::hideNote() {
    if (noteShown_ && s_.waitNote) s_.waitNote->hide();
    noteShown_ = false;
}

bool RetryGuard::step(const std::function<void()>& fn) {
    const qint64 started = elapsedOf(s_);
    qint64 lostSince = -1;
    struct NoteOff {
        RetryGuard& g;
        ~NoteOff() { g.hideNote(); }
    } noteOff{*this};
    for (;;) {
        try {
            fn();
            return true;
        } catch (const platform::Error& e) {
            // A lost server connection is waited for quietly while the engine's reconnect
            // window lasts: the note shows, no box; after the window the rule goes on as usual.
            if (e.number() == err::ServerConnection && s_.clock && s_.pump) {
                const qint64 now = elapsedOf(s_);
                if (lostSince < 0) lostSince = now;
                if (now - lostSince < DBEngine::instance().reconnectWindowMs()) {
                    ++failures_;
                    showNote(started);
                    s_.pump->processEvents();
                    s_.pump->wait(kReconnectPauseMs, platform::Input::Blocked);
                    continue;
                }
            } else {
                lostSince = -1;
            }
            ++counter_;
            ++failures_;
            showNote(started);
            if (kind_ == RetryKind::Reporting && s_.messages)
                s_.messages->ok(QStringLiteral("Ошибка ") + QString::number(e.number()) + QStringLiteral(" : ") +
                                e.text());
            if (counter_ > 5) {
                ++boxes_;
                const platform::Choice c = s_.messages ? s_.messages->retryCancel(e.text()) : platform::Choice::Cancel;
                if (c == platform::Choice::Cancel) return false;
                counter_ = 1;
                showNote(started);
            }
            if (s_.pump) s_.pump->processEvents();
            if (kind_ == RetryKind::Quiet) DBEngine::instance().Idle(1);
            const int d = s_.rnd ? int(s_.rnd->draw() * 3000 + 1000) : 1000;
            if (s_.pump) s_.pump->wait(retryPauseMs(d, counter_), platform::Input::Blocked);
        }
    }
}

}  // namespace store
