/*
 * Prints text and images through a QPainter, either onto the default printer or into PDF files in
 * a given folder. The exported entry function creates the printer object, whose begin picks the
 * target anew for each job and returns the job only if painting could start. The job keeps its
 * position in twips and converts it to device pixels as it draws, so callers use the same
 * coordinates at any resolution. Drawing calls go between begin and endDoc. For a PDF, the pages
 * collect in a memory buffer, and endDoc alone writes them to disk.
 */
#include "ui/printparts.h"
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace platform {

namespace {

// A job on a paged device (a real printer, or a PDF made in memory), positions kept in twips.
// A PDF reaches its file only at the end of the document, written whole or not at all: a full
// disk or a failed write leaves no file, empty or cut short, and the end says why.
class QtPrintJob final : public PrintJob {
public:
    // On the printer.
    explicit QtPrintJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
        // With the full page the origin is the corner of the paper, not of the printable area,
        // which matches the zero margins set for a PDF.
        printer_->setFullPage(true);
        device_ = printer_.get();
        resolution_ = printer_->resolution();
        start();
    }
    // Into a PDF file, made in memory until the end of the document.
    QtPrintJob(const QString& title, const QString& pdfPath) : pdfPath_(pdfPath) {
        buffer_.open(QIODevice::WriteOnly);
        pdf_ = std::make_unique<QPdfWriter>(&buffer_);
        pdf_->setTitle(title);
        pdf_->setCreator(QStringLiteral("Зорвет"));
        pdf_->setResolution(1200);
        pdf_->setPageSize(QPageSize(QPageSize::A4));
        pdf_->setPageMargins(QMarginsF(0, 0, 0, 0));
        device_ = pdf_.get();
        resolution_ = pdf_->resolution();
        start();
    }
    QString fileName() const override { return pdfPath_; }
    // Ends painting on a job dropped without endDoc, while the device still exists. A PDF dropped
    // this way leaves nothing on disk.
    ~QtPrintJob() override {
        if (painter_.isActive()) painter_.end();
    }
    bool ok() const { return ok_; }

    // An empty family keeps the current face and changes just the size.
    void setFont(const QString& family, double pointSize) override {
        if (!family.isEmpty()) {
            QFont f(family);
            f.setStyleHint(QFont::TypeWriter);
            // A face that this system lacks falls back to the nearest monospace one.
            if (!QFontInfo(f).exactMatch() && family.contains(QLatin1String("courier"), Qt::CaseInsensitive))
                f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font_ = f;
        }
        font_.setPointSizeF(pointSize);
        applyFont();
    }
    void setFontSize(double pointSize) override {
        font_.setPointSizeF(pointSize);
        applyFont();
    }
    void setCurrentX(int twips) override { x_ = twips; }
    void setCurrentY(int twips) override { y_ = twips; }
    int currentY() const override { return y_; }

    void printLine(const QString& text) override {
        if (!ok_) return;
        const QFontMetricsF fm(font_, device_);
        const double px = toDev(x_), py = toDev(y_);
        // drawText takes the baseline, so the ascent is added to make y the top of the line.
        painter_.drawText(QPointF(px, py + fm.ascent()), text);
        y_ += int(fm.height() * 1440.0 / resolution_ + 0.5);
        x_ = 0;
    }
    // Fits the image to the page's paint area from its top left corner, keeping its proportions; a
    // small image is enlarged. The current position is neither used nor moved.
    void drawImage(const QImage& image) override {
        if (!ok_ || image.isNull()) return;
        const QRectF page = device_->pageLayout().paintRectPixels(resolution_);
        QSizeF sz = image.size();
        sz.scale(page.size(), Qt::KeepAspectRatio);
        painter_.drawImage(QRectF(page.topLeft(), sz), image);
    }
    void newPage() override {
        if (ok_) device_->newPage();
        y_ = 0;
        x_ = 0;
    }
    // Only the first call does the work. The order matters: the painter must end before the writer
    // is destroyed, and the writer must be gone before the buffer is read.
    bool endDoc(QString* error) override {
        if (ended_) return true;
        ended_ = true;
        auto fail = [&](const QString& why) {
            if (error) *error = why;
            return false;
        };
        if (!ok_) return fail(QStringLiteral("Не удалось начать печать."));
        if (!painter_.end()) return fail(QStringLiteral("Не удалось завершить документ."));
        if (!pdf_) return true;
        pdf_.reset();  // the writer's last words reach the buffer
        const QByteArray bytes = buffer_.data();
        if (bytes.isEmpty()) return fail(QStringLiteral("Не удалось завершить документ."));
        // A new file beside the final name, renamed to it once it is whole on disk.
        QSaveFile out(pdfPath_);
        if (!out.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("Не удалось записать файл ") + pdfPath_ + QStringLiteral(": ") +
                        out.errorString());
        // The flush brings out a write error while the file can still be dropped. The error text
        // is taken before the cancelling, which could change it.
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            const QString why = out.errorString();
            out.cancelWriting();
            return fail(QStringLiteral("Не удалось записать файл ") + pdfPath_ + QStringLiteral(": ") + why);
        }
        if (!out.commit())
            return fail(QStringLiteral("Не удалось записать файл ") + pdfPath_ + QStringLiteral(": ") +
                        out.errorString());
        return true;
    }

private:
    // Both constructors call this last, since it needs device_ and resolution_. A failed begin
    // leaves ok_ false, and the drawing methods then do nothing.
    void start() {
        ok_ = painter_.begin(device_);
        font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font_.setPointSizeF(10);
        applyFont();
    }
    // A twip is 1/1440 inch, so 720 twips at 1200 dpi give 600 pixels.
    double toDev(int twips) const { return twips * resolution_ / 1440.0; }
    void applyFont() {
        if (painter_.isActive()) painter_.setFont(font_);
    }

    std::unique_ptr<QPrinter> printer_;
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> pdf_;
    QString pdfPath_;
    QPagedPaintDevice* device_ = nullptr;
    int resolution_ = 1200;
    // Declared after the devices and the buffer, so it is destroyed before them.
    QPainter painter_;
    QFont font_;
    bool ok_ = false;
    bool ended_ = false;
    int x_ = 0, y_ = 0;
};

}  // namespace

