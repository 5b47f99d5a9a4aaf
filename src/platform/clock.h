#pragma once
// Wall clock and elapsed-time clock. Screens, the engine's Now and every wait read the clock
// through this interface, so tests move time by hand (TestClock) instead of sleeping.
#include <QDateTime>
#include <QElapsedTimer>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Current local date and time (whole seconds are what the system uses).
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds since an arbitrary start; never jumps with the wall clock.
    virtual qint64 elapsedMs() const = 0;
    // True for the real clock: real timers may run. A test clock keeps every timer still.
    virtual bool isReal() const = 0;
    // Seconds since midnight of now(), as the runtime's timer reports it.
    float timerSeconds() const;
    QTime timeOfDay() const { return now().time(); }
};

class SystemClock final : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    qint64 elapsedMs() const override;
    bool isReal() const override { return true; }

private:
    QElapsedTimer started_;
};

// A clock that moves only when told to. advance() moves the wall clock and the elapsed clock
// together; setNow() moves only the wall clock (a change of the computer's clock).
class TestClock final : public Clock {
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0)));
    QDateTime now() const override { return now_; }
    qint64 elapsedMs() const override { return elapsed_; }
    bool isReal() const override { return false; }
    void advance(qint64 ms);
    void setNow(const QDateTime& t) { now_ = t; }

private:
    QDateTime now_;
    qint64 elapsed_ = 0;
    qint64 subMs_ = 0;
};

}  // namespace platform
