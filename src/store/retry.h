#pragma once
// The retry rule for writes that may meet another workstation's lock. A guarded procedure makes
// one RetryGuard (its failure counter starts at 0) and runs each of its steps through step():
// the failed step alone runs again after a pause of d x counter^2 microseconds (d from the
// program's generator, 1000..3999, so 1 to 100 ms); after the fifth failure in a row the
// examinee is asked Retry/Cancel. Retry sets the counter to 1; Cancel makes step() return false
// and the procedure stops there. From the first failure of a step until it ends, the waiting
// note says "Ожидание базы данных …" with the seconds waited since the step began. The boxes,
// the pauses, the note, the clock and the generator are the host's (screens pass their services).
#include "platform/retryhost.h"
#include <memory>
#include <type_traits>

namespace store {

enum class RetryKind {
    Quiet,     // silent retries; the engine releases read locks before each retry
    Reporting  // every failure first shows "Ошибка N : text"
};

// How often a lost server connection is tried again within the reconnect window.
constexpr qint64 kReconnectPauseMs = 500;

class RetryGuard {
public:
    RetryGuard(RetryKind kind, platform::RetryHost& host) : kind_(kind), host_(host) {}
    ~RetryGuard();
    RetryGuard(const RetryGuard&) = delete;
    RetryGuard& operator=(const RetryGuard&) = delete;
    // Runs fn until it succeeds (true) or the examinee cancels (false). Only engine errors are
    // retried, and of them not the server's refusal (err::Refused); any other exception passes
    // through. fn is called where it stands (no copy of it is made for the call).
    template <class F>
    bool step(F&& fn) {
        using Fn = std::remove_reference_t<F>;
        return run([](void* f) { (*static_cast<Fn*>(f))(); },
                   const_cast<void*>(static_cast<const void*>(std::addressof(fn))));
    }
    int counter() const { return counter_; }
    void resetCounter() { counter_ = 0; }
    // Statistics for benchmarks: failures seen and Retry/Cancel boxes shown by this guard.
    int failures() const { return failures_; }
    int boxes() const { return boxes_; }

private:
    bool run(void (*call)(void*), void* fn);
    void showNote(qint64 stepStart);
    void hideNote();
    RetryKind kind_;
    platform::RetryHost& host_;
    int counter_ = 0;
    int failures_ = 0;
    int boxes_ = 0;
    bool noteShown_ = false;
};

// The pause before retry number `counter` with draw d: d * counter^2 microseconds.
inline qint64 retryPauseUs(int d, int counter) { return qint64(d) * counter * counter; }
// The same in the whole milliseconds that the event pump waits (rounded up: 1 to 100 ms).
inline qint64 retryPauseMs(int d, int counter) { return (retryPauseUs(d, counter) + 999) / 1000; }

}  // namespace store
