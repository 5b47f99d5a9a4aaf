#pragma once
// Base of every screen: a top-level window named as the system names it, with its services.
// activate() runs once each time the navigator shows the screen.
#include "platform/navigator.h"
#include "platform/services.h"
#include <QMainWindow>
#include <functional>

namespace platform {

class Screen : public QMainWindow {
    Q_OBJECT
public:
    Screen(Services& s, const QString& name, QWidget* parent = nullptr);
    Services& services() const { return s_; }
    virtual void activate() {}
    // True for a screen that fits the display by rules of its own (the test screen, the main
    // menu, the catalogue, the resumption list, the results); the others are grown by the navigator
    // (ui/displayscale.h).
    virtual bool scalesItself() const { return false; }

    // Runs a handler; an engine error (or any other exception) that the handler does not catch
    // ends it with a message box naming its number and text, never a crash.
    void guard(const std::function<void()>& handler);

    // Connect a signal to a handler through guard().
    template <typename Sender, typename Signal>
    void on(Sender* sender, Signal signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { guard(handler); });
    }

protected:
    // Leaves this screen for another: the next screen is opened first, then onLeave runs (to stop
    // this screen's timers and the like) and this screen closes and goes. When the next screen
    // cannot be opened the error propagates and this screen stays as it was.
    void leaveFor(ScreenId id, const std::function<void()>& onLeave = {});
    // Ends the program, then this screen closes and goes.
    void leaveProgram();
    // This screen closes and goes; no other screen comes.
    void leave();

    Services& s_;
};

// Twips to pixels at 15 twips a pixel.
constexpr int tw(int twips) { return twips / 15; }

}  // namespace platform
