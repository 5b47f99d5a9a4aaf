// zorvet-db import-jet on Jet files written by the test support's writer: every table of the
// schema copied onto our types with its ids, read back through our engine, used by the real
// screens; damaged files refused with a clear message and nothing left behind.
#include "zorvet-db/jet/importjet.h"
#include "exam/screen/frmtest.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/schema.h"
#include "support/fixture.h"
#include "support/jetwriter.h"
#include "support/server_fixture.h"
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <sqlite3.h>

using namespace jetwriter;
using support::Env;

namespace {

// Builds a small old installation in memory, writes it as Jet files, runs the import as a separate
// process and checks its output and the new databases against the same rows. OldInstallation is
// therefore both input and expectation: write() makes the files from it, and compareThroughEngine
// walks it again beside what the engine reads, with expected() turning each value into our type.
// The damage tests change the rows before write() or the files after it, finding pages through the
// Layout that write() returns. The server tests skip themselves unless the server engine is
// chosen, and each works in a database of its own. The store engine is one shared instance, so
// code that sets it up here resets it before and after use.
const QString kAccount = QStringLiteral("zorvetadmin");
// Cyrillic on purpose: it has to survive the command line of the child process and then match
// again when the engine signs on with it.
const QString kPassword = QStringLiteral("Пароль-1");

// A code of -1 stands for a tool that did not start, ran out of time or crashed, so a test that
// waits for a refusal (code 1) does not take a crash for one.
struct ToolRun {
    int code = -1;
    QString out, err;
};

// Makes no check of its own: when the tool does not start in 10 seconds or finish in 120, the
// caller gets the default ToolRun, code -1 and empty texts, and has to test the code. The QProcess
// destructor ends a child that is still running.
ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(support::buildPath(QStringLiteral("zorvet-db")), args);
    ToolRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) return r;
    // QProcess gives a meaningful exit code only after a normal exit, hence the test of the status
    // first. Output is read after the process has finished, so both texts are whole.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// For a target directory only; the server tests call tool() themselves, since they pass --server
// and an account name made for the run.
ToolRun importJet(const QString& jetDir, const QString& dir) {
    return tool({QStringLiteral("import-jet"), jetDir, dir, QStringLiteral("--account"), kAccount,
                 QStringLiteral("--password"), kPassword});
}

// The pieces are numbered so that a page lost, repeated or swapped in a long memo changes the text
// and shows in a comparison. Whole pieces are added until there are at least n characters, then
// the end is cut: longText(30) joins two pieces of 24 and keeps the first 30.
QString longText(int n) {
    QString s;
    for (int i = 0; s.size() < n; ++i) s += QStringLiteral("Текст вопроса, часть %1. ").arg(i);
    return s.left(n);
}

// Leaves the members of Column after chars at their defaults. A column that needs one of them is
// written out in braces instead, as oprosid is.
Column col(const char* name, ColType t, int chars = 50) { return Column{QString::fromLatin1(name), t, chars}; }

// Made once and kept, so the file writer and every later comparison use the very same bytes.
const QByteArray& picture() {
    static const QByteArray p = samplePicture(40, 30);
    return p;
}

// A picture as a PNG or JPEG file's bytes.
QByteArray encoded(const char* format) {
    // Encoded anew at each call; the comparisons rely on Qt's encoder giving the same bytes for
    // the same image within one run. The size, 24 by 16, differs from that of picture().
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 200));
    QByteArray bytes;
    // QBuffer writes straight into bytes, so nothing has to be flushed before the return.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The old installation: every table of the schema as the administration program keeps it, with
// Cyrillic text, NULL beside empty text, a deleted and a moved row, booleans true (-1) and false,
// dates, times of day, percentages, memos of 4,500 and of 9,000 characters (18 KB, past the
// reader library's default binding of 16 KiB) and a picture in its OLE wrapper.
// The attempts table predates the two columns that workstations add; groupi carries a column
// and the file a table that are not ours.
struct OldInstallation {
    // One list for each file. They are open to change because some tests alter a table between
    // construction and write(); the order of tables in test32 counts too, as it is compared with
    // the listing by mdb-tables.
    QVector<Table> test32, otveti, voprpici;

    // Values stand in each row by position, in the order of the columns. An invalid QVariant() is
    // NULL, while QString("") is an empty text that must stay apart from it. The first column of a
    // table, with the second where the first repeats, has to identify the row, because the
    // comparison sorts by those two.
    OldInstallation() {
        Table groupi{
            QStringLiteral("groupi"),
            {col("groupid", ColType::Long), col("groupname", ColType::Text), col("sozdana", ColType::DateTime)}};
        // The column sozdana has no place in our schema: the import must name it in a note, and
        // the comparison passes over it because it walks the columns of the new table.
        groupi.rows = {{1, QStringLiteral("гости"), QVariant()},
                       {2, QStringLiteral("Группа А-1"), QDateTime(QDate(2003, 9, 1), QTime(8, 30))},
                       {3, QStringLiteral("Расформирована"), QVariant()}};
        // An index into rows, not an id: 2 is the row with groupid 3. That is why the tool must
        // report two groups read though three are listed here.
        groupi.deleted = {2};

        Table pols{QStringLiteral("polsovateli"),
                   {col("polsovatelid", ColType::Long), col("family", ColType::Text), col("name", ColType::Text),
                    col("otche", ColType::Text), col("groupid", ColType::Long), col("parol", ColType::Text, 20)}};
        // The passwords cover the three states in order of id: text, empty text, NULL, text. The
        // patronymics do the same with NULL for 11 and empty for 12. A later query on
        // typeof(parol) expects exactly this sequence.
        pols.rows = {
            {10, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), 2,
             QStringLiteral("пароль")},
            {11, QStringLiteral("Петров"), QStringLiteral("Пётр"), QVariant(), 2, QString("")},
            {12, QStringLiteral("Сидоров"), QStringLiteral("Сидор"), QString(""), 1, QVariant()},
            {13, QStringLiteral("Ёлкин"), QStringLiteral("Фёдор"), QStringLiteral("Ильич"), 2, QStringLiteral("ёлка")}};
        // Again an index: the row of polsovatelid 13. A moved row may be read out of its written
        // order, which is one reason why both sides are sorted before they are compared.
        pols.moved = {3};

        Table disc{QStringLiteral("disciplini"),
                   {col("disciplinaid", ColType::Long), col("disciplina", ColType::Text)}};
        disc.rows = {{1, QStringLiteral("Математика")}};

