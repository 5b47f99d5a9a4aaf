// Every SQL text that the screens send, as they build it, with typical values filled in, run
// verbatim through the engine on a data directory made by code, in the order of one road:
// sign-in, password change, catalogue, attempt creation, loading, recording, scoring, time limit,
// interruption, resumption and results. Each row says what the text returns or writes.
#include "store/lease.h"
#include "store_fixture.h"
#include <QDateTime>

using namespace storetest;
using store::DBEngine;

namespace {

// Names the data file that a row's text goes to. run() turns it into an open database (db, db1 or
// db2) and into a path (test32(), otveti() or voprpici()), so a new value needs a branch in both
// places.
enum class File {
    Test,
    Answers,
    Pictures
};
// Chooses the branch of run(). Query compares the rows returned. Exec counts the rows changed and
// then reads the file back. Lease and Admin prepare the ground for later rows and return before
// the part that handles transactions.
enum class Kind {
    Query,
    Exec,
    Lease,  // the test screen takes the lease of attempt 1 (as a workstation of the computer pc)
    Admin   // what the administration side writes (plain SQL, through raw())
};

// A value as the screens receive it: 'text', 12, 66.6666717529297, True, #2026-12-22#,
// @09:05:03, #2026-12-22 09:00:00#, 0x89504e47, Null.
QString render(const QVariant& v) {
    // An invalid QVariant is the database's Null, and it is tested first because it has no type to
    // switch on. It stays distinct from an empty string, which gives two quotes: the examinee
    // added with NULL as otche is expected as Null, the options of sootveti as ''.
    if (!v.isValid()) return QStringLiteral("Null");
    switch (v.typeId()) {
    // Both integer widths give the same text, so a row does not depend on which of them the engine
    // picks for a column or for a count.
    case QMetaType::Int:
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Double: {
        // Fifteen significant digits are enough to show that a share went through single
        // precision: 66,66667 comes back as 66.6666717529297, the nearest single widened to a
        // double. The 'g' format also drops trailing zeros, so 75 would come out with no point at
        // all.
        QString s = QString::number(v.toDouble(), 'g', 15);
        // A whole double gets .0 added, so 75.0 cannot pass for the integer 75. Text with an
        // exponent is left alone, since 1e+15 already cannot be read as an integer.
        if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
        return s;
    }
    // A yes/no column has to arrive as a real Bool to match. SetUp() stores naprav as 1 and the
    // scenproperties row expects True; a column returned as a plain number would give 1 and fail.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Quotes inside the value are not doubled. The text is only compared with the expected row and
    // is never sent back as SQL.
    case QMetaType::QString: return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    case QMetaType::QDate: return QLatin1Char('#') + v.toDate().toString(Qt::ISODate) + QLatin1Char('#');
    // The @ keeps a time of day apart from a date or a moment, which stand between # signs.
    // Milliseconds are not shown, so times are compared to the second.
    case QMetaType::QTime: return QLatin1Char('@') + v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return QLatin1Char('#') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('#');
    // toHex() writes lower-case digits, so the bytes in an expected row must be lower case too.
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    // The question mark makes a value of an unforeseen type fail the comparison, even where its
    // text alone would look right: no expected field in the table starts with one.
    default: return QStringLiteral("?") + v.toString();
    }
}

// One row of the table. Rows are filled in by position, which is why those that set only the last
// fields spell out -1, {} and false on the way there. A new field belongs at the end with a
// default, otherwise the values of existing rows shift into the wrong fields.
struct Case {
    const char* where;  // the procedure that sends the text
    File file;
    Kind kind;
    // For a Lease row this is no SQL but the name of the computer that takes the lease.
    const char* sql;                                // verbatim, values filled in
    // Bound values are data, whatever they contain. The recnewotvet3 row binds an answer holding a
    // quote, a bracket and a delete statement; it is read back unchanged, and the answers recorded
    // before it are still there for the later rows. An empty QVariant() binds Null.
    QVariantList params;                            // values bound to "?"
    // An empty list is an expectation too: the query must return nothing, as for examinee 11,
    // whose limit row holds 1 where the exemption asks for 0.
    QStringList rows;                               // Query: every row, fields rendered and joined with ", "
    // With -1 the count is not compared. It is looked at for Exec rows alone.
    int changed = -1;                               // Exec: rows changed
    // The type in front shows how the value lies in the file, not how the engine presents it: a
    // time sent as 9:05:03 must be there as text|09:05:03. Checks that join columns with || always
    // give text, and in SQLite one NULL makes the whole joined value NULL, which is why they wrap
    // columns that may be empty in ifnull(..., 'empty') or coalesce.
    QList<QPair<const char*, const char*>> stored;  // Exec: plain SQLite read of the file -> "type|value"
    bool transaction = false;                       // BeginTrans ... CommitTrans 1 around an Exec
    // Where the text is sent: the data files and the server alike, or only one of them (on the
    // server the password is never read: the server's functions answer).
    enum class On {
        Both,
        Files,
        Server
    } on = On::Both;
    // The next row that runs must be an Exec on the same engines, because run() returns with the
    // transaction open and leaves the commit to that row. The stored checks of both rows are read
    // after both writes, so what the first row expects must still hold after the second:
    // prerivan=1 does, since the results text leaves that column alone.
    bool withNext = false;  // one transaction with the next row's Exec (an ending's two writes)
};

// Fixture for both tests: it fills the data directory with one small school whose numbers the
// expected rows are worked out from, and run() carries out and checks one row of the table. A
// change to the data in SetUp() therefore changes expected rows far below it.
class SqlTexts : public StoreTest {
protected:
    // The options are chosen so that each scoring query has its own answer. Question 101 holds
    // {-1, 2}, so max gives 2 and min gives -1. Question 102 holds {1, 1, 0, -1}: the positive
    // ones sum to 2, the rest to -1. Questions 100, 101 and 103 are marked, 103 with -1 instead of
    // 1, and pometka=True must count all three. Scenario 5 has no questions, so its sum is Null
    // and not 0.
    void SetUp() override {
        // The access windows below are laid around this second. For scenario 3 DateDiff('s',
        // date2, Now) is 0, so it is still listed; for scenario 4 it is 1, so it is not. Scenario
        // 5 starts at exactly this second and is listed twice, once for each of its two windows.
        // The clock is set first, so it already reads this time while the base fixture sets up.
        clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(9, 5, 3)));
        // This has to come before the inserts, which expect the data files and their tables to
        // exist.
        StoreTest::SetUp();
        // What the administration program writes.
        raw(test32(),
            QStringLiteral(
                "insert into groupi values (1, 'гости'), (2, 'ПИ-21'), (3, 'Ёлки'), (4, 'Ели');"
                "insert into polsovateli values (10, 'Ёлкин', 'Пётр', 'Ильич', 2, 'пароль'), (11, 'Егоров', 'Иван', "
                "NULL, 2, NULL),"
                " (12, 'ежов', 'Олег', 'Олегович', 2, ''), (13, 'Абрамов', 'Адам', 'Ааронович', 2, 'a'),"
                " (14, 'Жуков', 'Юрий', 'Юрьевич', 2, 'b'), (15, 'Елисеев', 'Ян', 'Янович', 2, 'c'), (16, 'Гость', "
                "'Гость', '', 1, '');"
                "insert into disciplini values (1, 'Физика');"
                "insert into scenarii (scenarioid, scenario, scenauthor, disciplinaid, scencomment, datesozd, tipnum, "
                "numvop,"
                " numproc, porvoprosov, tipcon, criteria3, criteria4, criteria5, criteriazachet, naprav, indik, "
                "limvopr, limscen,"
                " timescen, prevent2, msgcaption, msgzagolovok1, msgzagolovok2, msgzagolovok3, msgzagolovok4, "
                "msgzagolovok5,"
                " msgraiting1, msgraiting2, msgraiting3, msgraiting4, msgraiting5) values"
                " (3, 'Механика', 'Иванов И.И.', 1, 'Кинематика', '2026-01-15', 0, 2, 100, 0, 2, 50, 70, 85, 30, 1, 0, "
                "1, 1,"
                "  '00:45:00', 0, 'Рейтинг', 'Итог', 'Баллы', 'Проценты', 'Оценка', 'Совет', 'r1', 'r2', 'r3', 'r4', "
                "'r5'),"
                " (4, 'Атомная физика', '', 1, '', '2026-02-01', 1, 0, 50, 1, 0, 50, 70, 85, 60, 0, 1, 0, 0, "
                "'00:00:00', 1,"
                "  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                " (5, 'Электричество', '', 1, '', '2026-03-01', 0, 1, 100, 0, 1, 50, 70, 85, 60, 0, 0, 0, 0, "
                "'00:00:00', 0,"
                "  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
                // open to the second: 3 until now, 4 closed one second ago, 5 from now, listed twice
                "insert into prava_scen values (3, 2, '2026-12-22 09:00:00', '2026-12-22 09:05:03'),"
                " (4, 2, '2026-12-01 00:00:00', '2026-12-22 09:05:02'), (5, 2, '2026-12-22 09:05:03', '2026-12-31 "
                "00:00:00'),"
                " (5, 2, '2026-12-20 00:00:00', '2027-01-31 00:00:00'), (3, 1, '2026-12-22 09:05:04', '2026-12-31 "
                "00:00:00');"
                "insert into limiti values (3, 10, 0), (3, 11, 1);"
                // two marked one-answer questions {0, 1} and {-1, 2}, an unmarked several-answer one {1, 1, 0, -1},
                // a typed answer marked with Jet's -1 for true
                "insert into voprosi values (100, 3, 'Вопрос 1', 2, 1, 1, 2, NULL, '00:01:00'),"
                " (101, 3, 'Вопрос 2', 1, 1, 1, 0, NULL, '00:00:00'), (102, 3, 'Вопрос 3', 3, 0, 2, 0, NULL, "
                "'00:00:00'),"
                " (103, 3, 'Вопрос 4', 4, -1, 3, 1, 'docs/q4.doc', '00:00:30');"
                "insert into sootveti values (1, '', 0);"
                "insert into alotveti values (1, 'а1', 1), (2, 'а2', 2), (3, 'б1', 1), (4, 'б2', 2), (5, 'в1', 1), (6, "
                "'в2', 2),"
                " (7, 'в3', 3), (8, 'в4', 4), (9, 'Москва', 1);"
                "insert into vopr_alotveti values (100, 1, 1, 0, 0, 0), (100, 2, 1, 1, 1, 0), (101, 3, 1, 0, -1, 0),"
                " (101, 4, 1, 1, 2, 0), (102, 5, 1, 1, 1, 0), (102, 6, 1, 1, 1, 0), (102, 7, 1, 0, 0, 0), (102, 8, 1, "
                "0, -1, 0),"
                " (103, 9, 1, 1, 0, 0);"));
        // Pictures have a data file of their own, tied to the questions only by voprosid. Question
        // 100 alone gets one, and the picture row expects exactly these bytes back.
        raw(voprpici(), QStringLiteral("insert into voprpici values (100, x'89504e470d0a1a0a')"));
        raw(voprpici(), QStringLiteral("insert into zorvet_picture values (100, 'Схема цепи')"));
    }

