#include "ui/timer.h"
#include "platform/clock.h"

namespace platform {

Timer::Timer(const Clock& clock, QObject* parent, const QString& name) : QObject(parent), clock_(clock) {
    setObjectName(name);
    // To the millisecond: a countdown or a clock that fires early would show the old second or minute.
    qt_.setTimerType(Qt::PreciseTimer);
    connect(&qt_, &QTimer::timeout, this, &Timer::fire);
}

void Timer::setInterval(int ms) {
    interval_ = ms > 0 ? ms : 0;
    if (interval_ > 0 && clock_.isReal())
        qt_.start(interval_);
    else
        qt_.stop();
}

void Timer::fire() { emit timeout(); }

}  // namespace platform
