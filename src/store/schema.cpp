/*
 * Builds the DDL of the store's database files, one list of statements per file, and the fixed
 * rows of prertext. Each table precedes its indexes, so a list must be run in order. IF NOT EXISTS
 * lets a list run again over an existing file: it adds missing tables and indexes, but does not
 * alter a table whose columns differ. Some tables have a function of their own that the lists
 * call, so a table made separately gets the same definition. Links between tables are plain
 * columns without foreign keys, so keeping them consistent is left to the writers.
 */
#include "store/schema.h"

namespace store::schema {

namespace {

// Makes the table only; none of the lists inserts the version row.
QString meta() { return QStringLiteral("CREATE TABLE IF NOT EXISTS zorvet_meta (version INTEGER NOT NULL)"); }

}  // namespace

// The index on limiti starts with scenarioid, so it serves a search by scenario alone as well as
// by scenario and examinee, but not by examinee alone. The link tables prava_scen, limiti and
// vopr_alotveti have no key, so the database accepts duplicate rows in them.
QStringList testDatabaseDdl() {
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS groupi (groupid INTEGER PRIMARY KEY, groupname TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS polsovateli (polsovatelid INTEGER PRIMARY KEY, family TEXT, name TEXT, "
            "otche TEXT, groupid INTEGER, parol TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS disciplini (disciplinaid INTEGER PRIMARY KEY, disciplina TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS scenarii (scenarioid INTEGER PRIMARY KEY, scenario TEXT, scenauthor TEXT, "
            "disciplinaid INTEGER, scencomment TEXT, datesozd DATE, "
            "tipnum INTEGER, numvop INTEGER, numproc INTEGER, porvoprosov INTEGER, "
            "tipcon INTEGER, criteria3 INTEGER, criteria4 INTEGER, criteria5 INTEGER, criteriazachet INTEGER, "
            "naprav YESNO, indik YESNO, limvopr YESNO, limscen YESNO, timescen TIME, prevent2 YESNO, "
            "msgcaption TEXT, msgzagolovok1 TEXT, msgzagolovok2 TEXT, msgzagolovok3 TEXT, msgzagolovok4 TEXT, "
            "msgzagolovok5 TEXT, msgraiting1 TEXT, msgraiting2 TEXT, msgraiting3 TEXT, msgraiting4 TEXT, "
            "msgraiting5 TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS prava_scen (scenarioid INTEGER, groupid INTEGER, date1 DATETIME, "
                       "date2 DATETIME)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS limiti (scenarioid INTEGER, polsovatelid INTEGER, limitvopros INTEGER)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS voprosi (voprosid INTEGER PRIMARY KEY, scenarioid INTEGER, vopros TEXT, "
            "numvopr INTEGER, pometka YESNO, tipotvet INTEGER, tipvopros INTEGER, linkvopros TEXT, timevopr TIME)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS alotveti (alotvetid INTEGER PRIMARY KEY, alotvet TEXT, alnum INTEGER)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS sootveti (sootvetid INTEGER PRIMARY KEY, sootvet TEXT, sonum INTEGER)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS vopr_alotveti (voprosid INTEGER, alotvetid INTEGER, sootvetid INTEGER, "
            "pravilnost YESNO, pornomer INTEGER, blok INTEGER)"),
        // AUTOINCREMENT: an identifier is never given twice, even after the last attempt was
        // deleted by the administration side (its answer records would attach to the new one).
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS oprosi (oprosid INTEGER PRIMARY KEY AUTOINCREMENT, scenarioid INTEGER, "
            "polsovatelid INTEGER, scentipcon INTEGER, ncomputer TEXT, datebegin DATE, timebegin TIME, "
            "timeend TIME, prerivan INTEGER, nvopr INTEGER, npravil INTEGER, procent SINGLE, ocenka INTEGER, "
            "zachet TEXT, nvoprreal INTEGER, npravilnepol INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS prertext (prerivan INTEGER PRIMARY KEY, text TEXT)"),
        plannedExtraDdl(),
        meta(),
        QStringLiteral("CREATE INDEX IF NOT EXISTS polsovateli_groupid ON polsovateli (groupid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS prava_scen_groupid ON prava_scen (groupid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS prava_scen_scenarioid ON prava_scen (scenarioid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS limiti_scenarioid ON limiti (scenarioid, polsovatelid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS voprosi_scenarioid ON voprosi (scenarioid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS vopr_alotveti_voprosid ON vopr_alotveti (voprosid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS oprosi_polsovatelid ON oprosi (polsovatelid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS oprosi_scenarioid ON oprosi (scenarioid)"),
    };
}

// The index on otveti is not unique: it speeds up finding an attempt's answers, or one question
// within them, but does not stop a second row for the same pair.
QStringList answersDatabaseDdl() {
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS otveti (oprosid INTEGER, voprosid INTEGER, itog INTEGER, reserv INTEGER, "
            "timeotvet TIME, textotvet TEXT, al1 INTEGER, al2 INTEGER, al3 INTEGER, al4 INTEGER, al5 INTEGER, "
            "al6 INTEGER, al7 INTEGER, al8 INTEGER, al9 INTEGER)"),
        meta(),
        QStringLiteral("CREATE INDEX IF NOT EXISTS otveti_oprosid ON otveti (oprosid, voprosid)"),
        proctorLogDdl(),
        ownAttemptDdl(),
    };
}

