#pragma once
// The real message boxes (QMessageBox), as the program shows them.
#include "platform/messages.h"
#include <QString>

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

// The buttons' texts, set by the boxes themselves.
inline const QString kOkText = QStringLiteral("ОК");  // Cyrillic О and К
inline const QString kRetryText = QStringLiteral("Повторить");
inline const QString kCancelText = QStringLiteral("Отмена");

// The least width of a message box: its title is never cut in a window manager's title bar.
int leastBoxWidth();

}  // namespace platform