        Table scen{QStringLiteral("scenarii"),
                   {col("scenarioid", ColType::Long),    col("scenario", ColType::Text),
                    col("scenauthor", ColType::Text),    col("disciplinaid", ColType::Long),
                    col("scencomment", ColType::Memo),   col("datesozd", ColType::DateTime),
                    col("tipnum", ColType::Int),         col("numvop", ColType::Int),
                    col("numproc", ColType::Int),        col("porvoprosov", ColType::Int),
                    col("tipcon", ColType::Int),         col("criteria3", ColType::Int),
                    col("criteria4", ColType::Int),      col("criteria5", ColType::Int),
                    col("criteriazachet", ColType::Int), col("naprav", ColType::Bool),
                    col("indik", ColType::Int),          col("limvopr", ColType::Bool),
                    col("limscen", ColType::Bool),       col("timescen", ColType::DateTime),
                    col("prevent2", ColType::Bool),      col("msgcaption", ColType::Text),
                    col("msgzagolovok1", ColType::Text), col("msgzagolovok2", ColType::Text),
                    col("msgzagolovok3", ColType::Text), col("msgzagolovok4", ColType::Text),
                    col("msgzagolovok5", ColType::Text), col("msgraiting1", ColType::Memo),
                    col("msgraiting2", ColType::Memo),   col("msgraiting3", ColType::Memo),
                    col("msgraiting4", ColType::Memo),   col("msgraiting5", ColType::Memo)}};
        // indik as a whole number holding Jet's -1 for true, as older designs kept it.
        scen.rows = {{7,
                      QStringLiteral("Алгебра"),
                      QStringLiteral("Кафедра высшей математики"),
                      1,
                      QString(""),
                      QDate(2004, 9, 1),
                      0,
                      2,
                      100,
                      0,
                      0,
                      50,
                      70,
                      85,
                      60,
                      true,
                      -1,
                      false,
                      true,
                      QTime(0, 30, 0),
                      false,
                      QStringLiteral("Итог"),
                      QString(""),
                      QVariant(),
                      QVariant(),
                      QVariant(),
                      QVariant(),
                      longText(4500),
                      QStringLiteral("Плохо\r\nочень"),
                      QVariant(),
                      QVariant(),
                      QVariant()}};

        // This window holds the 22 December 2026, 10:00, to which the comparison's clock is set.
        // The odd five seconds test rounding: Jet keeps a time as a fraction of a day, and
        // 18:00:05 is 64805/86400, about 0.750058, which no double holds exactly.
        Table prava{QStringLiteral("prava_scen"),
                    {col("scenarioid", ColType::Long), col("groupid", ColType::Long), col("date1", ColType::DateTime),
                     col("date2", ColType::DateTime)}};
        prava.rows = {
            {7, 2, QDateTime(QDate(2026, 12, 21), QTime(8, 0)), QDateTime(QDate(2026, 12, 23), QTime(18, 0, 5))}};

        // One of the damage cases removes this table by its name before the files are written, to
        // see a missing table refused.
        Table limiti{
            QStringLiteral("limiti"),
            {col("scenarioid", ColType::Long), col("polsovatelid", ColType::Long), col("limitvopros", ColType::Long)}};
        limiti.rows = {{7, 10, 0}};

        // The fifth column, index 4, must stay pometka: a damage case changes columns[4] and the
        // fifth value of each row to text.
        Table vopr{QStringLiteral("voprosi"),
                   {col("voprosid", ColType::Long), col("scenarioid", ColType::Long), col("vopros", ColType::Memo),
                    col("numvopr", ColType::Long), col("pometka", ColType::Bool), col("tipotvet", ColType::Int),
                    col("tipvopros", ColType::Int), col("linkvopros", ColType::Text, 255),
                    col("timevopr", ColType::DateTime)}};
        // Questions 100 and 101 are marked and 102 is not; the workstation test gets its result
        // after answering those two. The last time carries a date one day after Jet's day zero, 30
        // December 1899, so it is stored as about 1.00694 instead of 0.00694. The import must keep
        // 0:10, drop the day and report one such value.
        vopr.rows = {{100, 7, QStringLiteral("Сколько будет 2+2?"), 1, true, 1, 0, QString(""), QTime(0, 0, 0)},
                     {101, 7, longText(9000), 2, true, 1, 2, QVariant(), QTime(0, 1, 30)},
                     {102, 7, QStringLiteral("Не помечен"), 3, false, 1, 0, QVariant(),
                      QDateTime(QDate(1899, 12, 31), QTime(0, 10))}};

        // The texts "четыре" and "да" are what the workstation test looks for on the screen, so
        // they must match its calls.
        Table alot{QStringLiteral("alotveti"),
                   {col("alotvetid", ColType::Long), col("alotvet", ColType::Memo), col("alnum", ColType::Long)}};
        alot.rows = {{1000, QStringLiteral("четыре"), 1},
                     {1001, QStringLiteral("пять"), 2},
                     {1002, QStringLiteral("да"), 1},
                     {1003, QStringLiteral("нет"), 2}};

        Table soot{QStringLiteral("sootveti"),
                   {col("sootvetid", ColType::Long), col("sootvet", ColType::Text), col("sonum", ColType::Long)}};
        soot.rows = {{1, QStringLiteral("правый столбец"), 1}, {2, QString(""), 0}};

        Table va{QStringLiteral("vopr_alotveti"),
                 {col("voprosid", ColType::Long), col("alotvetid", ColType::Long), col("sootvetid", ColType::Long),
                  col("pravilnost", ColType::Bool), col("pornomer", ColType::Long), col("blok", ColType::Long)}};
        // Options 1000 and 1002 are the right ones, one for each question, which gives the two
        // right answers expected at the end of the attempt. The question's id repeats here, so the
        // sort needs the second column: (100, 1000) comes before (100, 1001). The -1 in pornomer
        // and the NULLs in blok must arrive unchanged.
        va.rows = {{100, 1000, 2, true, 1, 0},
                   {100, 1001, 2, false, 0, 0},
                   {101, 1002, 2, true, 1, QVariant()},
                   {101, 1003, 2, false, -1, QVariant()}};

        // The columns nvoprreal and npravilnepol of our table are left out here; the import has to
        // note each and leave it NULL. The fourth member of oprosid marks it as the self-numbering
        // column.
        Table opr{QStringLiteral("oprosi"),
                  {{QStringLiteral("oprosid"), ColType::Long, 0, true},
                   col("scenarioid", ColType::Long),
                   col("polsovatelid", ColType::Long),
                   col("scentipcon", ColType::Long),
                   col("ncomputer", ColType::Text),
                   col("datebegin", ColType::DateTime),
                   col("timebegin", ColType::DateTime),
                   col("timeend", ColType::DateTime),
                   col("prerivan", ColType::Long),
                   col("nvopr", ColType::Long),
                   col("npravil", ColType::Long),
                   col("procent", ColType::Single),
                   col("ocenka", ColType::Long),
                   col("zachet", ColType::Text)}};
        // A percentage that no binary fraction holds exactly stands beside a plain 0.0, and a
        // missing end time, mark and credit stand beside filled ones, so that zero and NULL cannot
        // be mixed up unseen.
        opr.rows = {{55, 7, 10, 0, QStringLiteral("КЛАСС-3"), QDate(2005, 5, 5), QTime(10, 0, 0), QTime(10, 5, 17), 1,
                     3, 2, 66.66667f, 4, QVariant()},
                    {56, 7, 13, 0, QStringLiteral("КЛАСС-4"), QDate(2005, 5, 6), QTime(23, 59, 59), QVariant(), 3, 1, 0,
                     0.0f, QVariant(), QStringLiteral("2")}};
        // The highest id in the rows is 56, so a counter taken from the rows would go on with 57.
        // With 60 here the import must store 59 as the last number used, and the next attempt gets
        // 60.
        opr.nextAutoNumber = 60;  // attempts 57 to 59 were deleted by the administration side

