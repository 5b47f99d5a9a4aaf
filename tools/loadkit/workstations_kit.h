#pragma once
// What the load runs share: the data directory they work on, the answer log that a worker writes
// after each recording call returned, and the checks made afterwards on the files (every logged
// answer present exactly once with its values, integrity of the files, the attempts' states).
// Used by bench/workstations, by the worker program and by the crash test.
#include "store/codes.h"
#include "zorvet-db/builder.h"
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace store {
class Database;
}

namespace loadkit {

// The data directory of a load run: one group, `users` examinees, one mark test of `questions`
// questions of the five answer kinds in turn (and open to the group now).
struct LoadData {
    builder::DataDir d;
    int groupid = 0;
    int scenarioid = 0;
    QString scenario;
    QVector<int> users;  // polsovatelid of each examinee
};
// Fills an existing data directory (made by builder::create).
LoadData fill(const builder::DataDir& d, int users, int questions = 30);
// builder::create with the given journal mode, then fill().
LoadData make(const QString& dir, const QString& journal, int users, int questions = 30);

// The answer record as the worker expects it after its recording call returned. An empty
// QString in `al`/`reserv`/`text` is a column left empty.
struct Expected {
    int opros = 0;
    int vopros = 0;
    int itog = itog::Wrong;
    QString reserv;         // "" empty, else the number
    qint64 timeotvet = -1;  // seconds; -1 unknown (not checked)
    QString al[10];         // al[1]..al[9]: "" empty, else the number
    bool hasText = false;   // textotvet is set (kind 3)
    QString text;
};
// The catalogue and the resumption screen without their windows, on the test database:
// selectTest leaves in the context what selecting the test does (varscenarioid, varscenario,
// varnumvop, varscennvopros, varcriteria, varprevent2, varlimscen and the whole-test limit).
void selectTest(store::Database& db, int scenarioid);
// The attempts of the examinee offered for resumption (status 0 or 3), as the resumption
// screen lists them: (oprosid, scenarioid), in title order.
QVector<QPair<int, int>> resumable(store::Database& db, int polsovatelid);
// Continuing attempt opros of test scenarioid: the test's switches and bounds re-read into the
// context, the running counters at 0, the attempt marked open again (status 0).
void resume(store::Database& db, int scenarioid, int opros);

// One line "opros vopros itog reserv seconds al1..al9 text" ('-' for an empty value; the typed
// text percent-encoded so that it holds no blank).
QString logLine(const Expected& e);
bool parseLogLine(const QString& line, Expected& e);

// Other lines of the log: "#try " + logLine before a recording call that changes an existing
// record (it may commit and the workstation die before the line after it is written),
// "#score opros" before the scoring call, "#scored opros np" after it, "#resumed opros" when an
// attempt is continued.
QString scoreBeginLine(int opros);
QString scoreDoneLine(int opros, int np);
QString resumedLine(int opros);
QString interruptedLine(int opros);  // "#interrupted opros" after an interruption was recorded
QString tryLine(const Expected& e);

struct WorkerLog {
    QVector<Expected> answers;  // in the order written
    QVector<int> tries;         // for each "#try" line: the index in answers it precedes
    QVector<Expected> tried;    //   and its values
    QVector<int> resumed;       // attempts continued
    QVector<int> scoreBegun;    // attempts whose scoring began
    QHash<int, int> scored;     // attempt -> np of a scoring call that returned
    QVector<int> interrupted;   // attempts whose interruption was recorded
    int badLines = 0;           // lines that are neither (a torn last line after a kill)
};
WorkerLog readLog(const QString& path);

// Compares the logs with OTVETI.MDB: the last logged values of every (opros, vopros) are there,
// in exactly one record; or the values of any change tried after them whose call never returned
// (the workstation was killed after its commit). Rows of attempts at or above rawBase (the raw-SQLite baseline) are not
// looked at.
struct AnswerCheck {
    int logged = 0;        // answer lines in all logs
    int distinct = 0;      // distinct (opros, vopros) among them
    int missing = 0;       // logged but no record
    int wrongValues = 0;   // a record whose values differ from the last logged ones
    int duplicated = 0;    // (opros, vopros) with more than one record (any, logged or not)
    QStringList examples;  // a few descriptions of what went wrong
    int lost() const { return missing + wrongValues + duplicated; }
};
constexpr int kRawBase = 1000000000;
AnswerCheck checkAnswers(const QString& otvetiPath, const QVector<WorkerLog>& logs);

// PRAGMA integrity_check of a file: "ok" or what it says.
QString integrity(const QString& path);

// Raw rows of a statement on a file (busy timeout of a few seconds; a hot journal left by a
// crash is rolled back first).
QVector<QVector<QVariant>> query(const QString& path, const QString& sql, const QVariantList& params = {});

// Percentile (0..100) of sorted values, nearest rank.
double percentile(const QVector<double>& sorted, double p);

}  // namespace loadkit
