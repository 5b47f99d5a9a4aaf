/*
 * Starts a test attempt, passing most values through the shared global context rather than between
 * functions. The start loads the test's switches, lifts the per-question limit for an exempt
 * examinee, counts the marked questions, works out the points bounds and then inserts the attempt
 * row. Later stages use globals set by earlier ones, so their order matters. Two helpers stand
 * apart from that path: one opens the test screen's databases ahead of time, the other turns
 * stored time values into seconds.
 */
#include "choice/attempt.h"
#include "exam/rules/bounds.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/firstrow.h"
#include "store/retry.h"
#include "store/transaction.h"
#include <QTime>

using namespace variable;

QString americandate(const QDateTime& indate) {
    const QDate d = indate.date();
    return QStringLiteral("#%1/%2/%3#").arg(d.month()).arg(d.day()).arg(d.year(), 4, 10, QLatin1Char('0'));
}

// Each step runs under the guard, and a false result ends the function at once. varopros is
// cleared before the first step and set after the last, so a cancelled attempt cannot leave the
// previous attempt's identifier behind.
bool recnewopros(platform::Services& s, store::Database& db) {
    store::RetryGuard guard(store::RetryKind::Quiet, s);
    store::Transaction tr(db.workspace());
    varopros = 0;
    QString datelit, timetext, insert;
    if (!guard.step([&] { nowupdate(*s.clock); })) return false;
    // Both texts come from the same varnow, so the stored date and time cannot fall on different
    // sides of midnight.
    if (!guard.step([&] {
            datelit = americandate(varnow);
            timetext = s.formats->time(varnow.time());
        }))
        return false;
    // The time text and the computer name are bound to the two question marks in that order; the
    // other values are written into the statement. zachet takes varballmax, so the bounds must be
    // settled before this call.
    if (!guard.step([&] {
            insert = QStringLiteral(
                         "insert into oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin, "
                         "scentipcon, ncomputer, zachet) values (") +
                     QString::number(varscenarioid) + QStringLiteral(", ") + QString::number(varpolsovatelid) +
                     QStringLiteral(", ") + QString::number(prerivan::InProgress) + QStringLiteral(", ") + datelit +
                     QStringLiteral(", ?, ") + QString::number(vartipcon) + QStringLiteral(", ?, ") +
                     QString::number(varballmax) + QStringLiteral(")");
        }))
        return false;
    if (!guard.step([&] { tr.begin(); })) return false;
    if (!guard.step([&] { db.Execute(insert, store::dbSeeChanges, {timetext, varcomputername}); })) return false;
    if (!guard.step([&] { tr.commit(); })) return false;

    // The new row is the one this handle's insert made: other workstations of this computer may
    // have started the same test for the same examinee in the same second.
    qint64 id = 0;
    if (!guard.step([&] { id = db.LastInsertId(); })) return false;
    varopros = id;
    varball = 0;
    varnpravilnepol = 0;
    return true;
}

bool recnewopros(platform::Services& s) {
    auto db = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    const bool ok = recnewopros(s, *db);
    db->Close();
    return ok;
}

