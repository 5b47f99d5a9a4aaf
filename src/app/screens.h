#pragma once
// The navigator that builds the real screens. The program and the GUI tests use it.
#include "platform/navigator.h"
#include "platform/services.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

struct Installation;

namespace app {

class ScreenNavigator final : public platform::Navigator {
public:
    explicit ScreenNavigator(platform::Services& s) : s_(s) {}
    QWidget* open(platform::ScreenId id) override;
    void endProgram() override;
    // What endProgram does (the program: quit the application; tests: note it).
    std::function<void()> onEnd;
    bool ended = false;
    // The screen opened last (null once it is gone).
    QWidget* current() const { return current_; }
    // Quit the application when the last screen closes (the program; tests leave it off).
    bool quitOnLastScreen = false;
    // Every screen full-screen and frameless, and kept so (KIOSK=1, the kiosk session).
    bool kiosk = false;

    using Factory = std::function<QWidget*(platform::Services&)>;
    void registerScreen(platform::ScreenId id, Factory f) { factories_[id] = std::move(f); }
    // Every screen opened so far that still exists, oldest first.
    QList<QWidget*> openScreens() const;

private:
    std::map<platform::ScreenId, Factory> factories_;
    std::unique_ptr<QObject> watch_;       // ends the program when the last screen is gone
    std::unique_ptr<QObject> kioskWatch_;  // puts a kiosk screen back to full-screen
    QList<QPointer<QWidget>> opened_;
    platform::Services& s_;
    QPointer<QWidget> current_;
};

// Registers the real screens with the navigator (screens_all.cpp). The installation settings
// read at start stay alive as long as the navigator: the screens that need one take it from there.
void registerScreens(ScreenNavigator& nav, const Installation& inst);

}  // namespace app
