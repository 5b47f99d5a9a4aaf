#pragma once
// Recording of judged answers into otveti (OTVETI.MDB): the first answer to a question inserts
// its record, a later one updates it, a question whose own time ran out gets itog 2. After each
// recording the tally of wrong answers (nneprav) is brought up to date.
#include "exam/rules/attempt.h"
#include "exam/rules/judging.h"
#include "exam/rules/state.h"
#include "platform/services.h"
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>

namespace store {
class Workspace;
class Database;
}

namespace exam {

// The statements, as sent. timeText is the duration in the system's time format without
// apostrophes (timeText()); the builders put the apostrophes around it. The typed text of
// kind 3 is never part of a text: it is the bound value of the single "?".
//
// Each builder also gives the statement in a bound form, which is what the recorder hands the
// engine: the same statement with every value a "?" and the values in order (numbers as
// qlonglong, the time and the typed text as QString). It is the shape the engine would make of
// the text as sent, so that it runs the same SQL with the same conversions on write, but one
// text serves every answer of a kind and nothing needs taking apart at each answer.
namespace sql {
enum class Form {
    Literal,  // the values written into the text (the typed text of kind 3 is still a "?")
    Bound     // every value a "?"
};
struct Statement {
    QString text;
    QVariantList values;  // the values of the "?" in order
};
Statement clearAl(Form f, qint64 opros, qint64 vopros);
Statement newOtvet1(Form f, qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    int nvybalnum);
Statement newOtvet2(Form f, qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    const QVector<int>& masvybalnum);
Statement newOtvet3(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog, const QString& textotvet);
Statement newOtvet4(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    const QVector<QPair<int, int>>& masvybpara);
Statement newOtvet5(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    const QVector<QPair<int, int>>& masvybpor);
Statement updOtvet1(Form f, int nvybalnum, int nitog, qint64 nballotvet, qint64 opros, qint64 vopros);
Statement updOtvet2(Form f, int nitog, const QVector<int>& masvybalnum, qint64 nballotvet, qint64 opros, qint64 vopros);
Statement updOtvet3(Form f, int nitog, qint64 opros, qint64 vopros, const QString& textotvet);
Statement updOtvet4(Form f, int nitog, const QVector<QPair<int, int>>& masvybpara, qint64 opros, qint64 vopros);
Statement updOtvet5(Form f, int nitog, const QVector<QPair<int, int>>& masvybpor, qint64 opros, qint64 vopros);
Statement newLimVopr(Form f, qint64 opros, qint64 vopros);
Statement updLimVopr(Form f, qint64 opros, qint64 vopros);

// The texts as sent (Form::Literal).
QString clearAl(qint64 opros, qint64 vopros);
QString newOtvet1(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog, int nvybalnum);
QString newOtvet2(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<int>& masvybalnum);
QString newOtvet3(qint64 opros, qint64 vopros, const QString& timeText, int nitog);  // textotvet = ?
QString newOtvet4(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<QPair<int, int>>& masvybpara);  // (alnum, sonum): al<alnum> = sonum
QString newOtvet5(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<QPair<int, int>>& masvybpor);  // (alnum, place): al<place> = alnum
QString updOtvet1(int nvybalnum, int nitog, qint64 nballotvet, qint64 opros, qint64 vopros);
QString updOtvet2(int nitog, const QVector<int>& masvybalnum, qint64 nballotvet, qint64 opros, qint64 vopros);
QString updOtvet3(int nitog, qint64 opros, qint64 vopros);  // textotvet = ?
QString updOtvet4(int nitog, const QVector<QPair<int, int>>& masvybpara, qint64 opros, qint64 vopros);
QString updOtvet5(int nitog, const QVector<QPair<int, int>>& masvybpor, qint64 opros, qint64 vopros);
QString newLimVopr(qint64 opros, qint64 vopros);
QString updLimVopr(qint64 opros, qint64 vopros);
}  // namespace sql

// The recording procedures, on the question at st.nindex (st.cur.nvoprosid) of the attempt
// p.opros, for the assessment kind p.tipcon. The statements of each answer kind are its row's
// insert and update (kinds.h).
//  - recnewotvet<kind> (no record yet) runs the kind's insert under the quiet retry rule; kinds
//    1 and 2 inside a transaction (BeginTrans, statement, CommitTrans(dbForceOSFlush)). Then:
//    mark answered (masotvet(nindex) = 1, notvet + 1), kolneprav, onAnswered(nindex) (the strip
//    cell turns green).
//  - recupdotvet<kind> (record exists) runs under the reporting retry rule: the clearing
//    statement then the kind's update (kind 3: one update of textotvet and itog only); then
//    kolneprav. timeotvet, masotvet, notvet and the strip stay.
//  - recnewlimvoprotvet: time ran out, no record: one insert of (oprosid, voprosid, itog 2) in a
//    transaction, no retry: an engine error passes to the caller (after rolling the transaction
//    back). Marks nothing: the caller does.
//  - recupdlimvoprotvet: time ran out, record exists: one update (al columns 0, itog 2) in a
//    transaction, under the reporting retry rule. reserv, textotvet, timeotvet stay.
// Every procedure returns true when all its steps were done, false when the examinee chose
// Cancel in the retry box: the remaining steps are not done (an insert leaves the question
// open), and a transaction begun is rolled back. The caller carries on either way.
class Recorder {
public:
    Recorder(platform::Services& s, store::Workspace& ws, store::Database& db1, const AttemptParams& p,
             AttemptState& st);

    // Called with the position whose question got its first record (the strip cell turns green).
    std::function<void(int position)> onAnswered;
    // When set, every write runs in a transaction and this runs in it first, on OTVETI.MDB: the
    // test screen charges the attempt's time there and checks that it still holds the attempt's
    // lease, so an answer, its time and the lease commit together. It may throw
    // store::lease::LeaseLost: the write is rolled back and the exception passes to the caller.
    std::function<void()> inTransaction;

    // Records a judged, valid answer of st.cur: recupdotvet<kind> when masotvet(nindex) is not 0,
    // else recnewotvet<kind>. timedlit: whole seconds spent (secondsSpent()). An unanswerable
    // question (Verdict::unanswerable) gets the record of an empty matching answer: reserv 0,
    // the time, itog, no al column (an update: al columns 0, itog).
    bool record(const Verdict& v, qint64 timedlit);
    void recnewlimvoprotvet();
    bool recupdlimvoprotvet();

    // The tally of wrong answers: under a mark or pass/fail test maspravil(nindex) follows nitog;
    // then nneprav = notvet - (positions with maspravil true).
    void kolneprav(int nitog);

private:
    bool insertNew(const sql::Statement& stmt, bool transaction, int nitog);
    bool clearThenUpdate(const sql::Statement& update, bool clear, int nitog);

    platform::Services& s_;
    store::Workspace& ws_;
    store::Database& db1_;
    const AttemptParams p_;
    AttemptState& st_;
};

}  // namespace exam
