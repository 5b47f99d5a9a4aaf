// The part of the demonstration that zorvet-db demo --history N adds: an exam held a month before
// the demo was built, so that the test's statistics (zorvet-db stats) have something to show. A
// group of N examinees took "Демонстрация: оценка (все виды вопросов)" once each; each
// answered every question, right with a chance that grows with the examinee's ability and falls
// with the question's difficulty. One question is answered by guessing alone, as a question that
// tells nothing about its examinees would be.
#include "store/codes.h"
#include "zorvet-db/demo.h"
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// One row of a question's answers as read back from the database. alnum is the item's number and
// indexes al[10] below, so it has to stay within 1 to 9 to be stored. sonum is the number of the
// paired item, and pornomer is points or a place, depending on the question's kind.
struct Option {
    int alnum = 0, sonum = 0, pornomer = 0;
    bool right = false;
    QString text;
};

int toInt(const QVariant& v) { return int(v.toLongLong()); }

}  // namespace

// The key under which fillHistory() searches demo.tests, so it must match the stored title letter
// for letter.
QString historyTest() { return QStringLiteral("Демонстрация: оценка (все виды вопросов)"); }

// Reads the questions and options of the test once, then for each examinee draws an ability, makes
// up the answers in memory, and writes the attempt followed by its answers. The answers wait in
// rows because they need the attempt's id, and the attempt needs the count of right answers.
void fillHistory(Demo& demo, int examinees) {
    builder::Writer& w = demo.w;
    const int test = demo.tests.value(historyTest());
    // value() gives 0 for an unknown title, so a missing test ends the part before even the group
    // is made.
    if (!test || examinees <= 0) return;
    QVector<qint64> questions;
    QVector<int> kinds;
    QVector<QVector<Option>> options;
    // The order by numvopr matters: the position in these three parallel lists selects the
    // difficulty, the guessed question and the order saved with the attempt.
    for (const auto& row : w.select(QStringLiteral("test"),
                                    QStringLiteral("SELECT voprosid, tipotvet FROM voprosi WHERE scenarioid = ? "
                                                   "ORDER BY numvopr"),
                                    {test})) {
        questions << row[0].toLongLong();
        kinds << toInt(row[1]);
        QVector<Option> opts;
        // The inner joins give one Option per link between an item and its pair, so in a matching
        // question the same alnum can occur in several rows.
        for (const auto& o :
             w.select(QStringLiteral("test"),
                      QStringLiteral(
                          "SELECT alotveti.alnum, sootveti.sonum, vopr_alotveti.pornomer, vopr_alotveti.pravilnost, "
                          "alotveti.alotvet FROM vopr_alotveti, alotveti, sootveti WHERE "
                          "vopr_alotveti.alotvetid = alotveti.alotvetid AND vopr_alotveti.sootvetid = "
                          "sootveti.sootvetid AND vopr_alotveti.voprosid = ? ORDER BY alotveti.alnum"),
                      {questions.last()}))
            opts << Option{toInt(o[0]), toInt(o[1]), toInt(o[2]), toInt(o[3]) != 0, o[4].toString()};
        options << opts;
    }
    // Difficulty of each question in turn (the first so easy that it tells little); the guessed
    // one is the fifth (ordering).
    const double difficulty[] = {-3.2, -0.6, 0.3, -0.2, 0.0, -1.0, 0.9, 1.6};
    // Counted from zero, so 4 is the fifth question.
    const int guessed = 4;
    // The fixed seed repeats the same sequence of draws on each run. Adding, removing or moving a
    // draw changes every answer made after it.
    QRandomGenerator rnd(2026);
    // A logistic curve: the chance is one half when ability equals difficulty. For ability 0 the
    // first question gives 1 / (1 + exp(-5.44)), about 0.996, and the eighth 1 / (1 + exp(2.72)),
    // about 0.06. From the ninth question on the difficulties repeat.
    const auto chance = [&](double ability, int q) {
        if (q == guessed) return 0.5;
        return 1 / (1 + std::exp(1.7 * (difficulty[q % 8] - ability)));
    };

    // This group is not entered in demo.groups, so openToAll() does not reach it.
    const int group = w.group(QStringLiteral("Поток 2026 (архив)"));
    // Men's and women's surnames alternate, and names follows the same parity through e % 2. Keep
    // the order, and keep the count even, or first names stop agreeing with surnames after the
    // list wraps.
    const char* families[] = {"Абрамов", "Белова",   "Власов",  "Гордеева", "Данилов",  "Егорова", "Жуков",
                              "Зайцева", "Ильин",    "Карпова", "Лебедев",  "Морозова", "Никитин", "Орлова",
                              "Павлов",  "Романова", "Соколов", "Титова",   "Уваров",   "Фролова"};
    const char* names[] = {"Артём", "Алина"};
    // addMonths() moves to the last day of the month when the earlier month is shorter, so the
    // 31st can become the 30th or the 28th.
    const QDateTime when = demo.now.addMonths(-1);
    const QString date = when.date().toString(QStringLiteral("yyyy-MM-dd"));
    QStringList ids;
    for (qint64 v : questions) ids << QString::number(v);
    for (int e = 0; e < examinees; ++e) {
        // After twenty examinees the names start again, so a number in the patronymic tells them
        // apart: examinee 20 gets "2-й" and examinee 40 gets "3-й".
        const int user = w.user(group, QString::fromUtf8(families[e % 20]), QString::fromUtf8(names[e % 2]),
                                e >= 20 ? QStringLiteral("%1-й").arg(e / 20 + 1) : QString(), QString());
        // The sum of four even draws from -0.5 to 0.5 is roughly bell-shaped with a deviation near
        // 0.58. Multiplying by 1.7 brings that close to 1, with limits of -3.4 and 3.4.
        double ability = 0;
        for (int k = 0; k < 4; ++k) ability += rnd.generateDouble() - 0.5;
        ability *= 1.7;
        const QTime begin = QTime(10, 0).addSecs(45 * e);
        QVector<int> marks;
        QVector<builder::Row> rows;
        for (int q = 0; q < questions.size(); ++q) {
            const bool right = rnd.generateDouble() < chance(ability, q);
            const QVector<Option>& opts = options[q];
            // What al[k] means depends on the kind: a tick for item k in kinds 1 and 2, the number
            // paired with item k in kind 4, and the item put in place k in kind 5. Index 0 is not
            // stored.
            int al[10] = {};
            qint64 reserv = 0;
            QString text;
            QVector<const Option*> rights, wrongs;
            for (const Option& o : opts) (o.right ? rights : wrongs) << &o;
            switch (kinds[q]) {
            case 1: {
                // value(0) gives a null pointer when no option is right, hence the check before o
                // is used.
                const Option* o = right || wrongs.isEmpty() ? rights.value(0) : wrongs[rnd.bounded(int(wrongs.size()))];
                if (o) al[o->alnum] = 1, reserv = o->pornomer;
                break;
            }
            case 2:
                for (const Option* o : rights) al[o->alnum] = 1;
                if (!right && !rights.isEmpty()) {
                    // One right option left out, or a wrong one ticked as well.
                    if (rnd.bounded(2) || wrongs.isEmpty())
                        al[rights[rnd.bounded(int(rights.size()))]->alnum] = 0;
                    else
                        al[wrongs[rnd.bounded(int(wrongs.size()))]->alnum] = 1;
                }
                // Points add up over the ticked options. With three right options of 1 and a wrong
                // one of -1, leaving one out and ticking the wrong one both give 2.
                for (const Option& o : opts)
                    if (al[o.alnum]) reserv += o.pornomer;
                break;
            case 3: {
                const QString accepted = rights.isEmpty() ? QString() : rights[0]->text;
                bool number = false;
                // Chooses wrong answers that suit the question: a number when the accepted text
                // reads as one, as "56" does, otherwise words.
                accepted.toDouble(&number);
                const QStringList wrong =
                    number ? QStringList{"48", "0,33", "16"} : QStringList{"Калининград", "Волгоград?", "не знаю"};
                text = right ? accepted : wrong[rnd.bounded(int(wrong.size()))];
                break;
            }
            case 4: {
                for (const Option* o : rights) al[o->alnum] = o->sonum;
                // The index 1 + bounded(n - 1) runs from 1 to n - 1, so the first pair is swapped
                // with another and not with itself. With three pairs the partner is 1 or 2.
                if (!right && rights.size() >= 2)
                    std::swap(al[rights[0]->alnum], al[rights[1 + rnd.bounded(int(rights.size()) - 1)]->alnum]);
                break;
            }
            case 5: {
                for (const Option& o : opts)
                    if (o.pornomer >= 1 && o.pornomer <= 9) al[o.pornomer] = o.alnum;
                if (!right && opts.size() >= 2) {
                    // b is the place after a, wrapping round at the end: with four items a = 4
                    // gives b = 1. The two differ whenever there are at least two items.
                    const int a = 1 + rnd.bounded(int(opts.size())), b = 1 + (a % int(opts.size()));
                    std::swap(al[a], al[b]);
                }
                break;
            }
            default: break;
            }
            marks << (right ? 1 : 0);
            builder::Row row{{QStringLiteral("voprosid"), questions[q]},
                             {QStringLiteral("itog"), right ? itog::Right : itog::Wrong},
                             {QStringLiteral("reserv"), reserv},
                             {QStringLiteral("timeotvet"), QTime(0, 0).addSecs(15 + rnd.bounded(60))}};
            // Columns without a value are left out of the row: the text for kinds that are not
            // typed, and any al number that is 0.
            if (!text.isEmpty()) row.append({QStringLiteral("textotvet"), text});
            for (int k = 1; k <= 9; ++k)
                if (al[k]) row.append({QStringLiteral("al%1").arg(k), al[k]});
            rows << row;
        }
        int nright = 0;
        for (int m : marks) nright += m;
        // Five right answers out of eight give 62.5 and the mark 3, six give 75 and 4, seven give
        // 87.5 and 5.
        const double procent = 100.0 * nright / questions.size();
        const int ocenka = procent < 50 ? 2 : procent < 70 ? 3 : procent < 85 ? 4 : 5;
        // insert() returns the id of the attempt, which the rows written to otveti below refer to.
        // An attempt lasts from 900 to 1200 seconds, depending on e % 11.
        const qint64 opros = w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                      {{QStringLiteral("scenarioid"), test},
                                       {QStringLiteral("polsovatelid"), user},
                                       {QStringLiteral("scentipcon"), tipcon::Mark},
                                       {QStringLiteral("ncomputer"), QStringLiteral("АУД-214")},
                                       {QStringLiteral("datebegin"), date},
                                       {QStringLiteral("timebegin"), begin},
                                       {QStringLiteral("timeend"), begin.addSecs(900 + 30 * (e % 11))},
                                       {QStringLiteral("prerivan"), prerivan::Finished},
                                       {QStringLiteral("nvopr"), int(questions.size())},
                                       {QStringLiteral("npravil"), nright},
                                       {QStringLiteral("procent"), procent},
                                       {QStringLiteral("ocenka"), ocenka}});
        w.insert(QStringLiteral("otveti"), QStringLiteral("zorvet_attempt"),
                 {{QStringLiteral("oprosid"), opros}, {QStringLiteral("questions"), ids.join(u',')}});
        // row is a copy, so the attempt's id can be put in front of it.
        for (builder::Row row : rows) {
            row.prepend({QStringLiteral("oprosid"), opros});
            w.insert(QStringLiteral("otveti"), QStringLiteral("otveti"), row);
        }
    }
    demo.notes << QStringLiteral("history\t%1\t%2\t%3\t%4 ended attempts of the group «Поток 2026 (архив)»")
                      .arg(QString::number(test), historyTest(), when.date().toString(QStringLiteral("dd.MM.yyyy")),
                           QString::number(examinees));
}

}  // namespace demo
