/*
 * Renders a Report as one HTML page in Russian, with its style sheet and two SVG charts written
 * into it. htmlReport builds the page from top to bottom as a single string; the meaningOf
 * functions supply the sentence beside a figure, and the chart functions return markup that is
 * pasted in unchanged. A figure without a value travels through as a Value and ends as a dash with
 * its reason, or in the chart as an empty bar. The functions keep no state between calls, and they
 * rely on r.questions and r.figures.questions having the same order and length.
 */
#include "stats/report.h"
#include "stats/tables.h"
#include <algorithm>
#include <cmath>

namespace stats {

namespace {

// Also escapes the double quote, which cell needs for the reason it puts inside a title attribute.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// A figure in the report: one decimal, a decimal comma, a real minus.
QString num(double v, int decimals = 1) {
    // QString::number writes a point whatever the locale, and the checks and replacements below
    // count on that.
    QString s = QString::number(v, 'f', decimals);
    // Rounding can leave a minus before zero: -0.04 becomes -0.0, nothing remains once zeros and
    // point are removed, and the sign is dropped. -0.06 becomes -0.1 and keeps it.
    if (s.startsWith(u'-') && s.mid(1).remove(u'0').remove(u'.').isEmpty()) s = s.mid(1);
    // For reading only: with its comma and its typographic minus the result is no valid SVG
    // number, so coordinates go through c instead.
    return s.replace(u'.', u',').replace(u'-', QChar(0x2212));
}
// Returns markup, a narrow no-break space written as an entity, so the result must not be escaped
// again. Without a value it is empty and cell puts the dash.
QString pct(const Value& v) { return v.has() ? num(*v.value) + QStringLiteral("&#8239;%") : QString(); }
// For skewness and kurtosis, which are not percentages: two decimals and no sign after them.
QString plain(const Value& v, int decimals = 2) { return v.has() ? num(*v.value, decimals) : QString(); }
// An empty figure shows a dash and why.
QString cell(const Value& v, const QString& shown) {
    // shown goes in as it is and must already be markup; the reason is plain text and is escaped
    // here.
    if (v.has()) return shown;
    return QStringLiteral("<span class=\"none\" title=\"%1\">—</span>").arg(esc(v.why));
}
// SVG coordinates: one decimal with a point.
QString c(double v) { return QString::number(v, 'f', 1); }

// The class names have to match those written by cell and htmlReport, such as weak, flag, none,
// right and note. The break rules keep rows, figures and question blocks from being split between
// printed pages, and print-color-adjust asks the browser to print the backgrounds of the headers
// and weak rows.
const char* const kStyle = R"(
@page { size: A4; margin: 14mm 12mm; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10pt; color: #222;
       max-width: 186mm; margin: 0 auto; line-height: 1.35; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 12.5pt; margin: 6mm 0 2mm; border-bottom: 1px solid #999; break-after: avoid; }
h3 { font-size: 10.5pt; margin: 4mm 0 1mm; break-after: avoid; }
p { margin: 1mm 0 2mm; }
table { border-collapse: collapse; width: 100%; margin: 1mm 0 3mm; }
th, td { border: 1px solid #bbb; padding: 1mm 1.5mm; vertical-align: top; }
th { background: #eef1f5; font-weight: 600; text-align: left; }
td.n { text-align: right; white-space: nowrap; }
tr { break-inside: avoid; }
tr.weak td { background: #fdecea; }
tr.weak td, th { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.flag { color: #b3261e; font-weight: 600; white-space: nowrap; }
.none { color: #888; }
.right { color: #1b6e20; font-weight: 600; }
.note { background: #fff6d6; border: 1px solid #e6cf7a; padding: 1.5mm 2mm; }
figure { margin: 2mm 0 4mm; break-inside: avoid; }
figcaption { font-size: 9pt; color: #444; }
svg { width: 100%; height: auto; }
svg text { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; }
.question { break-inside: avoid; }
table.questions { font-size: 8pt; }
table.questions th { font-size: 7.5pt; }
table.questions td, table.questions th { padding: 0.8mm 1mm; }
table.questions td.text { width: 28%; }
)";

// The band is the index into the ten counts of the histogram, so it must stay within 0 to 9. A
// lower edge belongs to its band: 9.9 gives 0, 10 gives 1, 99.9 gives 9.
int bandOf(double percent) {
    // Written as a negation so that a NaN would land here too; a total below zero, possible with
    // negative points, joins the first band.
    if (!(percent > 0)) return 0;
    // Exactly 100 would give 10, one past the last band.
    if (percent >= 100) return 9;
    return std::clamp(int(percent / 10), 0, 9);
}

}  // namespace

// Empty without a value; the table then shows the reason instead. The bounds are compared with the
// unrounded mean, so 84.96 is printed as 85,0 but does not yet get the sentence for an easy test.
// 85 itself does, while 40 is not yet hard.
QString meaningOfMean(const Value& mean) {
    if (!mean.has()) return QString();
    const double m = *mean.value;
    QString s = QStringLiteral("В среднем тестируемые набрали %1 % возможного").arg(num(m));
    if (m >= 85) return s + QStringLiteral(": для этой группы тест лёгкий.");
    if (m < 40) return s + QStringLiteral(": для этой группы тест трудный.");
    return s + u'.';
}

// The tests run from the lowest value up, so each one relies on those before it having failed.
// Both -0.5 and 0.5 count as symmetric, and -1 and 1 as moderately shifted.
QString meaningOfSkewness(const Value& skewness) {
    if (!skewness.has()) return QString();
    const double g = *skewness.value;
    if (g < -1) return QStringLiteral("Итоги сильно сдвинуты к высоким: большинство справилось, немногие отстали.");
    if (g < -0.5) return QStringLiteral("Итоги сдвинуты к высоким: тест скорее лёгкий для этой группы.");
    if (g <= 0.5) return QStringLiteral("Итоги распределены почти симметрично около среднего.");
    if (g <= 1) return QStringLiteral("Итоги сдвинуты к низким: тест скорее трудный для этой группы.");
    return QStringLiteral("Итоги сильно сдвинуты к низким: большинство набрало мало, немногие — много.");
}

// A normal curve has 0 on this scale, hence bounds on both sides of it; -1 and 1 themselves still
// count as close to the bell.
QString meaningOfKurtosis(const Value& kurtosis) {
    if (!kurtosis.has()) return QString();
    const double k = *kurtosis.value;
    if (k > 1)
        return QStringLiteral(
            "Итоги собраны около среднего, крайние значения редки: тест плохо различает "
            "тестируемых середины.");
    if (k < -1) return QStringLiteral("Итоги растянуты по всей шкале почти равномерно.");
    return QStringLiteral("Форма распределения итогов близка к обычной (колоколу).");
}

QString meaningOfCic(const Value& cic) {
    if (!cic.has()) return QString();
    const double v = *cic.value;
    // Has to come before the other bounds, since a negative value would otherwise get the general
    // sentence for less than 64.
    if (v < 0)
        return QStringLiteral(
            "Отрицательный коэффициент: вопросы скорее противоречат друг другу. Так бывает на малых "
            "и необычных выборках; неудовлетворительно.");
    if (v >= 75) return QStringLiteral("Выше 75 %: согласованность удовлетворительная, вопросы измеряют одно и то же.");
    // Reached only below 75, so this is the range from 64 up to but not including 75.
    if (v >= 64)
        return QStringLiteral("Между 64 и 75 %: согласованность пограничная; стоит пересмотреть слабые вопросы.");
    return QStringLiteral(
        "Ниже 64 %: согласованность неудовлетворительная — итог теста мало говорит о знаниях; "
        "пересмотрите слабые вопросы.");
}

// Counts the attempts' percentages into ten bands and scales the bars to the fullest one. The size
// is fixed in viewBox units and the style sheet stretches the drawing to the page width.
QString totalsHistogram(const Report& r) {
    const QVector<double>& p = r.figures.test.percents;
    int bands[10] = {};
    for (double v : p) ++bands[bandOf(v)];
    // Starts at 1, so that with no attempts the divisions by top still work and the chart comes
    // out empty.
    int top = 1;
    for (int b : bands) top = std::max(top, b);
    const double W = 600, H = 250, left = 40, right = 10, topPad = 20, bottom = 40;
    // The plot is 550 by 190 units, which gives a band 55 units.
    const double plotW = W - left - right, plotH = H - topPad - bottom, bw = plotW / 10;
    QString s = QStringLiteral(
                    "<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                    "role=\"img\" aria-label=\"Распределение итогов попыток\">")
                    .arg(c(W), c(H));
    s += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#fff\"/>").arg(c(W), c(H));
    // The count axis: a line every whole step.
    const int step = std::max(1, int(std::ceil(top / 5.0)));
    // The step is a fifth of the highest count rounded up, which keeps the axis to six lines at
    // the most: a top of 12 gives 0, 3, 6, 9, 12, and a top of 7 gives 0, 2, 4, 6.
    for (int v = 0; v <= top; v += step) {
        // SVG's y grows downwards, so a count is taken off the bottom edge: 0 lies at 210 and the
        // top count at 20.
        const double y = topPad + plotH - plotH * v / top;
        s += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#ddd\"/>")
                 .arg(c(left), c(y), c(W - right));
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"end\" fill=\"#555\">%3</text>")
                 .arg(c(left - 4), c(y + 4))
                 .arg(v);
    }
    for (int b = 0; b < 10; ++b) {
        // Three units are left free on both sides of a bar. With a top of 8, a band of 4 attempts
        // is 95 units high and starts at y 115.
        const double h = plotH * bands[b] / top, x = left + b * bw + 3, y = topPad + plotH - h;
        // arg fills the lowest markers still open, so the four coordinates come first and the
        // numbers after them. The percent sign without a digit behind it is left as text.
        s += QStringLiteral(
                 "<rect class=\"bar band\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#4a78b5\">"
                 "<title>%5–%6 %: %7</title></rect>")
                 .arg(c(x), c(y), c(bw - 6), c(h))
                 .arg(b * 10)
                 .arg(b * 10 + 10)
                 .arg(bands[b]);
        // An empty band gets no number, though its bar of height 0 is still written.
        if (bands[b])
            s += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"middle\">%3</text>")
                     .arg(c(x + (bw - 6) / 2), c(y - 4))
                     .arg(bands[b]);
        s += QStringLiteral(
                 "<text x=\"%1\" y=\"%2\" font-size=\"10.5\" text-anchor=\"middle\" fill=\"#333\">%3–%4</text>")
                 .arg(c(left + b * bw + bw / 2), c(topPad + plotH + 15))
                 .arg(b * 10)
                 .arg(b * 10 + 10);
    }
    // Drawn after the bars so that it lies on top of their lower edges.
    s += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#333\"/>")
             .arg(c(left), c(topPad + plotH), c(W - right));
    s += QStringLiteral(
             "<text x=\"%1\" y=\"%2\" font-size=\"11.5\" text-anchor=\"middle\" fill=\"#333\">Итог попытки, "
             "% от возможного</text>")
             .arg(c(left + plotW / 2), c(H - 6));
    s += QStringLiteral("</svg>");
    return s;
}

// Draws two bars per question, facility and discriminative efficiency, on one percentage scale.
// The scale reaches below zero only when an efficiency does, and the drawing grows in height for
// that and in width for a long test.
QString questionsChart(const Report& r) {
    const int nq = int(r.questions.size());
    double lo = 0;
    // Only efficiencies with a value take part. -30 is lowered to -50, the next multiple of 25,
    // and -130 would give -150 but stops at -100.
    for (const QuestionFigures& f : r.figures.questions)
        if (f.discriminativeEfficiency.has()) lo = std::min(lo, *f.discriminativeEfficiency.value);
    // Below 0 only as far as the lowest efficiency needs, in steps of 25.
    lo = std::max(-100.0, std::floor(lo / 25) * 25);
    const double hi = 100;
    // perUnit is the height of one percentage point, so bars keep their scale when the axis is
    // extended: from 0 the drawing is 250 units high, from -50 it is 344.
    const double left = 44, right = 10, topPad = 28, bottom = 34, perUnit = 1.88;
    // Groups of two bars fill the width, no wider than 60 units; a long test widens the chart.
    const double group = std::clamp((600.0 - left - right) / std::max(nq, 1), 10.0, 60.0);
    // Five questions would get 109 units each and are held to 60. A hundred would get 5.46, are
    // raised to 10, and widen the drawing to 1054.
    const double W = std::max(600.0, left + right + group * std::max(nq, 1));
    const double plotH = perUnit * (hi - lo), H = topPad + plotH + bottom;
    // Values outside the axis are drawn at its edge, so a bar cannot leave the plot; its tooltip
    // still gives the real value.
    const auto yOf = [&](double v) { return topPad + plotH * (hi - std::clamp(v, lo, hi)) / (hi - lo); };
    QString s = QStringLiteral(
                    "<svg class=\"questions\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                    "role=\"img\" aria-label=\"Лёгкость и дискриминативная эффективность вопросов\">")
                    .arg(c(W), c(H));
    s += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#fff\"/>").arg(c(W), c(H));
    // lo is a multiple of 25 between -100 and 0, so the steps meet both 0, which gets the dark
    // line, and 100.
    for (int v = int(lo); v <= int(hi); v += 25) {
        const double y = yOf(v);
        s += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"%4\"/>")
                 .arg(c(left), c(y), c(W - right), v == 0 ? QStringLiteral("#333") : QStringLiteral("#ddd"));
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"end\" fill=\"#555\">%3</text>")
                 .arg(c(left - 4), c(y + 4), num(v, 0));
    }
    // The bounds of a weak question: efficiency 15, facility 5 and 95.
    s += QStringLiteral(
             "<line class=\"limit\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#c0392b\" "
             "stroke-dasharray=\"5 3\"/>")
             .arg(c(left), c(yOf(15)), c(W - right));
    // These bounds and the 15 above are also written out in the caption and under the table in
    // htmlReport; they have to change together.
    for (double f : {5.0, 95.0})
        s += QStringLiteral(
                 "<line class=\"limit\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#e08e0b\" "
                 "stroke-dasharray=\"2 3\"/>")
                 .arg(c(left), c(yOf(f)), c(W - right));
    // The gap between groups is a quarter of the group but no more than 8: a group of 60 has bars
    // of 26, one of 10 has bars of 3.75.
    const double bw = (group - std::min(8.0, group / 4)) / 2;
    // Matters when the groups are held to 60: five of them take 300 of the 546 units and start at
    // 167.
    const double start = left + std::max(0.0, (W - left - right - group * nq) / 2);  // the groups centred
    for (int q = 0; q < nq; ++q) {
        const QuestionFigures& f = r.figures.questions[q];
        // Half the gap goes before the first bar, so x + bw is the middle of the group, where the
        // mark and the number are centred.
        const double x = start + q * group + (group - 2 * bw) / 2;
        // A missing value gives a bar of height 0 with the class empty and its reason in the
        // tooltip, so a gap in the chart can still be explained.
        const auto bar = [&](const char* cls, const char* colour, double x0, const Value& v, const QString& what) {
            const double value = v.has() ? *v.value : 0;
            const double y0 = yOf(0), y1 = yOf(value);
            const QString tip = QStringLiteral("Вопрос %1, %2: %3")
                                    .arg(q + 1)
                                    .arg(what, v.has() ? num(value) : QStringLiteral("нет данных (") + v.why + u')');
            // A negative value ends below the zero line. The smaller y and the absolute height
            // keep the rectangle valid, since SVG allows no negative height. The tooltip is
            // escaped here as a whole, the reason included.
            s += QStringLiteral(
                     "<rect class=\"bar %1%2\" x=\"%3\" y=\"%4\" width=\"%5\" height=\"%6\" fill=\"%7\">"
                     "<title>%8</title></rect>")
                     .arg(QLatin1String(cls), v.has() ? QString() : QStringLiteral(" empty"), c(x0),
                          c(std::min(y0, y1)), c(bw), c(std::abs(y1 - y0)), QLatin1String(colour), esc(tip));
        };
        bar("facility", "#4a78b5", x, f.facility, QStringLiteral("лёгкость"));
        bar("efficiency", "#e0863a", x + bw, f.discriminativeEfficiency,
            QStringLiteral("дискриминативная эффективность"));
        // The mark stands 4 units above whichever is highest, the zero line or one of the two
        // bars. A missing figure counts as 0, so the mark also has a place when both are empty.
        if (weak(f))
            s += QStringLiteral(
                     "<text x=\"%1\" y=\"%2\" font-size=\"12\" text-anchor=\"middle\" fill=\"#b3261e\" "
                     "font-weight=\"bold\">!</text>")
                     .arg(c(x + bw), c(std::min({yOf(0), yOf(f.facility.value.value_or(0)),
                                                 yOf(f.discriminativeEfficiency.value.value_or(0))}) -
                                       4));
        // Above 40 questions the numbers would crowd, so only 1, 5, 10, 15 and so on are written.
        if (nq <= 40 || q % 5 == 4 || q == 0)
            s += QStringLiteral(
                     "<text x=\"%1\" y=\"%2\" font-size=\"10.5\" text-anchor=\"middle\" fill=\"#333\">%3</text>")
                     .arg(c(x + bw), c(H - bottom + 14))
                     .arg(q + 1);
    }
    // The legend.
    s += QStringLiteral(
             "<rect x=\"%1\" y=\"6\" width=\"10\" height=\"10\" fill=\"#4a78b5\"/><text x=\"%2\" y=\"15\" "
             "font-size=\"11\">лёгкость, %</text>")
             .arg(c(left), c(left + 14));
    // The colours of the legend repeat those passed to bar and must be changed with them.
    s += QStringLiteral(
             "<rect x=\"%1\" y=\"6\" width=\"10\" height=\"10\" fill=\"#e0863a\"/><text x=\"%2\" y=\"15\" "
             "font-size=\"11\">дискриминативная эффективность, %</text>")
             .arg(c(left + 110), c(left + 124));
    s += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11.5\" text-anchor=\"middle\" fill=\"#333\">Вопрос</text>")
             .arg(c(left + (W - left - right) / 2), c(H - 4));
    s += QStringLiteral("</svg>");
    return s;
}

// Goes from the whole to the detail: notes, the test's figures, the totals, the chart and table of
// the questions, then the answers to each. Titles, question texts, notes and reasons are plain
// text and are escaped where they are inserted, while the results of pct, cell and the charts are
// markup already.
QByteArray htmlReport(const Report& r) {
    const TestFigures& t = r.figures.test;
    QString h;
    h += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    // Title and style go in through one call, which fills both markers in a single pass, so a
    // title that contains %2 is not taken for the place of the style.
    h += QStringLiteral("<title>Статистика теста «%1»</title><style>%2</style></head><body>\n")
             .arg(esc(r.title), QString::fromUtf8(kStyle));
    h += QStringLiteral("<h1>Статистика теста «%1»</h1>\n").arg(esc(r.title));
    h += QStringLiteral("<p>Учтено попыток: %1. Вопросов показано: %2.</p>\n").arg(t.attempts).arg(t.questions);
    for (const QString& n : r.notes) h += QStringLiteral("<p class=\"note\">%1</p>\n").arg(esc(n));

    // The test's figures, each with what it means.
    h += QStringLiteral(
        "<h2>Тест в целом</h2>\n<table class=\"test\"><tr><th>Показатель</th><th>Значение</th>"
        "<th>Что это значит</th></tr>\n");
    // Without a value the reason is shown twice, as the tooltip of the dash and in full in the
    // third column, in place of the meaning. name and shown are inserted unescaped, so they must
    // be markup or plain words.
    const auto row = [&](const QString& name, const Value& v, const QString& shown, const QString& meaning) {
        h += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td><td>%3</td></tr>\n")
                 .arg(name, cell(v, shown), v.has() ? esc(meaning) : esc(v.why));
    };
    // Written by hand because the number of attempts is a plain count, not a Value; with none,
    // this is the line that says why the rest is empty.
    h += QStringLiteral("<tr><td>Попыток</td><td class=\"n\">%1</td><td>%2</td></tr>\n")
             .arg(t.attempts)
             .arg(t.attempts ? QStringLiteral("Завершённые попытки, по которым посчитана статистика.")
                             : QStringLiteral("Нет ни одной завершённой попытки: статистики пока нет."));
    row(QStringLiteral("Средний итог"), t.mean, pct(t.mean), meaningOfMean(t.mean));
    // The argument is built before row can look at has(), so the check must be made here: reading
    // an empty optional is undefined. The standard error below needs the same check.
    row(QStringLiteral("Медиана"), t.median, pct(t.median),
        t.median.has() ? QStringLiteral("Половина тестируемых набрала не больше %1 %, половина — не меньше.")
                             .arg(num(*t.median.value))
                       : QString());
    // The sentence quotes no figure, so it can be passed without a check; row drops it when there
    // is no value.
    row(QStringLiteral("Стандартное отклонение"), t.sd, pct(t.sd),
        QStringLiteral("Насколько итоги расходятся со средним: чем больше, тем сильнее тест различает тестируемых."));
    row(QStringLiteral("Асимметрия"), t.skewness, plain(t.skewness), meaningOfSkewness(t.skewness));
    row(QStringLiteral("Эксцесс"), t.kurtosis, plain(t.kurtosis), meaningOfKurtosis(t.kurtosis));
    row(QStringLiteral("Коэффициент внутренней согласованности (CIC)"), t.cic, pct(t.cic), meaningOfCic(t.cic));
    row(QStringLiteral("Доля ошибки (ER)"), t.errorRatio, pct(t.errorRatio),
        QStringLiteral("Какая часть разброса итогов приходится на случайность, а не на знания; чем меньше, тем лучше "
                       "(ниже 50 % — хорошо)."));
    row(QStringLiteral("Стандартная ошибка (SE)"), t.standardError, pct(t.standardError),
        t.standardError.has()
            ? QStringLiteral("Итог отдельного тестируемого известен с точностью около ±%1 процентного пункта.")
                  .arg(num(*t.standardError.value))
            : QString());
    h += QStringLiteral("</table>\n");

    h += QStringLiteral(
             "<h2>Распределение итогов</h2>\n<figure>%1<figcaption>Сколько попыток набрали итог в каждой "
             "десятке процентов.</figcaption></figure>\n")
             .arg(totalsHistogram(r));
    h += QStringLiteral(
             "<h2>Вопросы</h2>\n<figure>%1<figcaption>Лёгкость — доля возможного балла, которую набрали "
             "в среднем; дискриминативная эффективность — насколько вопрос отделяет сильных от слабых "
             "(из наибольшего возможного). Красная линия — 15 %: ниже неё вопрос различает плохо; "
             "оранжевые — 5 и 95 % лёгкости. «!» — слабый вопрос.</figcaption></figure>\n")
             .arg(questionsChart(r));

    // The soft hyphens let the long headings break inside the narrow columns.
    h += QStringLiteral(
        "<table "
        "class=\"questions\"><tr><th>№</th><th>Вопрос</th><th>Вид</th><th>Попы&shy;ток</th><th>Лёг&shy;кость</th>"
        "<th>Ст. откл.</th><th>Уга&shy;ды&shy;вание</th><th>Задан&shy;ный вес</th><th>Дейст&shy;вую&shy;щий вес</th>"
        "<th>Индекс дискр.</th><th>Дискр. эффек&shy;тив&shy;ность</th></tr>\n");
    for (int q = 0; q < r.questions.size(); ++q) {
        const QuestionFigures& f = r.figures.questions[q];
        const bool w = weak(f);
        h += QStringLiteral(
                 "<tr class=\"question-row%1\"><td class=\"n\">%2</td><td class=\"text\">%3%4</td><td>%5</td>"
                 "<td class=\"n\">%6</td>")
                 .arg(w ? QStringLiteral(" weak") : QString())
                 .arg(q + 1)
                 .arg(esc(r.questions[q].text), w ? QStringLiteral(" <span class=\"flag\">слабый</span>") : QString(),
                      esc(kindName(r.questions[q].kind)))
                 .arg(f.attempts);
        // The order must be that of the last seven headings above, because nothing else ties a
        // cell to its column.
        for (const Value* v : {&f.facility, &f.sd, &f.randomGuess, &f.intendedWeight, &f.effectiveWeight,
                               &f.discriminationIndex, &f.discriminativeEfficiency})
            h += QStringLiteral("<td class=\"n\">%1</td>").arg(cell(*v, pct(*v)));
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral(
        "</table>\n<p>Слабый вопрос: дискриминативная эффективность ниже 15 %, или лёгкость ниже 5 % "
        "или выше 95 %. Такой вопрос стоит переписать или заменить.</p>\n");

    // How each question's answers went.
    h += QStringLiteral("<h2>Ответы на вопросы</h2>\n");
    for (int q = 0; q < r.questions.size(); ++q) {
        QString rows;
        QString head;
        // The options of the whole test are gone through for each question, and their order in the
        // report is kept.
        for (const OptionLine& o : r.options) {
            if (o.question != q) continue;
            // The first line decides the headings for the whole table; gather gives the lines of
            // one question a single kind.
            if (head.isEmpty())
                head = o.kind == OptionLine::Option ? QStringLiteral("<th>Вариант</th><th>Выбрали</th><th>%</th>")
                       : o.kind == OptionLine::Text ? QStringLiteral("<th>Введённый ответ</th><th>Ввели</th><th>%</th>")
                                                    : QStringLiteral("<th>Место</th><th>Верно</th><th>%</th>");
            // Places carry right as true throughout, so a tick there would tell nothing and is
            // left out.
            rows += QStringLiteral("<tr><td>%1%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td></tr>\n")
                        .arg(esc(o.text), o.kind != OptionLine::Place && o.right
                                              ? QStringLiteral(" <span class=\"right\">✓ верно</span>")
                                              : QString())
                        .arg(o.count)
                        .arg(num(o.percent));
        }
        h += QStringLiteral("<div class=\"question\"><h3>%1. %2</h3>\n").arg(q + 1).arg(esc(r.questions[q].text));
        // Happens for a typed question with no answer record; one and several answers list their
        // options even when nobody chose them.
        if (rows.isEmpty())
            h += QStringLiteral("<p class=\"none\">Ответов нет.</p>\n");
        else
            h += QStringLiteral("<table class=\"options\"><tr>%1</tr>\n%2</table>\n").arg(head, rows);
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    // Must stay UTF-8, as the meta tag at the top of the page declares.
    return h.toUtf8();
}

}  // namespace stats