QString proctorLogDdl() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zorvet_proctor_log (at TEXT, action TEXT, oprosid INTEGER, value TEXT, "
        "client TEXT, status INTEGER)");
}

// The key allows one row per examinee, so a changed percentage has to update or replace the row.
// The range has no CHECK here; the writer has to keep it.
QString plannedExtraDdl() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zorvet_examinee (polsovatelid INTEGER PRIMARY KEY, extrapercent INTEGER)");
}

// The key holds one row per attempt. Unlike oprosi it has no AUTOINCREMENT, because oprosid is the
// number of an attempt recorded in another file and has to be supplied.
QString ownAttemptDdl() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zorvet_attempt (oprosid INTEGER PRIMARY KEY, questions TEXT, "
        "seconds INTEGER, computer TEXT, process INTEGER, renewal INTEGER, shown INTEGER, answered INTEGER, "
        "timeleft INTEGER, renewedat TEXT, extra INTEGER, endreq INTEGER)");
}

// voprpici itself has no key, so it may hold several rows for one question, while the two tables
// beside it allow one each.
QStringList picturesDatabaseDdl() {
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS voprpici (voprosid INTEGER, voprpic BLOB)"),
        meta(),
        QStringLiteral("CREATE INDEX IF NOT EXISTS voprpici_voprosid ON voprpici (voprosid)"),
        ownPictureDdl(),
        importMarkDdl(),
    };
}

// With voprosid as the key a question carries one mark at a time; a plain insert for a question
// still marked by another import fails.
QString importMarkDdl() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zorvet_import (voprosid INTEGER PRIMARY KEY, importid TEXT, host TEXT, pid "
        "INTEGER)");
}

// Also run by pictures::ensureTable after its probe. IF NOT EXISTS matters there: another
// workstation may make the table between the probe and this statement. The key is why setAltText
// deletes the old row before it inserts.
QString ownPictureDdl() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS zorvet_picture (voprosid INTEGER PRIMARY KEY, alt TEXT)");
}

// NOCASE on the key makes names that differ only in the case of ASCII letters the same account, so
// "Admin" and "ADMIN" cannot both be stored. SQLite's built-in NOCASE does not fold other letters.
QStringList workgroupDdl() {
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS accounts (name TEXT PRIMARY KEY COLLATE NOCASE, hash TEXT NOT NULL)"),
        meta(),
    };
}

// The codes become primary keys of prertext, so they must be distinct, and a plain insert of these
// rows into a table that already has them fails.
QList<QPair<int, QString>> prertextRows() {
    return {
        {prerivan::InProgress, QStringLiteral("в процессе")},        {prerivan::Finished, QStringLiteral("завершен")},
        {prerivan::TimeOut, QStringLiteral("истекло время")},        {prerivan::Interrupted, QStringLiteral("прерван")},
        {prerivan::EndedEarly, QStringLiteral("досрочно завершен")},
    };
}

}  // namespace store::schema