        Table prer{QStringLiteral("prertext"), {col("prerivan", ColType::Long), col("text", ColType::Text)}};
        prer.rows = {{0, QStringLiteral("идёт")},
                     {1, QStringLiteral("закончен")},
                     {2, QStringLiteral("время вышло")},
                     {3, QStringLiteral("прерван экзаменуемым")},
                     {4, QStringLiteral("досрочно")}};

        // A name with a space that our schema does not know. The comparison skips it by this name,
        // and the import must leave it out with a note.
        Table other{QStringLiteral("Switchboard Items"), {col("ItemNumber", ColType::Long)}};
        other.rows = {{1}};

        // An earlier groupi, dropped: its pages stay, its catalogue row is flagged deleted.
        Table dropped{QStringLiteral("groupi"), {col("groupid", ColType::Long), col("groupname", ColType::Text)}};
        dropped.rows = {{1, QStringLiteral("старая группа")}};
        dropped.dropped = true;

        // The dropped groupi stands before the live one, so a reader that took the first entry of
        // that name would bring in the wrong rows.
        test32 = {dropped, groupi, pols, disc, scen, prava, limiti, vopr, alot, soot, va, opr, prer, other};

        Table otv{
            QStringLiteral("otveti"),
            {col("oprosid", ColType::Long), col("voprosid", ColType::Long), col("itog", ColType::Long),
             col("reserv", ColType::Long), col("timeotvet", ColType::DateTime), col("textotvet", ColType::Text, 255),
             col("al1", ColType::Long), col("al2", ColType::Long), col("al3", ColType::Long), col("al4", ColType::Long),
             col("al5", ColType::Long), col("al6", ColType::Long), col("al7", ColType::Long), col("al8", ColType::Long),
             col("al9", ColType::Long)}};
        // The first answer has one choice and NULL in the other eight places, the second has zeros
        // in all nine; likewise NULL and empty text in textotvet. Each pair must stay distinct
        // after the import.
        otv.rows = {{55, 100, 1, 1, QTime(0, 0, 42), QVariant(), 1, QVariant(), QVariant(), QVariant(), QVariant(),
                     QVariant(), QVariant(), QVariant(), QVariant()},
                    {55, 101, 2, QVariant(), QTime(0, 1, 30), QString(""), 0, 0, 0, 0, 0, 0, 0, 0, 0}};
        otveti = {otv};

        Table pic{QStringLiteral("voprpici"), {col("voprosid", ColType::Long), col("voprpic", ColType::Ole)}};
        // Paint's bitmap, a Package that holds no file, and files put in with the Object Packager
        // under names that do not say what they hold.
        pic.rows = {{101, oleWrapped(picture())},
                    {102, oleWrapped(QByteArray("not a picture at all"), "Package")},
                    {103, packageWrapped(encoded("PNG"), "фото.bmp")},
                    {104, packageWrapped(encoded("JPG"), "scan.png")}};
        voprpici = {pic};
    }

    // Writes the three files into dir; layouts by file name.
    QHash<QString, Layout> write(const QString& dir, Version version = Version::Jet4) const {
        // Keys are the upper-case file names used for writing. Looking up another spelling in a
        // const QHash gives an empty Layout instead of an error, so tests must use the same
        // spelling.
        QHash<QString, Layout> layouts;
        // The tests pass a directory that does not exist yet inside their temporary one.
        QDir().mkpath(dir);
        const QPair<QString, const QVector<Table>*> files[] = {{QStringLiteral("TEST32.MDB"), &test32},
                                                               {QStringLiteral("OTVETI.MDB"), &otveti},
                                                               {QStringLiteral("VOPRPICI.MDB"), &voprpici}};
        for (const auto& f : files) {
            Layout l;
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns one.
            EXPECT_TRUE(writeFile(dir + u'/' + f.first, *f.second, &l, version));
            layouts.insert(f.first, l);
        }
        return layouts;
    }
};

// The value our engine gives for a Jet value in a column of ours.
QVariant expected(const QVariant& v, ColType jet, const QString& ourType) {
    // NULL has to be settled first: the conversions below would turn it into 0, false or an empty
    // text, and a lost NULL would then pass.
    if (!v.isValid()) return QVariant();
    // A Jet Boolean comes as a bool; in a number column anything but zero is true. So indik, a
    // whole number of -1, is expected as true.
    if (ourType == u"YESNO") return jet == ColType::Bool ? v.toBool() : v.toLongLong() != 0;
    if (ourType == u"INTEGER") return v.toInt();
    // Goes through float first, so that 66.66667 is compared at the precision Jet stored and not
    // as a nearby double.
    if (ourType == u"SINGLE") return double(v.toFloat());
    if (ourType == u"DATE") return v.toDate();
    // Drops a date beside the time: 31 December 1899, 0:10 becomes 0:10.
    if (ourType == u"TIME") return v.toTime();
    if (ourType == u"DATETIME") return v.toDateTime();
    if (ourType == u"BLOB") return v.toByteArray();
    return v.toString();
}

// The type's name is part of the text, so the number 1 and the text "1" differ in a comparison.
// Bytes show only their count and texts only 60 characters to keep failure messages readable;
// differences beyond that are left to the direct comparison of the values.
QString show(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString().left(60));
}

// Gives the first column of every row, joined by commas, straight from SQLite and so without the
// engine's own conversions. No row, an empty value, NULL and a query that cannot be prepared all
// give an empty text.
QString typeOf(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    // Read-only, so a check can neither create a missing file nor change the one it looks at.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The statement must go before the connection, since sqlite3_close refuses while one is open.
    // Both calls accept a null pointer.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out.join(u',');
}

}  // namespace

namespace {

// Our declared type of a column, from the schema's own statements.
QString declaredType(const QString& table, const QString& column) {
    // Looks through the statements of all three databases, so the caller need not know which one
    // holds the table.
    for (const QStringList& ddl :
         {store::schema::testDatabaseDdl(), store::schema::answersDatabaseDdl(), store::schema::picturesDatabaseDdl()})
        for (const QString& st : ddl) {
            // The blank and bracket after the name keep a table from matching another whose name
            // merely begins the same way.
            if (!st.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" ("))) continue;
            // What follows the first bracket is split at commas, and each part is read as name,
            // then type. The last column may carry the statement's closing bracket, so "voprpic
            // BLOB)" has to lose it to give BLOB.
            const QString cols = st.mid(st.indexOf(u'(') + 1);
            for (const QString& part : cols.split(u','))
                if (part.simplified().section(u' ', 0, 0).compare(column, Qt::CaseInsensitive) == 0)
                    return part.simplified().section(u' ', 1, 1).remove(u')').toUpper();
        }
    // The empty type returned after this failure makes expected() treat the value as text.
    ADD_FAILURE() << "no column " << table.toStdString() << "." << column.toStdString();
    return {};
}

