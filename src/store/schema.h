#pragma once
// Tables, columns and codes of the shared database, and the DDL of our store format.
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

// oprosi.prerivan
namespace prerivan {
constexpr int InProgress = 0;
constexpr int Finished = 1;
constexpr int TimeOut = 2;
constexpr int Interrupted = 3;
constexpr int EndedEarly = 4;
}
// otveti.itog
namespace itog {
constexpr int Wrong = 0;
constexpr int Right = 1;
constexpr int QuestionTimeOut = 2;
}
// scenarii.tipcon
namespace tipcon {
constexpr int Mark = 0;
constexpr int PassFail = 1;
constexpr int Rating = 2;
constexpr int RatingPositive = 3;
constexpr int RatingSquares = 4;
}

constexpr int kFormatVersion = 1;

// DDL of each database file (CREATE TABLE statements, including zorvet_meta).
QStringList testDatabaseDdl();     // TEST32.MDB
QStringList answersDatabaseDdl();  // OTVETI.MDB (with the workstation's own zorvet_attempt)
// The workstation's own record of each attempt (store/ownattempt.h), beside the answer records;
// made with a new directory, and when missing by the workstation.
QString ownAttemptDdl();
QStringList picturesDatabaseDdl();  // VOPRPICI.MDB
QStringList workgroupDdl();         // VELMOR32.MDW

// The prertext rows: code and text.
QList<QPair<int, QString>> prertextRows();

}  // namespace store::schema
