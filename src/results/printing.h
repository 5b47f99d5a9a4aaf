#pragma once
// The printouts of the results screen, as plain functions over a print job (twips): the results
// line by line (assessment kinds 0 and 1), the image of the results window (kinds 2 to 4), and
// the answers the test automaton gave. The screen hands in its captions, texts and log; nothing
// here reads the database. Each ends its job and returns what the end gave (PrintJob::endDoc).
#include "platform/printer.h"
#include <QImage>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace results::printing {

// The label/box pairs of the results printout, in the order printed (objectNames).
struct PrintedPair {
    const char* label;
    const char* box;
};
extern const PrintedPair kResultPairs[13];

// Titles of the print jobs.
inline const QString kResultsTitle = QStringLiteral("Результаты тестирования");
inline const QString kAutomatonTitle = QStringLiteral("Ответы тест-автомата");

// Kinds 0 and 1: 14 point (the face is not set), at 1000, 1000 twips "Результаты тестирования:",
// an empty line, then one line per pair at 1000 twips: caption, one blank, text. Ends the job.
// No page-end check is made: thirteen lines fit any page.
bool printResults(platform::PrintJob& job, const QVector<QPair<QString, QString>>& captionAndText,
                  QString* error = nullptr);

// Kinds 2 to 4: the image of the whole results window on the page, scaled to fit. Ends the job.
bool printWindow(platform::PrintJob& job, const QImage& window, QString* error = nullptr);

// A number as the print command writes it: a blank for the sign (or "-"), the digits, a blank.
QString printedNumber(int n);

// The automaton's answers: "courier new cyr" 12 point (the job takes the nearest monospace face
// when the system lacks it); at the top margin 500 "Пользователь: " + name; then for each
// position i = 1..log.size() at the left margin 500 the line printedNumber(i) + " " + log[i - 1];
// when a line leaves the position past the lower limit 15000, a new page, the next line again at
// 500 from its top. Ends the job.
inline constexpr int kAutMargin = 500;
inline constexpr int kAutLowerLimit = 15000;
bool printAutomaton(platform::PrintJob& job, const QString& name, const QStringList& log, QString* error = nullptr);

}  // namespace results::printing