    // Opened by EveryTextOfTheRoad on test32(), otveti() and voprpici() in that order. run() uses
    // them without a check, so a test that calls run() must open all three first;
    // CatalogueFollowsTheClock does not call it and opens a database of its own.
    std::shared_ptr<store::Database> db, db1, db2;
    // The checks of a row whose transaction goes on into the next row: read once it commits.
    QList<QPair<QString, QList<QPair<const char*, const char*>>>> pending;

    // Reads each value past the engine, so a mistake that the engine makes alike in writing and in
    // reading back still shows. A failed check does not stop the others, and each failure names
    // its query.
    void checkStored(const QString& path, const QList<QPair<const char*, const char*>>& checks) {
        for (const auto& s : checks)
            EXPECT_EQ(stored(path, QString::fromUtf8(s.first)), QString::fromUtf8(s.second)) << s.first;
    }

    // Carries out one row. Query, Lease and Admin rows are finished within their own branch; an
    // Exec row falls through to the end, where it may open a transaction, join one left open by
    // the row before, or leave one open for the row after. State passes between calls in two
    // places only: the workspace's transaction and the pending list.
    void run(const Case& c) {
        const QString sql = QString::fromUtf8(c.sql);
        // All rows share the same few assertions, so without this trace a failure would not tell
        // which text it belongs to.
        SCOPED_TRACE(std::string(c.where) + ": " + c.sql);
        // The database used for the engine's calls. The path chosen below for plain reads and
        // writes must name the same file, otherwise a row would write to one file and check
        // another.
        store::Database& d = c.file == File::Test ? *db : c.file == File::Answers ? *db1 : *db2;
        auto& ws = DBEngine::instance().Workspaces(0);
        const QString path = c.file == File::Test ? test32() : c.file == File::Answers ? otveti() : voprpici();
        if (c.kind == Kind::Lease) {
            // The table of leases must be there before the lease can be read or taken.
            store::lease::ensureTable(*db1);
            // Attempt 1 is the one the recnewopros row creates, as the row that finds it again
            // confirms. The lease as just read is handed to take() together with this
            // workstation's identity. If it is not taken, the answer rows that follow on the
            // server have nothing to write under.
            EXPECT_TRUE(store::lease::take(*db1, 1, store::lease::read(*db1, 1),
                                           store::lease::thisWorkstation(QString::fromUtf8(c.sql))));
            return;
        }
        // Goes straight to the file, without the engine, its parameters or its count of changed
        // rows. No transaction is open when such a row comes up, so its checks can be read at
        // once.
        if (c.kind == Kind::Admin) {
            raw(path, sql);
            checkStored(path, c.stored);
            return;
        }
        if (c.kind == Kind::Query) {
            // Opened the way the screens do it, as a dynaset with dbSeeChanges and the values
            // bound in the order of the question marks.
            auto rs = d.OpenRecordset(sql, store::dbOpenDynaset, store::dbSeeChanges, c.params);
            QStringList got;
            // A recordset that is at its beginning and its end at once has no rows. There is then
            // no last row to move to, and the list stays empty, which is what a row expecting {}
            // compares with.
            if (!(rs->atBOF() && rs->atEOF())) {
                // By DAO's rules a dynaset counts only the rows visited so far, so the move to the
                // end comes before RecordCount().
                rs->MoveLast();
                const int n = rs->RecordCount();
                // GetRows() reads on from the current row. Without going back it would start at
                // the last one.
                rs->MoveFirst();
                const auto cols = rs->GetRows(n);
                // GetRows() gives columns first and rows second, so the table is turned here: for
                // each r the inner loop takes the r-th value of every column. The catalogue's two
                // columns and three rows become three texts, the first of them 'Механика', 3.
                for (int r = 0; r < n; ++r) {
                    QStringList fields;
                    for (const auto& col : cols) fields << render(col[r]);
                    got << fields.join(QStringLiteral(", "));
                }
            }
            // A copy, because the table is const and the server's branch sorts it. Sorting both
            // lists drops only the order: a missing row or one returned twice still makes them
            // differ.
            QStringList want = c.rows;
            if (server && !sql.contains(QLatin1String("order by"), Qt::CaseInsensitive)) {
                // no order asked for: the server's order is its own
                got.sort();
                want.sort();
            }
            // Where the text has an order by, the order itself is under test, on the files and on
            // the server alike. The surnames show the rule: ежов stands between Егоров and
            // Елисеев, so case is ignored, and Ёлкин stands after Елисеев and before Жуков, so Ё
            // sorts as Е. On the files the order is compared even when the text asks for none.
            EXPECT_EQ(got, want);
            return;
        }
        // Begins only when nothing is open, so the second row of a pair joins the first one's
        // transaction instead of starting another inside it. The status row of recresultat begins
        // it; the kind 0 row after it also asks for a transaction and finds that one.
        if ((c.transaction || c.withNext) && !ws.inTransaction()) ws.BeginTrans();
        // Returns how many rows the text changed, which for most rows of the table must be exactly
        // one.
        const int changed = d.Execute(sql, store::dbSeeChanges, c.params);
        if (c.changed >= 0) EXPECT_EQ(changed, c.changed);
        // The checks read the file from outside the engine's transaction, so they have to wait for
        // the commit. The path is kept with them, since the row that finally commits may be about
        // another file. For an ordinary row the list holds just this entry and is emptied again
        // below.
        pending.append({path, c.stored});
        // Leaves the transaction and the checks to the next row.
        if (c.withNext) return;
        // Asks the workspace and not the row's own flag. The expiry, kind 0 row sets neither
        // transaction nor withNext, yet it must commit what the expiry, status row began. A row
        // outside any transaction has nothing to commit here.
        if (ws.inTransaction()) ws.CommitTrans(store::dbForceOSFlush);
        for (const auto& [p, checks] : std::as_const(pending)) checkStored(p, checks);
        // Without this the checks of earlier rows would be read again after later writes and fail:
        // prerivan is expected as 1 after scoring and is set back to 0 soon afterwards.
        pending.clear();
    }
};

