#pragma once
// The administration commands of zorvet-db over the engine (so they run on any backend of it):
// putting question banks, examinees and access rights into a data directory, listing its tests,
// and taking the results out. The commands' own parsing and printing is in admin_cli.cpp.
#include "platform/formats.h"
#include "store/codes.h"
#include "store/passwords.h"
#include "zorvet-db/bank.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <memory>

namespace store {
class Database;
class Workspace;
}

namespace admin {

// The databases of a data directory, opened through the engine's default workspace (signed on
// already). The picture database is opened first, so that a transaction over both commits it
// first (see importBank).
struct Data {
    store::Workspace* ws = nullptr;
    std::shared_ptr<store::Database> pictures, test, answers;
};
// Opens DIR's files (their names matched upper-cased). Throws platform::Error (3024 missing).
Data open(const QString& dir);

// ---- Question banks -----------------------------------------------------------------------

struct ImportOptions {
    QString test;           // one test of this title for every question ("" one per category)
    QString fallbackTitle;  // the title for questions outside any category
    QString discipline = QStringLiteral("Общая");
    int tipcon = tipcon::Mark;
    int numvop = 0;  // questions asked (0: all)
    QTime limscen;   // whole-test time limit (invalid: none)
    int criteria3 = 50, criteria4 = 70, criteria5 = 85, criteriazachet = 50;
    QString comment;  // scencomment
    QDate created;    // datesozd
};

struct MadeTest {
    qint64 id = 0;
    QString title;
    int kinds[tipotvet::Count + 1] = {};  // questions of each kind (kinds[1..tipotvet::Count])
    int pictures = 0;
    int questions() const {
        int n = 0;
        for (int k = 1; k <= tipotvet::Count; ++k) n += kinds[k];
        return n;
    }
};

// Writes the bank's questions as tests (all marked, random order, assessment by mark unless the
// options say otherwise) with their options and pictures. All or nothing: the rows of the test
// database and of the picture database are written in one workspace transaction; should the
// picture database commit and the test database then fail, the pictures are taken out again
// (and a picture row left by an import that died between the two commits belongs to no
// question and is replaced when its id is given again). Throws platform::Error.
QVector<MadeTest> importBank(Data& d, const bank::Bank& b, const ImportOptions& o);

// ---- Examinees --------------------------------------------------------------------------

struct RosterLine {
    int line = 0;
    QString family, name, otche, group, password;
    bool hasPassword = false;
    // The sixth column "Доп. время, %": planned extra time of every limit, 0..300 (empty: 0). A
    // line without it leaves an examinee's planned extra time as it is.
    int extraPercent = 0;
    bool hasExtra = false;
};
// A roster file: UTF-8 or Windows-1251, fields separated by commas or semicolons (whichever the
// first line uses), fields in double quotes may hold either and "" for a quote. A first line
// whose first field is a column title ("Фамилия", "surname") is left out. Throws bank::Error
// (line and text) for a line with too few fields or an empty surname or group.
QVector<RosterLine> readRoster(const QByteArray& content);

struct RosterResult {
    int groupsMade = 0, added = 0, updated = 0;
    QStringList groups;  // the groups made
};
// Puts the examinees in, in one transaction: groups made when missing, an examinee already in the
// group under the same full name is updated (a password given replaces the stored one), not
// doubled; an empty password field keeps the stored password. The "гости" group is made when missing, with the examinee "Гость" without a password
// when it has nobody, as the sign-in screen expects.
// Passwords are stored as a password changed at the workstation is: storage is the
// installation's choice (as typed unless it asks for hashes).
RosterResult importRoster(Data& d, const QVector<RosterLine>& lines, passwords::Storage storage);

// ---- Rights and the list of tests -----------------------------------------------------------

// Opens test `scenarioid` to the group from..to. Throws platform::Error (number 0) for a test or
// group that does not exist, or from after to.
void grant(Data& d, qint64 scenarioid, const QString& group, const QDateTime& from, const QDateTime& to);

struct TestLine {
    qint64 id = 0;
    QString title, discipline, assessment;
    int kinds[tipotvet::Count + 1] = {};  // marked questions by kind (kinds[1..tipotvet::Count])
    int marked = 0, all = 0;
    QStringList rights;  // "group dd.MM.yyyy H:mm – dd.MM.yyyy H:mm"
};
QVector<TestLine> listTests(Data& d, const platform::SystemFormats& f);

// ---- Results ----------------------------------------------------------------------------

struct ResultFilter {
    qint64 test = 0;  // 0 any
    QString group;    // "" any
    QDate from, to;   // invalid: open
};
// A table: a header and rows of texts (numbers as the system's formats write them).
struct Table {
    QStringList header;
    QVector<QStringList> rows;
    QVector<QVector<bool>> numeric;  // per cell: written as a number in a spreadsheet
    QStringList notes;               // per column: what it holds (the workbook's sheet "Пояснения")
    // Cells whose text held a NUL character (a typed answer may): a spreadsheet's text ends at it,
    // so it is written as the sign "␀" (U+2400), and the command says how many.
    int nulReplaced = 0;
};
inline constexpr char16_t kNulSign = u'\u2400';
// One row per attempt (examinee, group, test, date, start, end, status, questions, right answers
// counted from the answer records, partly right, points of the rating kinds, percentage, result
// as the results screen shows it), oldest first.
Table attempts(Data& d, const ResultFilter& f);
// One row per answer record of those attempts: the attempt's examinee, test and date, the
// question, what was given in words, the verdict and the time spent.
Table answers(Data& d, const ResultFilter& f);

// Writes a table as CSV (UTF-8 with a byte-order mark, ";" between fields, as spreadsheets of
// the Russian locale read it; a text cell beginning with = + - @ gets a leading apostrophe so
// that no spreadsheet runs it as a formula) or as an .xlsx workbook. Throws platform::Error.
void writeCsv(const QString& path, const Table& t);
// After the sheets, a sheet "Пояснения" says what each column of each holds.
void writeXlsx(const QString& path, const QVector<QPair<QString, Table>>& sheets);

// Parses "DD.MM.YYYY HH:MM" (seconds optional) and "DD.MM.YYYY".
QDateTime parseDateTime(const QString& s, bool* ok);
QDate parseDate(const QString& s, bool* ok);

}  // namespace admin
