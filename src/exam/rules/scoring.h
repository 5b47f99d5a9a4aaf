#pragma once
// Scoring and grading of an attempt from its answer records: the count of right answers or the
// points, the percentage, the mark / pass-fail / rating by the test's thresholds; then the status
// of the ending and these results are written into the attempt's oprosi row in one transaction.
#include "exam/rules/attempt.h"
#include "exam/rules/state.h"
#include "platform/services.h"
#include <QString>
#include <functional>

namespace store {
class Workspace;
class Database;
class Recordset;
}

namespace exam {

struct Thresholds {
    double criteria3 = 0, criteria4 = 0, criteria5 = 0, criteriazachet = 0;
};
// The four criteria from the first row of a thresholds query (all 0 when it has no row).
Thresholds thresholdsFrom(store::Recordset& rs);

// Grading; every threshold is a lowest value that is itself included.
int markFor(float procent, const Thresholds& t);      // kinds 0, 4: 2..5
QString passFor(float procent, const Thresholds& t);  // kind 1: "Зачет" / "Незачет"
int ratingFor(float procent, const Thresholds& t);    // kinds 2, 3: 1..5

// Percentages: computed in double (differences of points in 64 bits, so no sum of points can
// wrap), stored in single precision. A zero denominator gives 0.
float percentRight(int np, int of);                              // np * 100 / of
float percentPoints(qint64 np, qint64 ballmin, qint64 ballmax);  // (np - ballmin) * 100 / (ballmax - ballmin)
float percentSquares(float varball, qint64 ballmax);             // varball / ballmax * 100

inline const QString kMsgEqualBounds = QStringLiteral(
    "Разница между максимальным и минимальным количеством баллов равна нулю. Проверьте вопросы! "
    "Процент набранных баллов приравнивается нулю.");

// The statements, as sent. endTime and procent are texts without apostrophes (the builders put
// them): endTime in the system's time format, procent as SystemFormats::single().
namespace sql {
QString statusUpdate(int prerivan, qint64 opros);
QString countRight(qint64 opros);
QString sumPoints(qint64 opros);
QString thresholds(qint64 scenarioid);
// An attempt whose test screen cannot load: ended early with nothing scored.
QString closeUnloadable(qint64 opros);
// kind 0..4; npravil: np (the count of right answers for kinds 0, 1, 4, the points earned for
// kinds 2, 3). prevent: the order of recresultatprevent's kind-4 statement.
QString finalUpdate(int tipcon, bool prevent, const QString& endTime, int nvopr, qint64 npravil, const QString& procent,
                    int ocenka, const QString& zachet, int npravilnepol, int nvoprreal, qint64 opros);
}  // namespace sql

struct ScoreResult {
    qint64 np = 0;   // right answers (kinds 0, 1, 4) or the sum of points (kinds 2, 3):
                     // what the row's npravil gets
    int nright = 0;  // the count of right answers, whatever the kind
    float varprocent = 0;
    int varocenka = 0;
    QString varzachet;
    bool completed = false;  // every step done (false after Cancel in the retry box)
};

// recresultat / recresultatprevent / recresultatlimit over the attempt p.opros of test
// p.scenarioid, assessment kind p.tipcon, bounds p.ballmin/p.ballmax, squares counters
// run.ball/run.partly; nvopr and notvet from st. The end time is the services' clock's time of
// day. Every step runs under the quiet retry rule; after Cancel the remaining steps are not done
// (a transaction begun is rolled back), run.prerivan keeps the value it had, and false is
// returned.
//  recresultat: prerivan = 1. recresultatprevent: prerivan = 4, kinds 0 and 1 take the
//  percentage over notvet, the thresholds are read from a snapshot, kind 4's statement names
//  its columns in the other order, no equal-bounds message.
//  recresultatlimit (the whole-test time ran out): prerivan = 2, graded as recresultat
//  (kinds 2 and 3 by points too), kind 4's statement in the order of the early end; its steps
//  run under the reporting retry rule ("Ошибка N : text" at every failure) and the failure
//  counter starts afresh before the final write; without any answer record nothing is read.
// Whatever the ending, the status and the results are committed together in one transaction.
// Kinds 2 and 3 with equal bounds: the message kMsgEqualBounds and 0 per cent. A sum of points
// that is empty (no record carries points) counts as 0. An unknown assessment kind writes the
// status only.
class Scorer {
public:
    Scorer(platform::Services& s, store::Workspace& ws, store::Database& db, store::Database& db1,
           const AttemptParams& p, Running& run, const AttemptState& st);
    bool recresultat();
    bool recresultatprevent();
    bool recresultatlimit();
    const ScoreResult& result() const { return r_; }
    // When set, runs inside the transaction of the status and the results, before them: the test
    // screen charges the attempt's time and lets its lease go there. It may throw
    // store::lease::LeaseLost (nothing is written; run.prerivan keeps its value).
    std::function<void()> inTransaction;

private:
    enum class Ending {
        Finished,
        EndedEarly,
        TimeRanOut
    };
    bool run(Ending ending);
    bool score(Ending ending);
    platform::Services& s_;
    store::Workspace& ws_;
    store::Database& db_;
    store::Database& db1_;
    const AttemptParams p_;
    Running run_;
    const AttemptState& st_;
    ScoreResult r_;
};

}  // namespace exam
