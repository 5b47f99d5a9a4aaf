#pragma once
// The report a teacher reads: one self-contained HTML file (its style and its charts inline, the
// charts SVG drawn here, no script) that prints on A4. The test's figures, each with a sentence on
// what it means; a histogram of the totals; facility and discriminative efficiency per question;
// the questions' table with the weak ones flagged, and under each question how its options went.
#include "stats/gather.h"
#include <QByteArray>
#include <QString>

namespace stats {

// The whole page, UTF-8.
QByteArray htmlReport(const Report& r);

// The charts alone, as SVG elements (each an <svg> with a viewBox; the report places them).
// Histogram: the attempts' totals as a % of their most, in ten bands of 10 %.
QString totalsHistogram(const Report& r);
// Per question a bar of facility (class "bar facility") and one of discriminative efficiency
// (class "bar efficiency"); an empty figure is a bar of no height, marked "нет данных".
QString questionsChart(const Report& r);

// What a figure of the test means, in a sentence ("" when it is empty).
QString meaningOfCic(const Value& cic);
QString meaningOfMean(const Value& mean);
QString meaningOfSkewness(const Value& skewness);
QString meaningOfKurtosis(const Value& kurtosis);

}  // namespace stats
