/*
 * Turns a gathered Report into two forms: one JSON document for programs, and header-and-rows
 * tables of strings for a spreadsheet. Both are built from the same Report, which is only read,
 * and both call the same test for a weak question, so the flag agrees between them. They differ in
 * how figures go out: JSON takes the stored number or null with a reason beside it, while the
 * tables take rounded text or an empty cell. Questions and their figures sit in two lists matched
 * by position, and an option line points to its question by index.
 */
#include "stats/tables.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace stats {

namespace {

// An explicit Null keeps the key in the object; an Undefined value would make QJsonObject drop it.
// The figure is dereferenced only after has() confirms it.
QJsonValue json(const Value& v) { return v.has() ? QJsonValue(*v.value) : QJsonValue(QJsonValue::Null); }

// Why each empty figure is empty: {"name": "reason"} (the one-answer-only random guess of another
// kind has none to give and is left out).
QJsonObject reasons(std::initializer_list<std::pair<const char*, const Value*>> figures) {
    // The pointers refer to figures inside the caller's report and are used only during this call.
    // A figure that is null in the JSON but has a blank reason gets no entry here, so a reader
    // can't count on finding one for every null.
    QJsonObject o;
    for (const auto& [name, v] : figures)
        if (!v->has() && !v->why.isEmpty()) o.insert(QLatin1String(name), v->why);
    return o;
}

// QString::number ignores the user's locale and writes a point, so the comma is put in by hand.
// The minus-zero check has to come before that swap, as it compares with a point: -0.004 gives
// "-0.00", then "0.00", then "0,00".
QString number2(double v) {
    QString s = QString::number(v, 'f', 2);
    if (s == u"-0.00") s = QStringLiteral("0.00");
    return s.replace(u'.', u',');
}

// These words are written into the JSON as they stand, so programs that read it depend on their
// spelling.
const char* optionKind(OptionLine::Kind k) {
    switch (k) {
    case OptionLine::Option: return "option";
    case OptionLine::Text: return "text";
    case OptionLine::Place: return "place";
    }
    return "";
}

}  // namespace

QString number2(const Value& v) { return v.has() ? number2(*v.value) : QString(); }

// The bounds are strict: an efficiency of exactly 15 or a facility of exactly 5 or 95 is not weak,
// while a facility of 96 is, even with an efficiency of 40. An empty figure never counts against
// the question, so one with both figures empty is not weak.
bool weak(const QuestionFigures& q) {
    if (q.discriminativeEfficiency.has() && *q.discriminativeEfficiency.value < 15) return true;
    if (q.facility.has() && (*q.facility.value < 5 || *q.facility.value > 95)) return true;
    return false;
}

QString kindName(int tipotvet) {
    switch (tipotvet) {
    case 1: return QStringLiteral("один ответ");
    case 2: return QStringLiteral("несколько ответов");
    case 3: return QStringLiteral("ввод ответа");
    case 4: return QStringLiteral("соответствие");
    case 5: return QStringLiteral("порядок");
    // A number outside 1 to 5 still gets a readable name, for instance "вид 7" for 7.
    default: return QStringLiteral("вид %1").arg(tipotvet);
    }
}

QByteArray toJson(const Report& r) {
    const TestFigures& t = r.figures.test;
    QJsonObject test{{"id", r.test},
                     {"title", r.title},
                     {"tipcon", r.tipcon},
                     {"attempts", t.attempts},
                     {"mean", json(t.mean)},
                     {"median", json(t.median)},
                     {"sd", json(t.sd)},
                     {"skewness", json(t.skewness)},
                     {"kurtosis", json(t.kurtosis)},
                     {"cic", json(t.cic)},
                     {"error_ratio", json(t.errorRatio)},
                     {"standard_error", json(t.standardError)},
                     {"missing_answers", r.missingAnswers},
                     {"attempts_missing_answers", r.attemptsMissing}};
    // The names repeat the keys used above, so a reader can look up a null figure's reason under
    // the same key. A figure added to the object needs its pair here too.
    test.insert("empty", reasons({{"mean", &t.mean},
                                  {"median", &t.median},
                                  {"sd", &t.sd},
                                  {"skewness", &t.skewness},
                                  {"kurtosis", &t.kurtosis},
                                  {"cic", &t.cic},
                                  {"error_ratio", &t.errorRatio},
                                  {"standard_error", &t.standardError}}));
    QJsonArray notes;
    for (const QString& n : r.notes) notes.append(n);
    test.insert("notes", notes);
    QJsonArray questions;
    for (int i = 0; i < r.questions.size(); ++i) {
        const Question& q = r.questions[i];
        // Paired by index, so the figures list must be at least as long as the questions list and
        // in the same order.
        const QuestionFigures& f = r.figures.questions[i];
        // "question" is the stored id, while "number" is the place in this report counted from 1,
        // the same number the tables show.
        questions.append(QJsonObject{{"question", q.voprosid},
                                     {"number", i + 1},
                                     {"text", q.text},
                                     {"kind", q.kind},
                                     {"attempts", f.attempts},
                                     {"facility", json(f.facility)},
                                     {"sd", json(f.sd)},
                                     {"random_guess", json(f.randomGuess)},
                                     {"intended_weight", json(f.intendedWeight)},
                                     {"effective_weight", json(f.effectiveWeight)},
                                     {"discrimination_index", json(f.discriminationIndex)},
                                     {"discriminative_efficiency", json(f.discriminativeEfficiency)},
                                     {"weak", weak(f)},
                                     {"empty", reasons({{"facility", &f.facility},
                                                        {"sd", &f.sd},
                                                        {"random_guess", &f.randomGuess},
                                                        {"intended_weight", &f.intendedWeight},
                                                        {"effective_weight", &f.effectiveWeight},
                                                        {"discrimination_index", &f.discriminationIndex},
                                                        {"discriminative_efficiency", &f.discriminativeEfficiency}})}});
    }
    QJsonArray options;
    // o.question is an index into r.questions, not an id; the id is looked up here, so each index
    // must be in range.
    for (const OptionLine& o : r.options)
        options.append(QJsonObject{{"question", r.questions[o.question].voprosid},
                                   {"kind", QLatin1String(optionKind(o.kind))},
                                   {"text", o.text},
                                   {"count", o.count},
                                   {"percent", o.percent},
                                   {"right", o.right}});
    // The three parts in this order (a JSON object of Qt's would sort them), each as Qt writes it.
    const auto part = [](const QJsonValue& v) {
        // QJsonDocument is built from an array or an object, so the value is wrapped in an array
        // to let one lambda serve both.
        QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Indented).trimmed();
        // Cutting the first and last characters removes the brackets. The inner lines keep the
        // indent the array gave them, so an object's keys stay at 8 spaces and its closing brace
        // at 4, which fits the outer braces written by hand below.
        return text.mid(1, text.size() - 2).trimmed();  // the value without the array around it
    };
    return "{\n    \"test\": " + part(test) + ",\n    \"questions\": " + part(questions) +
           ",\n    \"options\": " + part(options) + "\n}\n";
}

