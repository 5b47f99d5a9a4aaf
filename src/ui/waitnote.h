#pragma once
// The waiting note as a window.
#include "platform/waitnote.h"
#include <memory>

class QLabel;

namespace platform {

// The note as a small frameless window at the bottom of the active window (or of the screen).
class WidgetWaitNote final : public WaitNote {
public:
    WidgetWaitNote();
    ~WidgetWaitNote() override;
    void show(const QString& text) override;
    void hide() override;

private:
    std::unique_ptr<QLabel> label_;
};

}  // namespace platform
