/*
 * Closes a running attempt as interrupted by one update of its row. queryUnload takes the time,
 * counts the right answers on one database, has statement() build the text for the assessment
 * kind, and executes it on the other database in a transaction shared with the caller's own work.
 * What was reached is collected in the Outcome step by step, so after a failure it still holds the
 * values computed before it.
 */
#include "exam/rules/interruption.h"
#include "exam/rules/limits.h"
#include "platform/error.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/firstrow.h"
#include "store/transaction.h"

namespace exam::interruption {

namespace {
QString n(qint64 v) { return QString::number(v); }
QString q(const QString& t) { return QStringLiteral("'") + t + QStringLiteral("'"); }
}  // namespace

QString statement(int tipcon, const QString& endTime, int nvopr, int notvet, int np, const QString& procent,
                  qint64 opros) {
    switch (tipcon) {
    case tipcon::Mark:
    case tipcon::PassFail:
        return QStringLiteral("update oprosi set oprosi.timeend=") + q(endTime) + QStringLiteral(" ,oprosi.nvopr=") +
               n(notvet) + QStringLiteral(" ,oprosi.npravil=") + n(np) + QStringLiteral(" ,oprosi.procent= ") +
               q(procent) + QStringLiteral(" ,oprosi.prerivan=3  where oprosi.oprosid=") + n(opros);
    case tipcon::Rating:
    case tipcon::RatingPositive:
        return QStringLiteral("update oprosi set  oprosi.timeend=") + q(endTime) + QStringLiteral(" ,oprosi.nvopr=") +
               n(notvet) + QStringLiteral(" ,oprosi.prerivan=3 where oprosi.oprosid=") + n(opros);
    case tipcon::RatingSquares:
        return QStringLiteral("update oprosi set  oprosi.timeend=") + q(endTime) + QStringLiteral(" ,oprosi.nvopr=") +
               n(nvopr) + QStringLiteral(" ,oprosi.nvoprreal=") + n(notvet) +
               QStringLiteral(" ,oprosi.prerivan=3 where oprosi.oprosid=") + n(opros);
    default: return QString();
    }
}

Outcome queryUnload(platform::Services& s, store::Database& db, store::Database& db1, const AttemptParams& p,
                    int prerivan, const AttemptState& st, const std::function<void()>& alongside) {
    Outcome o;
    if (prerivan != ::prerivan::InProgress) {
        o.skipped = true;
        return o;
    }
    try {
        const QString endTime = s.formats->time(nowWholeSeconds(s));
        // With nothing answered the count is not queried and the division by zero is avoided: np
        // and the share stay 0. With 7 right out of 10 answered the share is 70.
        if (st.notvet != 0) {
            o.np = int(store::firstOrZero(db1, limits::sql::countRight(p.opros), QStringLiteral("asitog")));
            o.varprocent = float(double(o.np) / double(st.notvet) * 100.0);
        }
        o.statement = statement(p.tipcon, endTime, st.nvopr, st.notvet, o.np, s.formats->single(o.varprocent), p.opros);
        // An unknown kind ends here before alongside has run, with skipped and written both false
        // and no error text.
        if (o.statement.isEmpty()) return o;
        // One transaction, flushed at its commit: the marks of the interruption (and the time
        // charged, the lease let go) are all there after a kill or none is (then the attempt is
        // open, and offered for resumption as well).
        store::Transaction tr(db.workspace());
        tr.begin();
        // Anything thrown here or by Execute skips the commit. A platform::Error is turned into
        // text below; another exception type leaves the function.
        if (alongside) alongside();
        db.Execute(o.statement, store::dbSeeChanges);
        tr.commit();
        // Set after the commit has returned, so a failing commit is reported as not written.
        o.written = true;
    } catch (const platform::Error& e) {
        o.error = e.message();
    }
    return o;
}

}  // namespace exam::interruption
