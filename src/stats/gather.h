#pragma once
// The statistics of one test out of its databases: which attempts count, the mark of every
// question they showed, the figures (figures.h), and how the options were chosen. Reads through
// the engine, so it runs on a data directory and on the database server alike.
//
// The marks, by the test's kind of assessment, are the credit the attempt's own scoring counted:
//   mark, pass/fail (0, 1)       1 for a right answer, 0 otherwise; least 0, most 1
//   ratings (2, 3)               one and several answers: the answer's points (otveti.reserv),
//                                least and most the points its options can give; the other
//                                kinds 1 or 0 by their verdict
//   rating by squares (4)        the credit of the judging rules, rebuilt from the answer record
//                                (full 1, partly right (right given / right)^2, else 0); 0 .. 1
// An unanswered question (no answer record) counts 0.
#include "stats/figures.h"
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace store {
class Database;
}

namespace stats {

struct Filter {
    qint64 test = 0;
    bool allAttempts = false;  // false: the first ended attempt of each examinee
    QDate from, to;            // oprosi.datebegin within, when valid
    QString group;             // "" every group
};

struct Question {
    qint64 voprosid = 0;
    QString text;
    int kind = 0;  // tipotvet 1..5
    bool marked = true;
    Item item;
};

// How a question's answers went, item by item.
struct OptionLine {
    enum Kind {
        Option,  // one or several answers: an option, how many chose it
        Text,    // typed answer: a text typed, how many typed it
        Place    // matching or ordering: a place, how many had it right
    };
    int question = 0;  // index into Report::questions
    Kind kind = Option;
    QString text;
    int count = 0;
    double percent = 0;  // of the question's attempts
    bool right = false;  // the option is right / the text was judged right (places: always)
};

struct Report {
    qint64 test = 0;
    QString title;
    int tipcon = 0;
    QVector<Question> questions;  // by numvopr
    Figures figures;
    QVector<OptionLine> options;  // by question, then option number, text count or place
    int missingAnswers = 0;       // questions shown without an answer record, counted 0
    int attemptsMissing = 0;      // the attempts they belong to
    int unknownShown = 0;         // attempts that kept no list of their questions: their answers only
    QStringList notes;            // what the reader should know about the data, in words
};

// The statistics of f.test. Throws platform::Error (number 0) for a test that does not exist;
// engine errors pass through. test is TEST32.MDB, answers OTVETI.MDB.
Report gather(store::Database& test, store::Database& answers, const Filter& f);

// The mark rule of a question: the least and most mark of question kind `kind` under the
// assessment `tipcon`, from the points of its options.
Item itemFor(int tipcon, int kind, const QVector<int>& pornomer, const QVector<bool>& pravilnost);

}  // namespace stats
