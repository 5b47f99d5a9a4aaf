#pragma once
// The system's file-open dialog (QFileDialog).
#include "platform/filedialog.h"

namespace platform {

class WidgetFileDialog final : public FileDialog {
public:
    std::optional<QString> openFile(QWidget* parent, const QString& startDir) override;
};

}  // namespace platform
