// The results taken out of a data directory keep a text whole that holds the character NUL (a
// typed answer may): a spreadsheet's text ends at it, so it is written as "␀", and the command
// says so on its standard error.
#include "store/codes.h"
#include "tool.h"

using namespace importtest;

namespace {

TEST(ResultsExport, NulInATextIsWrittenAsItsSignAndNamed) {
    support::Env env;
    const QString typed = QStringLiteral("nul") + QChar(0) + QStringLiteral("after");
    {
        builder::Writer& w = env.w();
        const int group = w.group(QStringLiteral("ИС-11"));
        const int user =
            w.user(group, QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"), QString());
        builder::TestSpec t;
        t.scenario = QStringLiteral("Итоговый");
        const int sid = w.test(t);
        const int vid = w.question(
            sid, builder::question(3, QStringLiteral("Введите"), {builder::option(QStringLiteral("да"), 1, true)}));
        const qint64 opros = w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                      {{QStringLiteral("scenarioid"), sid},
                                       {QStringLiteral("polsovatelid"), user},
                                       {QStringLiteral("prerivan"), prerivan::Finished},
                                       {QStringLiteral("datebegin"), QDate(2026, 12, 22)},
                                       {QStringLiteral("timebegin"), QTime(10, 0)},
                                       {QStringLiteral("nvopr"), 1},
                                       {QStringLiteral("npravil"), 0}});
        w.insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                 {{QStringLiteral("oprosid"), opros},
                  {QStringLiteral("voprosid"), vid},
                  {QStringLiteral("itog"), itog::Wrong},
                  {QStringLiteral("textotvet"), typed}});
    }
    const QStringList signOn{QStringLiteral("--account"), env.options.account, QStringLiteral("--password"),
                             env.options.password};
    const QString note = QStringLiteral("note\t1 texts held the character NUL");
    ToolRun r = tool(QStringList{"results", env.dataDir(), "--answers"} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("nul␀after"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0)));
    EXPECT_TRUE(r.err.startsWith(note)) << r.err.toStdString();
    // The workbook is written the same way, and the command says so.
    const QString xlsx = env.tmp.path() + QStringLiteral("/итоги.xlsx");
    r = tool(QStringList{"results", env.dataDir(), "--format", "xlsx", "--answers", "--output", xlsx} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(note)) << r.err.toStdString();
}

}  // namespace
