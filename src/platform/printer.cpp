/*
 * Prints through a QPainter that stays open on one QPrinter for the whole job, sending output to
 * the default printer or to a new PDF file when a folder is given. The device is fully configured
 * before the job is built, because the job's constructor already opens the painter. Positions stay
 * in twips and become device pixels only at drawing time, so callers need not know the resolution.
 * Text moves the current position; images leave it alone.
 */
#include "platform/printer.h"
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

namespace {

// A job on a QPrinter (a real printer or a PDF file), positions kept in twips.
class QtPrintJob final : public PrintJob {
public:
    // Full-page mode puts the origin at the paper's corner instead of the margin. A failed start
    // is only recorded in ok_, which begin() checks before handing the job out.
    explicit QtPrintJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
        printer_->setFullPage(true);
        ok_ = painter_.begin(printer_.get());
        font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font_.setPointSizeF(10);
        applyFont();
    }
    ~QtPrintJob() override {
        if (painter_.isActive()) painter_.end();
    }
    bool ok() const { return ok_; }

    void setFont(const QString& family, double pointSize) override {
        if (!family.isEmpty()) {
            QFont f(family);
            f.setStyleHint(QFont::TypeWriter);
            // A face that this system lacks falls back to the nearest monospace one.
            if (!QFontInfo(f).exactMatch() && family.contains(QLatin1String("courier"), Qt::CaseInsensitive))
                f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font_ = f;
        }
        // Set after the family, since a newly built QFont carries a default size rather than the
        // previous one.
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
        const QFontMetricsF fm(font_, printer_.get());
        const double px = toDev(x_), py = toDev(y_);
        // drawText places the baseline, while y_ is the top of the line, so the ascent is added.
        painter_.drawText(QPointF(px, py + fm.ascent()), text);
        // The metrics are in device pixels: at 1200 dpi a height of 200 advances y_ by 240 twips,
        // rounded to nearest.
        y_ += int(fm.height() * 1440.0 / printer_->resolution() + 0.5);
        x_ = 0;
    }
    void drawImage(const QImage& image) override {
        if (!ok_ || image.isNull()) return;
        const QRectF page = printer_->pageLayout().paintRectPixels(printer_->resolution());
        QSizeF sz = image.size();
        // Small images are enlarged too: 1000x500 on a 2000x3000 page becomes 2000x1000.
        sz.scale(page.size(), Qt::KeepAspectRatio);
        painter_.drawImage(QRectF(page.topLeft(), sz), image);
    }
    void newPage() override {
        if (ok_) printer_->newPage();
        y_ = 0;
        x_ = 0;
    }
    void endDoc() override {
        if (painter_.isActive()) painter_.end();
    }

private:
    // 1440 twips make an inch, so 720 twips at 600 dpi give 300 pixels.
    double toDev(int twips) const { return twips * printer_->resolution() / 1440.0; }
    void applyFont() {
        if (painter_.isActive()) painter_.setFont(font_);
    }

    // Declared before painter_, so the painter is destroyed first, while its device still exists.
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QFont font_;
    bool ok_ = false;
    int x_ = 0, y_ = 0;
};

class SystemPrinter final : public Printer {
public:
    explicit SystemPrinter(QString pdfDir) : pdfDir_(std::move(pdfDir)) {}

    std::unique_ptr<PrintJob> begin(const QString& title, QString* error) override {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(title);
        printer->setPageSize(QPageSize(QPageSize::A4));
        if (!pdfDir_.isEmpty()) {
            if (!QDir().mkpath(pdfDir_)) {
                if (error) *error = QStringLiteral("Не удалось создать папку для печати: ") + pdfDir_;
                return nullptr;
            }
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(nextFileName());
        } else {
            const QPrinterInfo info = QPrinterInfo::defaultPrinter();
            if (info.isNull()) {
                if (error) *error = QStringLiteral("Принтер не установлен. Печать невозможна.");
                return nullptr;
            }
            printer->setPrinterName(info.printerName());
        }
        auto job = std::make_unique<QtPrintJob>(std::move(printer));
        if (!job->ok()) {
            if (error) *error = QStringLiteral("Не удалось начать печать.");
            return nullptr;
        }
        return job;
    }

private:
    // The stamp is taken once and only the number grows: a second job in the same second gets 002
    // once the 001 file exists.
    QString nextFileName() {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 1;; ++n) {
            const QString f = QStringLiteral("%1/zorvet-%2-%3.pdf").arg(pdfDir_, stamp).arg(n, 3, 10, QChar('0'));
            if (!QFile::exists(f)) return f;
        }
    }
    QString pdfDir_;
};

} // namespace

std::unique_ptr<Printer> makeSystemPrinter(const QString& pdfDir) { return std::make_unique<SystemPrinter>(pdfDir); }

} // namespace platform
