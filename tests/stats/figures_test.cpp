// The item statistics of a test: a small set worked out on paper, and sample sets (the awkward
// ones among them) checked against a plain second computation of every figure.
#include "stats/figures.h"
#include "stats/gather.h"
#include "stats_fixture.h"
#include "support/printers.h"
#include <QMap>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace statstest;
using stats::Value;

// An absolute tolerance. Doubles near 100 lie about 1e-14 apart, so this leaves ample room for
// rounding between two ways of computing a figure and still shows a wrong term.
constexpr double kEps = 1e-9;

// The function is void because a fatal ASSERT needs that. The ASSERT leaves only this helper,
// which keeps the dereference below from touching an empty value, while the calling test runs on
// to its next figure.
void expectValue(const Value& v, double want, const char* what) {
    ASSERT_TRUE(v.has()) << what << ": empty (" << v.why.toStdString() << ")";
    EXPECT_NEAR(*v.value, want, kEps) << what;
}
void expectEmpty(const Value& v, const char* what) {
    EXPECT_FALSE(v.has()) << what << " = " << v.value.value_or(0);
    EXPECT_FALSE(v.why.isEmpty()) << what << ": no reason given";
}

// alnum is the option's number counted from 1 and must lie in 1..9, as al has nine slots and slot
// alnum - 1 is set. The mark x is for the second computation and is not written to the data
// directory; the verdict and al are.
Answer pick(int q, int alnum, bool right) {
    Answer a;
    a.q = q;
    a.itog = right ? itog::Right : itog::Wrong;
    a.x = right ? 1 : 0;
    a.al = QVector<int>(9, 0);
    a.al[alnum - 1] = 1;
    return a;
}

