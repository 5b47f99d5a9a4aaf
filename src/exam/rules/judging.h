#pragma once
// Judging an answer from the values of the answer controls: validation with the kind's message,
// the verdict, points, the credit of the rating by squares, and what was given (for recording).
// Also the time spent on a question and the early-termination rule. Pure functions over the
// working state of the question on screen (QuestionState, filled by fillQuestionState).
#include "exam/rules/state.h"
#include "platform/formats.h"
#include "store/codes.h"
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace exam {

// The messages of an invalid answer, by answer kind (msgotvet1 ... msgotvet5).
QString invalidMessage(int tipotvet);
inline const QString kMsgNoAnswer = QStringLiteral("Ответ не дан");               // kinds 1, 2
inline const QString kMsgNotTyped = QStringLiteral("Ответ не введен");            // kind 3
inline const QString kMsgMalformed = QStringLiteral("Ответ введен некорректно");  // kinds 4, 5

struct Verdict {
    bool valid = false;  // false: show `message`, record nothing
    QString message;     // the kind's message when invalid
    int tipotvet = 0;
    int nitog = itog::Wrong;  // 1 right, 0 wrong (2, time ran out, is set by the time limit)
    qint64 nballotvet = 0;    // kinds 1 and 2: points (sum of pornomer, in 64 bits); 0 for kinds 3-5
    double credit = 0;        // rating by squares: 1 right; (nsovpad/nprav)^2 partly right; else 0
    bool partly = false;      // kinds 2, 4, 5: every item given is right but not all right items are given
    int nsovpad = 0;          // kinds 2, 4, 5: right items among those given
    // What was given, for the answer record:
    int nvybalnum = 0;                    // kind 1: alnum of the chosen option
    QVector<int> masvybalnum;             // kind 2: alnum of each ticked option, in slot order
    QVector<QPair<int, int>> masvybpara;  // kind 4: (alnum of the left option, sonum matched to it)
    QVector<QPair<int, int>> masvybpor;   // kind 5: (alnum of the option, its place 1..)
    QString textotvet;                    // kind 3: the typed text, blanks removed at both ends, case kept
    bool unanswerable = false;            // the question cannot be answered: recorded wrong, nothing given
    int nvybor() const;                   // items given: kind 2, 4, 5 (kind 1: 1)
};

// Kind 1. chosenSlot: the slot (1..nalotvet) whose option button is set, 0 none.
Verdict judge1(const QuestionState& q, int chosenSlot);
// Kind 2. ticked[k - 1]: the box of slot k is ticked (slots past nalotvet are ignored).
Verdict judge2(const QuestionState& q, const QVector<bool>& ticked);
// Kind 3. typed: the text box as typed.
Verdict judge3(const QuestionState& q, const QString& typed);
// Kind 4. boxes[k - 1]: the text of the combo box of left slot k (slots past nalotvet ignored);
// each must be empty or one of the letters masbukva(1..nsootvet), compared lower-cased and
// trimmed («А» counts as «а»).
Verdict judge4(const QuestionState& q, const QStringList& boxes, const QString (&masbukva)[8]);
// Kind 5. boxes[k - 1]: the text of the combo box of place k; each, trimmed, must be empty or
// exactly the decimal text of 1..nalotvet («3»; not «03», «3.», «0»).
Verdict judge5(const QuestionState& q, const QStringList& boxes);

// Shared by the kinds' judging (kind_*.cpp): an invalid verdict with the kind's message; the
// points of the option with this alnum (its pornomer); the credit of the rating by squares and
// the partly-right mark of a kind of several items; right pairs against the given pairs.
Verdict invalidVerdict(int tipotvet);
int optionPoints(const QuestionState& q, int alnum);
void squaresCredit(Verdict& v, int nvybor, int nprav);
void judgePairs(Verdict& v, const QVector<QPair<int, int>>& given, const QVector<QPair<int, int>>& right);

// The values of the answer controls, whatever the kind; judge() picks the kind's function.
struct AnswerInput {
    int chosenSlot = 0;    // kind 1
    QVector<bool> ticked;  // kind 2
    QString typed;         // kind 3
    QStringList boxes;     // kinds 4, 5
};
// A question that cannot be answered: no kind of the table (kinds.h), or a choice (kind 1 or 2)
// without any option to choose. The reason, or an empty text for an answerable question. Such a
// question is shown with kMsgUnanswerable and the reason; whatever the controls hold, its answer
// is valid and wrong with nothing given, so the attempt can still end.
QString unanswerable(const QuestionState& q);
inline const QString kMsgUnanswerable = QStringLiteral(
    "На этот вопрос ответить нельзя: %1. Нажмите «Запись ответа» — вопрос будет засчитан как неверный; "
    "сообщите об этом преподавателю.");
// Judges st.cur by its tipotvet; an unanswerable question: valid, wrong, nothing given.
Verdict judge(const AttemptState& st, const AnswerInput& in);

// A question of kind 3, 4 or 5 without any right option (nprav 0) is judged wrong with credit
// 0; so is a kind-1 question without a right option.

// Rating by squares: adds the credit to varball (single precision) and counts a partly right
// answer in varnpravilnepol. Call only when vartipcon is 4.
void addSquaresCredit(const Verdict& v, float& varball, int& varnpravilnepol);

// The same over the attempt, for the answer recorded at position: replaces the credit and the
// partly-right mark that an earlier answer of that position brought (st.mascredit, st.maspartly,
// sized by loading), so a question answered twice counts once. Call after the answer was recorded.
void setSquaresCredit(AttemptState& st, int position, const Verdict& v, float& varball, int& varnpravilnepol);

// Whole seconds spent on the question, from the elapsed clock (never negative, also across
// midnight or a change of the computer's clock).
qint64 secondsSpent(qint64 shownElapsedMs, qint64 nowElapsedMs);
// The time text of a duration in the system's time format, e.g. "0:01:23".
QString timeText(const platform::SystemFormats& f, qint64 seconds);

// Early termination (only when varprevent2 is on, and not after the last open question).
inline const QString kMsgEarlyMark = QStringLiteral("Вы досрочно получаете двойку. Тест прерывается.");
inline const QString kMsgEarlyPass = QStringLiteral("Вы досрочно получаете незачет. Тест прерывается.");

struct EarlyDecision {
    bool checked = false;   // false for kinds 2 and 3 (and any other): no check
    double varprevmax = 0;  // highest percentage still reachable
    bool end = false;       // varprevmax < varcriteria: end the attempt (status 4)
    QString message;        // the box shown when ending
};
// vartipcon 0, 1: (nvopr - nneprav) * 100 / nvopr; 4: (nvopr + varball - notvet) / nvopr * 100.
double varprevmax(int vartipcon, int nvopr, int nneprav, int notvet, double varball);
EarlyDecision earlyTermination(int vartipcon, int nvopr, int nneprav, int notvet, double varball, int varcriteria);

}  // namespace exam