// Every live row of the old installation reads back through our engine, column by column, as
// our declared types carry it; open gives the engine's handle of one of the three databases.
void compareThroughEngine(const OldInstallation& old,
                          const std::function<std::shared_ptr<store::Database>(const QString&)>& open) {
    // Lower case here, the names of the new databases; the Jet files are written under upper-case
    // names.
    const QPair<QString, const QVector<Table>*> files[] = {{QStringLiteral("test32.mdb"), &old.test32},
                                                           {QStringLiteral("otveti.mdb"), &old.otveti},
                                                           {QStringLiteral("voprpici.mdb"), &old.voprpici}};
    int compared = 0;
    for (const auto& f : files) {
        auto db = open(f.first);
        for (const Table& t : *f.second) {
            // The dropped groupi shares its name with the live one, so without this test its old
            // rows would be held against the live table.
            if (t.name == u"Switchboard Items" || t.dropped) continue;
            // The columns to compare are taken from this result, not from the Jet table. A Jet
            // column that is not ours is thus never looked at, while a column of ours that Jet
            // lacks is still checked.
            auto rs = db->OpenRecordset(QStringLiteral("select * from %1").arg(t.name), store::dbOpenSnapshot);
            QVector<QVector<QVariant>> got;
            QStringList names;
            for (int i = 0; i < rs->FieldCount(); ++i) names << rs->FieldName(i);
            while (!rs->atEOF()) {
                QVector<QVariant> row;
                for (int i = 0; i < rs->FieldCount(); ++i) row << rs->Fields(i);
                got << row;
                rs->MoveNext();
            }
            // Indexes into t.rows without the deleted ones; for groupi these are 0 and 1.
            QVector<int> live;
            for (int i = 0; i < t.rows.size(); ++i)
                if (!t.deleted.contains(i)) live << i;
            // Ends this function at a wrong count, since the loop below uses one index for both
            // lists and would run past the shorter one.
            ASSERT_EQ(got.size(), live.size()) << t.name.toStdString();
            // Rows in the order of their first columns (a moved row is read from its new place).
            auto firstKey = [](const QVector<QVariant>& row) {
                // Text turns into 0 here, which does no harm in tables whose first column is
                // unique. Every compared table needs at least two columns, and they must be the
                // same first two in Jet and in our schema.
                return std::make_pair(row[0].toLongLong(), row[1].toLongLong());
            };
            std::sort(got.begin(), got.end(), [&](const auto& a, const auto& b) { return firstKey(a) < firstKey(b); });
            std::sort(live.begin(), live.end(), [&](int a, int b) {
                return std::make_pair(t.rows[a][0].toLongLong(), t.rows[a][1].toLongLong()) <
                       std::make_pair(t.rows[b][0].toLongLong(), t.rows[b][1].toLongLong());
            });
            // After both sorts, place k means the same row on both sides.
            for (int k = 0; k < live.size(); ++k) {
                const QVariantList& want = t.rows[live[k]];
                for (int c = 0; c < names.size(); ++c) {
                    // Stays -1 for a column of ours that the Jet table lacks, such as nvoprreal; w
                    // then remains invalid and the engine must give NULL.
                    int j = -1;
                    for (int x = 0; x < t.columns.size(); ++x)
                        if (t.columns[x].name == names[c]) j = x;
                    QVariant w;
                    if (j >= 0) {
                        w = expected(want[j], t.columns[j].type, declaredType(t.name, names[c]));
                        // Jet holds these pictures in an OLE wrapper, so the written value is not
                        // what should come back: 101 must be the bare bitmap, and 103 and 104 the
                        // PNG and JPEG bytes out of their packages. Only 102, in which no picture
                        // is found, keeps its wrapper whole.
                        if (t.columns[j].type == ColType::Ole && t.name == u"voprpici" && want[0].toInt() == 101)
                            w = picture();
                        if (t.columns[j].type == ColType::Ole && want[0].toInt() == 102) w = want[j];
                        if (t.columns[j].type == ColType::Ole && want[0].toInt() == 103) w = encoded("PNG");
                        if (t.columns[j].type == ColType::Ole && want[0].toInt() == 104) w = encoded("JPG");
                    }
                    // Compared twice: first as short text with the type, for a message one can
                    // read, then as the full value, which finds a difference after the sixtieth
                    // character or inside bytes of equal length.
                    EXPECT_EQ(show(got[k][c]), show(w))
                        << t.name.toStdString() << "." << names[c].toStdString() << " of row " << k;
                    EXPECT_EQ(got[k][c], w) << t.name.toStdString() << "." << names[c].toStdString() << " of row " << k;
                    ++compared;
                }
            }
        }
        db->Close();
    }
    // Guards against a comparison that passes because it had next to nothing to compare.
    EXPECT_GT(compared, 150);
}

