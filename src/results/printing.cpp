#include "results/printing.h"

namespace results::printing {

const PrintedPair kResultPairs[13] = {
    {"lblresscenario", "txtresscenario"},   {"lblresname", "txtresname"},
    {"lblresgroup", "txtresgroup"},         {"lblresstatus", "txtresstatus"},
    {"lblresdatebegin", "txtresdatebegin"}, {"lblrestimebegin", "txtrestimebegin"},
    {"lblrestimeend", "txtrestimeend"},     {"lblrestime", "txtrestime"},
    {"lblresnvopros", "txtresnvopros"},     {"lblresnprav", "txtresnprav"},
    {"lblresprocent", "txtresprocent"},     {"lblresocenka", "txtresocenka"},
    {"lblreszachet", "txtreszachet"},
};

bool printResults(platform::PrintJob& job, const QVector<QPair<QString, QString>>& captionAndText, QString* error) {
    job.setFontSize(14);
    job.setCurrentX(1000);
    job.setCurrentY(1000);
    job.printLine(QStringLiteral("Результаты тестирования:"));
    job.setCurrentX(1000);
    job.printLine(QString());
    for (const auto& [caption, text] : captionAndText) {
        job.setCurrentX(1000);
        // The spacing item between caption and value prints as one blank.
        job.printLine(caption + QLatin1Char(' ') + text);
    }
    return job.endDoc(error);
}

bool printWindow(platform::PrintJob& job, const QImage& window, QString* error) {
    job.drawImage(window);
    return job.endDoc(error);
}

QString printedNumber(int n) {
    return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(qint64(n))) + QLatin1Char(' ');
}

bool printAutomaton(platform::PrintJob& job, const QString& name, const QStringList& log, QString* error) {
    job.setFont(QStringLiteral("courier new cyr"), 12);
    job.setCurrentY(kAutMargin);
    job.printLine(QStringLiteral("Пользователь: ") + name);
    for (int i = 1; i <= log.size(); ++i) {
        job.setCurrentX(kAutMargin);
        job.printLine(printedNumber(i) + QLatin1Char(' ') + log[i - 1]);
        // Past the lower limit the next line goes on a new page; after the last line no page
        // is begun, so the printout ends without an empty sheet.
        if (job.currentY() > kAutLowerLimit && i < log.size()) {
            job.newPage();
            job.setCurrentY(kAutMargin);
        }
    }
    return job.endDoc(error);
}

}  // namespace results::printing
