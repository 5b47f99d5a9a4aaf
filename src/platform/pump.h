#pragma once
// The event pump: "let pending events run" and the waits that the system makes while events
// run (verdict display, retry pause, automaton waits). Waits count elapsed time on the
// services' clock, so a wait across midnight or a change of the computer's clock ends after
// its length.
#include <QtGlobal>

namespace platform {

class Clock;

enum class Input {
    Allowed,
    Blocked
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Process pending events once.
    virtual void processEvents() = 0;
    // Let events run until ms milliseconds of elapsed time have passed. With Input::Blocked the
    // windows keep painting but take no clicks or keys.
    virtual void wait(qint64 ms, Input input = Input::Allowed) = 0;
};

// Real pump: runs a nested event loop for the time (no busy wait).
class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(const Clock& clock) : clock_(clock) {}
    void processEvents() override;
    void wait(qint64 ms, Input input = Input::Allowed) override;

private:
    const Clock& clock_;
};

// Test pump: a wait advances the test clock by its length and processes events once.
class TestClock;
class TestEventPump final : public EventPump {
public:
    explicit TestEventPump(TestClock& clock) : clock_(clock) {}
    void processEvents() override;
    void wait(qint64 ms, Input input = Input::Allowed) override;
    qint64 waitedMs = 0;  // total of all waits
    int waits = 0;        // number of waits

private:
    TestClock& clock_;
};

}  // namespace platform
