// The two print buttons of the results screen: "Печать" prints the outcome as the screen shows
// it, "Печать ответов тест-автомата" the answers the automaton gave. Both take their texts from
// the screen's controls and the automaton's log (results/printing.h). With nowhere to print
// (no printer and no PDF folder) a message says so and nothing else changes; so does a printout
// that could not be finished.
#include "results/frmresultat.h"
#include "results/printing.h"
#include "startup/variable.h"
#include "store/codes.h"
#include <QLabel>
#include <QLineEdit>

namespace {
const QString kNoPrinter = QStringLiteral("Принтер не установлен. Печать невозможна.");

std::unique_ptr<platform::PrintJob> beginJob(platform::Services& s, const QString& title) {
    QString error;
    std::unique_ptr<platform::PrintJob> job = s.printer ? s.printer->begin(title, &error) : nullptr;
    if (!job) s.messages->ok(error.isEmpty() ? kNoPrinter : error);
    return job;
}

// A printout that could not be finished (a full disk, a failed end of the document) is said so;
// one written into a file of the PDF folder names the file, so that it can be found.
void reportEnd(platform::Services& s, const platform::PrintJob& job, bool ended, const QString& error) {
    if (!ended)
        s.messages->ok(QStringLiteral("Печать не выполнена: ") + error);
    else if (!job.fileName().isEmpty())
        s.messages->ok(QStringLiteral("Распечатка записана в файл ") + job.fileName());
}
}  // namespace

void frmresultat::cmdresprint_Click() {
    using namespace results::printing;
    const int kind = variable::vartipcon;
    if (kind == tipcon::Rating || kind == tipcon::RatingPositive || kind == tipcon::RatingSquares) {
        // The rating kinds: the whole results window as it stands, tabs and all.
        const QImage image = grab().toImage();
        auto job = beginJob(s_, kResultsTitle);
        QString error;
        if (job) reportEnd(s_, *job, printWindow(*job, image, &error), error);
        return;
    }
    if (kind != tipcon::Mark && kind != tipcon::PassFail) return;
    QVector<QPair<QString, QString>> lines;
    for (const PrintedPair& p : kResultPairs) {
        const QLabel* l = label(QString::fromLatin1(p.label));
        const QLineEdit* b = box(QString::fromLatin1(p.box));
        lines.append({l ? l->text() : QString(), b ? b->text() : QString()});
    }
    auto job = beginJob(s_, kResultsTitle);
    QString error;
    if (job) reportEnd(s_, *job, printResults(*job, lines, &error), error);
}

void frmresultat::cmdautres_Click() {
    const QLineEdit* name = box(QStringLiteral("txtresname"));
    auto job = beginJob(s_, results::printing::kAutomatonTitle);
    QString error;
    if (job)
        reportEnd(
            s_, *job,
            results::printing::printAutomaton(*job, name ? name->text() : QString(), variable::varautotvet, &error),
            error);
}
