#pragma once
// The selected test's properties in the catalogue as plain data: what its panel shows and what
// the context receives. read() takes a test's facts from the database, compose() works out the
// properties from them, the screen applies the result; tests call compose() on facts made by
// hand.
#include "platform/formats.h"
#include "store/codes.h"
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>

namespace store {
class Database;
}

namespace catalogue {

// msgzagolovok1 of a test that the automaton takes (compared exactly, case and all).
inline const QString kAutomatonMarker = QStringLiteral("Велта");

// What the database holds about one test for the panel.
struct Facts {
    QHash<QString, QVariant> row;       // the test's scenarii columns by name (absent: empty)
    bool exempt = false;                // a limiti row with limitvopros 0 frees the examinee
    std::optional<QString> disciplina;  // the discipline's name; none without a disciplini row
    int marked = 0;                     // marked questions
    int total = 0;                      // all questions
};

// What the context holds before the selection: the values a test may leave as they are.
struct Before {
    int criteria = 0;  // a rating keeps the criterion of the test selected before
    int numvop = 0;    // a tipnum other than 0 and 1 keeps the number of questions (within the marked)
};

struct Properties {
    QMap<QString, QString> boxes;  // text boxes by objectName; a box not named keeps its text
    bool limtimeVisible = false;   // txtscenlimtime
    // The context.
    bool aut = false;  // the automaton takes the test; then its start and its two answer times:
    QDateTime autnowbegin;
    QTime auttimevopr1, auttimevopr2;
    int tipcon = tipcon::Mark;
    int criteria = 0;
    int porvoprosov = 0;
    bool naprav = false, indik = false, limscen = false, limvopr = false, prevent2 = false;
    std::optional<qint64> timescenSeconds;  // the whole-test limit, when limscen
    int scennvopros = 0;
    int numvop = 0;
};

// The criterion the early end and the marks work with: criteria3 for a mark and the rating by
// squares, criteriazachet for pass/fail; the other kinds keep the one before.
int criterionFor(int tipcon, const QVariant& criteria3, const QVariant& criteriazachet, int before);

// The test's facts; none when its row is gone.
std::optional<Facts> read(store::Database& db, qint64 scenarioid, qint64 polsovatelid);

// The properties of the test with these facts.
Properties compose(const Facts& t, const Before& before, const platform::SystemFormats& f);

}  // namespace catalogue
