#pragma once
// Printing. A print job draws in twips on a page, as the system's printer object does: a current
// position, a font, lines, new pages. The service decides where the job goes: the default
// printer, or a PDF file in a folder named by an installation setting (written whole at the end
// of the document, or not at all): ui/printer.h makes it.
#include <QString>
#include <QStringList>
#include <memory>

class QImage;

namespace platform {

class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual void setFont(const QString& family, double pointSize) = 0;  // empty family keeps the current one
    virtual void setFontSize(double pointSize) = 0;
    virtual void setCurrentX(int twips) = 0;
    virtual void setCurrentY(int twips) = 0;
    virtual int currentY() const = 0;
    virtual void printLine(
        const QString& text) = 0;  // prints at the current position, moves to the next line at the left edge
    virtual void drawImage(const QImage& image) = 0;  // the whole image on the page, scaled to fit
    virtual void newPage() = 0;
    // Ends the document and hands it on (to the printer, or into its file). False, with *error
    // saying why, when it could not be: nothing then stays behind (no empty or cut-off file).
    virtual bool endDoc(QString* error = nullptr) = 0;
    // The file the printout goes into (a PDF folder), empty when it goes to a printer.
    virtual QString fileName() const { return QString(); }
};

class Printer {
public:
    virtual ~Printer() = default;
    // A new job, or nullptr with *error set when there is nowhere to print.
    virtual std::unique_ptr<PrintJob> begin(const QString& title, QString* error) = 0;
};

}  // namespace platform
