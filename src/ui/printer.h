#pragma once
// The system's printer service.
#include "platform/printer.h"

namespace platform {

// The default printer through Qt PrintSupport, or PDF files in pdfDir when it is not empty.
std::unique_ptr<Printer> makeSystemPrinter(const QString& pdfDir);

}  // namespace platform
