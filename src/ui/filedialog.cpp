/*
 * Shows Qt's file-open dialog and turns the empty string of a cancelled choice into nullopt.
 */
#include "ui/filedialog.h"
#include <QFileDialog>

namespace platform {

std::optional<QString> WidgetFileDialog::openFile(QWidget* parent, const QString& startDir) {
    const QString f = QFileDialog::getOpenFileName(parent, QString(), startDir);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

}  // namespace platform