// Checks in turn the tool's report, the directory, the rows through the engine, the raw SQLite
// values and, last, the old file through another reader. The same expectations serve both Jet
// versions.
void importAndCompare(Version version) {
    QTemporaryDir tmp;
    const OldInstallation old;
    old.write(tmp.filePath(QStringLiteral("old")), version);
    // The parent directory new does not exist either, so the tool has to make both levels.
    const QString dir = tmp.filePath(QStringLiteral("new/data"));
    const ToolRun r = importJet(tmp.filePath(QStringLiteral("old")), dir);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("directory\t") + QFileInfo(dir).absoluteFilePath()));
    EXPECT_TRUE(lines.contains(QStringLiteral("account\t") + kAccount));
    // Read counts leave out deleted rows, so groupi has 2 and not 3. Tool lines are split by tabs,
    // and whole lines are compared, so a changed word or number fails.
    for (const char* l :
         {"groupi\tread 2\twritten 2", "polsovateli\tread 4\twritten 4", "scenarii\tread 1\twritten 1",
          "voprosi\tread 3\twritten 3", "oprosi\tread 2\twritten 2", "prertext\tread 5\twritten 5",
          "otveti\tread 2\twritten 2", "voprpici\tread 4\twritten 4", "vopr_alotveti\tread 4\twritten 4"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(l))) << l << "\n" << r.out.toStdString();
    // What is not ours is named and left out; what the file lacks stays empty.
    for (const char* n :
         {"note\tTEST32.MDB, table groupi: column sozdana (Date/Time) is not ours and is left out",
          "note\tTEST32.MDB: table Switchboard Items is not ours and is left out",
          "note\tTEST32.MDB, table oprosi: no column nvoprreal; it stays empty",
          "note\tTEST32.MDB, table oprosi: no column npravilnepol; it stays empty",
          "note\tvoprpici, row 2: an OLE object of class \"Package\" holds no picture we know; kept whole",
          "note\tvoprpici, question 102: the workstation cannot show its picture (an OLE object of class "
          "\"Package\"); replace it in the new directory",
          "note\tvoprosi, column timevopr: 1 of its values held a date beside the time; only the time of day is kept"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(n))) << n << "\n" << r.out.toStdString();
    // Nothing may stand beside data, hidden entries included, such as a working directory that was
    // not taken away.
    EXPECT_EQ(
        QDir(tmp.filePath(QStringLiteral("new"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("data")});

    // Every row reads back through our engine as it was written, table by table.
    platform::SystemFormats formats;
    // A fixed time inside the scenario's permitted window, so the result does not depend on the
    // day of the run. The engine is given the addresses of this clock and of formats, both local,
    // and is reset again before they go out of scope.
    platform::TestClock clock(QDateTime(QDate(2026, 12, 22), QTime(10, 0)));
    store::DBEngine& engine = store::DBEngine::instance();
    // Clears what an earlier test in the same process may have left in the shared engine.
    engine.reset();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    // The import makes this system database beside the data; the account given on its command line
    // has to be able to sign on there. User and password are set before the first database is
    // opened.
    engine.setSystemDB(dir + QStringLiteral("/velmor32.mdw"));
    engine.setDefaultUser(kAccount);
    engine.setDefaultPassword(kPassword);
    compareThroughEngine(old,
                         [&](const QString& file) { return engine.Workspaces(0).OpenDatabase(dir + u'/' + file); });
    // Finished with before the same files are opened directly through SQLite below.
    engine.reset();

    // An empty text stays apart from NULL; the picture is the bare image.
    EXPECT_EQ(typeOf(dir + QStringLiteral("/test32.mdb"),
                     QStringLiteral("select typeof(parol) from polsovateli order by polsovatelid")),
              QStringLiteral("text,text,null,text"));
    EXPECT_EQ(typeOf(dir + QStringLiteral("/test32.mdb"),
                     QStringLiteral("select parol from polsovateli where polsovatelid = 11")),
              QString());
    // SQLite's length counts characters of a text, not bytes, so the figure is the same whichever
    // Jet version held the memo.
    EXPECT_EQ(typeOf(dir + QStringLiteral("/test32.mdb"), QStringLiteral("select length(msgraiting1) from scenarii")),
              QStringLiteral("4500"));
    EXPECT_EQ(typeOf(dir + QStringLiteral("/test32.mdb"),
                     QStringLiteral("select length(vopros) from voprosi where voprosid = 101")),
              QStringLiteral("9000"));
    // SQLite's hex gives capital letters and Qt's toHex small ones, hence toUpper.
    EXPECT_EQ(typeOf(dir + QStringLiteral("/voprpici.mdb"),
                     QStringLiteral("select hex(voprpic) from voprpici where voprosid = 101")),
              QString::fromLatin1(picture().toHex().toUpper()));
    // Sorted by the hex text itself: a PNG begins with 89 and a JPEG with FF, so the PNG comes
    // first.
    EXPECT_EQ(typeOf(dir + QStringLiteral("/voprpici.mdb"),
                     QStringLiteral("select hex(voprpic) from voprpici where voprosid in (103, 104) order by 1")),
              QString::fromLatin1(encoded("PNG").toHex().toUpper() + ',' + encoded("JPG").toHex().toUpper()));
    // Only question 102 may be reported; 103 and 104 have misleading file names but hold pictures
    // that can be shown.
    EXPECT_EQ(r.out.count(QStringLiteral("cannot show its picture")), 1) << r.out.toStdString();
    // The attempt counter continues after the old engine's counter (59), not after the highest id.
    EXPECT_EQ(typeOf(dir + QStringLiteral("/test32.mdb"),
                     QStringLiteral("select seq from sqlite_sequence where name = 'oprosi'")),
              QStringLiteral("59"));

    // mdbtools lists the tables of the old file, the dropped one among them (its catalogue row
    // is deleted, which that reader does not see); the import took the live one.
    QProcess p;
    // Needs mdb-tables on the search path; -1 asks for one name on a line. An outside reader shows
    // that the support's writer makes files that others can open, not only our own import.
    p.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), tmp.filePath(QStringLiteral("old/TEST32.MDB"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    QStringList names;
    // All names in the order of test32, the dropped table and the foreign one among them, since
    // this reader lists both.
    for (const Table& t : old.test32) names << t.name;
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), names);
}

}  // namespace

TEST(ImportJet, EveryTableOfJet4FilesIsCopiedOntoOurTypesWithItsIds) { importAndCompare(Version::Jet4); }

// Jet 3 has pages of 2,048 bytes and keeps text in a code page, not in Unicode, so page chains and
// Cyrillic letters are read differently while the outcome must be the same.
TEST(ImportJet, EveryTableOfJet3FilesIsCopiedOntoOurTypesWithItsIds) { importAndCompare(Version::Jet3); }