class SystemPrinter final : public Printer {
public:
    explicit SystemPrinter(QString pdfDir) : pdfDir_(std::move(pdfDir)) {}

    std::unique_ptr<PrintJob> begin(const QString& title, QString* error) override {
        std::unique_ptr<QtPrintJob> job;
        if (!pdfDir_.isEmpty()) {
            if (!QDir().mkpath(pdfDir_)) {
                if (error) *error = QStringLiteral("Не удалось создать папку для печати: ") + pdfDir_;
                return nullptr;
            }
            job = std::make_unique<QtPrintJob>(title, nextFileName());
        } else {
            const QPrinterInfo info = QPrinterInfo::defaultPrinter();
            if (info.isNull()) {
                if (error) *error = QStringLiteral("Принтер не установлен. Печать невозможна.");
                return nullptr;
            }
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setDocName(title);
            printer->setPageSize(QPageSize(QPageSize::A4));
            printer->setPrinterName(info.printerName());
            job = std::make_unique<QtPrintJob>(std::move(printer));
        }
        // The job's constructor cannot return a failure, so a painter that did not start is caught
        // here.
        if (!job->ok()) {
            if (error) *error = QStringLiteral("Не удалось начать печать.");
            return nullptr;
        }
        return job;
    }

private:
    // Counts up from 001 until the name is free, so a file already saved under the same second's
    // stamp is not overwritten.
    QString nextFileName() {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 1;; ++n) {
            const QString f = QStringLiteral("%1/zorvet-%2-%3.pdf").arg(pdfDir_, stamp).arg(n, 3, 10, QChar('0'));
            if (!QFile::exists(f)) return f;
        }
    }
    QString pdfDir_;
};

}  // namespace platform

// C linkage keeps the name unmangled, so it can be looked up by the text in kPrinterEntry; the two
// must stay equal.
extern "C" Q_DECL_EXPORT platform::Printer* zorvet_print_printer(const QString& pdfDir) {
    return new platform::SystemPrinter(pdfDir);
}
