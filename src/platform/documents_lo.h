#pragma once
// The document service over LibreOffice headless. Each document is copied into a private
// directory and converted there to PDF by `soffice --headless --convert-to pdf`, with a profile
// of this service's own (-env:UserInstallation), so the source file is never opened by the
// converter, no lock file appears beside it, and a LibreOffice the user runs is not disturbed.
// Converted PDFs are kept for the service's lifetime, keyed by the file's path, size and
// modification time, so that showing the same question again is instant.
#include "platform/documents.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

namespace platform {

class LibreOfficeDocuments : public DocumentService {
public:
    struct Options {
        // The converter program; empty: `soffice`, then `libreoffice`, looked up on PATH.
        QString program;
        int timeoutMs = 60000;
    };
    LibreOfficeDocuments();
    explicit LibreOfficeDocuments(Options options);
    ~LibreOfficeDocuments() override;

    QString toPdf(const QString& path, QString* error) override;

    // How many conversions have actually run the converter (cache hits do not count).
    int conversions() const { return conversions_; }

    // The converter on PATH (`soffice`, then `libreoffice`), or an empty string.
    static QString findProgram();

private:
    bool ensureDirs(QString* error);

    Options options_;
    std::unique_ptr<QTemporaryDir> work_;  // profile, copies and PDFs of this service
    QHash<QString, QString> cache_;        // path|size|mtime -> PDF
    int conversions_ = 0;
    int serial_ = 0;
    bool busy_ = false;
};

// Runs the converter once: `program --headless [--infilter=F] --convert-to FORMAT --outdir OUT
// -env:UserInstallation=PROFILE SOURCE`, as an argument list (no shell), in its own process
// group (killed whole on timeout), while the caller's event loop keeps painting but takes no
// user input. Returns the path of the non-empty output file, or an empty string with *error.
// SOURCE must be a private copy: the converter may leave lock files beside it.
QString runConverter(const QString& program, const QString& profileDir, const QString& source, const QString& outDir,
                     const QString& format, const QString& inFilter, int timeoutMs, QString* error);

// Makes a Word 97 document (.doc) at outDocPath holding text (UTF-8, one paragraph a line)
// through LibreOffice. For the demonstration data and the tests. False with *error on failure.
bool makeDocFromText(const QString& text, const QString& outDocPath, QString* error);

// "Не удалось открыть документ: не установлен LibreOffice ..." — the message when no converter.
QString noConverterMessage();

}  // namespace platform
