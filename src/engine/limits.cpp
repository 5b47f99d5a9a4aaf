/*
 * Counts down the limits, words their captions and closes an attempt whose whole-test time has run
 * out. Control runs through expireWholeTest, which sends the texts built by the sql helpers and
 * passes the count and thresholds it reads to grade, then the result to finalStatement. The
 * attempt's id, kind and points come from the global variables, the question counts from
 * AttemptState. The status is written before anything is read, so a cancel at a later step leaves
 * the attempt with status 2 but without its results.
 */
#include "engine/limits.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/retry.h"

namespace engine::limits {

qint64 elapsedSeconds(qint64 startMs, qint64 nowMs) {
    // Part seconds are dropped: 1999 ms count as 1. A start later than now counts as 0, so it
    // cannot lengthen a limit.
    const qint64 d = nowMs - startMs;
    return d <= 0 ? 0 : d / 1000;
}

qint64 secondsLeft(qint64 limitSeconds, qint64 startMs, qint64 nowMs) {
    // May go below zero: a limit of 60 after 61500 ms gives -1.
    return limitSeconds - elapsedSeconds(startMs, nowMs);
}

QString scenCaption(const platform::SystemFormats& f, qint64 left) {
    QString text;
    // timeFromSeconds gets only 0 to 86399, the seconds within one day; 93600 goes to duration.
    if (left <= 0)
        text = f.timeFromSeconds(0);
    else if (left < 86400)
        text = f.timeFromSeconds(left);
    else
        text = f.duration(left);
    return QStringLiteral("до конца теста: ") + text;
}

QString voprCaption(qint64 left) { return QStringLiteral("осталось: ") + QString::number(left) + QStringLiteral(" с."); }

namespace sql {

QString expiryStatus(int opros) {
    return QStringLiteral("update oprosi set oprosi.prerivan=2 where oprosi.oprosid=") + QString::number(opros);
}

QString countRight(int opros) {
    return QStringLiteral("select count (*) as asitog from otveti  where otveti.oprosid=") + QString::number(opros) +
           QStringLiteral(" and otveti.itog=1");
}

QString criteria(int scenarioid) {
    return QStringLiteral("select criteria3, criteria4, criteria5, criteriazachet from scenarii  where scenarii.scenarioid=") +
           QString::number(scenarioid);
}

} // namespace sql

Expiry grade(int tipcon, int np, int nvopr, float varball, int varballmax, const Thresholds& t) {
    Expiry e;
    e.np = np;
    // A zero divisor gives a share of 0. For kind 4, 4.5 points of 6 give 75, and np is only
    // carried along.
    if (tipcon == 4)
        e.varprocent = varballmax == 0 ? 0.0f : float(double(varball) / double(varballmax) * 100.0);
    else
        e.varprocent = nvopr == 0 ? 0.0f : float(double(np) / double(nvopr) * 100.0);
    switch (tipcon) {
    case 0:
    case 4: e.varocenka = markFor(e.varprocent, t); break;
    case 1: e.varzachet = passFor(e.varprocent, t); break;
    case 2:
    case 3: e.varocenka = ratingFor(e.varprocent, t); break;
    default: break;
    }
    return e;
}

QString finalStatement(int tipcon, const QString& endTime, int nvopr, int notvet, int npravilnepol, const Expiry& e,
                       const platform::SystemFormats& f, int opros) {
    // This keeps an unknown kind away from finalUpdate; expireWholeTest then skips its last step
    // and still succeeds.
    if (tipcon < 0 || tipcon > 4)
        return QString();
    // The expiry names the columns of kinds 0-3 as the normal end does, and those of kind 4 in
    // the order of the early end (nvoprreal and npravilnepol first).
    return engine::sql::finalUpdate(tipcon, tipcon == 4, endTime, nvopr, e.np, f.single(e.varprocent), e.varocenka,
                                    e.varzachet, npravilnepol, notvet, opros);
}

bool expireWholeTest(platform::Services& s, store::Database& db, store::Database& db1, const AttemptState& st,
                     Expiry& out) {
    store::RetryGuard g(store::RetryKind::Reporting, s);
    const int opros = variable::varopros;
    const int tipcon = variable::vartipcon;
    // 1. The status first, on its own.
    if (!g.step([&] { db.Execute(sql::expiryStatus(opros), store::dbSeeChanges); }))
        return false;
    // 2. The right answers recorded so far.
    int np = 0;
    if (st.notvet != 0 &&
        !g.step([&] {
            // The recordset is opened inside the step, so a repeat starts with a fresh one. np is
            // assigned last, and a null count becomes 0.
            auto rs = db1.OpenRecordset(sql::countRight(opros), store::dbOpenSnapshot);
            QVariant v;
            if (!rs->atEOF()) {
                rs->MoveFirst();
                v = rs->Fields(QStringLiteral("asitog"));
            }
            rs->Close();
            np = v.isNull() ? 0 : v.toInt();
        }))
        return false;
    // 3. The end time.
    QString endTime;
    if (!g.step([&] {
            // Both lines share one step, so a repeat calls nowupdate again before varnow is read.
            nowupdate();
            endTime = s.formats->time(variable::varnow.time());
        }))
        return false;
    // 4. The thresholds.
    Thresholds t;
    if (!g.step([&] {
            auto rs = db.OpenRecordset(sql::criteria(variable::varscenarioid), store::dbOpenDynaset, store::dbSeeChanges);
            t = thresholdsFrom(*rs);
            rs->Close();
        }))
        return false;
    // 5. The grading and the statement of the kind.
    const Expiry e = grade(tipcon, np, st.nvopr, variable::varball, variable::varballmax, t);
    const QString stmt =
        finalStatement(tipcon, endTime, st.nvopr, st.notvet, variable::varnpravilnepol, e, *s.formats, opros);
    // 6. The final statement, with a fresh failure count.
    g.resetCounter();
    if (!stmt.isEmpty() && !g.step([&] { db.Execute(stmt, store::dbSeeChanges); }))
        return false;
    // Set only after every step has succeeded; on false the caller's value is untouched.
    out = e;
    return true;
}

} // namespace engine::limits
