#pragma once
// The classical item statistics of a test from its marks: per question the facility, spread,
// weights and discrimination; per test the totals' mean, median, spread, shape and internal
// consistency. Plain data in, plain data out: gather.h reads the marks out of a data directory
// or a server, the writers (tables.h, report.h) show them.
//
// Definitions (variances and covariances divide by S - 1; T is an attempt's total over the
// questions it showed, X = T - x the rest of it):
//   facility            100 (mean x - least) / (most - least)
//   sd                  100 sqrt V(x) / (most - least)
//   intended weight     100 most / sum of most over the questions
//   effective weight    100 sqrt Cov(x, T) / sum of sqrt Cov(x_q, T) over the questions with Cov >= 0
//   discrimination      100 Cov(x, X) / sqrt(V(x) V(X))
//   disc. efficiency    100 Cov(x, X) / Cov_max, Cov_max the covariance of x and X each sorted
//                       ascending and paired in that order
//   the test            mean, median, sd of each attempt's T as a % of that attempt's own most,
//                       skewness k3 / k2^1.5 and kurtosis k4 / k2^2 (the sample k-statistics),
//                       CIC = 100 P / (P - 1) (1 - sum V(x_p) / V(T)), ER = 100 sqrt(1 - CIC / 100),
//                       SE = ER SD / 100; CIC, ER and SE only when every attempt showed the same
//                       P questions.
// A figure that cannot be had (a zero denominator, too few attempts, a negative radicand) is
// empty with the reason; no figure is ever NaN or infinite.
#include <QString>
#include <QVector>
#include <optional>
#include <vector>

namespace stats {

// A figure, or none with the reason why (in the report's language).
struct Value {
    std::optional<double> value;
    QString why;
    static Value of(double v) { return Value{v, QString()}; }
    static Value none(const QString& why) { return Value{std::nullopt, why}; }
    bool has() const { return value.has_value(); }
};

// A question as the figures need it: the least and the most mark an answer to it can get.
struct Item {
    double least = 0, most = 1;
    // One answer: the mean credit of its options as a % of most (none for the other kinds).
    Value randomGuess = Value::none(QString());
};

// The mark of one question in one attempt. Every question an attempt showed has one (an
// unanswered question's mark is 0); 16 bytes, so that a large test's marks stay small.
struct Mark {
    double x = 0;
    qint32 question = 0;  // index into the items
    qint32 attempt = 0;   // 0 .. attempts - 1
};
static_assert(sizeof(Mark) == 16);

struct QuestionFigures {
    int attempts = 0;  // S: the counted attempts that showed the question
    double meanMark = 0;
    Value facility, sd, randomGuess, intendedWeight, effectiveWeight, discriminationIndex, discriminativeEfficiency;
};

struct TestFigures {
    int attempts = 0;
    int questions = 0;  // questions shown in at least one counted attempt
    Value mean, median, sd, skewness, kurtosis, cic, errorRatio, standardError;
    QVector<double> percents;  // each attempt's T as a % of its own most, by attempt index
};

struct Figures {
    TestFigures test;
    QVector<QuestionFigures> questions;  // by item index
};

// The figures of `attempts` attempts over `items`. The marks are reordered (by question, then
// attempt) on the way, in place; a mark whose question or attempt lies outside the ranges is
// ignored.
Figures compute(const QVector<Item>& items, int attempts, std::vector<Mark>& marks);

// The sample k-statistics' shape figures of a set of values (k3 / k2^1.5 needs 3 values, k4 / k2^2
// four, both a spread above 0).
Value skewness(const QVector<double>& v);
Value kurtosis(const QVector<double>& v);

}  // namespace stats
