/*
 * Computes statistics for each question of a test and for the test as a whole from a flat list of
 * marks. compute first sums the marks into totals per attempt, then sorts them by question and
 * walks each question's run. Effective weights need a second loop because their divisor is known
 * only after the last question, and the consistency figures reuse the variances summed on the way.
 * A figure that cannot be computed carries a reason instead of a number, so no division by zero
 * reaches the result. The caller's mark vector is filtered and reordered in the process.
 */
#include "stats/figures.h"
#include <algorithm>
#include <cmath>

namespace stats {

namespace {

const QString kNoAttempt = QStringLiteral("нет ни одной завершённой попытки");
const QString kOneAttempt = QStringLiteral("нужны хотя бы две попытки");
const QString kNotShown = QStringLiteral("вопрос не был показан ни в одной попытке");
const QString kEqualBounds = QStringLiteral("наибольшая и наименьшая оценки вопроса равны");
const QString kSameMark = QStringLiteral("все получили за вопрос одну и ту же оценку");
const QString kSameRest = QStringLiteral("остальные вопросы у всех дали один и тот же балл");
const QString kNegativeCov = QStringLiteral("вопрос идёт против итога теста (ковариация отрицательна)");
const QString kNoPositiveCov = QStringLiteral("ни один вопрос не связан с итогом положительно");
const QString kZeroMost = QStringLiteral("сумма наибольших оценок вопросов равна нулю");

// A spread that is 0 exactly when every value is the same: the centred sums of equal values
// need not come out as an exact 0 in floating point.
struct Run {
    double lo = 0, hi = 0;
    bool any = false;
    void add(double v) {
        // The first value sets both bounds, so the initial zeros never count: 5 and 7 give 5..7,
        // not 0..7.
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
    }
    // No values at all also count as constant.
    bool constant() const { return !any || lo == hi; }
};

double mean(const QVector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.isEmpty() ? 0 : s / double(v.size());
}

// Central moments m2, m3, m4 (divided by n).
struct Moments {
    double m2 = 0, m3 = 0, m4 = 0;
    bool constant = true;
};
// Goes over the values twice, since the mean must be known before the deviations. An empty vector
// leaves the moments 0 and constant true.
Moments moments(const QVector<double>& v) {
    Moments m;
    const double mu = mean(v);
    Run r;
    for (double x : v) {
        const double d = x - mu;
        m.m2 += d * d;
        m.m3 += d * d * d;
        m.m4 += d * d * d * d;
        r.add(x);
    }
    const double n = double(v.size());
    if (n > 0) m.m2 /= n, m.m3 /= n, m.m4 /= n;
    m.constant = r.constant();
    return m;
}

}  // namespace

// Sample skewness from the unbiased cumulants k2 and k3. The factor n - 2 is why three values are
// needed, and equal values are turned away because k2 would be 0. For 0, 0, 3: m2 = 2, m3 = 2, k2
// = 3, k3 = 9, and the result is 9 / 3^1.5, about 1.73.
Value skewness(const QVector<double>& v) {
    const double n = double(v.size());
    if (v.size() < 3) return Value::none(QStringLiteral("нужны хотя бы три попытки"));
    const Moments m = moments(v);
    if (m.constant) return Value::none(QStringLiteral("итоги всех попыток равны"));
    const double k2 = n / (n - 1) * m.m2;
    const double k3 = n * n / ((n - 1) * (n - 2)) * m.m3;
    return Value::of(k3 / std::pow(k2, 1.5));
}

// Sample excess kurtosis, near 0 for normally distributed values; the factor n - 3 requires four
// of them. For 0, 0, 0, 4: m2 = 3, m4 = 21, k2 = 4, k4 = 64, and the result is 64 / 16 = 4.
Value kurtosis(const QVector<double>& v) {
    const double n = double(v.size());
    if (v.size() < 4) return Value::none(QStringLiteral("нужны хотя бы четыре попытки"));
    const Moments m = moments(v);
    if (m.constant) return Value::none(QStringLiteral("итоги всех попыток равны"));
    const double k2 = n / (n - 1) * m.m2;
    const double k4 = n * n * ((n + 1) * m.m4 - 3 * (n - 1) * m.m2 * m.m2) / ((n - 1) * (n - 2) * (n - 3));
    return Value::of(k4 / (k2 * k2));
}

// Expects at most one mark per question and attempt: the number of marks in a question's run is
// taken as its number of attempts. A negative attempts is treated as 0.
Figures compute(const QVector<Item>& items, int attempts, std::vector<Mark>& marks) {
    Figures f;
    const int nq = int(items.size());
    attempts = std::max(attempts, 0);
    f.questions.resize(nq);
    f.test.attempts = attempts;

    // The attempts' totals and their own most.
    std::vector<double> total(size_t(attempts), 0.0), most(size_t(attempts), 0.0);
    // Must come before the sums below, which use both numbers as indexes unchecked.
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const Mark& m) {
                                   return m.question < 0 || m.question >= nq || m.attempt < 0 || m.attempt >= attempts;
                               }),
                marks.end());
    for (const Mark& m : marks) {
        total[size_t(m.attempt)] += m.x;
        // Adds up only the questions the attempt has a mark for, so attempts that drew different
        // questions each get their own maximum.
        most[size_t(m.attempt)] += items[m.question].most;
    }
    // Puts each question's marks side by side, which lets the single index i below pass over them
    // once.
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
        return a.question != b.question ? a.question < b.question : a.attempt < b.attempt;
    });

    double sumMost = 0;
    for (int q = 0; q < nq; ++q) sumMost += items[q].most;

    // Per question, over the run of its marks.
    QVector<double> covT(nq, 0.0);
    // True only for questions with at least two marks. The weight loop skips the others, which
    // keep the reason set in the first pass.
    QVector<bool> covTKnown(nq, false);
    double sumVx = 0;
    bool sameQuestions = true;
    int shown = 0;
    std::vector<double> xs, rest;
    size_t i = 0;
    for (int q = 0; q < nq; ++q) {
        const size_t from = i;
        while (i < marks.size() && marks[i].question == q) ++i;
        const int S = int(i - from);
        QuestionFigures& out = f.questions[q];
        const Item& it = items[q];
        out.attempts = S;
        out.randomGuess = it.randomGuess;
        // The share of the maximum over all items, shown or not: maxima of 1 and 3 give 25 and 75.
        out.intendedWeight = sumMost != 0 ? Value::of(100.0 * it.most / sumMost) : Value::none(kZeroMost);
        if (S == 0) {
            out.facility = out.sd = out.effectiveWeight = out.discriminationIndex = out.discriminativeEfficiency =
                Value::none(kNotShown);
            continue;
        }
        ++shown;
        // One attempt lacking a shown question is enough to rule out the consistency figure.
        // Questions shown to nobody do not matter here.
        if (S != attempts) sameQuestions = false;
        const double range = it.most - it.least;
        double mx = 0, mt = 0;
        Run rx, rX;
        for (size_t k = from; k < i; ++k) {
            const double t = total[size_t(marks[k].attempt)];
            mx += marks[k].x;
            mt += t;
            rx.add(marks[k].x);
            rX.add(t - marks[k].x);
        }
        mx /= S;
        mt /= S;
        // X is the attempt's total without this question, so its mean is the difference of the two
        // means.
        const double mX = mt - mx;
        out.meanMark = mx;
        // Where the mean mark lies between the bounds: with bounds 0 and 2, a mean of 1.5 gives
        // 75.
        out.facility = range != 0 ? Value::of(100.0 * (mx - it.least) / range) : Value::none(kEqualBounds);
        if (S < 2) {
            out.sd = out.effectiveWeight = out.discriminationIndex = out.discriminativeEfficiency =
                Value::none(kOneAttempt);
            continue;
        }
        double vx = 0, vX = 0, cxt = 0, cxX = 0;
        xs.clear();
        rest.clear();
        for (size_t k = from; k < i; ++k) {
            const double x = marks[k].x, t = total[size_t(marks[k].attempt)], X = t - x;
            vx += (x - mx) * (x - mx);
            vX += (X - mX) * (X - mX);
            cxt += (x - mx) * (t - mt);
            cxX += (x - mx) * (X - mX);
            xs.push_back(x);
            rest.push_back(X);
        }
        // Replaces rounding residue with an exact 0; the comparisons with 0 below and the square
        // root of the covariance depend on it.
        if (rx.constant()) vx = 0;
        if (rX.constant()) vX = 0;
        vx /= S - 1;
        vX /= S - 1;
        cxt /= S - 1;
        cxX /= S - 1;
        if (rx.constant()) cxt = cxX = 0;
        if (rX.constant()) cxX = 0;
        sumVx += vx;
        out.sd = range != 0 ? Value::of(100.0 * std::sqrt(vx) / range) : Value::none(kEqualBounds);
        covT[q] = cxt;
        covTKnown[q] = true;
        if (vx == 0)
            out.discriminationIndex = out.discriminativeEfficiency = Value::none(kSameMark);
        else if (vX == 0)
            out.discriminationIndex = out.discriminativeEfficiency = Value::none(kSameRest);
        else {
            // The correlation of the mark with the rest of the total, in percent. Leaving the
            // question itself out keeps it from correlating with its own mark.
            out.discriminationIndex = Value::of(100.0 * cxX / std::sqrt(vx * vX));
            // Pairing both lists in ascending order gives the largest covariance these values
            // allow. Sorting destroys the pairing by attempt, so cxX has to be finished by now.
            // Marks 0, 1 with rests 5, 3 give cxX = -1 and cmax = 1, hence -100.
            std::sort(xs.begin(), xs.end());
            std::sort(rest.begin(), rest.end());
            double cmax = 0;
            for (size_t k = 0; k < xs.size(); ++k) cmax += (xs[k] - mx) * (rest[k] - mX);
            cmax /= S - 1;
            out.discriminativeEfficiency =
                cmax > 0 ? Value::of(100.0 * cxX / cmax)
                         : Value::none(QStringLiteral("наибольшая возможная ковариация равна нулю"));
        }
    }
    // Effective weights share the questions that go with the total.
    double sumRoot = 0;
    // Questions with a negative covariance stay out of the divisor, so the remaining weights add
    // up to 100. Covariances 4 and 1 have roots 2 and 1 and give about 66.7 and 33.3.
    for (int q = 0; q < nq; ++q)
        if (covTKnown[q] && covT[q] >= 0) sumRoot += std::sqrt(covT[q]);
    for (int q = 0; q < nq; ++q) {
        if (!covTKnown[q]) continue;
        QuestionFigures& out = f.questions[q];
        if (covT[q] < 0)
            out.effectiveWeight = Value::none(kNegativeCov);
        else if (sumRoot <= 0)
            out.effectiveWeight = Value::none(kNoPositiveCov);
        else
            out.effectiveWeight = Value::of(100.0 * std::sqrt(covT[q]) / sumRoot);
    }

    // The test: each attempt's total as a % of its own most.
    TestFigures& t = f.test;
    t.questions = shown;
    t.percents.resize(attempts);
    QVector<double> raw(attempts);
    for (int a = 0; a < attempts; ++a) {
        raw[a] = total[size_t(a)];
        // An attempt without marks, or whose maximum is 0, counts as 0 % and still enters the mean
        // and the median.
        t.percents[a] = most[size_t(a)] != 0 ? 100.0 * total[size_t(a)] / most[size_t(a)] : 0.0;
    }
    if (attempts == 0) {
        t.mean = t.median = t.sd = t.skewness = t.kurtosis = t.cic = t.errorRatio = t.standardError =
            Value::none(kNoAttempt);
        return f;
    }
    t.mean = Value::of(mean(t.percents));
    {
        // Sorts a copy, because percents is indexed by attempt.
        QVector<double> s = t.percents;
        std::sort(s.begin(), s.end());
        const int n = int(s.size());
        // An even count takes the mean of the middle two: 40, 60, 80, 90 give 70.
        t.median = Value::of(n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2);
    }
    const Moments mp = moments(t.percents);
    if (attempts < 2)
        t.sd = Value::none(kOneAttempt);
    else
        t.sd = Value::of(mp.constant ? 0.0 : std::sqrt(mp.m2 * attempts / (attempts - 1)));
    t.skewness = skewness(t.percents);
    t.kurtosis = kurtosis(t.percents);

    // Internal consistency: the same P questions in every attempt.
    const Moments mt = moments(raw);
    // Taken from raw points, not percentages, because sumVx is in raw points and the two are
    // divided by each other.
    const double vT = mt.constant || attempts < 2 ? 0.0 : mt.m2 * attempts / (attempts - 1);
    // The order matters: each test removes a case in which the formula at the end would divide by
    // 0 or compare attempts with different questions.
    if (attempts < 2)
        t.cic = Value::none(kOneAttempt);
    else if (!sameQuestions)
        t.cic = Value::none(QStringLiteral("попытки показали разные вопросы"));
    else if (shown < 2)
        t.cic = Value::none(QStringLiteral("в тесте один вопрос"));
    else if (vT == 0)
        t.cic = Value::none(QStringLiteral("итоги всех попыток равны"));
    else
        t.cic = Value::of(100.0 * shown / (shown - 1) * (1 - sumVx / vT));
    if (!t.cic.has()) {
        t.errorRatio = t.standardError = Value::none(t.cic.why);
    } else {
        // Negative when CIC exceeds 100, and the square root would then be no number. A CIC of
        // 66.7 gives an error ratio of about 57.7.
        const double radicand = 1 - *t.cic.value / 100;
        if (radicand < 0) {
            t.errorRatio = t.standardError = Value::none(QStringLiteral("CIC выше 100 %"));
        } else {
            t.errorRatio = Value::of(100.0 * std::sqrt(radicand));
            // sd has a value here, since a CIC exists only from two attempts up. A ratio of 57.7
            // and an sd of 10 give about 5.8 percentage points.
            t.standardError = Value::of(*t.errorRatio.value * *t.sd.value / 100);
        }
    }
    return f;
}

}  // namespace stats
