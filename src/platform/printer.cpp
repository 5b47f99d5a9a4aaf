#include "platform/printer.h"

namespace platform {

namespace {
class NoPrinter final : public Printer {
public:
    std::unique_ptr<PrintJob> begin(const QString&, QString* error) override {
        if (error) *error = QStringLiteral("Принтер не установлен. Печать невозможна.");
        return nullptr;
    }
};
} // namespace

std::unique_ptr<Printer> makeSystemPrinter(const QString&) { return std::make_unique<NoPrinter>(); }

} // namespace platform