// Walks the real screens from sign-in to result on nothing but imported data: the group, name,
// password, scenario, questions and picture all come from OldInstallation, so a change of a text
// there must be made here too.
TEST(ImportJet, WorkstationSignsInAndRunsAnAttemptOnTheImport) {
    support::EnvOptions o;
    // The data directory is left for the import to make, at the place where this environment looks
    // for it.
    o.makeData = false;
    o.screenWidth = 1280;
    Env env(o);
    const OldInstallation old;
    old.write(env.tmp.filePath(QStringLiteral("old")));
    const ToolRun r = importJet(env.tmp.filePath(QStringLiteral("old")), env.dataDir());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Only now does the directory exist. Opening it, signing on and installing come before
    // startup(), which is to find a workstation ready for sign-in.
    env.data = builder::open(env.dataDir(), kAccount, kPassword);
    env.signOn();
    env.install();
    ASSERT_EQ(startup(env.s, env.readFiles()), StartResult::SignIn);
    // Asked afresh at each call, because a click may have put another screen in place.
    auto current = [&] { return env.nav.current() ? env.nav.current()->objectName() : QString(); };
    auto click = [&](const char* name) {
        // Looks for the button on the screen shown at that moment. Deletions are flushed after the
        // click, so pointers taken from the earlier screen must not be used again.
        env.child<QPushButton>(env.nav.current(), QString::fromLatin1(name))->click();
        support::flushDeletes();
    };

    ASSERT_EQ(current(), QStringLiteral("frmname2"));
    auto* group = env.child<QComboBox>(env.nav.current(), QStringLiteral("dbcnamgroup"));
    // Choosing by code does not make QComboBox send activated, which it keeps for the user's own
    // choice; so the signal is sent by hand. The group comes first, and the name is looked up only
    // after the screen has been told of it.
    group->setCurrentIndex(group->findText(QStringLiteral("Группа А-1")));
    emit group->activated(group->currentIndex());
    auto* name = env.child<QComboBox>(env.nav.current(), QStringLiteral("dbcnamname"));
    name->setCurrentIndex(name->findText(QStringLiteral("Иванов")));
    emit name->activated(name->currentIndex());
    env.child<QLineEdit>(env.nav.current(), QStringLiteral("txtpass"))->setText(QStringLiteral("пароль"));
    click("cmdbegin");
    // A fatal check, as the next steps look for widgets that only this screen has; the messages
    // shown so far tell why it was not reached.
    ASSERT_EQ(current(), QStringLiteral("frmmenu")) << env.messages.shown.join(u'|').toStdString();
    EXPECT_EQ(variable::varpolsovatelid, 10);

    click("cmdtestbegin");
    ASSERT_EQ(current(), QStringLiteral("frmscen2"));
    auto* list = env.child<QListWidget>(env.nav.current(), QStringLiteral("dblscen"));
    // One scenario is expected: the imported right gives scenario 7 to group 2, the group chosen
    // at sign-in.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Алгебра"));
    list->setCurrentRow(0);
    click("cmdscenario");
    ASSERT_EQ(current(), QStringLiteral("frmtest"));
    EXPECT_EQ(variable::varopros, 60);  // after the old engine's counter

    // The first question, then the picture question with its bare image.
    auto answer = [&](const QString& text) {
        // Finds an option by its text, so the test does not depend on the order on the screen.
        // Label and button of one option share the number at the end of their names, and hidden
        // labels are passed over.
        QWidget* w = env.nav.current();
        for (int i = 0; i < 8; ++i) {
            auto* l = w->findChild<QLabel*>(QStringLiteral("Lbltip1alotvet_%1").arg(i));
            if (l && l->isVisible() && l->text() == text) {
                w->findChild<QRadioButton*>(QStringLiteral("Opt1_%1").arg(i))->setChecked(true);
                click("cmdrecnext");
                // Leaves at once, because the click may have removed the screen to which w points.
                return;
            }
        }
        ADD_FAILURE() << "no option " << text.toStdString();
    };
    answer(QStringLiteral("четыре"));
    ASSERT_EQ(current(), QStringLiteral("frmtest"));
    auto* img = env.child<QLabel>(env.nav.current(), QStringLiteral("Imagevopros"));
    EXPECT_TRUE(img->isVisible());
    // The imported picture is 40 by 30, and the screen enlarges it by its font factor; at 1.25,
    // for instance, 50 by 37.5 would round to 50 by 38. A wrapper taken for the picture would not
    // give this size.
    EXPECT_EQ(img->pixmap().size(), (QSizeF(40, 30) * qobject_cast<frmtest*>(env.nav.current())->scale().font).toSize())
        << "at the screen's scale";
    EXPECT_EQ(env.child<QLabel>(env.nav.current(), QStringLiteral("Lblvopros"))->text(), longText(9000));
    answer(QStringLiteral("да"));
    ASSERT_EQ(current(), QStringLiteral("frmresultat")) << env.messages.shown.join(u'|').toStdString();
    // Both answers given were the right ones, which checks that pravilnost came over with the
    // correct options.
    EXPECT_EQ(env.child<QLineEdit>(env.nav.current(), QStringLiteral("txtresnprav"))->text(), QStringLiteral("2"));
    EXPECT_EQ(env.child<QLineEdit>(env.nav.current(), QStringLiteral("txtresstatus"))->text(),
              QStringLiteral("закончен"));
    env.closeScreens();
}

namespace {

// One way of spoiling the import. Either function may be null; the rows are changed before
// writing, the files after it, when the Layout tells which page holds what.
struct Damage {
    const char* name;
    // Changes the old installation before it is written, or its files after.
    std::function<void(OldInstallation&)> before;
    std::function<void(const QString& dir, const QHash<QString, Layout>&)> after;
    QStringList says;  // pieces of the message
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// Truncates first, so shorter contents really make the file shorter, as the cases that cut it
// need.
void putBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(b);
}
// Replaces exactly one page and keeps the file's length: shorter contents are filled up with zeros
// and longer ones cut. An empty array gives a page of zeros. Page 3, for example, is bytes 12288
// to 16383.
void overwritePage(const QString& path, int page, const QByteArray& with) {
    QByteArray b = fileBytes(path);
    b.replace(page * kPageSize, kPageSize, with.leftJustified(kPageSize, '\0', true));
    putBytes(path, b);
}
// A fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
// product wraps around by rule, and the byte is taken from bit 16 upwards because the low bits of
// such a generator repeat quickly.
QByteArray noise(quint32 seed, int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 16);
    }
    return b;
}
// Makes the long value on these chained pages run in a circle: the last piece points to the first.
void closeChain(const QString& file, const QVector<int>& chain) {
    QByteArray b = fileBytes(file);
    const int last = chain.last() * kPageSize;
    // Bytes 14 and 15, low byte first, hold where the page's first row starts; the mask keeps 13
    // bits and drops the flags above them. Thus F0 4F gives 0x4FF0, and masked 0x0FF0, which is
    // byte 4080 of the page.
    const int start = quint16(uchar(b[last + 14]) | (uchar(b[last + 15]) << 8)) & 0x1fff;
    // A row pointer has the page above and the row in the lowest byte, here row 0. Page 37 gives
    // 0x2500, written low byte first as 00 25 00 00 over the piece's pointer to the next one.
    const quint32 first = quint32(chain[0]) << 8;
    for (int i = 0; i < 4; ++i) b[last + start + i] = char(first >> (8 * i));
    putBytes(file, b);
}
// The pointer goes into the list itself, so it holds only while the list is not changed. An
// unknown name gives nullptr; callers must name a table that is there.
Table* tableNamed(QVector<Table>& ts, const char* name) {
    for (Table& t : ts)
        if (t.name == QLatin1String(name)) return &t;
    return nullptr;
}

}  // namespace