// The rows form one story on one set of files, so moving, adding or removing one can change those
// after it. The last row shows it: the end 09:30:02, 10 questions and 4 shown come from
// QueryUnload, kind 4; 2 right and 66.6666717529297 from the decimal comma row; the mark 3 from
// expiry, kind 0; 'Зачет' from recresultat, kind 1; and the 0 before the 4 from
// recresultatprevent. The status text is that of prerivan 0, which cmdscenold has just set.
TEST_F(SqlTexts, EveryTextOfTheRoad) {
    auto& ws = DBEngine::instance().Workspaces(0);
    // All three are opened in workspace 0, the one whose transactions run() begins and commits.
    db = ws.OpenDatabase(test32());
    db1 = ws.OpenDatabase(otveti());
    // The last argument, by DAO's order of arguments, opens the file read-only. The table only
    // ever queries the pictures.
    db2 = ws.OpenDatabase(voprpici(), false, true);

    // Sign-in: the old database gets its two columns only when missing.
    const store::TableDef t = db->TableDefs(QStringLiteral("oprosi"));
    // The kind 4 endings write both columns and the results screen reads them, so the rows further
    // down depend on their being there.
    QStringList names;
    for (int i = 0; i < t.FieldCount(); ++i) names << t.FieldName(i);
    EXPECT_TRUE(names.contains(QStringLiteral("nvoprreal")) && names.contains(QStringLiteral("npravilnepol")));

    // A name with spaces, Cyrillic letters and quotes. It is bound when the attempt is inserted
    // and again when it is looked up, so the quotes are never part of the SQL. The lease row
    // spells out the same name.
    const QString pc = QStringLiteral("кабинет 12 'А'");
    // The scoring figures follow from the answer rows. After the updates itog is 0 for question
    // 100, 2 for 101, 1 for 102, 2 for 103, 1 for 105 and 0 for 106 and 107, so the count of
    // itog=1 is 2. Their reserv values are 0, except 2 for question 102 and Null for 101, which
    // sum() passes over, so the points are 2 as well. For an attempt without answers the sum is
    // Null, not 0.
    const Case cases[] = {
        // ---- sign-in --------------------------------------------------------------------------
        {"frmname2 groups",
         File::Test,
         Kind::Query,
         "select groupi.groupname , groupi.groupid from groupi  order by groupi.groupname",
         {},
         {"'гости', 1", "'Ели', 4", "'Ёлки', 3", "'ПИ-21', 2"}},
        {"newname",
         File::Test,
         Kind::Query,
         "select  polsovateli.polsovatelid, polsovateli.family, polsovateli.name, polsovateli.otche from polsovateli , "
         "groupi"
         "  where groupi.groupid=2 and polsovateli.groupid=groupi.groupid order by polsovateli.family",
         {},
         {"13, 'Абрамов', 'Адам', 'Ааронович'", "11, 'Егоров', 'Иван', Null", "12, 'ежов', 'Олег', 'Олегович'",
          "15, 'Елисеев', 'Ян', 'Янович'", "10, 'Ёлкин', 'Пётр', 'Ильич'", "14, 'Жуков', 'Юрий', 'Юрьевич'"}},
        {"fullname",
         File::Test,
         Kind::Query,
         "select groupi.groupname, polsovateli.family, polsovateli.name, polsovateli.otche from polsovateli, groupi"
         " where polsovateli.groupid=groupi.groupid and polsovateli.polsovatelid=10",
         {},
         {"'ПИ-21', 'Ёлкин', 'Пётр', 'Ильич'"}},
        {"cmdbegin",
         File::Test,
         Kind::Query,
         "select polsovateli.parol from polsovateli  where polsovateli.polsovatelid=10",
         {},
         {"'пароль'"},
         -1,
         {},
         false,
         Case::On::Files},
        {"cmdbegin, no password",
         File::Test,
         Kind::Query,
         "select polsovateli.parol from polsovateli  where polsovateli.polsovatelid=11",
         {},
         {"Null"},
         -1,
         {},
         false,
         Case::On::Files},
        {"cmdbegin: the stored settings of an argon2id password (none: stored as typed)",
         File::Test,
         Kind::Query,
         "select zorvet_password_salt(?)",
         {10},
         {"Null"},
         -1,
         {},
         false,
         Case::On::Server},
        {"cmdbegin",
         File::Test,
         Kind::Query,
         "select zorvet_password_check(?, ?, ?)",
         {10, QStringLiteral("пароль"), QVariant()},
         {"True"},
         -1,
         {},
         false,
         Case::On::Server},
        {"cmdbegin, no password",
         File::Test,
         Kind::Query,
         "select zorvet_password_check(?, ?, ?)",
         {11, QString(), QVariant()},
         {"True"},
         -1,
         {},
         false,
         Case::On::Server},
        {"cmdbegin, a wrong password",
         File::Test,
         Kind::Query,
         "select zorvet_password_check(?, ?, ?)",
         {10, QStringLiteral("Пароль"), QVariant()},
         {"False"},
         -1,
         {},
         false,
         Case::On::Server},
        {"cmdbegin, no such examinee",
         File::Test,
         Kind::Query,
         "select zorvet_password_check(?, ?, ?)",
         {99, QStringLiteral("пароль"), QVariant()},
         {"Null"},
         -1,
         {},
         false,
         Case::On::Server},
        // ---- password change --------------------------------------------------------------------
        {"cmdpasschange",
         File::Test,
         Kind::Exec,
         "update polsovateli set polsovateli.parol=? where polsovateli.polsovatelid=12",
         {QStringLiteral("нов'ый\"; --")},
         {},
         1,
         {{"select parol from polsovateli where polsovatelid=12", "text|нов'ый\"; --"}},
         false,
         Case::On::Files},
        {"cmdpasschange",
         File::Test,
         Kind::Query,
         "select zorvet_password_change(?, ?, ?, ?)",
         {12, QString(), QVariant(), QStringLiteral("нов'ый\"; --")},
         {"True"},
         -1,
         {},
         false,
         Case::On::Server},
        {"cmdpasschange: the new password signs in",
         File::Test,
         Kind::Query,
         "select zorvet_password_check(?, ?, ?)",
         {12, QStringLiteral("нов'ый\"; --"), QVariant()},
         {"True"},
         -1,
         {},
         false,
         Case::On::Server},
        // ---- catalogue --------------------------------------------------------------------------
        {"scenlistbox",
         File::Test,
         Kind::Query,
         "select  scenarii.scenario, scenarii.scenarioid from scenarii , prava_scen , groupi , polsovateli    where"
         " polsovateli.polsovatelid=10 and scenarii.scenarioid=prava_scen.scenarioid and "
         "prava_scen.groupid=groupi.groupid"
         " and groupi.groupid=polsovateli.groupid and DateDiff('s', prava_scen.date1, Now) >= 0  and  DateDiff('s',"
         " prava_scen.date2, Now) <= 0  order by scenarii.scenario",
         {},
         {"'Механика', 3", "'Электричество', 5", "'Электричество', 5"}},
        {"scenproperties",
         File::Test,
         Kind::Query,
         "select  scenarii.msgzagolovok1, scenarii.msgzagolovok2, scenarii.msgzagolovok3, scenarii.msgzagolovok4, "
         "scenarii.scenauthor, scenarii.disciplinaid, scenarii.tipnum, scenarii.scencomment, scenarii.numvop, "
         "scenarii.numproc,"
         " scenarii.tipcon, scenarii.porvoprosov, scenarii.criteria3, scenarii.criteria4, scenarii.criteria5,"
         " scenarii.criteriazachet, scenarii.naprav, scenarii.indik, scenarii.limvopr, scenarii.limscen, "
         "scenarii.timescen,"
         " scenarii.datesozd, scenarii.prevent2 from scenarii  where  scenarii.scenarioID=3",
         {},
         {"'Итог', 'Баллы', 'Проценты', 'Оценка', 'Иванов И.И.', 1, 0, 'Кинематика', 2, 100, 2, 0, 50, 70, 85, 30, "
          "True,"
          " False, True, True, @00:45:00, #2026-01-15#, False"}},
        {"scenproperties, exemption",
         File::Test,
         Kind::Query,
         "select limiti.limitvopros from limiti  where limiti.scenarioid=3 and limiti.polsovatelid=10 and "
         "limiti.limitvopros=0",
         {},
         {"0"}},
        {"scenproperties, no exemption",
         File::Test,
         Kind::Query,
         "select limiti.limitvopros from limiti  where limiti.scenarioid=3 and limiti.polsovatelid=11 and "
         "limiti.limitvopros=0",
         {},
         {}},
        {"scenproperties, discipline",
         File::Test,
         Kind::Query,
         "select  disciplini.disciplina from disciplini  where  disciplini.disciplinaid=1",
         {},
         {"'Физика'"}},
        {"scenproperties, marked",
         File::Test,
         Kind::Query,
         "select count (*) as nvopr from voprosi  where voprosi.scenarioID=3 and voprosi.pometka=True",
         {},
         {"3"}},
        {"scenproperties, all",
         File::Test,
         Kind::Query,
         "select count (*) as nvopr from voprosi  where voprosi.scenarioID=3",
         {},
         {"4"}},
        // ---- attempt creation -------------------------------------------------------------------
        {"start",
         File::Test,
         Kind::Query,
         "select  scenarii.tipnum, scenarii.numvop, scenarii.numproc, scenarii.tipcon, scenarii.porvoprosov,"
         " scenarii.criteria3, scenarii.criteria4, scenarii.criteria5, scenarii.criteriazachet, scenarii.naprav,"
         " scenarii.indik, scenarii.limvopr, scenarii.limscen, scenarii.timescen, scenarii.datesozd from scenarii  "
         "where "
         " scenarii.scenarioID=3",
         {},
         {"0, 2, 100, 2, 0, 50, 70, 85, 30, True, False, True, True, @00:45:00, #2026-01-15#"}},
        {"start, one-answer loop",
         File::Test,
         Kind::Query,
         "select voprosi.voprosid from voprosi where voprosi.scenarioid=3 and voprosi.pometka=True and "
         "voprosi.tipotvet=1",
         {},
         {"100", "101"}},
        {"start, max",
         File::Test,
         Kind::Query,
         "select max (vopr_alotveti.pornomer) as asitog from vopr_alotveti where vopr_alotveti.voprosid=101",
         {},
         {"2"}},
        {"start, min",
         File::Test,
         Kind::Query,
         "select min (vopr_alotveti.pornomer) as asitog from vopr_alotveti where vopr_alotveti.voprosid=101",
         {},
         {"-1"}},
        {"start, several-answer sum",
         File::Test,
         Kind::Query,
         "select sum (vopr_alotveti.pornomer) as asitog from vopr_alotveti, voprosi where"
         " vopr_alotveti.voprosid=voprosi.voprosid and voprosi.scenarioid=3 and voprosi.tipotvet=2 and "
         "vopr_alotveti.pornomer > 0 ",
         {},
         {"2"}},
        {"start, several-answer penalty",
         File::Test,
         Kind::Query,
         "select sum (vopr_alotveti.pornomer) as asitog from vopr_alotveti, voprosi where"
         " vopr_alotveti.voprosid=voprosi.voprosid and voprosi.scenarioid=3 and voprosi.tipotvet=2 and "
         "vopr_alotveti.pornomer <= 0 ",
         {},
         {"-1"}},
        {"start, no several-answer questions",
         File::Test,
         Kind::Query,
         "select sum (vopr_alotveti.pornomer) as asitog from vopr_alotveti, voprosi where"
         " vopr_alotveti.voprosid=voprosi.voprosid and voprosi.scenarioid=5 and voprosi.tipotvet=2 and "
         "vopr_alotveti.pornomer > 0 ",
         {},
         {"Null"}},
        {"recnewopros",
         File::Test,
         Kind::Exec,
         "insert into oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin, scentipcon, ncomputer, zachet)"
         " values (3, 10, 0, #12/22/2026#, ?, 2, ?, 5)",
         {QStringLiteral("9:05:03"), pc},
         {},
         1,
         {{"select datebegin from oprosi where oprosid=1", "text|2026-12-22"},
          {"select timebegin from oprosi where oprosid=1", "text|09:05:03"},
          {"select zachet from oprosi where oprosid=1", "text|5"},
          {"select ncomputer from oprosi where oprosid=1", "text|кабинет 12 'А'"},
          {"select prerivan from oprosi where oprosid=1", "integer|0"}},
         true},
        {"recnewopros, found again",
         File::Test,
         Kind::Query,
         "select oprosi.oprosid from oprosi where oprosi.scenarioid=3 and oprosi.polsovatelid=10 and"
         " oprosi.datebegin=datevalue(#12/22/2026#) and oprosi.timebegin=timevalue(?) and oprosi.ncomputer=?",
         {QStringLiteral("9:05:03"), pc},
         {"1"}},
        // (the workstations' login on the server may not insert a finished attempt)
        {"(a finished attempt of the same examinee, by the administration)",
         File::Test,
         Kind::Admin,
         "insert into oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin) values (5, 10, 1, "
         "'2026-12-01', '08:00:00')",
         {},
         {},
         1,
         {{"select oprosid || '/' || datebegin || '/' || timebegin from oprosi where prerivan=1",
           "text|2/2026-12-01/08:00:00"}}},
        // ---- loading ----------------------------------------------------------------------------
        {"loading, marked",
         File::Test,
         Kind::Query,
         "select voprosi.voprosid from voprosi where voprosi.scenarioID=3 and voprosi.pometka=True",
         {},
         {"100", "101", "103"}},
        {"loading, chosen",
         File::Test,
         Kind::Query,
         "select voprosi.voprosid, voprosi.vopros, voprosi.tipotvet, voprosi.numvopr, voprosi.timevopr, "
         "voprosi.tipvopros,"
         " voprosi.linkvopros from voprosi where voprosi.scenarioID=3 and voprosi.pometka=True and "
         "(voprosi.voprosid=100"
         " or voprosi.voprosid=101 or voprosi.voprosid=103)  order by voprosi.numvopr",
         {},
         {"101, 'Вопрос 2', 1, 1, @00:00:00, 0, Null", "100, 'Вопрос 1', 1, 2, @00:01:00, 2, Null",
          "103, 'Вопрос 4', 3, 4, @00:00:30, 1, 'docs/q4.doc'"}},
        {"loading, options",
         File::Test,
         Kind::Query,
         "select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, sootveti.sonum,"
         " vopr_alotveti.pornomer, vopr_alotveti.blok, vopr_alotveti.pravilnost from vopr_alotveti , voprosi , "
         "alotveti,"
         " sootveti where alotveti.alotvetid=vopr_alotveti.alotvetid and sootveti.sootvetid=vopr_alotveti.sootvetid "
         "and "
         " voprosi.voprosid=vopr_alotveti.voprosid  and voprosi.scenarioID=3 and voprosi.pometka=True order by"
         " voprosi.voprosid, alotveti.alnum",
         {},
         {"100, 'а1', '', 1, 0, 0, 0, False", "100, 'а2', '', 2, 0, 1, 0, True", "101, 'б1', '', 1, 0, -1, 0, False",
          "101, 'б2', '', 2, 0, 2, 0, True", "103, 'Москва', '', 1, 0, 0, 0, True"}},
        {"loading, no earlier answers",
         File::Answers,
         Kind::Query,
         "select otveti.voprosid, otveti.timeotvet, otveti.itog from otveti  where otveti.oprosid=1",
         {},
         {}},
        {"Main, picture",
         File::Pictures,
         Kind::Query,
         "select voprpici.voprpic from voprpici where voprpici.voprosid=100",
         {},
         {"0x89504e470d0a1a0a"}},
        {"Main, the picture's name",
         File::Pictures,
         Kind::Query,
         "select zorvet_picture.alt from zorvet_picture where zorvet_picture.voprosid=?",
         {100},
         {"'Схема цепи'"}},
        // ---- recording --------------------------------------------------------------------------
        // (on the server the attempt and its answers are written only under its lease)
        {"the test screen's lease", File::Answers, Kind::Lease, "кабинет 12 'А'"},
        {"recnewotvet1",
         File::Answers,
         Kind::Exec,
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al2) values (1, 1, 100, '0:01:23' , 1 , 1)",
         {},
         {},
         1,
         {{"select timeotvet from otveti where voprosid=100", "text|00:01:23"},
          {"select reserv || '/' || itog || '/' || al2 || '/' || ifnull(al1, 'empty') from otveti where voprosid=100",
           "text|1/1/1/empty"}},
         true},
        {"recnewotvet2",
         File::Answers,
         Kind::Exec,
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al2 ,al5 ,al7) values (-1, 1, 102, '0:00:40' "
         ", 0 , 1 , 1 , 1 )",
         {},
         {},
         1,
         {{"select reserv || '/' || al2 || al5 || al7 || '/' || ifnull(al1, 'empty') from otveti where voprosid=102",
           "text|-1/111/empty"}},
         true},
        {"recnewotvet3",
         File::Answers,
         Kind::Exec,
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, textotvet, itog) values (0, 1, 103, '0:02:05', ?, "
         "1)",
         {QStringLiteral("Москва'); delete from otveti; --")},
         {},
         1,
         {{"select textotvet from otveti where voprosid=103", "text|Москва'); delete from otveti; --"},
          {"select timeotvet from otveti where voprosid=103", "text|00:02:05"}}},
        {"recnewotvet4",
         File::Answers,
         Kind::Exec,
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog ,al1 ,al3) values (0, 1, 105, '0:00:31' , 0 , "
         "2 , 1 )",
         {},
         {},
         1,
         {{"select al1 || al3 from otveti where voprosid=105", "text|21"}}},
        {"recnewotvet4, nothing given",
         File::Answers,
         Kind::Exec,
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog) values (0, 1, 106, '0:00:07' , 0)",
         {},
         {},
         1,
         {{"select reserv || '/' || timeotvet || '/' || itog || '/' || coalesce(al1, al2, 'empty') from otveti where "
           "voprosid=106",
           "text|0/00:00:07/0/empty"}}},
        {"recnewotvet5",
         File::Answers,
         Kind::Exec,
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog ,al1 ,al2) values (0, 1, 107, '0:00:12' , 1 , "
         "4 , 2 )",
         {},
         {},
         1,
         {{"select al1 || al2 from otveti where voprosid=107", "text|42"}}},
        {"recupdotvet1, clearing",
         File::Answers,
         Kind::Exec,
         "update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0 where otveti.oprosid=1 and "
         "otveti.voprosid=100",
         {},
         {},
         1,
         {{"select al1+al2+al3+al4+al5+al6+al7+al8+al9 from otveti where voprosid=100", "integer|0"}}},
        {"recupdotvet1",
         File::Answers,
         Kind::Exec,
         "update otveti set al1=1, itog=0, reserv=0 where otveti.oprosid=1 and otveti.voprosid=100",
         {},
         {},
         1,
         {{"select al1 || al2 || '/' || itog || '/' || reserv || '/' || timeotvet from otveti where voprosid=100",
           "text|10/0/0/00:01:23"}}},
        {"recupdotvet2",
         File::Answers,
         Kind::Exec,
         "update otveti set itog=1, al2=1 ,al5=1, reserv=2 where otveti.oprosid=1 and otveti.voprosid=102",
         {},
         {},
         1,
         {{"select itog || '/' || al2 || al5 || '/' || reserv from otveti where voprosid=102", "text|1/11/2"}}},
        {"recupdotvet3",
         File::Answers,
         Kind::Exec,
         "update otveti set otveti.textotvet=?, otveti.itog=0 where otveti.oprosid=1 and otveti.voprosid=103",
         {QStringLiteral("Питер")},
         {},
         1,
         {{"select textotvet || '/' || itog from otveti where voprosid=103", "text|Питер/0"}}},
        {"recupdotvet4",
         File::Answers,
         Kind::Exec,
         "update otveti set itog=1, al1=3 ,al2=1 where otveti.oprosid=1 and otveti.voprosid=105",
         {},
         {},
         1,
         {{"select itog || '/' || al1 || al2 from otveti where voprosid=105", "text|1/31"}}},
        {"recupdotvet5",
         File::Answers,
         Kind::Exec,
         "update otveti set itog=0, al1=2 ,al2=4 where otveti.oprosid=1 and otveti.voprosid=107",
         {},
         {},
         1,
         {{"select itog || '/' || al1 || al2 from otveti where voprosid=107", "text|0/24"}}},
        {"recnewlimvoprotvet",
         File::Answers,
         Kind::Exec,
         "insert into otveti (oprosid, voprosid, itog) values (1, 101, 2)",
         {},
         {},
         1,
         {{"select itog || '/' || ifnull(reserv, 'empty') || '/' || ifnull(timeotvet, 'empty') from otveti where "
           "voprosid=101",
           "text|2/empty/empty"}},
         true},
        {"recupdlimvoprotvet",
         File::Answers,
         Kind::Exec,
         "update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0, itog=2 where "
         "otveti.oprosid=1 and otveti.voprosid=103",
         {},
         {},
         1,
         {{"select itog || '/' || textotvet || '/' || reserv || '/' || al1 from otveti where voprosid=103",
           "text|2/Питер/0/0"}},
         true},
        {"loading, earlier answers",
         File::Answers,
         Kind::Query,
         "select otveti.voprosid, otveti.timeotvet, otveti.itog from otveti  where otveti.oprosid=1",
         {},
         // the engine's order (here the index on oprosid, voprosid); no ordering is asked for
         {"100, @00:01:23, 0", "101, Null, 2", "102, @00:00:40, 1", "103, @00:02:05, 2", "105, @00:00:31, 1",
          "106, @00:00:07, 0", "107, @00:00:12, 0"}},
        // ---- scoring ----------------------------------------------------------------------------
        {"recresultat, count",
         File::Answers,
         Kind::Query,
         "select count(*) as asitog from otveti  where otveti.oprosid=1 and otveti.itog=1",
         {},
         {"2"}},
        {"recresultat, points",
         File::Answers,
         Kind::Query,
         "select sum (otveti.reserv) as asitog from otveti  where otveti.oprosid=1",
         {},
         {"2"}},
        {"recresultat, no points",
         File::Answers,
         Kind::Query,
         "select sum (otveti.reserv) as asitog from otveti  where otveti.oprosid=9",
         {},
         {"Null"}},
        {"recresultat, thresholds",
         File::Test,
         Kind::Query,
         "select criteria3, criteria4, criteria5, criteriazachet from scenarii  where scenarii.scenarioid=3",
         {},
         {"50, 70, 85, 30"}},
        // the status and the results in one transaction, as the ending writes them (on the server
        // an attempt finished by an earlier transaction is not written again)
        {"recresultat, status",
         File::Test,
         Kind::Exec,
         "update oprosi set oprosi.prerivan=1 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select prerivan from oprosi where oprosid=1", "integer|1"}},
         true,
         Case::On::Both,
         true},
        {"recresultat, kind 0",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:17:37' ,oprosi.nvopr=3 ,oprosi.npravil=2 , oprosi.procent=csng( "
         "'66,66667')  ,"
         " oprosi.ocenka=3 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select timeend from oprosi where oprosid=1", "text|09:17:37"},
          {"select procent from oprosi where oprosid=1", "real|66.6666717529297"},
          {"select nvopr || '/' || npravil || '/' || ocenka from oprosi where oprosid=1", "text|3/2/3"}},
         true},
        {"(the administration sets the attempt in progress again, for the other endings' texts)",
         File::Test,
         Kind::Admin,
         "update oprosi set prerivan=0 where oprosid=1",
         {},
         {},
         -1,
         {{"select prerivan from oprosi where oprosid=1", "integer|0"}}},
        {"recresultat, kind 1",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:17:38' ,oprosi.nvopr=3 ,oprosi.npravil=2 , oprosi.procent= csng('75')  ,"
         " oprosi.zachet='Зачет' where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select procent + 0.5 from oprosi where oprosid=1", "real|75.5"},
          {"select zachet from oprosi where oprosid=1", "text|Зачет"}},
         true},
        {"recresultat, kinds 2 and 3",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:17:39' ,oprosi.nvopr=3 ,oprosi.npravil=2 ,oprosi.procent=csng( '12,2') "
         ",oprosi.ocenka=1"
         " where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select procent from oprosi where oprosid=1", "real|12.1999998092651"}},
         true},
        {"recresultat, kind 4",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:17:40' ,oprosi.nvopr=5 ,oprosi.npravil=3 ,oprosi.procent=csng( '65') "
         ",oprosi.ocenka=3"
         " ,oprosi.npravilnepol=1 ,oprosi.nvoprreal=5 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select npravilnepol || '/' || nvoprreal || '/' || procent from oprosi where oprosid=1", "text|1/5/65"}},
         true},
        {"recresultatprevent, kind 4",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:17:41' ,oprosi.nvopr=10 ,oprosi.nvoprreal=6 ,oprosi.npravilnepol=0 "
         ",oprosi.npravil=0"
         " ,oprosi.procent=csng( '0') ,oprosi.ocenka=2 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select nvopr || '/' || nvoprreal || '/' || ocenka from oprosi where oprosid=1", "text|10/6/2"}},
         true},
        // ---- whole-test time limit --------------------------------------------------------------
        {"expiry, count",
         File::Answers,
         Kind::Query,
         "select count (*) as asitog from otveti  where otveti.oprosid=1 and otveti.itog=1",
         {},
         {"2"}},
        {"expiry, status",
         File::Test,
         Kind::Exec,
         "update oprosi set oprosi.prerivan=2 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select prerivan from oprosi where oprosid=1", "integer|2"}},
         false,
         Case::On::Both,
         true},
        {"expiry, kind 0",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:50:03' ,oprosi.nvopr=3 ,oprosi.npravil=2 , oprosi.procent=csng( "
         "'66,66666')  ,"
         " oprosi.ocenka=3 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select procent from oprosi where oprosid=1", "real|66.6666564941406"}}},
        // ---- interruption -----------------------------------------------------------------------
        {"(the administration sets the attempt in progress again, for the interruption's texts)",
         File::Test,
         Kind::Admin,
         "update oprosi set prerivan=0 where oprosid=1",
         {},
         {},
         -1,
         {{"select prerivan from oprosi where oprosid=1", "integer|0"}}},
        {"QueryUnload, kinds 0 and 1",
         File::Test,
         Kind::Exec,
         "update oprosi set oprosi.timeend='9:30:00' ,oprosi.nvopr=4 ,oprosi.npravil=3 ,oprosi.procent= '75' "
         ",oprosi.prerivan=3 "
         " where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select procent * 2 from oprosi where oprosid=1", "integer|150"},
          {"select timeend || '/' || nvopr || '/' || npravil || '/' || prerivan from oprosi where oprosid=1",
           "text|09:30:00/4/3/3"}}},
        {"QueryUnload, a share with a decimal comma",
         File::Test,
         Kind::Exec,
         "update oprosi set oprosi.timeend='9:30:00' ,oprosi.nvopr=3 ,oprosi.npravil=2 ,oprosi.procent= '66,66667' "
         ",oprosi.prerivan=3 "
         " where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select procent from oprosi where oprosid=1", "real|66.6666717529297"}}},
        {"QueryUnload, kinds 2 and 3",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:30:01' ,oprosi.nvopr=4 ,oprosi.prerivan=3 where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select timeend from oprosi where oprosid=1", "text|09:30:01"}}},
        {"QueryUnload, kind 4",
         File::Test,
         Kind::Exec,
         "update oprosi set  oprosi.timeend='9:30:02' ,oprosi.nvopr=10 ,oprosi.nvoprreal=4 ,oprosi.prerivan=3 where "
         "oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select nvopr || '/' || nvoprreal || '/' || prerivan from oprosi where oprosid=1", "text|10/4/3"}}},
        // ---- resumption -------------------------------------------------------------------------
        {"frmscenold",
         File::Test,
         Kind::Query,
         "select  scenarii.scenario, scenarii.scenarioid, oprosi.oprosid, oprosi.datebegin, oprosi.timebegin from "
         "scenarii ,"
         " polsovateli , oprosi   where polsovateli.polsovatelid=10 and oprosi.polsovatelid=polsovateli.polsovatelid "
         "and"
         " oprosi.scenarioid=scenarii.scenarioid and (oprosi.prerivan=3 or oprosi.prerivan=0) order by "
         "scenarii.scenario",
         {},
         {"'Механика', 3, 1, #2026-12-22#, @09:05:03"}},
        {"cmdscenold",
         File::Test,
         Kind::Exec,
         "update oprosi set oprosi.prerivan=0  where oprosi.oprosid=1",
         {},
         {},
         1,
         {{"select prerivan from oprosi where oprosid=1", "integer|0"}}},
        // ---- results ----------------------------------------------------------------------------
        {"frmresultat",
         File::Test,
         Kind::Query,
         "select polsovateli.name, polsovateli.otche, polsovateli.family, groupi.groupname, scenarii.scenario, "
         "scenarii.tipcon, oprosi.datebegin, oprosi.timebegin, oprosi.timeend, prertext.text, oprosi.nvopr, "
         "oprosi.npravil, "
         "oprosi.procent, oprosi.ocenka, oprosi.zachet, scenarii.msgcaption, scenarii.msgzagolovok1, "
         "scenarii.msgzagolovok2, "
         "scenarii.msgzagolovok3, scenarii.msgzagolovok4, scenarii.msgzagolovok5, scenarii.msgraiting1, "
         "scenarii.msgraiting2, "
         "scenarii.msgraiting3, scenarii.msgraiting4, scenarii.msgraiting5, oprosi.npravilnepol, oprosi.nvoprreal "
         "from polsovateli , scenarii , oprosi, groupi, prertext  where prertext.prerivan=oprosi.prerivan and"
         " oprosi.scenarioid=scenarii.scenarioid and oprosi.polsovatelid=polsovateli.polsovatelid and oprosi.oprosid=1 "
         "and"
         " polsovateli.groupid=groupi.groupid",
         {},
         {"'Пётр', 'Ильич', 'Ёлкин', 'ПИ-21', 'Механика', 2, #2026-12-22#, @09:05:03, @09:30:02, 'в процессе', 10, 2,"
          " 66.6666717529297, 3, 'Зачет', 'Рейтинг', 'Итог', 'Баллы', 'Проценты', 'Оценка', 'Совет', 'r1', 'r2', 'r3', "
          "'r4', 'r5',"
          " 0, 4"}},
    };
    // Rows for both always run; the others run only where their side matches the engine under
    // test. On the data files the row that reads 'пароль' runs and the zorvet_password_check rows
    // are passed over, on the server the other way round. Two rows joined by withNext must have
    // the same setting, or the first would leave its transaction to a row that is not its partner.
    for (const Case& c : cases)
        if (c.on == Case::On::Both || (c.on == Case::On::Server) == bool(server)) run(c);
}

