/*
 * Derives the seconds of the day from the virtual now(), so the real and the test clock share one
 * formula: 10:00:00 gives 36000, and midnight restarts at 0.
 */
#include "platform/clock.h"

namespace platform {

float Clock::timerSeconds() const {
    const QTime t = now().time();
    return float(t.msecsSinceStartOfDay()) / 1000.0f;
}

SystemClock::SystemClock() { started_.start(); }

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::elapsedMs() const { return started_.elapsed(); }

TestClock::TestClock(QDateTime start) : now_(std::move(start)) {}

void TestClock::advance(qint64 ms) {
    now_ = now_.addMSecs(ms);
    elapsed_ += ms;
}

}  // namespace platform