// Every case must end alike: code 1, each expected piece in the error text, nothing on standard
// output and no new directory. Messages are compared in pieces because page numbers in them depend
// on the writer's layout.
TEST(ImportJet, DamagedOrUnfitFilesStopTheImportAndLeaveNothing) {
    const QString test32 = QStringLiteral("/TEST32.MDB");
    const Damage cases[] = {
        {"cut inside a page",
         nullptr,
         [&](const QString& d, const auto&) {
             // Taking off 1,000 bytes leaves a length that 4096 does not divide.
             QByteArray b = fileBytes(d + test32);
             putBytes(d + test32, b.left(b.size() - 1000));
         },
         {QStringLiteral("TEST32.MDB: "), QStringLiteral("is not a whole number of 4096-byte pages")}},
        {"cut after a page: a memo's chain runs past the end",
         nullptr,
         [&](const QString& d, const auto& l) {
             // Cuts just before the last page of the memo's chain. The length is still a whole
             // number of pages, so the check of the size passes and the damage is met only when
             // the memo is followed.
             putBytes(
                 d + test32,
                 fileBytes(d + test32)
                     .left(l[QStringLiteral("TEST32.MDB")].longPages[QStringLiteral("voprosi")].last() * kPageSize));
         },
         {QStringLiteral("TEST32.MDB, table voprosi, row 1 of page"), QStringLiteral("column vopros"),
          QStringLiteral("which is no long-value page")}},
        {"a data page zeroed",
         nullptr,
         [&](const QString& d, const auto& l) {
             // Spoils the page that holds the first question while the table's definition still
             // counts three. The loss is found by comparing the two numbers, which keeps missing
             // rows from passing in silence.
             overwritePage(d + test32, l[QStringLiteral("TEST32.MDB")].rows[QStringLiteral("voprosi")][0].page, {});
         },
         {QStringLiteral("TEST32.MDB, table voprosi: its definition counts 3 rows, but 0 were found on its pages; the "
                         "file is damaged")}},
        {"a long-value page overwritten",
         nullptr,
         [&](const QString& d, const auto& l) {
             // The second page of the chain, so the reader starts well and meets the damage on the
             // way. A text of 4,500 characters, 9,000 bytes in Jet 4, is long enough to have one.
             overwritePage(d + test32, l[QStringLiteral("TEST32.MDB")].longPages[QStringLiteral("scenarii")][1],
                           noise(7, kPageSize));
         },
         {QStringLiteral("TEST32.MDB, table scenarii"), QStringLiteral("column msgraiting1"),
          QStringLiteral("which is no long-value page")}},
        {"a long-value chain that runs in a circle",
         nullptr,
         [&](const QString& d, const auto& l) {
             closeChain(d + test32, l[QStringLiteral("TEST32.MDB")].longPages[QStringLiteral("scenarii")]);
         },
         {QStringLiteral("TEST32.MDB, table scenarii"),
          QStringLiteral("the long value's chain of pages runs in a circle")}},
        {"a table definition overwritten with noise",
         nullptr,
         [&](const QString& d, const auto& l) {
             // The first byte is put back to 0x02, the mark of a table definition, so that the
             // page is not turned away by its type and the reader has to cope with the noise
             // inside. Only the table's name is expected, since the rest of the message depends on
             // the noise.
             QByteArray page = noise(11, kPageSize);
             page[0] = 0x02;
             overwritePage(d + test32, l[QStringLiteral("TEST32.MDB")].tdefPage[QStringLiteral("voprosi")], page);
         },
         {QStringLiteral("TEST32.MDB, table voprosi")}},
        {"the catalogue zeroed",
         nullptr,
         [&](const QString& d, const auto&) { overwritePage(d + test32, 2, {}); },
         {QStringLiteral("TEST32.MDB: its catalogue of tables cannot be read")}},
        {"a column of another type",
         [](OldInstallation& o) {
             // The values are changed together with the column's type, so the file itself is sound
             // and only the type does not fit ours.
             Table* t = tableNamed(o.test32, "voprosi");
             t->columns[4].type = ColType::Text;
             for (QVariantList& r : t->rows) r[4] = QStringLiteral("да");
         },
         nullptr,
         {QStringLiteral(
             "TEST32.MDB, table voprosi, column pometka: a Jet Text column cannot go into our YESNO column")}},
        {"a table missing",
         [](OldInstallation& o) { o.test32.removeIf([](const Table& t) { return t.name == u"limiti"; }); },
         nullptr,
         {QStringLiteral("TEST32.MDB has no table limiti")}},
        {"a page count far beyond what the format holds (2 GiB and a page, a sparse file)",
         nullptr,
         [&](const QString& d, const auto&) {
             // 2147483648 and 4096 make the 2147487744 bytes named in the message. Growing the
             // file by resize leaves a hole, so the disk need not hold that much.
             QFile f(d + test32);
             ASSERT_TRUE(f.resize((qint64(1) << 31) + kPageSize));
         },
         {QStringLiteral("TEST32.MDB: 2147487744 bytes is more than a Jet 4 file can hold")}},
        {"a file missing",
         nullptr,
         [](const QString& d, const auto&) { QFile::remove(d + QStringLiteral("/OTVETI.MDB")); },
         {QStringLiteral("has no OTVETI.MDB")}},
    };
    // Each case starts from a fresh installation and directory, as the damage of one must not
    // reach the next.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        OldInstallation old;
        if (c.before) c.before(old);
        const QString jet = tmp.filePath(QStringLiteral("old"));
        const auto layouts = old.write(jet);
        if (c.after) c.after(jet, layouts);
        const ToolRun r = importJet(jet, tmp.filePath(QStringLiteral("new/data")));
        // Exactly 1, a refusal by the tool itself; a crash or a timeout would show as -1.
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        for (const QString& s : c.says)
            EXPECT_TRUE(r.err.contains(s)) << s.toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Nothing was made."))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("new/data"))));
        // Passes whether the parent directory was made or not, since listing a missing directory
        // gives nothing; a leftover in it, hidden ones included, fails.
        EXPECT_EQ(
            QDir(tmp.filePath(QStringLiteral("new"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
}

// The library reads the catalogue's design properties itself and follows a circular chain there
// until memory runs out; the reading child has a bounded share of memory, so the library gives
// up soon, and the import's own reading of the catalogue names the damage.
TEST(ImportJet, ACircularChainInTheCatalogueStopsTheImportInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's address space cannot be bounded";
#endif
    QTemporaryDir tmp;
    OldInstallation old;
    // The length 4 is given because the text ends in a zero byte that must be kept. With 10,004
    // bytes the value needs at least three pages of 4096, so there is a chain to close.
    tableNamed(old.test32, "polsovateli")->properties = QByteArray("MR2\0", 4) + QByteArray(10000, 'p');
    const QString jet = tmp.filePath(QStringLiteral("old"));
    const auto layouts = old.write(jet);
    closeChain(jet + QStringLiteral("/TEST32.MDB"),
               layouts[QStringLiteral("TEST32.MDB")].longPages[QStringLiteral("MSysObjects")]);
    const ToolRun r = importJet(jet, tmp.filePath(QStringLiteral("data")));
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    // The row number belongs to the entry of polsovateli in the catalogue, so it is tied to that
    // table's place in test32.
    EXPECT_TRUE(r.err.contains(QStringLiteral("TEST32.MDB, table MSysObjects, row 4 of page")) &&
                r.err.contains(QStringLiteral("column LvProp: the long value's chain of pages runs in a circle")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("data"))));
}

// With --server the same rows go into a new database on the server, made as create --server
// makes it; the attempt counter there continues after the old engine's counter.
TEST(ImportJet, OnTheServerTheSameRowsAreMade) {
    // Without the server engine the test is skipped, but with it and no server named it fails, so
    // a wrong setup is not taken for a pass.
    if (!servertest::serverEngine()) GTEST_SKIP() << "runs on the database server (ZV_ENGINE=server)";
    ASSERT_FALSE(servertest::adminConninfo().isEmpty()) << "ZV_ENGINE=server but ZV_TEST_SERVER names no server";
    // Sixteen random hex digits keep runs on one server apart. Small letters, digits and an
    // underscore make a name that SQL takes without quotes.
    const QString name =
        QStringLiteral("zj_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    servertest::adminExec(servertest::adminConninfo(), QStringLiteral("CREATE DATABASE %1").arg(name));
    // Declared right after the database is made, so its destructor runs on every way out, a failed
    // ASSERT included. Exceptions are swallowed because one leaving a destructor would end the
    // whole test program.
    struct Drop {
        QString name;
        ~Drop() {
            try {
                servertest::adminExec(
                    servertest::adminConninfo(),
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE); DROP ROLE IF EXISTS %1").arg(name));
            } catch (...) {}
        }
    } drop{name};
    // A later setting overrides an earlier one in a keyword=value connection text, so this dbname
    // counts even if the text already has one.
    const QString admin = servertest::adminConninfo() + QStringLiteral(" dbname=") + name;

    QTemporaryDir tmp;
    const OldInstallation old;
    old.write(tmp.filePath(QStringLiteral("old")));
    // The account takes the random name as well: PostgreSQL roles belong to the whole server, not
    // to one database, and a fixed name would clash with that of another run.
    const ToolRun r =
        tool({QStringLiteral("import-jet"), tmp.filePath(QStringLiteral("old")), QStringLiteral("--server"), admin,
              QStringLiteral("--account"), name, QStringLiteral("--password"), kPassword});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("account\t") + name));
    EXPECT_TRUE(lines.contains(QStringLiteral("polsovateli\tread 4\twritten 4"))) << r.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("otveti\tread 2\twritten 2"))) << r.out.toStdString();

    platform::SystemFormats formats;
    platform::TestClock clock(QDateTime(QDate(2026, 12, 22), QTime(10, 0)));
    store::DBEngine& engine = store::DBEngine::instance();
    engine.reset();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    // Every column is read, the examinees' passwords too, which the workstations' login may not
    // read: as the administrator.
    QString adminUser, adminPassword;
    // The list ends with an entry whose keyword is null, and val is null for a setting not given.
    // User and password are picked out because the engine takes them separately from the server's
    // address.
    if (PQconninfoOption* opts = PQconninfoParse(servertest::adminConninfo().toUtf8().constData(), nullptr)) {
        for (PQconninfoOption* o = opts; o->keyword; ++o) {
            if (o->val && QByteArray(o->keyword) == "user") adminUser = QString::fromUtf8(o->val);
            if (o->val && QByteArray(o->keyword) == "password") adminPassword = QString::fromUtf8(o->val);
        }
        PQconninfoFree(opts);
    }
    engine.setServer(servertest::hostPart(servertest::adminConninfo()) + QStringLiteral(" dbname=") + name);
    engine.setDefaultUser(adminUser);
    engine.setDefaultPassword(adminPassword);
    // No directory before the file name here; the rows, the expected values and the comparison are
    // the same as for files.
    compareThroughEngine(old, [&](const QString& file) { return engine.Workspaces(0).OpenDatabase(file); });
    engine.reset();
    // Takes the server out of the shared engine, so later tests in this process do not turn to a
    // database that is about to be dropped.
    engine.setServer(QString());

    PGconn* c = PQconnectdb(admin.toUtf8().constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // Takes a number from the sequence and so changes it; it can be asked only once, and after the
    // rows are compared.
    PGresult* next = PQexec(c, "SELECT nextval(pg_get_serial_sequence('test32.oprosi', 'oprosid'))");
    EXPECT_EQ(QByteArray(PQgetvalue(next, 0, 0)), QByteArray("60"));
    PQclear(next);
    PQfinish(c);
}

// A copy that the server refuses half-way (here a trigger of the test's own, put on the pictures'
// table as soon as the import makes it) leaves no schema and no row there: the schemas made for
// it go again.
TEST(ImportJet, OnTheServerAFailedCopyLeavesNothing) {
    if (!servertest::serverEngine()) GTEST_SKIP() << "runs on the database server (ZV_ENGINE=server)";
    ASSERT_FALSE(servertest::adminConninfo().isEmpty()) << "ZV_ENGINE=server but ZV_TEST_SERVER names no server";
    const QString name =
        QStringLiteral("zj_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    servertest::adminExec(servertest::adminConninfo(), QStringLiteral("CREATE DATABASE %1").arg(name));
    struct Drop {
        QString name;
        ~Drop() {
            try {
                servertest::adminExec(
                    servertest::adminConninfo(),
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE); DROP ROLE IF EXISTS %1").arg(name));
            } catch (...) {}
        }
    } drop{name};
    const QString admin = servertest::adminConninfo() + QStringLiteral(" dbname=") + name;

    // The event trigger runs after each DDL command. While the pictures' table does not exist,
    // to_regclass gives NULL and nothing happens; once it is there, a row trigger that refuses
    // every insert is put on it. The look into pg_trigger keeps it from being made twice.
    servertest::adminExec(
        admin,
        QStringLiteral(
            "CREATE FUNCTION public.zv_refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'refused by the test'; END$$; "
            "CREATE FUNCTION public.zv_arm() RETURNS event_trigger LANGUAGE plpgsql AS $$BEGIN "
            "IF to_regclass('voprpici.voprpici') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = "
            "'zv_refuse') THEN CREATE TRIGGER zv_refuse BEFORE INSERT ON voprpici.voprpici FOR EACH ROW EXECUTE "
            "FUNCTION public.zv_refuse(); END IF; END$$; "
            "CREATE EVENT TRIGGER zv_arm ON ddl_command_end EXECUTE FUNCTION public.zv_arm()"));
    QTemporaryDir tmp;
    const OldInstallation old;
    old.write(tmp.filePath(QStringLiteral("old")));
    const ToolRun r =
        tool({QStringLiteral("import-jet"), tmp.filePath(QStringLiteral("old")), QStringLiteral("--server"), admin,
              QStringLiteral("--account"), name, QStringLiteral("--password"), kPassword});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nothing was made."))) << r.err.toStdString();
    // The server's own words must reach the user, which also shows that the copy failed at the
    // trigger and not earlier for another reason. The next check wants the cleaning up to have
    // succeeded too.
    EXPECT_TRUE(r.err.contains(QStringLiteral("refused by the test"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("could not be taken away"))) << r.err.toStdString();

    PGconn* c = PQconnectdb(admin.toUtf8().constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // Tables and rows live inside these three schemas, so none of them left means that nothing of
    // the copy is left. The test's own functions are in public and are not counted.
    PGresult* left = PQexec(c, "SELECT count(*) FROM pg_namespace WHERE nspname IN ('test32', 'otveti', 'voprpici')");
    EXPECT_EQ(QByteArray(PQgetvalue(left, 0, 0)), QByteArray("0"));
    PQclear(left);
    PQfinish(c);
}