namespace attempt {

// A missing row returns before any assignment, leaving the switches of the previous test in the
// context. varlimvopr gets the test's own setting here, so the exemption has to be applied after
// this call.
bool readSwitches(store::Database& db, qint64 scenarioid) {
    auto rs = db.OpenRecordset(
        QStringLiteral(
            "select  scenarii.tipnum, scenarii.numvop, scenarii.numproc, scenarii.tipcon, "
            "scenarii.porvoprosov, scenarii.criteria3, scenarii.criteria4, scenarii.criteria5, "
            "scenarii.criteriazachet, scenarii.naprav, scenarii.indik, scenarii.limvopr, "
            "scenarii.limscen, scenarii.timescen, scenarii.datesozd from scenarii  where  scenarii.scenarioID=") +
            QString::number(scenarioid),
        store::dbOpenSnapshot, store::dbReadOnly);
    if (rs->atEOF()) return false;
    rs->MoveFirst();
    vartipcon = rs->Fields(QStringLiteral("tipcon")).toInt();
    varporvoprosov = rs->Fields(QStringLiteral("porvoprosov")).toInt();
    varnaprav = rs->Fields(QStringLiteral("naprav")).toBool();
    varindik = rs->Fields(QStringLiteral("indik")).toBool();
    varlimscen = rs->Fields(QStringLiteral("limscen")).toBool();
    varlimvopr = rs->Fields(QStringLiteral("limvopr")).toBool();
    rs->Close();
    return true;
}

bool exemptFromQuestionLimits(store::Database& db, qint64 scenarioid, qint64 polsovatelid) {
    auto rs = db.OpenRecordset(QStringLiteral("select limiti.limitvopros from limiti  where limiti.scenarioid=") +
                                   QString::number(scenarioid) + QStringLiteral(" and limiti.polsovatelid=") +
                                   QString::number(polsovatelid) + QStringLiteral(" and limiti.limitvopros=0"),
                               store::dbOpenDynaset, store::dbSeeChanges);
    // The query already filters on limitvopros=0, so one matching row is enough and duplicates
    // change nothing.
    const bool exempt = !rs->atEOF();
    rs->Close();
    return exempt;
}

void applyQuestionLimitExemption(store::Database& db, qint64 scenarioid, qint64 polsovatelid) {
    // The limit is only ever cleared here, never switched on, and the table is not queried when
    // the test has no limit.
    if (varlimvopr && exemptFromQuestionLimits(db, scenarioid, polsovatelid)) varlimvopr = false;
}

int markedQuestions(store::Database& db, qint64 scenarioid) {
    return int(store::firstOrZero(db,
                                  QStringLiteral("select count (*) as nvopr from voprosi  where voprosi.scenarioID=") +
                                      QString::number(scenarioid) + QStringLiteral(" and voprosi.pometka=True"),
                                  QStringLiteral("nvopr")));
}

void pointsBounds(store::Database& db, qint64 scenarioid, int tipcon, int numvop) {
    // A mark and pass/fail keep what the bounds last held.
    if (const auto b = exam::pointsBounds(db, scenarioid, tipcon, numvop)) {
        varballmin = b->ballmin;
        varballmax = b->ballmax;
    }
}

StartResult start(platform::Services& s, store::Database& db) {
    if (!readSwitches(db, varscenarioid)) return StartResult::Vanished;
    applyQuestionLimitExemption(db, varscenarioid, varpolsovatelid);
    varscennvopros = markedQuestions(db, varscenarioid);
    if (varscennvopros < 1) return StartResult::NoQuestions;
    // Needs vartipcon from readSwitches, and must precede recnewopros, which stores varballmax in
    // the new row.
    pointsBounds(db, varscenarioid, vartipcon, varnumvop);
    if (!recnewopros(s, db)) return StartResult::Cancelled;
    varprerivan = prerivan::InProgress;
    return StartResult::Started;
}

void keepTestScreenConnections() {
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    for (const auto& [path, readOnly] : {std::pair{vardsn1, false}, std::pair{vardsn2, true}}) {
        // The try sits inside the loop so that a failure on the first database does not skip the
        // second.
        try {
            ws.OpenDatabase(path, false, readOnly)->Close();
        } catch (const platform::Error&) {}
    }
}

qint64 durationSeconds(const platform::SystemFormats& f, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    if (v.typeId() == QMetaType::QTime) return QTime(0, 0, 0).secsTo(v.toTime());
    // Only the time of day counts; the date part is dropped.
    if (v.typeId() == QMetaType::QDateTime) return QTime(0, 0, 0).secsTo(v.toDateTime().time());
    const QString s = v.toString().trimmed();
    // Keeps what follows the last space, so "1899-12-30 26:15:30" gives 26, 15 and 30, or 93600 +
    // 900 + 30 = 94530 seconds. The parts are added up by hand because a QTime cannot hold 26
    // hours.
    const QStringList parts = s.section(QLatin1Char(' '), -1).split(QLatin1Char(':'));
    if (parts.size() == 3) {
        bool a, b, c;
        const qint64 h = parts[0].toLongLong(&a), m = parts[1].toLongLong(&b), sec = parts[2].toLongLong(&c);
        if (a && b && c) return h * 3600 + m * 60 + sec;
    }
    // Text without three whole-number parts goes to the system format's parser uncut: "1:30:00 PM"
    // would otherwise be reduced to "PM".
    if (auto t = f.parseTime(s)) return QTime(0, 0, 0).secsTo(*t);
    return 0;
}

}  // namespace attempt
