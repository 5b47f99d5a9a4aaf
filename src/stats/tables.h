#pragma once
// The statistics as data for programs (JSON, every number unrounded, null where a figure is
// empty) and as tables for a spreadsheet (Russian headers, figures rounded to two decimals).
#include "stats/gather.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace stats {

// {"test": {...}, "questions": [...], "options": [...]}: the test's attempts, mean, median, sd,
// skewness, kurtosis, cic, error_ratio, standard_error (and what the data lacked); each
// question's question (its id), number, text, kind, attempts, facility, sd, random_guess,
// intended_weight, effective_weight, discrimination_index, discriminative_efficiency, weak;
// each option's question, kind (option, text, place), text, count, percent, right. The test and
// each question also carry "empty": for every empty figure, why it is empty.
QByteArray toJson(const Report& r);

struct Table {
    QStringList header;
    QVector<QStringList> rows;
    QVector<QVector<bool>> numeric;  // per cell: a number for a spreadsheet
};
enum class TableKind {
    Test,
    Questions,
    Options
};
Table table(const Report& r, TableKind kind);
// The sheet name of a table ("Тест", "Вопросы", "Варианты").
QString tableName(TableKind kind);

// A question that does not do its work: discriminative efficiency below 15, or facility below 5
// or above 95.
bool weak(const QuestionFigures& q);
// The name of an answer kind in words ("один ответ", ...).
QString kindName(int tipotvet);
// A figure rounded to two decimals with a decimal comma; "" when empty.
QString number2(const Value& v);

}  // namespace stats
