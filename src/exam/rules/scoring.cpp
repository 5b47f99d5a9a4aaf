/*
 * Turns a finished attempt into its result and writes that to the attempt's row in oprosi. The
 * three recresultat entry points pass their kind of ending through run() to score(), which gathers
 * the right answers or points, derives a percentage, compares it with the thresholds of the
 * scenario and stores the verdict. The arithmetic and the statement builders are free functions
 * without state, so score() alone decides the order of steps. Reads come first and the writes come
 * last in one transaction, so a step that gives up earlier leaves the row as it was. The status in
 * the shared Running object changes before the write and is put back if scoring does not complete.
 */
#include "exam/rules/scoring.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/firstrow.h"
#include "store/retry.h"
#include "store/schema.h"
#include "store/transaction.h"

namespace exam {

// Each threshold belongs to the higher mark, and they are tested from the lowest up, so they must
// ascend. With 50, 70 and 90, a percentage of 70 gives 4 and 69.9 gives 3.
int markFor(float procent, const Thresholds& t) {
    const double p = procent;
    if (p < t.criteria3) return 2;
    if (p < t.criteria4) return 3;
    if (p < t.criteria5) return 4;
    return 5;
}

QString passFor(float procent, const Thresholds& t) {
    return double(procent) >= t.criteriazachet ? QStringLiteral("Зачет") : QStringLiteral("Незачет");
}

// The pass threshold is tested first and overrides the mark. With criteriazachet 30 and criteria3
// 50, a percentage of 20 gives 1 and 40 gives 2.
int ratingFor(float procent, const Thresholds& t) {
    if (double(procent) < t.criteriazachet) return 1;
    return markFor(procent, t);
}

// The division is done in double and narrowed once at the end: 7 of 8 gives 87.5. With no
// questions to divide by, the result is 0.
float percentRight(int np, int of) {
    if (of == 0) return 0.0f;
    return float(double(np) * 100.0 / double(of));
}

// Places the points on the scale from ballmin to ballmax: 20 points between 10 and 50 give 25. The
// result is not clamped, so 0 points on that scale give -25.
float percentPoints(qint64 np, qint64 ballmin, qint64 ballmax) {
    // Bounds and sums of 32-bit points stay far inside 64 bits; the differences are exact.
    const qint64 range = ballmax - ballmin;
    if (range == 0) return 0.0f;
    return float(double(np - ballmin) * 100.0 / double(range));
}

float percentSquares(float varball, qint64 ballmax) {
    if (ballmax == 0) return 0.0f;
    return float(double(varball) / double(ballmax) * 100.0);
}

namespace sql {

namespace {
QString n(qint64 v) { return QString::number(v); }
QString q(const QString& t) { return QStringLiteral("'") + t + QStringLiteral("'"); }
}

QString statusUpdate(int prerivan, qint64 opros) {
    return QStringLiteral("update oprosi set oprosi.prerivan=") + n(prerivan) +
           QStringLiteral(" where oprosi.oprosid=") + n(opros);
}

QString countRight(qint64 opros) {
    return QStringLiteral("select count(*) as asitog from otveti  where otveti.oprosid=") + n(opros) +
           QStringLiteral(" and otveti.itog=1");
}

QString sumPoints(qint64 opros) {
    return QStringLiteral("select sum (otveti.reserv) as asitog from otveti  where otveti.oprosid=") + n(opros);
}

QString thresholds(qint64 scenarioid) {
    return QStringLiteral(
               "select criteria3, criteria4, criteria5, criteriazachet from scenarii  where scenarii.scenarioid=") +
           n(scenarioid);
}

QString closeUnloadable(qint64 opros) {
    // Same effect as statusUpdate with EndedEarly: timeend and the result columns are not touched.
    return QStringLiteral("update oprosi set oprosi.prerivan=") + n(prerivan::EndedEarly) +
           QStringLiteral(" where oprosi.oprosid=") + n(opros);
}

// The percentage arrives as text and csng converts it in the engine, so its format must be one the
// engine can read. The prevent flag only changes the column order for RatingSquares; a kind
// without a case gives an empty string.
QString finalUpdate(int tipcon, bool prevent, const QString& endTime, int nvopr, qint64 npravil, const QString& procent,
                    int ocenka, const QString& zachet, int npravilnepol, int nvoprreal, qint64 opros) {
    const QString head = QStringLiteral("update oprosi set  oprosi.timeend=") + q(endTime) +
                         QStringLiteral(" ,oprosi.nvopr=") + n(nvopr);
    const QString where = QStringLiteral(" where oprosi.oprosid=") + n(opros);
    switch (tipcon) {
    case tipcon::Mark:
        return head + QStringLiteral(" ,oprosi.npravil=") + n(npravil) + QStringLiteral(" , oprosi.procent=csng( ") +
               q(procent) + QStringLiteral(")  , oprosi.ocenka=") + n(ocenka) + where;
    case tipcon::PassFail:
        return head + QStringLiteral(" ,oprosi.npravil=") + n(npravil) + QStringLiteral(" , oprosi.procent= csng(") +
               q(procent) + QStringLiteral(")  , oprosi.zachet=") + q(zachet) + where;
    case tipcon::Rating:
    case tipcon::RatingPositive:
        return head + QStringLiteral(" ,oprosi.npravil=") + n(npravil) + QStringLiteral(" ,oprosi.procent=csng( ") +
               q(procent) + QStringLiteral(") ,oprosi.ocenka=") + n(ocenka) + where;
    case tipcon::RatingSquares:
        if (prevent)
            return head + QStringLiteral(" ,oprosi.nvoprreal=") + n(nvoprreal) +
                   QStringLiteral(" ,oprosi.npravilnepol=") + n(npravilnepol) + QStringLiteral(" ,oprosi.npravil=") +
                   n(npravil) + QStringLiteral(" ,oprosi.procent=csng( ") + q(procent) +
                   QStringLiteral(") ,oprosi.ocenka=") + n(ocenka) + where;
        return head + QStringLiteral(" ,oprosi.npravil=") + n(npravil) + QStringLiteral(" ,oprosi.procent=csng( ") +
               q(procent) + QStringLiteral(")") + QStringLiteral(" ,oprosi.ocenka=") + n(ocenka) +
               QStringLiteral(" ,oprosi.npravilnepol=") + n(npravilnepol) + QStringLiteral(" ,oprosi.nvoprreal=") +
               n(nvoprreal) + where;
    default: return QString();
    }
}

}  // namespace sql

namespace {

// Statements on db in one transaction committed with a flush, each step under the guard.
bool runInTransaction(store::RetryGuard& g, store::Workspace& ws, store::Database& db, const QStringList& stmts,
                      const std::function<void()>& first) {
    store::Transaction tr(ws);
    if (!g.step([&] { tr.begin(); })) return false;
    // Runs inside the transaction but ahead of the statements, so its writes commit together with
    // them. An unset function is skipped.
    if (first && !g.step(first)) return false;
    for (const QString& stmt : stmts)
        if (!g.step([&] { db.Execute(stmt, store::dbSeeChanges); })) return false;
    if (!g.step([&] { tr.commit(); })) return false;
    return true;
}

// The asitog of a one-row query (0 when empty), under the guard.
bool readAsitog(store::RetryGuard& g, store::Database& db1, const QString& query, qint64& out) {
    return g.step([&] { out = store::firstOrZero(db1, query, QStringLiteral("asitog")); });
}

}  // namespace

// Without a row the result keeps the initial values of Thresholds.
Thresholds thresholdsFrom(store::Recordset& rs) {
    Thresholds t;
    if (!rs.atEOF()) {
        rs.MoveFirst();
        t.criteria3 = rs.Fields(QStringLiteral("criteria3")).toDouble();
        t.criteria4 = rs.Fields(QStringLiteral("criteria4")).toDouble();
        t.criteria5 = rs.Fields(QStringLiteral("criteria5")).toDouble();
        t.criteriazachet = rs.Fields(QStringLiteral("criteriazachet")).toDouble();
    }
    return t;
}

// Through db go oprosi and scenarii, through db1 the answers in otveti.
Scorer::Scorer(platform::Services& s, store::Workspace& ws, store::Database& db, store::Database& db1,
               const AttemptParams& p, Running& run, const AttemptState& st)
    : s_(s), ws_(ws), db_(db), db1_(db1), p_(p), run_(run), st_(st) {}

bool Scorer::recresultat() { return run(Ending::Finished); }
bool Scorer::recresultatprevent() { return run(Ending::EndedEarly); }
bool Scorer::recresultatlimit() { return run(Ending::TimeRanOut); }

bool Scorer::run(Ending ending) {
    // After Cancel the row is not ended, and neither is the attempt for the screen.
    const int before = run_.prerivan;
    bool done = false;
    try {
        done = score(ending);
    } catch (...) {
        // score() sets the status before writing it, so an exception must undo that here before it
        // goes on to the caller.
        run_.prerivan = before;
        throw;
    }
    if (!done) run_.prerivan = before;
    return done;
}

bool Scorer::score(Ending ending) {
    r_ = ScoreResult();
    const bool prevent = ending == Ending::EndedEarly;
    const bool limit = ending == Ending::TimeRanOut;
    store::RetryGuard g(limit ? store::RetryKind::Reporting : store::RetryKind::Quiet, s_);
    const qint64 opros = p_.opros;
    const int tipcon = p_.tipcon;

    // Taken once, before any step that may be retried, so time spent on retries does not move
    // timeend.
    const QString endTime = s_.formats->time(nowWholeSeconds(s_));

    // The status of the ending and the results are written together, in one transaction, after
    // the results are computed: a workstation killed (or a Cancel in the retry box) between two
    // separate commits would leave the attempt marked ended without its results, and no longer
    // offered for resumption. This way it either ends complete or stays open.
    run_.prerivan = prevent ? prerivan::EndedEarly : limit ? prerivan::TimeOut : prerivan::Finished;
    const QString status = sql::statusUpdate(run_.prerivan, opros);
    // A kind outside this range has no result columns: only the status is written. The test relies
    // on Mark being the lowest kind and RatingSquares the highest.
    if (tipcon < ::tipcon::Mark || tipcon > ::tipcon::RatingSquares) {
        if (!runInTransaction(g, ws_, db_, {status}, inTransaction)) return false;
        r_.completed = true;
        return true;
    }

    // Count and percentage. Nothing is recorded yet when the time ran out before any answer.
    const bool nothingRecorded = limit && st_.notvet == 0;
    qint64 nright = 0;
    if (!nothingRecorded && !readAsitog(g, db1_, sql::countRight(opros), nright)) return false;
    r_.nright = int(nright);
    r_.np = nright;
    switch (tipcon) {
    case tipcon::Mark:
    // An early end is measured against the questions answered, any other ending against the whole
    // test. With 6 right, 8 answered and 20 in the test, that is 75 or 30 percent.
    case tipcon::PassFail: r_.varprocent = percentRight(r_.nright, prevent ? st_.notvet : st_.nvopr); break;
    case tipcon::Rating:
    case tipcon::RatingPositive:
        // The points earned, however the attempt ended: they go into npravil and give the rating.
        if (!nothingRecorded && !readAsitog(g, db1_, sql::sumPoints(opros), r_.np)) return false;
        // The percentage is 0 for equal bounds in any case; the branch exists to tell the user,
        // except on an early end.
        if (p_.ballmax == p_.ballmin) {
            if (!prevent) s_.messages->ok(kMsgEqualBounds);
            r_.varprocent = 0;
        } else {
            r_.varprocent = percentPoints(r_.np, p_.ballmin, p_.ballmax);
        }
        break;
    // The percentage comes from the running ball, not from a query, while np keeps the count of
    // right answers that goes into npravil.
    case tipcon::RatingSquares: r_.varprocent = percentSquares(run_.ball, p_.ballmax); break;
    }

    // Thresholds of the test.
    Thresholds t;
    // Opening, reading and closing form one step, so a retry starts again with a new recordset.
    if (!g.step([&] {
            auto rs =
                prevent ? db_.OpenRecordset(sql::thresholds(p_.scenarioid), store::dbOpenSnapshot)
                        : db_.OpenRecordset(sql::thresholds(p_.scenarioid), store::dbOpenDynaset, store::dbSeeChanges);
            t = thresholdsFrom(*rs);
            rs->Close();
        }))
        return false;

    // Verdict.
    switch (tipcon) {
    case tipcon::Mark:
    case tipcon::RatingSquares: r_.varocenka = markFor(r_.varprocent, t); break;
    case tipcon::PassFail: r_.varzachet = passFor(r_.varprocent, t); break;
    case tipcon::Rating:
    case tipcon::RatingPositive: r_.varocenka = ratingFor(r_.varprocent, t); break;
    }

    // The early end and the time limit name kind 4's columns in the same order.
    const QString stmt =
        sql::finalUpdate(tipcon, prevent || limit, endTime, st_.nvopr, r_.np, s_.formats->single(r_.varprocent),
                         r_.varocenka, r_.varzachet, run_.partly, st_.notvet, opros);
    if (limit) g.resetCounter();
    // Both statements address the same row and commit together. completed is set only after the
    // commit has succeeded.
    if (!runInTransaction(g, ws_, db_, {status, stmt}, inTransaction)) return false;
    r_.completed = true;
    return true;
}

}  // namespace exam