// The catalogue's window is compared with the engine's clock, to the second.
TEST_F(SqlTexts, CatalogueFollowsTheClock) {
    // This test starts from a freshly filled data directory and needs only this one database.
    auto db0 = DBEngine::instance().Workspaces(0).OpenDatabase(test32());
    // The catalogue's text from the table, for examinee 16 of group 1. That group has a single
    // window, scenario 3 from 2026-12-22 09:05:04 to 2026-12-31 00:00:00, so the count can only be
    // 0 or 1.
    const QString sql = QStringLiteral(
        "select  scenarii.scenario, scenarii.scenarioid from scenarii , prava_scen , groupi , polsovateli    where"
        " polsovateli.polsovatelid=16 and scenarii.scenarioid=prava_scen.scenarioid and "
        "prava_scen.groupid=groupi.groupid"
        " and groupi.groupid=polsovateli.groupid and DateDiff('s', prava_scen.date1, Now) >= 0  and  DateDiff('s',"
        " prava_scen.date2, Now) <= 0  order by scenarii.scenario");
    EXPECT_EQ(db0->OpenRecordset(sql)->RecordCount(), 0);  // the guests' window opens a second from now
    // One second, in milliseconds. Now becomes 09:05:04, the difference to date1 goes from -1 to
    // 0, and the condition >= 0 lets the scenario in. The text is opened afresh each time, so it
    // is compared with the clock as it stands then.
    clock.advance(1000);
    EXPECT_EQ(db0->OpenRecordset(sql)->RecordCount(), 1);
    // One second past the end of the window: the difference to date2 is 1, and the condition <= 0
    // fails. At midnight itself it would be 0 and the scenario still listed.
    clock.setNow(QDateTime(QDate(2026, 12, 31), QTime(0, 0, 1)));
    EXPECT_EQ(db0->OpenRecordset(sql)->RecordCount(), 0);
    // #12/31/2004# compares as a date
    raw(test32(),
        QStringLiteral("insert into oprosi (scenarioid, datebegin) values (3, '2004-12-31'), (3, '2005-01-05')"));
    // Date literals are month first. The first attempt equals 31 December 2004, and the second, of
    // 5 January 2005, is later than 4 January. Read day first, #1/4/2005# would be 1 April and the
    // second attempt would drop out.
    auto rs = db0->OpenRecordset(
        QStringLiteral("select oprosid from oprosi where datebegin=#12/31/2004# or datebegin>#1/4/2005#"));
    // SetUp() adds no attempts, so the two rows just inserted are the ones counted.
    EXPECT_EQ(rs->RecordCount(), 2);
}

}  // namespace
