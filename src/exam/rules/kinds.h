#pragma once
// The answer kinds (store/codes.h, tipotvet::), each described once: how its option rows load
// into the question on screen, how an answer of it is judged and compared, how it is recorded,
// what the test automaton chooses, and how a recorded answer is said in words. Loading, judging,
// recording, the automaton, the test screen, the tool and the load kit reach a kind only through
// kindRules(). Each kind's functions are in a file of its own (kind_one.cpp, kind_several.cpp,
// kind_typed.cpp, kind_matching.cpp, kind_ordering.cpp); the table is in kinds.cpp.
#include "exam/rules/automaton.h"
#include "exam/rules/judging.h"
#include "exam/rules/recording.h"
#include "exam/rules/state.h"
#include "platform/clock.h"
#include "platform/rnd.h"
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

namespace exam {

// What an answer record of otveti says was given: al1..al9 (al[1..9]; al[0] unused), textotvet
// and reserv, as the columns hold them ("" an empty column).
struct RecordedAnswer {
    QString al[10];
    QString textotvet;
    bool hasText = false;  // textotvet is written
    QString reserv;
};

// The texts of a question's options for words: options by alnum, the right column by sonum.
struct OptionTexts {
    QHash<int, QString> options, rights;
};

struct KindRules {
    int tipotvet = 0;
    QString words;           // the kind in words ("один ответ")
    QString invalidMessage;  // the message of an answer that is no answer of the kind (msgotvetN)
    // A choice among the question's options: without any option to choose, the question cannot
    // be answered (unanswerable()).
    bool choiceOfOptions = false;
    // The points an answer brings (otveti.reserv): none, those of the one option chosen, or the
    // sum of those of the options chosen (loading checks that they fit their columns).
    enum class Points {
        None,
        OneOption,
        SumOfChosen
    } points = Points::None;

    // Loading: the question's option rows (its run of masalotvet) into c, whose tipotvet and
    // nvoprosid are set: the texts, the right items and the drawn order of the options.
    void (*load)(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd,
                 const platform::Clock& clock) = nullptr;

    // Judging the values of the answer controls.
    Verdict (*judge)(const QuestionState& c, const AnswerInput& in, const QString (&masbukva)[8]) = nullptr;
    // Whether the controls hold the same answer in a and b (what the kind reads of them).
    bool (*same)(const AnswerInput& a, const AnswerInput& b) = nullptr;
    // The items a valid verdict gives (nvybor).
    int (*itemsGiven)(const Verdict& v) = nullptr;

    // Recording. The first answer's insert, in a transaction of its own or not; a later answer's
    // update, after the statement that sets every al column back to 0 or not.
    sql::Statement (*insert)(const Verdict& v, qint64 opros, qint64 vopros, const QString& timeText) = nullptr;
    bool insertInTransaction = false;
    sql::Statement (*update)(const Verdict& v, qint64 opros, qint64 vopros) = nullptr;
    bool clearBeforeUpdate = true;
    // What the record holds after the insert (update false) or the update of v: al columns a
    // statement leaves alone stay "" (the insert writes only those it names).
    RecordedAnswer (*recorded)(const Verdict& v, bool update) = nullptr;

    // Partial credit of a recorded answer (the rating by squares, on resumption): the right items
    // of the option rows and the items of a record, as pairs that judging compares. nullptr for
    // a kind without partial credit.
    bool (*rightItem)(const OptionRow& o, QPair<int, int>* item) = nullptr;
    QVector<QPair<int, int>> (*recordedItems)(const int (&al)[10]) = nullptr;
    int maxRightItems = 0;  // the right items the kind keeps

    // The test automaton's answer to q (automaton.h says what each kind draws and logs).
    automaton::Answer (*choose)(const QuestionState& q, const QString (&masbukva)[8], const QString& previous,
                                platform::Rnd& rnd) = nullptr;
    // The automaton's answer as the controls would then hold it.
    AnswerInput (*input)(const automaton::Answer& a, const QuestionState& q, const QString (&masbukva)[8]) = nullptr;

    // What a record says was given, in words: the typed text, or the options given, ";"-separated
    // ("Франция → Париж", "1. Сначала").
    QString (*say)(const RecordedAnswer& r, const OptionTexts& t) = nullptr;
};

// The rules of the kind tipotvet; nullptr for a number that is no kind.
const KindRules* kindRules(int tipotvet);
// Every kind, in the order of their numbers (1..tipotvet::Count).
const QVector<KindRules>& kinds();

// The rows of each kind's file, for the table.
KindRules kindOne();
KindRules kindSeveral();
KindRules kindTyped();
KindRules kindMatching();
KindRules kindOrdering();

// Shared by the kinds' files: the option's text kept at its number, the options shown running up
// to the highest number; a right pair (alnum, other) as the next row of a table of right items.
void keepOptionText(QuestionState& c, const OptionRow& o);
template <typename Table>
void addRightPair(QuestionState& c, Table& table, int first, int second) {
    if (c.nprav >= int(std::size(table[0])) - 1) return;
    ++c.nprav;
    table[0][c.nprav] = first;
    table[1][c.nprav] = second;
}
inline bool validAlnum(int a) { return a >= 1 && a <= 9; }
// The options of a choice (one or several answers): each valid one kept, the first nine in
// masalinfo, rightOption(c, o) called for a right one, then the order they are shown in drawn.
void loadChoiceOptions(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd,
                       const platform::Clock& clock, void (*rightOption)(QuestionState&, const OptionRow&));
// A record's al1…al9 before the kind fills its own: "0" on an update (the statement sets them
// all), left out of an insert.
RecordedAnswer recordWithoutItems(bool update);

}  // namespace exam
