// The whole way round: a bank and a roster put in with the tool, the test granted, an attempt
// made through the workstation's own screens, and the results taken out as CSV and as an .xlsx
// workbook (read back by LibreOffice) carrying the figures the results screen showed.
#include "exam/screen/frmtest.h"
#include "startup/startup.h"
#include "startup/textcodec.h"
#include "support/fixture.h"
#include "tool.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

namespace {

using importtest::tool;
using importtest::ToolRun;

// Rows of a CSV text with fields in double quotes ("" a quote) separated by sep.
QVector<QStringList> csvRows(QString text, QChar sep) {
    // A byte order mark left in place would become part of the first heading.
    if (text.startsWith(QChar(0xFEFF))) text = text.mid(1);
    QVector<QStringList> rows;
    QStringList row;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field are one quote of the text, so the second
            // is skipped: "a""b" gives a"b. A single one closes the field. Separators and line
            // breaks met in quotes fall to the last branch and stay in the text.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cur += u'"', ++i;
            else if (c == u'"')
                quoted = false;
            else
                cur += c;
        } else if (c == u'"') {
            // A quote opens a quoted part wherever it stands, not just at the start of a field:
            // a"b;c" is the one field ab;c.
            quoted = true;
        } else if (c == sep) {
            row << cur;
            cur.clear();
        } else if (c == u'\n' || c == u'\r') {
            // CR LF is one line end; taken as two it would add a row with a single empty field
            // after each line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            row << cur;
            cur.clear();
            rows << row;
            row.clear();
        } else {
            cur += c;
        }
    }
    // The last line may lack its line end. A text that does end with one adds no empty row here,
    // so the row counts below can be exact.
    if (!cur.isEmpty() || !row.isEmpty()) rows << (row << cur);
    return rows;
}

// Asked for anew at each use, since a click may have brought up another screen.
QWidget* screen(support::Env& env) { return env.nav.current(); }
template <typename T>
T* c(support::Env& env, const char* name) {
    return env.child<T>(screen(env), QString::fromLatin1(name));
}
void click(support::Env& env, const char* name) {
    c<QPushButton>(env, name)->click();
    support::flushDeletes();
}
// setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so it is
// sent by hand. A text not found ends this function alone: the test that called it goes on with
// the failure noted.
void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// One question for each way of answering used below: one choice, a number, several choices with
// shares of the points, and a typed text with two accepted spellings.
const char* kBank = R"(// Итоговый тест
::Столица::Столица России? {=Москва ~Казань ~Самара}

::Год::В каком году основан Петербург? {#1703}

::Чётные::Какие числа чётные? {~%50%2 ~%50%4 ~%-100%3}

::Река::На какой реке стоит Казань? {=Волга =р. Волга}
)";

