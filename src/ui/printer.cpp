#include "ui/printer.h"
#include "platform/module.h"
#include "ui/printparts.h"
#include <QFileInfo>

namespace platform {

namespace {

// The printer of the module zorvet-print, loaded at the first job: beside the program, in the
// package's library directory, else where the build put it. Without the module a job cannot
// begin, and the error says why.
class ModulePrinter final : public Printer {
public:
    explicit ModulePrinter(QString pdfDir) : pdfDir_(std::move(pdfDir)) {}

    std::unique_ptr<PrintJob> begin(const QString& title, QString* error) override {
        if (!loaded_) {
            loaded_ = true;
            QStringList places = modules::places(QStringLiteral(ZV_PRINT_MODULE_NAME));
            if (QFileInfo(QStringLiteral(ZV_PRINT_MODULE)) != QFileInfo(places.first()))
                places << QStringLiteral(ZV_PRINT_MODULE);
            if (auto entry = reinterpret_cast<print::PrinterEntry>(
                    modules::load(QStringLiteral(ZV_PRINT_MODULE_NAME), places, print::kPrinterEntry, &why_)))
                printer_.reset(entry(pdfDir_));
        }
        if (!printer_) {
            if (error) *error = QStringLiteral("Печать невозможна: ") + why_;
            return nullptr;
        }
        return printer_->begin(title, error);
    }

private:
    QString pdfDir_;
    bool loaded_ = false;
    QString why_;
    std::unique_ptr<Printer> printer_;
};

}  // namespace

std::unique_ptr<Printer> makeSystemPrinter(const QString& pdfDir) { return std::make_unique<ModulePrinter>(pdfDir); }

}  // namespace platform
