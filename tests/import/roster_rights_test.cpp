// Examinees and rights in: rosters in both encodings and separators, an examinee updated and not
// doubled, the guests' group, passwords stored as the installation says; grant and the list.
#include "startup/textcodec.h"
#include "store/passwords.h"
#include "support/fixture.h"
#include "tool.h"
#include "zorvet-db/admin.h"
#include <QProcess>
#include <QTemporaryDir>

namespace {

using importtest::tool;
using importtest::ToolRun;

// "группа: Фамилия Имя Отчество [пароль]" for every examinee, sorted.
QStringList people(support::Env& env) {
    // The join is on groupid, so an examinee whose group is absent would not be listed. Empty
    // parts leave their spaces behind: no patronymic gives "Анна  []" with two spaces, and the
    // guest, with neither name nor patronymic, has three.
    QStringList out;
    for (const auto& r : env.w().select(
             QStringLiteral("test"),
             QStringLiteral(
                 "SELECT groupname, family, name, otche, parol FROM polsovateli JOIN groupi USING (groupid)")))
        out << QStringLiteral("%1: %2 %3 %4 [%5]")
                   .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString());
    // The query sets no order, so the lines are sorted here for a comparison with a fixed list.
    // QString compares by character code: "Ё" comes before "И", and "гости" in small letters after
    // "ИС-12".
    out.sort();
    return out;
}

