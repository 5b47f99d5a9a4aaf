#pragma once
// Loading of an attempt's question set: which of the test's marked questions this attempt asks,
// in which order, with every option row, and which of them already have an answer record (a
// resumed attempt). Also the working state of the question about to be shown (option rows,
// right answers, the shuffled slot order) that the screen lays its answer controls out from.
// No widget is touched here.
#include "exam/rules/attempt.h"
#include "exam/rules/state.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/rnd.h"
#include "platform/services.h"
#include "store/codes.h"
#include <QString>
#include <QVector>

namespace store {
class Database;
namespace lease {
struct Row;
}
}

namespace exam {

// Sizes a to 1..n and fills it with a random permutation of 1..n (Fisher-Yates). The generator
// is reseeded from the system timer (clock.timerSeconds()) on every call; for i = n down to 2,
// j = int(rnd.draw() * i + 1) and entries i and j change places. n of 0 or 1: the identity.
void masrnd(int n, Arr1<int>& a, platform::Rnd& rnd, const platform::Clock& clock);
// Sizes a to 1..n and fills it with 1, 2, ..., n.
void masinc(int n, Arr1<int>& a);

// The SQL texts of loading, as sent (ids appended as decimal text, pometka as True).
QString sqlMarkedQuestions(qint64 scenarioid);
// chosenIds: the voprosid of every chosen question, in the order of the choice (at least one).
QString sqlAttemptQuestions(qint64 scenarioid, const QVector<qint64>& chosenIds);
QString sqlOptions(qint64 scenarioid);
QString sqlEarlierAnswers(qint64 opros);

// One answer record of the attempt found at loading.
struct EarlierAnswer {
    qint64 voprosid = 0;
    qint64 timeotvetSeconds = 0;  // the record's timeotvet in seconds (0 when empty)
    int itog = itog::Wrong;
    bool placed = false;  // false: its question is not among the marked ones (skipped)
};

struct LoadReport {
    QVector<EarlierAnswer> records;  // in the order the engine returned them
    qint64 secondsSpent = 0;         // sum of the timeotvet of the records
    int orphans = 0;                 // records whose question is no longer marked (not placed)
    bool storedChoice = false;       // the questions and order came from the attempt's record
    qint64 chargedSeconds = 0;       // the time charged before this loading (the time left shrinks by it)
};

// The chosen subset of loading: the indices (1-based into masvoprid) of the questions to ask.
// masvybor is a random permutation of 1..masvoprid.size(); the questions listed in answeredIds
// are taken first (in masvybor's order), then the others in masvybor's order, until
// max(1, varnumvop) questions, or all answered ones when there are more of those, are chosen;
// never more than masvoprid.size(). Pure, so the rule can be tested alone.
QVector<int> chooseSubset(const QVector<qint64>& masvoprid, const Arr1<int>& masvybor, int varnumvop,
                          const QVector<qint64>& answeredIds);

// A test that can never be given as it stands: no marked question, points that do not fit, a
// question or option whose values cannot be read as data. The test screen closes such an attempt;
// any other error of loading (a lock, a file or the server out of reach, a read error) may pass
// and leaves the attempt open.
class Unusable : public platform::Error {
public:
    using platform::Error::Error;
};

// The loading of the test screen, without its widgets, for the attempt p.opros at the test
// p.scenarioid (p.numvop questions, in the order p.porvoprosov). Reads on db (TEST32.MDB) the marked
// questions, the chosen questions ordered by numvopr and the options of every marked question,
// and on db1 (OTVETI.MDB) the attempt's earlier answer records. Fills st: nvoprvsego,
// masvoprid, masvybor, nvopr, masvopr, nalotvetvsego, masalotvet, masporyadok (order 0
// ascending, 1 random), masotvet, maspravil, notvet, nneprav (= notvet - answered right),
// nindex.
// The attempt's record (zorvet_attempt, store/lease.h) keeps the questions and their order
// chosen at its first loading: when it holds them, those of them still marked are asked in that
// order, and the answered ones stay at their positions. Otherwise (the first loading, or an
// attempt made elsewhere) the questions are drawn as below, the answered questions moved to
// positions 1..notvet in the order of their records, and what was drawn is stored, with the
// time charged when the record has none (under the quiet retry rule).
// The report's chargedSeconds is the time charged before (the caller takes it off the time left):
// the record's seconds, or, when it keeps none, the sum of the records' timeotvet.
// Under the rating by squares (p.tipcon 4) the credit of every recorded answer is rebuilt
// (creditFromRecord, one more query, sqlEarlierGiven): st.mascredit and st.maspartly of the
// answered positions, run.ball their sum and run.partly the partly right ones, so the final
// result of a resumed attempt counts the answers given before the interruption too.
// nindex is firstOpenPosition(st, 1), or 1 when every question is answered (the caller then
// scores the attempt at once: see firstOpenPosition).
// The chosen subset always holds the questions that already have a record (chooseSubset), so
// no record is left without its question. A test without any marked question is Unusable
// (number 0, "В тесте нет ни одного отмеченного вопроса."), and so are a test whose points do not
// fit (pointsFit) and a question or option whose values the engine cannot read as their types
// (its error number kept).
// Other engine errors pass through as they are (loading has no retry).
// known: the attempt's record as the caller read it a moment before in this activation, to take
// its lease (its questions and seconds, which only the lease's holder writes): then it is not
// read again.
LoadReport loadAttempt(platform::Services& s, store::Database& db, store::Database& db1, const AttemptParams& p,
                       Running& run, AttemptState& st, const store::lease::Row* known = nullptr);

// Rating by squares across an interruption: the credit and the partly-right mark of a recorded
// answer, rebuilt from what its record says was given and the question's option rows (the same
// rows fillQuestionState takes). itog 1 is the full credit 1 and itog 2 (time ran out) none;
// a wrong answer of kind 1 or 3 has none; one of kind 2, 4 or 5 earns (nsovpad / nprav)^2 and
// is partly right when every item given is right but not every right item is given (none given:
// no credit). al[1..9] are the record's al1..al9 (0 for an empty column): kind 2 al<alnum> = 1
// for a ticked option, kind 4 al<alnum> = the sonum matched to it, kind 5 al<place> = alnum.
struct RecordedCredit {
    double credit = 0;
    bool partly = false;
};
RecordedCredit creditFromRecord(const AttemptState& st, const Question& q, int itog, const int (&al)[10]);
// What the attempt's records say was given, read for the rating by squares.
QString sqlEarlierGiven(qint64 opros);

// Points of the options: any 32-bit value is valid. The answer records (otveti.reserv) and, under
// the plain ratings (assessment kinds 2 and 3), the attempt row (oprosi.npravil) keep sums of them
// in 32-bit columns that the administration side reads, so a test whose sums could pass them is
// refused at loading (platform::Error, number 0, kMsgPointsTooLarge): an option outside 32 bits,
// a several-answers question whose positive (or non-positive) options add up past 32 bits, or,
// under kinds 2 and 3, attempt questions whose best (or worst) answers do.
inline constexpr qint64 kPointsMin = -2147483648LL;
inline constexpr qint64 kPointsMax = 2147483647LL;
inline const QString kMsgPointsTooLarge = QStringLiteral(
    "Баллы вариантов ответов этого теста в сумме выходят за пределы, которые хранит база данных "
    "(от -2147483648 до 2147483647). Сообщите об этом преподавателю.");
// True when every sum of points an answer or the attempt (under tipcon) can reach fits 32 bits.
bool pointsFit(const AttemptState& st, int tipcon);
// The lowest and the highest points one answer to a question can earn, in 64 bits, from the
// points (pornomer) of its options: one answer the worst and the best option, several answers
// all the non-positive and all the positive options; the other kinds earn none (0 and 0).
struct PointsRange {
    qint64 lowest = 0, highest = 0;
};
PointsRange pointsRange(int tipotvet, const QVector<int>& pornomer);

// The first position p, counted from `from` and going on at 1 after nvopr, whose masotvet(p) is
// not 1; 0 when every position is answered (score the attempt).
int firstOpenPosition(const AttemptState& st, int from);

// Fills st.cur for the question at st.nindex from masvopr and masalotvet, for its answer kind:
//   all kinds: tipotvet, nvoprosid; timevopr (the question's limit when p.limvopr, else null);
//   the question's option rows are the run of masalotvet rows with its voprosid;
//   1: masaltext, masalinfo, npravalnum, nalotvet, masalrnd (masrnd(nalotvet));
//   2: as 1, plus nprav and maspravalnum (npravalnum stays 0);
//   3: nprav, maspravtext (grown to nprav when there are more than 9 accepted texts);
//   4: masaltext, massoottext, nalotvet, nsootvet, nprav, maspravpara, masalrnd, massootrnd;
//   5: masaltext, nalotvet, nprav, maspravpor, masalrnd.
// Every array and counter of st.cur is cleared first, so nothing of an earlier question remains.
// Option rows whose alnum lies outside 1..9 (sonum outside 1..6 for matching), or right rows
// past the capacity of the arrays, are left out.
// Does not set timepokaz/shownElapsedMs (see noteShown) or ntopotvet (layout).
void fillQuestionState(const AttemptParams& p, AttemptState& st, platform::Rnd& rnd, const platform::Clock& clock);

// The moment the question was put on screen: timepokaz (time of day) and shownElapsedMs.
void noteShown(QuestionState& q, const platform::Clock& clock);

}  // namespace exam
