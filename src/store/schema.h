#pragma once
// Tables, columns and codes of the shared database, and the DDL of our store format.
#include "store/codes.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace store::schema {

// File names, compared upper-cased.
inline const QString kTestFile = QStringLiteral("TEST32.MDB");
inline const QString kAnswersFile = QStringLiteral("OTVETI.MDB");
inline const QString kPicturesFile = QStringLiteral("VOPRPICI.MDB");
inline const QString kWorkgroupFile = QStringLiteral("VELMOR32.MDW");

constexpr int kFormatVersion = 1;

// DDL of each database file (CREATE TABLE statements, including zorvet_meta).
QStringList testDatabaseDdl();     // TEST32.MDB
QStringList answersDatabaseDdl();  // OTVETI.MDB (with the workstation's own zorvet_attempt)
// The workstation's own record of each attempt (store/lease.h), beside the answer records;
// made with a new directory, and when missing by the workstation.
QString ownAttemptDdl();
// The examinee's planned extra time (an accommodation known before the exam), in per cent of
// every limit: zorvet_examinee of TEST32.MDB, one row per examinee who has any (0..300). Made with
// a new directory and by zorvet-db roster; a directory without it plans none.
QString plannedExtraDdl();
// The proctor's console's log of its actions (zorvet_proctor_log of OTVETI.MDB): time, action,
// attempt, value, the client's address, the answer's status.
QString proctorLogDdl();
QStringList picturesDatabaseDdl();  // VOPRPICI.MDB (with the workstation's own zorvet_picture)
// The pictures' alternative texts (store/pictures.h), beside the pictures; made with a new
// directory, and when missing by the imports.
QString ownPictureDdl();
// The marks of an import on the pictures it committed before its questions (VOPRPICI.MDB): the
// question, the import's id and the machine and process that ran it. A mark outlives its import
// only when the import was killed between its two commits.
QString importMarkDdl();
QStringList workgroupDdl();  // VELMOR32.MDW

// The prertext rows: code and text.
QList<QPair<int, QString>> prertextRows();

}  // namespace store::schema