TEST(Roster, BothEncodingsAndSeparatorsAnExamineeUpdatedNotDoubled) {
    support::Env env;
    // One of the groups is there beforehand, so the first roster has to make just ИС-12 and the
    // guests' group, and ИС-11 must be found again by its name.
    env.w().group(QStringLiteral("ИС-11"));
    // Commas separate here, so the family name with a comma stands in quotes and the doubled
    // quotes inside a field stand for one. Анна has neither patronymic nor password, and both must
    // come out empty.
    const QString utf8 = QStringLiteral(
        "Фамилия,Имя,Отчество,Группа,Пароль\n"
        "Петров,Пётр,Петрович,ИС-11,пароль1\n"
        "\"Иванова, мл.\",Анна,,ИС-12,\n"
        "Ёлкин,Ёж,\"Ёжевич \"\"Старший\"\"\",ИС-12,ё-1\n");
    // This roster has no heading, separates by semicolons and ends its lines with CR LF. Петров
    // comes back with a new password, and Сидоров's line stops after the group.
    const QString cp1251 = QStringLiteral("Петров;Пётр;Петрович;ИС-11;новый\r\nСидоров;Сидор;;ИС-12\r\n");
    const QByteArray cp = textcodec::toCp1251(cp1251);
    ASSERT_NE(cp, cp1251.toUtf8());  // really another encoding
    const QString a = env.tmp.path() + QStringLiteral("/a.csv"), b = env.tmp.path() + QStringLiteral("/b.csv");
    // The byte order mark stands right before the heading "Фамилия". Were the heading not known
    // behind it, it would be counted as an examinee of a group "Группа".
    support::writeFile(a, "\xEF\xBB\xBF" + utf8.toUtf8());
    support::writeFile(b, cp);
    const QStringList signOn{QStringLiteral("--account"), env.options.account, QStringLiteral("--password"),
                             env.options.password};

    ToolRun r = tool(QStringList{"roster", env.dataDir(), a} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Four are added from three lines: the fourth is the guest, put into "гости" along with that
    // group.
    EXPECT_EQ(r.out, QStringLiteral("groups made\t2\tИС-12, гости\nexaminees added\t4\nexaminees updated\t0\n"));
    r = tool(QStringList{"roster", env.dataDir(), b} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Петров is found among those of ИС-11 and updated, Сидоров is new: one of each, and no group
    // to make.
    EXPECT_EQ(r.out, QStringLiteral("groups made\t0\nexaminees added\t1\nexaminees updated\t1\n"));
    // Four from the first run and one from the second make five. Петров's "новый" in place of
    // "пароль1" shows that the update reached the password.
    EXPECT_EQ(people(env), (QStringList{
                               "ИС-11: Петров Пётр Петрович [новый]",
                               "ИС-12: Ёлкин Ёж Ёжевич \"Старший\" [ё-1]",
                               "ИС-12: Иванова, мл. Анна  []",
                               "ИС-12: Сидоров Сидор  []",
                               "гости: Гость   []",
                           }));
    // Again: nothing doubled, the guest not added twice.
    r = tool(QStringList{"roster", env.dataDir(), b} + signOn);
    // Both lines count as updated though they bring nothing new: the figure tells of examinees
    // found, not of values changed.
    EXPECT_EQ(r.out, QStringLiteral("groups made\t0\nexaminees added\t0\nexaminees updated\t2\n"));
    EXPECT_EQ(people(env).size(), 5);

    // A wrong line is named and nothing changes.
    const QString bad = env.tmp.path() + QStringLiteral("/bad.csv");
    // The first line is good by itself and would bring a fifth group and a sixth examinee. The
    // count of five below shows that a bad second line keeps the good one out too.
    support::writeFile(bad, QStringLiteral("Новый;Николай;;ИС-13\nОдинокий;Поле\n").toUtf8());
    r = tool(QStringList{"roster", env.dataDir(), bad} + signOn);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 2: 2 fields found"))) << r.err.toStdString();
    EXPECT_EQ(people(env).size(), 5);
}

TEST(Roster, PasswordsAreStoredAsTheInstallationStoresAChangedOne) {
    support::Env env;
    env.install();
    admin::Data d = admin::open(env.dataDir());
    // Here the way of storing is handed over by the caller; further down the command has to find
    // it out from the installation.
    admin::importRoster(d, admin::readRoster(QStringLiteral("Петров;Пётр;;ИС-11;секрет\n").toUtf8()),
                        passwords::Storage::Argon2id);
    const QString stored = env.w()
                               .select(QStringLiteral("test"),
                                       QStringLiteral("SELECT parol FROM polsovateli WHERE family = 'Петров'"))[0][0]
                               .toString();
    // Two checks are needed: the first shows that the field has the form of a hash, the second
    // that it was made from this password.
    EXPECT_TRUE(passwords::isHash(stored));
    EXPECT_TRUE(passwords::matches(QStringLiteral("секрет"), stored));
    // The command follows the installation beside it: PASSWORDHASH=argon2id.
    const QString inst = env.exeDir() + QStringLiteral("/zorvinst.ini");
    // The setting is added after what the file already holds, so the rest of the installation's
    // settings stay.
    support::writeFile(inst, support::readFile(inst) + "PASSWORDHASH=argon2id\r\n");
    const QString csv = env.tmp.path() + QStringLiteral("/r.csv");
    support::writeFile(csv, QStringLiteral("Сидоров;Сидор;;ИС-11;тайна\n").toUtf8());
    // No account or password is given in this run: --exedir points to the installation instead.
    const ToolRun r = tool({"roster", env.dataDir(), csv, "--exedir", env.exeDir()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString s2 = env.w()
                           .select(QStringLiteral("test"),
                                   QStringLiteral("SELECT parol FROM polsovateli WHERE family = 'Сидоров'"))[0][0]
                           .toString();
    EXPECT_TRUE(passwords::matches(QStringLiteral("тайна"), s2));
    EXPECT_TRUE(passwords::isHash(s2));
}

// The sixth column "Доп. время, %": kept beside the examinee; a line without it leaves it as it
// is; out of 0..300 the line is named and nothing changes.
TEST(Roster, PlannedExtraTimeInTheSixthColumn) {
    support::Env env;
    env.install();
    admin::Data d = admin::open(env.dataDir());
    // Three ways to write the column: a number, an empty sixth field after the last semicolon, and
    // a line that ends at the group. The second means 0, the third says nothing about the extra
    // time.
    const QVector<admin::RosterLine> lines =
        admin::readRoster(QStringLiteral("Фамилия;Имя;Отчество;Группа;Пароль;Доп. время, %\nПетров;Пётр;;ИС-11;;50\n"
                                         "Сидоров;Сидор;;ИС-11;тайна;\nКозлов;Иван;;ИС-11\n")
                              .toUtf8());
    // Three and not four, since the heading gives no line. The checks below index the list, so a
    // wrong size must stop the test here.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].hasExtra);
    EXPECT_EQ(lines[0].extraPercent, 50);
    EXPECT_TRUE(lines[1].hasExtra);
    EXPECT_EQ(lines[1].extraPercent, 0);
    EXPECT_FALSE(lines[2].hasExtra);
    admin::importRoster(d, lines, passwords::Storage::Plain);
    // Gives 0 both for a stored zero and for an examinee without a row, so the check on Сидоров
    // does not tell the two apart.
    auto planned = [&](const char* family) {
        const auto rows = env.w().select(
            QStringLiteral("test"),
            QStringLiteral("SELECT e.extrapercent FROM zorvet_examinee e JOIN polsovateli p ON p.polsovatelid = "
                           "e.polsovatelid WHERE p.family = ?"),
            {QString::fromUtf8(family)});
        return rows.isEmpty() ? 0 : rows[0][0].toInt();
    };
    EXPECT_EQ(planned("Петров"), 50);
    EXPECT_EQ(planned("Сидоров"), 0);
    admin::importRoster(d, admin::readRoster(QStringLiteral("Петров;Пётр;;ИС-11\n").toUtf8()),
                        passwords::Storage::Plain);
    EXPECT_EQ(planned("Петров"), 50) << "a line without the column keeps it";
    // 300 is the upper end of the range and is still taken; it also shows that a line with the
    // column replaces the 50.
    admin::importRoster(d, admin::readRoster(QStringLiteral("Петров;Пётр;;ИС-11;;300\n").toUtf8()),
                        passwords::Storage::Plain);
    EXPECT_EQ(planned("Петров"), 300);
    // One past either end, and a number with a sign after it. The reader itself throws, so no
    // lines are ever handed to the import.
    for (const char* bad : {"Петров;Пётр;;ИС-11;;301\n", "Петров;Пётр;;ИС-11;;-1\n", "Петров;Пётр;;ИС-11;;5%\n"})
        EXPECT_THROW(admin::readRoster(QByteArray(bad)), bank::Error) << bad;
}

TEST(Rights, GrantAndTheListOfTests) {
    support::Env env;
    const int g = env.w().group(QStringLiteral("ИС-11"));
    (void)g;
    const QString gift = env.tmp.path() + QStringLiteral("/b.gift");
    // Three questions of three kinds: true or false, a number, and pairs to match. The list of
    // tests below counts them as one each of kinds 1, 3 and 4.
    support::writeFile(
        gift, QStringLiteral("::Один::Да? {T}\n\n::Два::Сколько? {#2}\n\n::Три::Кто? {=a -> b =c -> d}\n").toUtf8());
    const QStringList signOn{QStringLiteral("--account"), env.options.account, QStringLiteral("--password"),
                             env.options.password};
    ASSERT_EQ(tool(QStringList{"import", env.dataDir(), gift, "--test", "Проба", "--tipcon", "pass"} + signOn).code, 0);
    ToolRun r = tool(QStringList{"grant", env.dataDir(), "--test", "1", "--group", "ИС-11", "--from",
                                 "21.12.2026 09:00", "--to", "23.12.2026 18:30"} +
                     signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The whole table is compared, so a second row would fail as well. The dates typed as
    // day.month.year are stored as texts with the year first and the seconds added.
    EXPECT_EQ(env.w().select(QStringLiteral("test"),
                             QStringLiteral("SELECT scenarioid, groupid, date1, date2 FROM prava_scen")),
              (QVector<QVector<QVariant>>{{qint64(1), qint64(1), QStringLiteral("2026-12-21 09:00:00"),
                                           QStringLiteral("2026-12-23 18:30:00")}}));
    r = tool(QStringList{"tests", env.dataDir()} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The import named no discipline, and the list shows "Общая"; "pass" appears as
    // "Зачет/Незачет". The hour is printed without its leading zero, 9:00 for the 09:00 that was
    // typed.
    EXPECT_EQ(r.out, QStringLiteral("id\ttest\tdiscipline\tassessment\tquestions\tkinds\trights\n"
                                    "1\tПроба\tОбщая\tЗачет/Незачет\t3 of 3\t1: 1, 2: 0, 3: 1, 4: 1, 5: 0\t"
                                    "ИС-11 21.12.2026 9:00 – 23.12.2026 18:30\n"));
    // In each pair one name is good and the other unknown, so the test and the group are both seen
    // to be looked up.
    for (const QStringList& bad :
         {QStringList{"--test", "7", "--group", "ИС-11"}, QStringList{"--test", "1", "--group", "Нет"}}) {
        r = tool(QStringList{"grant", env.dataDir()} + bad +
                 QStringList{"--from", "21.12.2026 09:00", "--to", "23.12.2026 18:30"} + signOn);
        EXPECT_EQ(r.code, 1) << bad.join(u' ').toStdString();
    }
    // A date that cannot be read ends with 2, while an unknown test or group ends with 1: a script
    // can tell a wrong command line from wrong data.
    EXPECT_EQ(tool(QStringList{"grant", env.dataDir(), "--test", "1", "--group", "ИС-11", "--from", "завтра", "--to",
                               "23.12.2026 18:30"} +
                   signOn)
                  .code,
              2);
    // Still the one right from the first grant: the three refused ones left no row.
    EXPECT_EQ(
        env.w().select(QStringLiteral("test"), QStringLiteral("SELECT count(*) FROM prava_scen"))[0][0].toLongLong(),
        1);
}

// What an examinee typed reaches a spreadsheet as text, never as a formula.
TEST(Results, CellsThatLookLikeFormulasStayTexts) {
    QTemporaryDir dir;
    admin::Table t;
    t.header = QStringList{"Ответ", "Баллы"};
    t.rows = {{"=HYPERLINK(\"http://x\")", "-50"}, {"+7 (495)", "3"}, {"@SUM(A1)", "0"}, {"обычный; текст", "1"}};
    // The flags go cell by cell, beside the rows. The points are marked as numbers, which is why
    // "-50" keeps its minus and gets no apostrophe.
    t.numeric = {{false, true}, {false, true}, {false, true}, {false, true}};
    admin::writeCsv(dir.path() + QStringLiteral("/a.csv"), t);
    // The apostrophe goes in front of a text that starts with "=", "+" or "@". Quotes come after
    // that: the first cell needs them for the quotes inside it, the last for its semicolon, while
    // "'+7 (495)" needs none.
    EXPECT_EQ(support::readFile(dir.path() + QStringLiteral("/a.csv")),
              "\xEF\xBB\xBF" + QStringLiteral("Ответ;Баллы\r\n\"'=HYPERLINK(\"\"http://x\"\")\";-50\r\n'+7 "
                                              "(495);3\r\n'@SUM(A1);0\r\n\"обычный; текст\";1\r\n")
                                   .toUtf8());
}

}  // namespace
