#pragma once
// Screen changes. "Unload X, load Y, show Y" becomes nav.open(Y) followed by X closing itself;
// the program ends when the last screen closes or a screen ends it explicitly.
#include <QString>

class QWidget;

namespace platform {

enum class ScreenId {
    frmname2,
    frmmenu,
    frmscen2,
    frmscenold,
    frmtest,
    frmresultat,
    Frmpath,
    frmnotset  // the packaged program without its data files: waits for the administrator
};

class Navigator {
public:
    virtual ~Navigator() = default;
    // Load and show a screen as an ordinary window, then run its activation.
    virtual QWidget* open(ScreenId id) = 0;
    // End the program at once, whatever screens are open.
    virtual void endProgram() = 0;
};

}  // namespace platform
