#pragma once
// The common file-open dialog. Returns the chosen file's full path, or an empty optional when
// the examinee cancels. The real dialog is ui/filedialog.h.
#include <QString>
#include <deque>
#include <optional>

class QWidget;

namespace platform {

class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual std::optional<QString> openFile(QWidget* parent, const QString& startDir) = 0;
};

class ScriptedFileDialog final : public FileDialog {
public:
    std::optional<QString> openFile(QWidget*, const QString&) override {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<QString>> answers;
};

}  // namespace platform
