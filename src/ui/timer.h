#pragma once
// A screen timer as the system knows it: an interval in milliseconds, 0 meaning stopped.
// Under the real clock it runs a QTimer; under a test clock it never fires by itself and tests
// call fire() after moving the clock.
#include <QObject>
#include <QTimer>

namespace platform {

class Clock;

class Timer : public QObject {
    Q_OBJECT
public:
    Timer(const Clock& clock, QObject* parent, const QString& name);
    void setInterval(int ms);  // 0 stops the timer
    int interval() const { return interval_; }
    bool running() const { return interval_ > 0; }
    // Deliver one tick now (tests; also what the real QTimer does).
    void fire();

signals:
    void timeout();

private:
    const Clock& clock_;
    QTimer qt_;
    int interval_ = 0;
};

}  // namespace platform