// Five attempts, three one-answer questions, assessed by mark. Option 1 is the right one of each;
// question 1 has 2 options, question 2 three, question 3 four.
//            q1 q2 q3   T
//   A1        1  1  1   3
//   A2        1  1  0   2
//   A3        1  0  1   2
//   A4        0  1  0   1
//   A5        0  0  0   0
Set paperSet() {
    Set s;
    s.name = "paper";
    s.tipcon = tipcon::Mark;
    s.questions = {{1, {{0, true}, {0, false}}},
                   {1, {{0, true}, {0, false}, {0, false}}},
                   {1, {{0, true}, {0, false}, {0, false}, {0, false}}}};
    const int marks[5][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    for (int a = 0; a < 5; ++a) {
        Att at;
        at.user = a;
        at.shown = {0, 1, 2};
        // A wrong answer ticks option 2, which exists in all three questions, so a tick always
        // falls on a real option.
        for (int q = 0; q < 3; ++q) at.answers << pick(q, marks[a][q] ? 1 : 2, marks[a][q]);
        s.attempts << at;
    }
    return s;
}

TEST(Stats, PaperSet) {
    support::Env env;
    // The attempts are written first, then the environment is installed, and only then does
    // gather() open the databases through the engine.
    const Written w = write(env, paperSet());
    env.install();
    const stats::Report r = gather(env, {w.test});
    ASSERT_EQ(r.questions.size(), 3);
    const auto& t = r.figures.test;
    const auto& q = r.figures.questions;
    EXPECT_EQ(t.attempts, 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q[i].attempts, 5);
    // Facility: the share right. q1 3/5, q2 3/5, q3 2/5.
    expectValue(q[0].facility, 60, "F1");
    expectValue(q[1].facility, 60, "F2");
    expectValue(q[2].facility, 40, "F3");
    // V(x) = (3 (0.4)^2 + 2 (0.6)^2) / 4 = 0.3 for each; sd = 100 sqrt(0.3).
    for (int i = 0; i < 3; ++i) expectValue(q[i].sd, 54.772255750516611, "sd");
    // Random guess: one right option of 2, 3, 4.
    expectValue(q[0].randomGuess, 50, "RG1");
    expectValue(q[1].randomGuess, 100.0 / 3, "RG2");
    expectValue(q[2].randomGuess, 25, "RG3");
    // Each question gives at most one mark out of three, so the intended weights are equal
    // whatever the answers were.
    for (int i = 0; i < 3; ++i) expectValue(q[i].intendedWeight, 100.0 / 3, "IW");
    // T = (3, 2, 2, 1, 0), mean 1.6. Cov(x1, T) = (0.4*1.4 + 0.4*0.4 + 0.4*0.4 + 0.6*0.6 + 0.6*1.6) / 4
    // = 0.55; Cov(x2, T) = (0.56 + 0.16 - 0.24 - 0.36 + 0.96) / 4 = 0.3; Cov(x3, T) = (0.84 - 0.24
    // + 0.24 + 0.24 + 0.64) / 4 = 0.45. Effective weight = 100 sqrt(Cov) / (sqrt .55 + sqrt .3 + sqrt .45).
    const double roots = std::sqrt(0.55) + std::sqrt(0.3) + std::sqrt(0.45);
    expectValue(q[0].effectiveWeight, 100 * std::sqrt(0.55) / roots, "EW1");
    expectValue(q[1].effectiveWeight, 100 * std::sqrt(0.3) / roots, "EW2");
    expectValue(q[2].effectiveWeight, 100 * std::sqrt(0.45) / roots, "EW3");
    EXPECT_NEAR(*q[0].effectiveWeight.value, 37.834604804871640, 1e-9);
    // q1: X = T - x = (2, 1, 1, 1, 0), mean 1, V(X) = 2/4 = 0.5, Cov(x, X) = (0.4 + 0.6) / 4 = 0.25;
    // DI = 100 * 0.25 / sqrt(0.3 * 0.5) = 64.5497...; sorted x (0,0,1,1,1) against sorted X
    // (0,1,1,1,2): (0.6 + 0 + 0 + 0 + 0.4) / 4 = 0.25 = Cov(x, X), so DE = 100.
    expectValue(q[0].discriminationIndex, 25 / std::sqrt(0.15), "DI1");
    EXPECT_NEAR(*q[0].discriminationIndex.value, 64.549722436790281, 1e-9);
    expectValue(q[0].discriminativeEfficiency, 100, "DE1");
    // q2: X = (2, 1, 2, 0, 0), mean 1, V(X) = 4/4 = 1, Cov(x, X) = (0.4 + 0 - 0.6 - 0.6*... ) : the
    // deviations (0.4, 0.4, -0.6, 0.4, -0.6) against (1, 0, 1, -1, -1) give 0.4 - 0.6 - 0.4 + 0.6 = 0.
    expectValue(q[1].discriminationIndex, 0, "DI2");
    // The efficiency is a true 0 and not empty, because its divisor is not zero: sorted x
    // (0,0,1,1,1) against sorted X (0,0,1,2,2) gives (0.6 + 0.6 + 0 + 0.4 + 0.4) / 4 = 0.5.
    expectValue(q[1].discriminativeEfficiency, 0, "DE2");
    // q3: X = (2, 2, 1, 1, 0), mean 1.2, V(X) = (0.64+0.64+0.04+0.04+1.44)/4 = 0.7, Cov(x, X) =
    // (0.6*0.8 - 0.4*0.8 + 0.6*(-0.2) - 0.4*(-0.2) - 0.4*(-1.2)) / 4 = 0.6 / 4 = 0.15;
    // DI = 15 / sqrt(0.21) = 32.7326...; Cov_max: (0,0,0,1,1) against (0,1,1,2,2):
    // (0.48 + 0.08 + 0.08 + 0.48 + 0.48) / 4 = 0.4, DE = 37.5.
    expectValue(q[2].discriminationIndex, 15 / std::sqrt(0.21), "DI3");
    expectValue(q[2].discriminativeEfficiency, 37.5, "DE3");
    // The test: T as a % of 3 = (100, 200/3, 200/3, 100/3, 0); mean 160/3, median 200/3;
    // V = 13000/9, sd = 38.0058...; k2 = 13000/9, k3 = -200000/9, k4 = -10000000/27:
    // skewness = k3 / k2^1.5 = -0.404796..., kurtosis = k4 / k2^2 = -30/169.
    expectValue(t.mean, 160.0 / 3, "mean");
    expectValue(t.median, 200.0 / 3, "median");
    expectValue(t.sd, std::sqrt(13000.0 / 9), "sd");
    expectValue(t.skewness, (-200000.0 / 9) / std::pow(13000.0 / 9, 1.5), "skewness");
    EXPECT_NEAR(*t.skewness.value, -0.40479600891093664, 1e-9);
    expectValue(t.kurtosis, -30.0 / 169, "kurtosis");
    // CIC = 100 * 3/2 * (1 - 0.9 / 1.3) = 600/13; ER = 100 sqrt(1 - 6/13) = 100 sqrt(7/13);
    // SE = ER * sd / 100.
    expectValue(t.cic, 600.0 / 13, "CIC");
    expectValue(t.errorRatio, 100 * std::sqrt(7.0 / 13), "ER");
    expectValue(t.standardError, std::sqrt(7.0 / 13) * std::sqrt(13000.0 / 9), "SE");
    EXPECT_NEAR(*t.standardError.value, 27.888667551135850, 1e-9);
    // How the options were chosen: q1's right option by 3 of 5, its other one by 2.
    QVector<stats::OptionLine> q1;
    // The report keeps the option lines of all questions in one list, so those of the first
    // question are picked out by its index, 0.
    for (const auto& o : r.options)
        if (o.question == 0) q1 << o;
    ASSERT_EQ(q1.size(), 2);
    EXPECT_EQ(q1[0].count, 3);
    EXPECT_NEAR(q1[0].percent, 60, kEps);
    EXPECT_TRUE(q1[0].right);
    EXPECT_EQ(q1[1].count, 2);
    EXPECT_FALSE(q1[1].right);
    EXPECT_EQ(r.missingAnswers, 0);
}

// ---- The second computation: every figure straight from its definition ------------------

double meanOf(const QVector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / v.size();
}
// The sample covariance, with n - 1 below the line, so it needs two values or more and vectors of
// equal length. Given the same vector twice it is the sample variance.
double covOf(const QVector<double>& a, const QVector<double>& b) {
    const double ma = meanOf(a), mb = meanOf(b);
    double s = 0;
    for (int i = 0; i < a.size(); ++i) s += (a[i] - ma) * (b[i] - mb);
    return s / (a.size() - 1);
}
// Compares exactly on purpose. The mean of equal values can be rounded, which would leave a tiny
// variance instead of 0 and defeat the tests for zero in plain(). An empty vector counts as all
// the same, and v[0] is then never read.
bool allSame(const QVector<double>& v) {
    for (double x : v)
        if (x != v[0]) return false;
    return true;
}

// What plain() works out. The vectors hold one entry per question, in the set's order, and S is
// the number of counted attempts that had the question. An empty optional means the figure does
// not exist, and same() then demands an empty value with a reason.
struct Plain {
    int attempts = 0;
    QVector<int> S;
    QVector<std::optional<double>> F, sd, iw, ew, di, de;
    std::optional<double> mean, median, sdT, skew, kurt, cic, er, se;
    int missing = 0;
};

// Works from the set itself, not from the data directory, but takes the least and most marks from
// the report's own items. A wrong bound would therefore mislead both sides alike; the MarkBounds
// test is what checks the bounds.
Plain plain(const Set& s, const QVector<stats::Item>& items) {
    Plain p;
    const int nq = int(s.questions.size());
    // The attempts that count.
    QVector<const Att*> counted;
    // An examinee is entered here only once an attempt has passed the checks for being ended, so
    // an open attempt does not use up the place of a later finished one. The first in the set's
    // order counts, which is also the order of the start times write() gives.
    QSet<int> users;
    for (const Att& a : s.attempts) {
        if (a.prerivan != prerivan::Finished && a.prerivan != prerivan::TimeOut && a.prerivan != prerivan::EndedEarly)
            continue;
        if (!a.timeend) continue;
        if (!s.all && users.contains(a.user)) continue;
        users.insert(a.user);
        counted << &a;
    }
    p.attempts = int(counted.size());
    QVector<QMap<int, double>> x(p.attempts);  // attempt -> question -> mark
    for (int a = 0; a < p.attempts; ++a) {
        // Every question shown starts at 0, so one without an answer record still counts as an
        // attempt at that question with no marks. The records then overwrite the zeros.
        for (int q : counted[a]->shown) x[a][q] = 0;
        for (const Answer& an : counted[a]->answers) x[a][an.q] = an.x;
        for (int q : counted[a]->shown) {
            bool has = false;
            for (const Answer& an : counted[a]->answers) has = has || an.q == q;
            if (!has) ++p.missing;
        }
    }
    // T is the attempt's total and M the most it could have got on the questions it was shown.
    // Attempts that drew different questions are thus compared as shares of their own maximum.
    QVector<double> T(p.attempts, 0), M(p.attempts, 0);
    for (int a = 0; a < p.attempts; ++a)
        for (auto it = x[a].cbegin(); it != x[a].cend(); ++it) T[a] += it.value(), M[a] += items[it.key()].most;
    double sumMost = 0;
    for (const auto& it : items) sumMost += it.most;
    // An entry stays empty for a question with fewer than two attempts, which later leaves its
    // effective weight empty too.
    QVector<std::optional<double>> covT(nq);
    double sumV = 0;
    int shown = 0;
    bool same = true;
    for (int q = 0; q < nq; ++q) {
        // Three parallel lists over the attempts that had this question: its mark, the attempt's
        // total, and the total without this mark. Discrimination uses the last, so that a question
        // is not correlated with itself.
        QVector<double> xs, ts, rs;
        for (int a = 0; a < p.attempts; ++a)
            if (x[a].contains(q)) xs << x[a][q], ts << T[a], rs << T[a] - x[a][q];
        const int S = int(xs.size());
        p.S << S;
        const double range = items[q].most - items[q].least;
        p.iw << (sumMost != 0 ? std::optional<double>(100 * items[q].most / sumMost) : std::nullopt);
        // Measured from the least mark, not from zero. In the rating set the first question's
        // marks 5, -3, 0, 5, -3 have mean 0.8 on a range of -3 to 5, so the facility is 100 * 3.8
        // / 8 = 47.5.
        p.F << (S && range ? std::optional<double>(100 * (meanOf(xs) - items[q].least) / range) : std::nullopt);
        if (S) ++shown;
        // A question shown in no attempt does not spoil the sameness; one shown in only some of
        // them does, and the CIC is then left empty.
        if (S && S != p.attempts) same = false;
        // Each way through the loop must add exactly one entry to every list filled here, or the
        // indexes of the later questions would shift.
        if (S < 2) {
            p.sd << std::nullopt, p.di << std::nullopt, p.de << std::nullopt;
            continue;
        }
        const double vx = allSame(xs) ? 0 : covOf(xs, xs), vr = allSame(rs) ? 0 : covOf(rs, rs);
        sumV += vx;
        p.sd << (range ? std::optional<double>(100 * std::sqrt(vx) / range) : std::nullopt);
        // Set before the exit below, so a question on which everyone got the same mark has an
        // effective weight of 0, or empty if all roots are 0, while its discrimination figures are
        // always empty.
        covT[q] = allSame(xs) ? 0 : covOf(xs, ts);
        if (vx * vr == 0) {
            p.di << std::nullopt, p.de << std::nullopt;
            continue;
        }
        const double c = covOf(xs, rs);
        p.di << 100 * c / std::sqrt(vx * vr);
        // Pairing both lists in ascending order gives the largest covariance these values allow.
        // It is above zero here, since neither list is constant. Copies are sorted because xs and
        // rs must stay paired by attempt.
        QVector<double> sx = xs, sr = rs;
        std::sort(sx.begin(), sx.end());
        std::sort(sr.begin(), sr.end());
        p.de << 100 * c / covOf(sx, sr);
    }
    // A negative covariance has no real root: it is left out of the sum and its own question gets
    // an empty weight.
    double roots = 0;
    for (const auto& c : covT)
        if (c && *c >= 0) roots += std::sqrt(*c);
    for (int q = 0; q < nq; ++q)
        p.ew << (covT[q] && *covT[q] >= 0 && roots > 0 ? std::optional<double>(100 * std::sqrt(*covT[q]) / roots)
                                                       : std::nullopt);
    // Without attempts the figures of the whole test stay empty, but those per question are
    // already filled, with intended weights among them.
    if (!p.attempts) return p;
    QVector<double> pc;
    for (int a = 0; a < p.attempts; ++a) pc << (M[a] ? 100 * T[a] / M[a] : 0);
    p.mean = meanOf(pc);
    QVector<double> sorted = pc;
    std::sort(sorted.begin(), sorted.end());
    const int n = int(pc.size());
    p.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    // A single attempt has a mean and a median but no deviation. Equal percentages give exactly 0.
    if (n >= 2) p.sdT = allSame(pc) ? 0 : std::sqrt(covOf(pc, pc));
    // The divisors set the limits: k3 divides by N - 2 and so needs three attempts, k4 by N - 3
    // and needs four. Equal percentages make k2 zero, which divides both figures.
    if (n >= 3 && !allSame(pc)) {
        // The k-statistics from the power sums.
        double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        for (double v : pc) s1 += v, s2 += v * v, s3 += v * v * v, s4 += v * v * v * v;
        const double N = n;
        const double k2 = (N * s2 - s1 * s1) / (N * (N - 1));
        const double k3 = (N * N * s3 - 3 * N * s2 * s1 + 2 * s1 * s1 * s1) / (N * (N - 1) * (N - 2));
        p.skew = k3 / std::pow(k2, 1.5);
        if (n >= 4) {
            const double k4 = ((N * N * N + N * N) * s4 - 4 * (N * N + N) * s3 * s1 - 3 * (N * N - N) * s2 * s2 +
                               12 * N * s2 * s1 * s1 - 6 * s1 * s1 * s1 * s1) /
                              (N * (N - 1) * (N - 2) * (N - 3));
            p.kurt = k4 / (k2 * k2);
        }
    }
    // This variance is of the totals in marks, to match sumV, which also adds variances in marks.
    // The percentages in pc would be on another scale.
    const double vT = n >= 2 && !allSame(T) ? covOf(T, T) : 0;
    // Two shown questions are needed because shown - 1 is a divisor. A test whose totals do not
    // vary has no CIC either.
    if (n >= 2 && same && shown >= 2 && vT > 0) {
        p.cic = 100.0 * shown / (shown - 1) * (1 - sumV / vT);
        // Keeps the root real. A CIC below zero passes, and the error ratio is then above 100.
        if (1 - *p.cic / 100 >= 0) {
            p.er = 100 * std::sqrt(1 - *p.cic / 100);
            p.se = *p.er * *p.sdT / 100;
        }
    }
    return p;
}

// Compares a figure with the second computation in both directions: a value where none should
// exist fails just as a missing one does, and an empty value must carry its reason.
void same(const Value& v, const std::optional<double>& want, double eps, const std::string& what) {
    if (!want) {
        EXPECT_FALSE(v.has()) << what << " = " << v.value.value_or(0) << ", expected empty";
        if (!v.has()) EXPECT_FALSE(v.why.isEmpty()) << what << ": empty without a reason";
        return;
    }
    ASSERT_TRUE(v.has()) << what << ": empty (" << v.why.toStdString() << "), expected " << *want;
    EXPECT_TRUE(std::isfinite(*v.value)) << what;
    EXPECT_NEAR(*v.value, *want, eps) << what;
}

// Every mark the sets give, in the rule of their kind.
Answer mark(int q, bool right) {
    Answer a;
    a.q = q;
    a.itog = right ? itog::Right : itog::Wrong;
    a.x = right ? 1 : 0;
    return a;
}
// The points go into reserv, which is stored, and into x, which only plain() reads. The two must
// agree for the figures to match.
Answer points(int q, int alnum, int pts) {
    Answer a;
    a.q = q;
    a.reserv = pts;
    a.x = pts;
    a.itog = pts > 0 ? itog::Right : itog::Wrong;
    a.al = QVector<int>(9, 0);
    a.al[alnum - 1] = 1;
    return a;
}
// The credit is only what plain() uses. write() does not store it, so the report has to reach the
// same number from what is stored.
Answer given(int q, QVector<int> al, int itog, double credit) {
    Answer a;
    a.q = q;
    a.al = al;
    a.itog = itog;
    a.x = credit;
    return a;
}
Att att(int user, QVector<int> shown, QVector<Answer> answers, int prerivan = prerivan::Finished) {
    Att a;
    a.user = user;
    a.shown = shown;
    a.answers = answers;
    a.prerivan = prerivan;
    return a;
}
const QVector<Q> kThreeYesNo = {
    {1, {{1, true}, {0, false}}}, {1, {{1, true}, {0, false}}}, {1, {{1, true}, {0, false}}}};

QVector<Set> sampleSets() {
    QVector<Set> sets;
    {
        // Both attempts are still open, so none counts: the test's figures are empty, while the
        // intended weights remain.
        Set s;
        s.name = "no ended attempt";
        s.questions = kThreeYesNo;
        s.attempts = {att(0, {0, 1, 2}, {mark(0, true)}, prerivan::InProgress),
                      att(1, {0, 1, 2}, {mark(0, true), mark(1, false)}, prerivan::Interrupted)};
        sets << s;
    }
    {
        // Two of three right: mean and median are both 66.67, and whatever needs a second attempt
        // is empty.
        Set s;
        s.name = "a single attempt";
        s.questions = kThreeYesNo;
        s.attempts = {att(0, {0, 1, 2}, {mark(0, true), mark(1, false), mark(2, true)})};
        sets << s;
    }
    {
        // The first question has deviation 0 and no discrimination. The fourth has no facility but
        // keeps an intended weight of 25, and the CIC counts three questions. The totals 2, 3, 1,
        // 2 have variance 2/3, as much as the questions' variances added, so the CIC is 0.
        Set s;
        s.name = "everyone right on one question, a question shown in no attempt";
        s.questions = kThreeYesNo;
        s.questions << Q{1, {{1, true}, {0, false}}};
        s.attempts = {att(0, {0, 1, 2}, {mark(0, true), mark(1, false), mark(2, true)}),
                      att(1, {0, 1, 2}, {mark(0, true), mark(1, true), mark(2, true)}),
                      att(2, {0, 1, 2}, {mark(0, true), mark(1, false), mark(2, false)}),
                      att(3, {0, 1, 2}, {mark(0, true), mark(1, true), mark(2, false)})};
        sets << s;
    }
    {
        // With one question the total without it is 0 in every attempt, so there is no
        // discrimination, and no CIC for want of a second question.
        Set s;
        s.name = "one question only";
        s.questions = {kThreeYesNo[0]};
        s.attempts = {att(0, {0}, {mark(0, true)}), att(1, {0}, {mark(0, false)}), att(2, {0}, {mark(0, true)})};
        sets << s;
    }
    {
        // Five attempts count here and six when repeats are let in. Either way four answer records
        // are missing: one from the first attempt and three from the attempt of examinee 2.
        Set s;
        s.name = "answer records missing; attempts drawn different questions; open attempts and repeats left out";
        s.questions = kThreeYesNo;
        s.questions << Q{1, {{1, true}, {0, false}}};
        s.attempts = {att(0, {0, 1, 2}, {mark(0, true), mark(1, true)}, prerivan::TimeOut),
                      att(1, {1, 2, 3}, {mark(1, true), mark(2, false), mark(3, true)}),
                      att(2, {0, 2, 3}, {}, prerivan::TimeOut),
                      att(3, {0, 1, 3}, {mark(0, false), mark(1, true), mark(3, false)}, prerivan::EndedEarly),
                      att(0, {0, 1, 2}, {mark(0, true), mark(1, true), mark(2, true)}),
                      att(4, {0, 1, 2}, {mark(0, true)}, prerivan::Interrupted),
                      att(5, {0, 1, 2, 3}, {mark(0, true), mark(1, false), mark(2, true), mark(3, true)})};
        sets << s;
        // The list holds its own copy by now, so the same set can be changed and added a second
        // time.
        s.name = "every attempt of each examinee";
        s.all = true;
        sets << s;
    }
    {
        Set s;
        s.name = "a rating with negative points";
        s.tipcon = tipcon::Rating;
        // q0 one answer: 5, 0, -3; q1 several: 2, 3, -4 (most 5, least -4); q2 typed (0/1).
        s.questions = {
            {1, {{5, true}, {0, false}, {-3, false}}}, {2, {{2, true}, {3, true}, {-4, false}}}, {3, {{0, true}}}};
        // pts must be the sum of the points of the ticked options, for example 2 - 4 = -2 for
        // options 1 and 3. Only the full 5 is a right answer.
        auto several = [](QVector<int> ticked, int pts) {
            Answer a;
            a.q = 1;
            a.al = QVector<int>(9, 0);
            for (int t : ticked) a.al[t - 1] = 1;
            a.reserv = pts;
            a.x = pts;
            a.itog = pts == 5 ? itog::Right : itog::Wrong;
            return a;
        };
        s.attempts = {att(0, {0, 1, 2}, {points(0, 1, 5), several({1, 2}, 5), mark(2, true)}),
                      att(1, {0, 1, 2}, {points(0, 3, -3), several({1, 3}, -2), mark(2, false)}),
                      att(2, {0, 1, 2}, {points(0, 2, 0), several({3}, -4), mark(2, true)}),
                      att(3, {0, 1, 2}, {points(0, 1, 5), several({2}, 3), mark(2, false)}),
                      att(4, {0, 1, 2}, {points(0, 3, -3), several({1, 2, 3}, 1), mark(2, true)})};
        sets << s;
    }
    {
        // The credit is the square of the share had right: two of three give 4/9, one gives 1/9.
        // Wrong picks beside right ones leave 0 here: matching 1, 2, 3 against 2, 1, 3 has its
        // third pair right and still earns nothing. A 0 in al is a place left blank.
        Set s;
        s.name = "rating by squares: partly right answers";
        s.tipcon = tipcon::RatingSquares;
        // q0 several answers, right 1, 2, 3; q1 matching 1-2, 2-1, 3-3; q2 ordering 3 places.
        s.questions = {{2, {{0, true}, {0, true}, {0, true}, {0, false}}},
                       {4, {{0, true, 2}, {0, true, 1}, {0, true, 3}}},
                       {5, {{0, true, 1}, {0, true, 2}, {0, true, 3}}}};
        const QVector<int> none(9, 0);
        // Pads a short list with zeros to the nine slots; the list may not be longer than that.
        auto al = [&](QVector<int> first) {
            QVector<int> v = none;
            for (int i = 0; i < first.size(); ++i) v[i] = first[i];
            return v;
        };
        s.attempts = {att(0, {0, 1, 2},
                          {given(0, al({1, 1, 1}), itog::Right, 1), given(1, al({2, 1, 3}), itog::Right, 1),
                           given(2, al({1, 2, 3}), itog::Right, 1)}),
                      att(1, {0, 1, 2},
                          {given(0, al({1, 1}), itog::Wrong, 4.0 / 9), given(1, al({2, 0, 0}), itog::Wrong, 1.0 / 9),
                           given(2, al({1, 0, 0}), itog::Wrong, 1.0 / 9)}),
                      att(2, {0, 1, 2},
                          {given(0, al({1, 0, 0, 1}), itog::Wrong, 0), given(1, al({1, 2, 3}), itog::Wrong, 0),
                           given(2, al({1, 2}), itog::Wrong, 4.0 / 9)}),
                      att(3, {0, 1, 2},
                          {given(0, al({0, 0, 1}), itog::Wrong, 1.0 / 9), given(1, al({2, 1, 0}), itog::Wrong, 4.0 / 9),
                           given(2, al({3, 2, 1}), itog::Wrong, 0)})};
        sets << s;
    }
    return sets;
}

TEST(Stats, SampleSetsAgreeWithTheDefinitions) {
    for (const Set& s : sampleSets()) {
        SCOPED_TRACE(s.name);
        // A new environment for each set, so no attempts of an earlier set are counted.
        support::Env env;
        const Written w = write(env, s);
        env.install();
        stats::Filter f;
        f.test = w.test;
        f.allAttempts = s.all;
        const stats::Report r = gather(env, f);
        // Stops here if the counts differ, since plain() looks up an item for every question of
        // the set.
        ASSERT_EQ(r.questions.size(), s.questions.size());
        QVector<stats::Item> items;
        for (const auto& q : r.questions) items << q.item;
        const Plain p = plain(s, items);
        const auto& t = r.figures.test;
        EXPECT_EQ(t.attempts, p.attempts);
        EXPECT_EQ(r.missingAnswers, p.missing);
        same(t.mean, p.mean, kEps, "mean");
        same(t.median, p.median, kEps, "median");
        same(t.sd, p.sdT, kEps, "sd");
        same(t.skewness, p.skew, kEps, "skewness");
        same(t.kurtosis, p.kurt, kEps, "kurtosis");
        same(t.cic, p.cic, kEps, "CIC");
        same(t.errorRatio, p.er, kEps, "ER");
        same(t.standardError, p.se, kEps, "SE");
        for (int q = 0; q < s.questions.size(); ++q) {
            const auto& g = r.figures.questions[q];
            const std::string n = "q" + std::to_string(q) + " ";
            EXPECT_EQ(g.attempts, p.S[q]) << n;
            same(g.facility, p.F[q], kEps, n + "facility");
            same(g.sd, p.sd[q], kEps, n + "sd");
            same(g.intendedWeight, p.iw[q], kEps, n + "intended weight");
            same(g.effectiveWeight, p.ew[q], kEps, n + "effective weight");
            same(g.discriminationIndex, p.di[q], kEps, n + "discrimination index");
            same(g.discriminativeEfficiency, p.de[q], kEps, n + "discriminative efficiency");
        }
    }
}

// The mark rules' bounds: least and most by the kind of assessment and the options' points.
TEST(Stats, MarkBounds) {
    // pts and right run parallel, one entry per option. An empty guess means that the item must
    // have no random guess.
    struct Case {
        int tipcon, kind;
        QVector<int> pts;
        QVector<bool> right;
        double least, most;
        std::optional<double> guess;
    };
    // With one answer the bounds are the smallest and largest points; with several, the sums of
    // the negative and of the positive ones, so 2, 3, -4 gives -4 to 5. The guess is the mean of
    // the points against the most: (5 + 0 - 3) / 3 is 2/3 of a point, or 13.33 % of 5. Rating by
    // squares ignores the points: 7 still gives a most of 1.
    const Case cases[] = {
        {tipcon::Mark, 1, {1, 0, 0, 0}, {true, false, false, false}, 0, 1, 25.0},
        {tipcon::PassFail, 2, {1, 1, 0}, {true, true, false}, 0, 1, std::nullopt},
        {tipcon::Rating, 1, {5, 0, -3}, {true, false, false}, -3, 5, 100.0 * (2.0 / 3) / 5},
        {tipcon::RatingPositive, 2, {2, 3, -4}, {true, true, false}, -4, 5, std::nullopt},
        {tipcon::Rating, 3, {}, {}, 0, 1, std::nullopt},
        {tipcon::RatingSquares, 1, {7, 0}, {true, false}, 0, 1, 50.0},
        {tipcon::Rating, 1, {0, -2}, {false, false}, -2, 0, std::nullopt},  // most 0: no random guess
    };
    for (const Case& c : cases) {
        const stats::Item it = stats::itemFor(c.tipcon, c.kind, c.pts, c.right);
        EXPECT_EQ(it.least, c.least) << c.tipcon << "/" << c.kind;
        EXPECT_EQ(it.most, c.most) << c.tipcon << "/" << c.kind;
        EXPECT_EQ(it.randomGuess.has(), c.guess.has_value()) << c.tipcon << "/" << c.kind;
        // The line above has already reported a guess present on one side only; this check just
        // avoids reading an empty one.
        if (c.guess && it.randomGuess.has()) EXPECT_NEAR(*it.randomGuess.value, *c.guess, kEps);
    }
}

// Answers typed and places had right: the tallies under each question.
TEST(Stats, TypedTextsAndPlaces) {
    Set s;
    s.questions = {{3, {{0, true}}}, {5, {{0, true, 1}, {0, true, 2}, {0, true, 3}}}};
    auto typed = [](const char* text, bool right) {
        Answer a = mark(0, right);
        a.text = QString::fromUtf8(text);
        return a;
    };
    for (int i = 0; i < 16; ++i) {
        // "Москва" 3 times (right), "Питер" twice, then eleven texts once each.
        const QString t = i < 3   ? QStringLiteral("Москва")
                          : i < 5 ? QStringLiteral("Питер")
                                  : QStringLiteral("т%1").arg(i);
        // The verdict stays at its default, Wrong, as the ordering is never complete: the third
        // place is left 0, which is why its count below is 0.
        Answer place;
        place.q = 1;
        place.al = QVector<int>(9, 0);
        place.al[0] = 1;              // place 1: option 1, right every time
        place.al[1] = i % 2 ? 2 : 3;  // place 2 right in half of them
        s.attempts << att(i, {0, 1}, {typed(t.toUtf8().constData(), i < 3), place});
    }
    support::Env env;
    const Written w = write(env, s);
    env.install();
    const stats::Report r = gather(env, {w.test});
    QVector<stats::OptionLine> texts, places;
    // There are only two questions, so whatever does not belong to the first is a line of the
    // ordering one.
    for (const auto& o : r.options) (o.question == 0 ? texts : places) << o;
    // The 16 answers hold 13 different texts, so three are cut off. Those after the first two
    // occur once each, and their order is not checked.
    ASSERT_EQ(texts.size(), 10);  // the ten most frequent
    EXPECT_EQ(texts[0].text, QStringLiteral("Москва"));
    EXPECT_EQ(texts[0].count, 3);
    EXPECT_TRUE(texts[0].right);
    EXPECT_NEAR(texts[0].percent, 100.0 * 3 / 16, kEps);
    EXPECT_EQ(texts[1].text, QStringLiteral("Питер"));
    EXPECT_FALSE(texts[1].right);
    ASSERT_EQ(places.size(), 3);
    EXPECT_EQ(places[0].count, 16);
    EXPECT_EQ(places[1].count, 8);
    EXPECT_EQ(places[2].count, 0);
    EXPECT_NEAR(places[1].percent, 50, kEps);
}

// Which attempts count: the filters of the command.
TEST(Stats, AttemptsTheFiltersLetThrough) {
    support::Env env;
    Set s;
    s.questions = kThreeYesNo;
    // Three attempts by two examinees: the first examinee comes back for a second one, which only
    // allAttempts lets through.
    s.attempts = {att(0, {0, 1, 2}, {mark(0, true)}), att(1, {0, 1, 2}, {mark(0, false)}),
                  att(0, {0, 1, 2}, {mark(0, true)})};
    const Written w = write(env, s);
    env.install();
    struct Case {
        const char* what;
        QString group;
        QDate from, to;
        bool all;
        int attempts;
    };
    // Must be the day write() gives to every attempt, as the cases below step one day to either
    // side of it. Both ends of the range include their own day.
    const QDate day(2026, 12, 22);
    const Case cases[] = {
        {"first of each examinee", {}, {}, {}, false, 2},
        {"every attempt", {}, {}, {}, true, 3},
        {"the group", QStringLiteral("ИС-11"), {}, {}, false, 2},
        {"another group", QStringLiteral("ИС-12"), {}, {}, false, 0},
        {"from the day", {}, day, {}, true, 3},
        {"from the day after", {}, day.addDays(1), {}, true, 0},
        {"to the day", {}, {}, day, true, 3},
        {"to the day before", {}, {}, day.addDays(-1), true, 0},
    };
    // One data directory serves all the cases. A filter left empty, or a null date, sets no limit,
    // and the group that matches is the one write() puts every examinee in.
    for (const Case& c : cases) {
        stats::Filter f;
        f.test = w.test;
        f.group = c.group;
        f.from = c.from;
        f.to = c.to;
        f.allAttempts = c.all;
        EXPECT_EQ(gather(env, f).figures.test.attempts, c.attempts) << c.what;
    }
}

}  // namespace
