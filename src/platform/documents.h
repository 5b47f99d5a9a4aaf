#pragma once
// The document service: a word-processor document is converted read-only, from a private copy,
// into a PDF that the object container shows.
#include <QString>

namespace platform {

class DocumentService {
public:
    virtual ~DocumentService() = default;
    // Converts the document at path into a PDF and returns the PDF's path; on failure returns an
    // empty string and sets *error to a clear Russian message. The source file is never changed.
    virtual QString toPdf(const QString& path, QString* error) = 0;
};

}  // namespace platform