QString tableName(TableKind kind) {
    switch (kind) {
    case TableKind::Test: return QStringLiteral("Тест");
    case TableKind::Questions: return QStringLiteral("Вопросы");
    case TableKind::Options: return QStringLiteral("Варианты");
    }
    return {};
}

Table table(const Report& r, TableKind kind) {
    Table t;
    // Adds a row and its flags together, so rows and numeric stay the same length. Each call must
    // give as many flags as cells, in the header's order.
    const auto add = [&](const QStringList& cells, const QVector<bool>& numeric) {
        t.rows << cells;
        t.numeric << numeric;
    };
    switch (kind) {
    case TableKind::Test: {
        const TestFigures& f = r.figures.test;
        t.header = QStringList{"Тест",    "Попыток", "Среднее, %", "Медиана, %", "Ст. отклонение, %", "Асимметрия",
                               "Эксцесс", "CIC, %",  "ER, %",      "SE, %",      "Без записи ответа"};
        // The flags go by column, not by content: an empty figure is an empty string still flagged
        // as a number.
        add({r.title, QString::number(f.attempts), number2(f.mean), number2(f.median), number2(f.sd),
             number2(f.skewness), number2(f.kurtosis), number2(f.cic), number2(f.errorRatio), number2(f.standardError),
             QString::number(r.missingAnswers)},
            {false, true, true, true, true, true, true, true, true, true, true});
        break;
    }
    case TableKind::Questions:
        t.header = QStringList{"№",
                               "Вопрос",
                               "Вид ответа",
                               "Попыток",
                               "Лёгкость, %",
                               "Ст. отклонение, %",
                               "Случайное угадывание, %",
                               "Заданный вес, %",
                               "Действующий вес, %",
                               "Индекс дискриминации",
                               "Дискриминативная эффективность",
                               "Слабый"};
        for (int i = 0; i < r.questions.size(); ++i) {
            const QuestionFigures& f = r.figures.questions[i];
            add({QString::number(i + 1), r.questions[i].text, kindName(r.questions[i].kind),
                 QString::number(f.attempts), number2(f.facility), number2(f.sd), number2(f.randomGuess),
                 number2(f.intendedWeight), number2(f.effectiveWeight), number2(f.discriminationIndex),
                 number2(f.discriminativeEfficiency), weak(f) ? QStringLiteral("да") : QString()},
                {true, false, false, true, true, true, true, true, true, true, true, false});
        }
        break;
    case TableKind::Options:
        t.header = QStringList{"№", "Вопрос", "Что", "Вариант, текст или место", "Число", "%", "Верный"};
        // One row per option line, with the question's number and text repeated on each.
        for (const OptionLine& o : r.options) {
            const QString what = o.kind == OptionLine::Option ? QStringLiteral("выбрали")
                                 : o.kind == OptionLine::Text ? QStringLiteral("ввели")
                                                              : QStringLiteral("место верно");
            // The option's text is flagged as text even when it looks like a number, such as a
            // typed "12". The last cell stays blank for a place whatever its right field holds,
            // though the JSON writes that field for every kind.
            add({QString::number(o.question + 1), r.questions[o.question].text, what, o.text, QString::number(o.count),
                 number2(o.percent),
                 o.kind == OptionLine::Place ? QString()
                 : o.right                   ? QStringLiteral("да")
                                             : QString()},
                {true, false, false, false, true, true, false});
        }
        break;
    }
    return t;
}

}  // namespace stats
