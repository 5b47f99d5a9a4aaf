#pragma once
// The real message boxes (QMessageBox), as the program shows them.
#include "platform/messages.h"

namespace platform {

class WidgetMessages final : public Messages {
public:
    void ok(const QString& text) override;
    Choice retryCancel(const QString& text) override;
    Choice yesNo(const QString& text) override;
    // The kiosk's boxes: drawn with a frame of their own, as the window system gives them none,
    // and centred on a blank full-screen backdrop when no screen is open yet.
    bool kiosk = false;
};

// The least width of a message box: its title is never cut in a window manager's title bar.
int leastBoxWidth();

}  // namespace platform