TEST(RoundTrip, BankRosterRightAttemptAndTheResultsReadBack) {
    support::EnvOptions o;
    o.screenWidth = 1280;
    support::Env env(o);
    const QStringList signOn{QStringLiteral("--account"), env.options.account, QStringLiteral("--password"),
                             env.options.password};
    const QString bank = env.tmp.path() + QStringLiteral("/итог.gift"),
                  roster = env.tmp.path() + QStringLiteral("/группа.csv");
    support::writeFile(bank, QByteArray(kBank));
    // The bank goes in as UTF-8 and the roster as Windows-1251, so both encodings take part in the
    // round.
    support::writeFile(roster, textcodec::toCp1251(QStringLiteral(
                                   "Фамилия;Имя;Отчество;Группа;Пароль\r\nПетров;Пётр;Петрович;ИС-11;пароль1\r\n")));
    ToolRun r = tool(QStringList{"import", env.dataDir(), bank, "--test", "Итоговый"} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(tool(QStringList{"roster", env.dataDir(), roster} + signOn).code, 0);
    // The test is named by its id, 1, as the first one put in. The attempt below begins at
    // 10:00:00 on this day, inside the hours granted.
    r = tool(QStringList{"grant", env.dataDir(), "--test", "1", "--group", "ИС-11", "--from", "22.12.2026 09:00",
                         "--to", "22.12.2026 18:00"} +
             signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    // The examinee signs in and takes the test: three of four right.
    env.install();
    ASSERT_EQ(startup(env.s, env.readFiles()), StartResult::SignIn);
    choose(c<QComboBox>(env, "dbcnamgroup"), QStringLiteral("ИС-11"));
    choose(c<QComboBox>(env, "dbcnamname"), QStringLiteral("Петров"));
    c<QLineEdit>(env, "txtpass")->setText(QStringLiteral("пароль1"));
    click(env, "cmdbegin");
    ASSERT_EQ(screen(env)->objectName(), QStringLiteral("frmmenu"));
    click(env, "cmdtestbegin");
    auto* list = c<QListWidget>(env, "dblscen");
    // The one test granted to the group is all the examinee is offered.
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    click(env, "cmdscenario");
    // The questions are told apart by their text, so the loop does not depend on the order in
    // which they come.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(screen(env)->objectName(), QStringLiteral("frmtest"));
        // The clock moves before the answer is given, so the 20 seconds belong to this question.
        // Four of them make 80: the attempt that began at 10:00:00 ends at 10:01:20.
        env.clock.advance(20000);
        QWidget* w = screen(env);
        const QString q = w->findChild<QLabel*>(QStringLiteral("Lblvopros"))->text();
        if (q.startsWith(QStringLiteral("Столица"))) {
            // The option is found by its label and the button by the same number, so the place
            // where "Москва" stands does not matter.
            for (int k = 0; k < 8; ++k)
                if (w->findChild<QLabel*>(QStringLiteral("Lbltip1alotvet_%1").arg(k))->text() == u"Москва")
                    w->findChild<QRadioButton*>(QStringLiteral("Opt1_%1").arg(k))->setChecked(true);
        } else if (q.startsWith(QStringLiteral("В каком"))) {
            w->findChild<QLineEdit*>(QStringLiteral("txttip3otvet"))->setText(QStringLiteral("1703"));
        } else if (q.startsWith(QStringLiteral("Какие"))) {
            // Just one of the two even numbers is ticked. It carries half of the points, yet the
            // answer is counted as wrong in the results below.
            for (int k = 0; k < 9; ++k)
                if (w->findChild<QLabel*>(QStringLiteral("lbltip2alotvet_%1").arg(k))->text() == u"2")
                    w->findChild<QCheckBox*>(QStringLiteral("Chk1_%1").arg(k))->setChecked(true);
        } else {
            // Neither "Волга" nor "р. Волга", the two spellings in the bank, so this answer is
            // wrong too.
            w->findChild<QLineEdit*>(QStringLiteral("txttip3otvet"))->setText(QStringLiteral("река Волга"));
        }
        click(env, "cmdrecnext");
    }
    ASSERT_EQ(screen(env)->objectName(), QStringLiteral("frmresultat"));
    QStringList shown;
    for (const char* box :
         {"txtresname", "txtresgroup", "txtresscenario", "txtresdatebegin", "txtrestimebegin", "txtrestimeend",
          "txtresstatus", "txtresnvopros", "txtresnprav", "txtresprocent", "txtresocenka"})
        shown << c<QLineEdit>(env, box)->text();
    // Two right of four, the capital and the year: 2 / 4 is 50,0 %, which gives the mark 3.
    EXPECT_EQ(shown, (QStringList{"Петров Пётр Петрович", "ИС-11", "Итоговый", "22.12.2026", "10:00:00", "10:01:20",
                                  "завершен", "4", "2", "50,0 %", "3 (удовлетворительно)"}));
    env.closeScreens();

    // The same figures in the CSV ...
    const QStringList expected{"Петров Пётр Петрович",
                               "ИС-11",
                               "Итоговый",
                               "22.12.2026",
                               "10:00:00",
                               "10:01:20",
                               "завершен",
                               "4",
                               "2",
                               "",
                               "",
                               "50,0",
                               "3 (удовлетворительно)"};
    const QString csv = env.tmp.path() + QStringLiteral("/итоги.csv");
    r = tool(QStringList{"results", env.dataDir(), "--group", "ИС-11", "--from", "22.12.2026", "--to", "22.12.2026",
                         "--output", csv} +
             signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QVector<QStringList> rows = csvRows(QString::fromUtf8(support::readFile(csv)), u';');
    // The heading and the one attempt. The rows are indexed next, so the test must stop here if
    // one is missing.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(8), QStringLiteral("Верных ответов"));
    // Thirteen fields against the eleven on the screen: two empty ones stand before the
    // percentage, which is written here without its sign.
    EXPECT_EQ(rows[1], expected);
    // ... none for another day or group ...
    r = tool(QStringList{"results", env.dataDir(), "--from", "23.12.2026"} + signOn);
    // With nothing to list the heading is still printed, so one row means no attempts. No --to is
    // given: the attempt of the 22nd is left out by the start alone.
    EXPECT_EQ(csvRows(r.out, u';').size(), 1);
    r = tool(QStringList{"results", env.dataDir(), "--group", "гости"} + signOn);
    EXPECT_EQ(csvRows(r.out, u';').size(), 1);
    // ... the answers in words ...
    r = tool(QStringList{"results", env.dataDir(), "--answers"} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList given;
    for (const QStringList& row : csvRows(r.out, u';').mid(1)) {
        // a test assessed by mark has no points: the column is the rating tests' alone
        EXPECT_EQ(row.value(7), QString()) << row.join(u';').toStdString();
        // The first two words are enough to know the question by, followed by the answer, the
        // verdict and the time spent.
        given << row.value(4).section(u' ', 0, 1) + u'|' + row.value(5) + u'|' + row.value(6) + u'|' + row.value(8);
    }
    // Sorted because the order of the questions in the attempt is not counted on.
    given.sort();
    EXPECT_EQ(given, (QStringList{"В каком|1703|верно|0:00:20", "Какие числа|2|неверно|0:00:20",
                                  "На какой|река Волга|неверно|0:00:20", "Столица России?|Москва|верно|0:00:20"}));

    // ... and in the workbook, as LibreOffice reads it.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The skip ends the test at this point, after all the checks that need no LibreOffice have
    // been made.
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    const QString xlsx = env.tmp.path() + QStringLiteral("/итоги.xlsx");
    r = tool(QStringList{"results", env.dataDir(), "--format", "xlsx", "--answers", "--output", xlsx} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A workbook is a ZIP archive, and such a file begins with these two letters.
    const QByteArray head = support::readFile(xlsx).left(2);
    EXPECT_EQ(head, QByteArray("PK"));
    QDir().mkpath(env.tmp.path() + QStringLiteral("/lo"));
    QProcess lo;
    lo.setWorkingDirectory(env.tmp.path());
    // Its own profile, and README's conversion: the CSV in UTF-8 (76) with ";" (59) and quotes
    // (34), every sheet (-1) into a file of its own.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + env.tmp.path() + QStringLiteral("/lo-profile"),
                       "--headless", "--convert-to",
                       "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true,false,false,-1", "--outdir",
                       env.tmp.path() + QStringLiteral("/lo"), xlsx});
    // Three minutes at most, after which the wait gives false and the test stops.
    ASSERT_TRUE(lo.waitForFinished(180000));
    // It may end with 0 and write nothing: the file is what counts.
    const QString back = env.tmp.path() + QStringLiteral("/lo/итоги-Попытки.csv");
    // The name is the workbook's with the sheet's after a hyphen. What the program printed is
    // shown on failure, as its exit code would not explain a missing file.
    ASSERT_TRUE(QFileInfo::exists(back)) << lo.readAllStandardError().toStdString()
                                         << lo.readAllStandardOutput().toStdString();
    rows = csvRows(QString::fromUtf8(support::readFile(back)), u';');
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(11), QStringLiteral("Процент"));
    // A copy, so that the percentage can be changed before the comparison: a "50.0" becomes the
    // "50,0" of the expected row, and a comma already there stays.
    QStringList got = rows[1];
    // Numbers come back as numbers: the percentage with its tenth.
    got[11].replace(u'.', u',');
    EXPECT_EQ(got, expected);
    // The other sheets came too, their Cyrillic whole.
    rows = csvRows(QString::fromUtf8(support::readFile(env.tmp.path() + QStringLiteral("/lo/итоги-Ответы.csv"))), u';');
    // The heading and the four answers. A missing row gives an empty text through value() below,
    // so the check fails without reading past the end.
    EXPECT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.value(0).value(7), QStringLiteral("Баллы"));
    rows =
        csvRows(QString::fromUtf8(support::readFile(env.tmp.path() + QStringLiteral("/lo/итоги-Пояснения.csv"))), u';');
    // The explanations are searched for the whole row, so its place on the sheet is free but its
    // three fields must match to the letter.
    EXPECT_TRUE(rows.contains(
        QStringList{"Ответы", "Баллы", "баллы ответа (только для рейтинговых тестов; в остальных пусто)"}));
}

}  // namespace
