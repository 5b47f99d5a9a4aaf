// The same commands on a database server (--server in place of the directory), on the
// throwaway server that scripts/test starts.
#include "import/banks.h"
#include "support/fixture.h"
#include "support/server_fixture.h"
#include "tool.h"
#include <QProcess>
#include <QTemporaryDir>

namespace {

using importtest::tool;
using importtest::ToolRun;

// One database is carried through the whole test, so the order of the runs matters: the import
// makes test 1, the roster makes the group, the grant needs both, and the listing shows all three
// together.
TEST(ImportServer, BankRosterRightsAndResultsOnAServerDatabase) {
    if (servertest::adminConninfo().isEmpty()) GTEST_SKIP() << "no test server: scripts/test starts one";
    servertest::ServerDb db;
    QTemporaryDir tmp;
    const QString xml = tmp.path() + QStringLiteral("/bank.xml"), csv = tmp.path() + QStringLiteral("/r.csv");
    support::writeFile(xml, banks::moodleXml());
    support::writeFile(csv, QStringLiteral("Петров;Пётр;Петрович;ИС-11;пароль1\n").toUtf8());
    // Added to the end of the administrator's runs; the refused run near the end names its own
    // server, account and password instead.
    const QStringList on{QStringLiteral("--server"), db.admin()};

    ToolRun r = tool(QStringList{"import", xml, "--test", "Банк"} + on);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The counts by kind add up to the total: 2 + 1 + 3 + 1 + 1 = 8, the same 8 rows counted in
    // voprosi below.
    EXPECT_TRUE(r.out.contains(QStringLiteral(
        "test\t1\tБанк\t8 questions (kind 1: 2, kind 2: 1, kind 3: 3, kind 4: 1, kind 5: 1; pictures: 1)")))
        << r.out.toStdString();
    EXPECT_EQ(db.stored(QStringLiteral("test32"), QStringLiteral("select count(*) from voprosi")),
              QStringLiteral("integer|8"));
    // Only the length is compared: the stored picture must have as many bytes as the PNG in the
    // bank.
    EXPECT_EQ(db.stored(QStringLiteral("voprpici"), QStringLiteral("select length(voprpic) from voprpici")),
              QStringLiteral("integer|%1").arg(banks::picturePng().size()));
    ASSERT_EQ(tool(QStringList{"roster", csv} + on).code, 0);
    // The hour is given as 09:00 and comes back in the listing as 9:00, without the leading zero.
    r = tool(QStringList{"grant", "--test", "1", "--group", "ИС-11", "--from", "21.12.2026 09:00", "--to",
                         "23.12.2026 18:30"} +
             on);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = tool(QStringList{"tests"} + on);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(
        "1\tБанк\tОбщая\tОценка\t8 of 8\t1: 2, 2: 1, 3: 3, 4: 1, 5: 1\tИС-11 21.12.2026 9:00 – 23.12.2026 18:30")))
        << r.out.toStdString();
    r = tool(QStringList{"results"} + on);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("\r\n")), 1);  // the header: no attempt yet
    // The workstations' own login may not write tests: refused, and nothing written.
    r = tool({"import", xml, "--server", db.server(), "--account", db.account(), "--password", db.password()});
    EXPECT_EQ(r.code, 1);
    // Still the 8 questions of the first import.
    EXPECT_EQ(db.stored(QStringLiteral("test32"), QStringLiteral("select count(*) from voprosi")),
              QStringLiteral("integer|8"));
}

}  // namespace
