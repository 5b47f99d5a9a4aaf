#pragma once
// What the workstation keeps about a question's picture beside the picture itself, the table
// zorvet_picture of VOPRPICI.MDB (made with a new directory, and by the writer below when
// missing; the administration side never needs it):
//   voprosid   the question (voprosi.voprosid, voprpici.voprosid)
//   alt        the picture's alternative text, as the question bank that brought it gave it
//              (a screen reader names the picture by it); no row: none given
// The imports write it; the test screen reads it when it shows the picture.
#include <QString>

namespace store {

class Database;

namespace pictures {

inline const QString kTable = QStringLiteral("zorvet_picture");

// The picture's name for a screen reader when the bank gave none.
inline const QString kDefaultName = QStringLiteral("Рисунок к вопросу");

// Makes the table in db2 (VOPRPICI.MDB) when it is missing.
void ensureTable(Database& db2);

// The alternative text of question voprosid's picture; empty when none was given, also in a
// directory made before the table existed. Other engine errors pass through.
QString altText(Database& db2, qint64 voprosid);

// Stores (replaces) the alternative text of question voprosid's picture; an empty or blank text
// removes it. Makes the table when it is missing. Runs in the caller's open transaction of db2's
// workspace when there is one.
void setAltText(Database& db2, qint64 voprosid, const QString& alt);

// The name a screen reader gives the picture: its alternative text, or kDefaultName.
inline QString accessibleName(const QString& alt) {
    const QString t = alt.simplified();
    return t.isEmpty() ? kDefaultName : t;
}

}  // namespace pictures
}  // namespace store
