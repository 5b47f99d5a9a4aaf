#pragma once
// The printer over Qt PrintSupport (the default printer) and QPdfWriter (PDF files in a folder):
// built into a module of its own (zorvet-print) that the printer service loads at its first job,
// so that the program does not load Qt PrintSupport at every start. The module depends on Qt alone.
#include "platform/printer.h"
#include <QString>

namespace platform::print {

// The module's entry point: a new printer (the caller owns it) for the default printer, or for
// PDF files in pdfDir when it is not empty.
using PrinterEntry = Printer* (*)(const QString& pdfDir);
inline constexpr const char* kPrinterEntry = "zorvet_print_printer";

}  // namespace platform::print
