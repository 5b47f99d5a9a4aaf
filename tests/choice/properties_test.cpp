// The properties of a test in the catalogue, worked out from its facts without a window or a
// database: what the panel shows, and what the context gets and keeps.
#include "choice/properties.h"
#include "store/codes.h"
#include "support/printers.h"
#include <gtest/gtest.h>

using catalogue::Before;
using catalogue::Facts;
using catalogue::Properties;

namespace {

// Only the columns a case names go into the row, so every other column is absent rather than null,
// and a test can rely on how compose() treats a missing one. The marked and total counts are
// fields beside the row, not columns; the defaults stand for 10 marked questions out of 12.
Facts facts(std::initializer_list<std::pair<const char*, QVariant>> columns, int marked = 10, int total = 12) {
    Facts t;
    for (const auto& [name, value] : columns) t.row.insert(QString::fromLatin1(name), value);
    t.marked = marked;
    t.total = total;
    return t;
}

// Before carries what was in force earlier, the criterion first and the number of questions
// second, so {41, 0} means criterion 41. It matters only to cases where compose() keeps an old
// value.
Properties compose(const Facts& t, Before before = {}) {
    return catalogue::compose(t, before, platform::SystemFormats());
}

// A box's text, or "<kept>" when the properties leave it as it was.
QString box(const Properties& p, const char* name) {
    // The fallback tells a box that was never set from one set to an empty text: the first reads
    // "<kept>", the second "". Several cases below depend on that difference.
    return p.boxes.value(QString::fromLatin1(name), QStringLiteral("<kept>"));
}

TEST(Properties, NumberOfQuestions) {
    struct Case {
        int tipnum, numvop, numproc, marked, before;
        const char* txtnum;  // "<kept>": the box keeps its text
        int asked;
    };
    // With tipnum 1 the number is a percentage of the marked questions and numvop is ignored: 7 *
    // 50 / 100 = 3.5 gives 4, and 2.5 gives 3, so halves go up and not to the even number. Zero
    // per cent gives 0 even with 9 before. With tipnum 0 it is the smaller of numvop and marked:
    // 20 against 12 gives 12, while the box still shows 20.
    const Case cases[] = {
        {1, 10, 50, 7, 0, "50 %", 4},                                    // 3.5 rounds up
        {1, 10, 50, 5, 0, "50 %", 3},                                    // 2.5 rounds up
        {1, 10, 33, 3, 0, "33 %", 1},                                    // 0.99
        {1, 10, 0, 7, 9, "0 %", 0},      {0, 20, 100, 12, 0, "20", 12},  // never more than the marked questions
        {0, 5, 100, 12, 0, "5", 5},      {0, 5, 100, 0, 0, "5", 0},
        {2, 20, 50, 12, 8, "<kept>", 8},  // another tipnum keeps the number before,
        {2, 20, 50, 6, 8, "<kept>", 6},   // within the marked questions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "tipnum " << c.tipnum << " numproc " << c.numproc << " marked " << c.marked);
        const Properties p = compose(
            facts({{"tipnum", c.tipnum}, {"numvop", c.numvop}, {"numproc", c.numproc}}, c.marked, 15), {0, c.before});
        EXPECT_EQ(box(p, "txtnum"), QString::fromUtf8(c.txtnum));
        EXPECT_EQ(p.numvop, c.asked);
        // txtnum shows the setting as stored and txtnvopros the number that results from it, so
        // the two may differ, as 20 and 12 do.
        EXPECT_EQ(box(p, "txtnvopros"), QString::number(c.asked));
        EXPECT_EQ(p.scennvopros, c.marked);
        EXPECT_EQ(box(p, "txtscenpomvopros"), QString::number(c.marked) + QStringLiteral(" из 15"));
    }
}

TEST(Properties, KindOfAssessmentAndItsCriterion) {
    struct Case {
        int tipcon;
        const char* text;  // "<kept>": an unknown kind leaves the box as it was
        int criteria;      // criteria3 51, criteriazachet 67, the criterion before 41
    };
    // The three criteria are distinct numbers, so a value taken from the wrong source shows at
    // once. Mark and squares take criteria3, pass/fail takes criteriazachet, and the remaining
    // kinds, unknown ones included, keep the 41 from before.
    const Case cases[] = {
        {tipcon::Mark, "Оценка", 51},
        {tipcon::PassFail, "Зачет/Незачет", 67},
        {tipcon::Rating, "Рейтинг", 41},
        {tipcon::RatingPositive, "Рейт.-полож.ответы", 41},
        {tipcon::RatingSquares, "Рейт.-квадрат", 51},
        {7, "<kept>", 41},
        {-1, "<kept>", 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipcon);
        const Properties p = compose(facts({{"tipcon", c.tipcon}, {"criteria3", 51}, {"criteriazachet", 67}}), {41, 0});
        // An unknown kind is still handed on unchanged; only its text and its criterion fall back
        // to what was there.
        EXPECT_EQ(p.tipcon, c.tipcon);
        EXPECT_EQ(box(p, "txtscentipcon"), QString::fromUtf8(c.text));
        EXPECT_EQ(p.criteria, c.criteria);
        // Both criterion boxes are filled whatever the kind, also when neither value becomes the
        // criterion in force.
        EXPECT_EQ(box(p, "txtscencriteria3"), QStringLiteral("51"));
        EXPECT_EQ(box(p, "txtscencriteriazachet"), QStringLiteral("67"));
    }
}

TEST(Properties, SwitchesAndTexts) {
    // criteria5 is present but null, which must empty its box instead of keeping it. limvopr and
    // the msgzagolovok columns are left out on purpose: a missing switch reads as off.
    const Properties p = compose(facts({{"scenauthor", QStringLiteral("Петров П. П.")},
                                        {"datesozd", QDate(2026, 1, 15)},
                                        {"criteria4", 70},
                                        {"criteria5", QVariant()},
                                        {"scencomment", QStringLiteral("Пробный")},
                                        {"porvoprosov", 1},
                                        {"naprav", true},
                                        {"indik", false},
                                        {"limscen", true},
                                        {"timescen", QTime(1, 30, 5)},
                                        {"prevent2", true}}));
    const std::pair<const char*, const char*> shown[] = {
        {"txtscenautor", "Петров П. П."}, {"txtscendate", "15.01.2026"}, {"txtscencriteria4", "70"},
        {"txtscencriteria5", ""},         {"txtscencomment", "Пробный"}, {"txtscenpor", "случайный"},
        {"txtscennaprav", "Да"},          {"txtscenindik", "Нет"},       {"txtscenlimscen", "Да"},
        {"txtscenlimtime", "1:30:05"},    {"txtscenlimvopr", "Нет"},
    };
    for (auto [name, text] : shown) EXPECT_EQ(box(p, name), QString::fromUtf8(text)) << name;
    EXPECT_TRUE(p.limtimeVisible);
    // The value is optional and is dereferenced on the next line, so the test must stop here if it
    // is empty. 1:30:05 is 3600 + 1800 + 5 = 5405 seconds.
    ASSERT_TRUE(p.timescenSeconds);
    EXPECT_EQ(*p.timescenSeconds, 5405);
    EXPECT_EQ(p.porvoprosov, 1);
    EXPECT_TRUE(p.naprav);
    EXPECT_FALSE(p.indik);
    EXPECT_TRUE(p.limscen);
    EXPECT_TRUE(p.prevent2);
    EXPECT_FALSE(p.aut);

    // Without a whole-test limit the limit box hides and the limit before stays; an order other
    // than 0 and 1 leaves its box as it was.
    const Properties q = compose(facts({{"porvoprosov", 0}, {"limscen", false}, {"timescen", QTime(0, 45)}}));
    EXPECT_EQ(box(q, "txtscenpor"), QStringLiteral("по возрастанию"));
    EXPECT_EQ(box(q, "txtscenlimscen"), QStringLiteral("Нет"));
    EXPECT_EQ(box(q, "txtscenlimtime"), QStringLiteral("<kept>"));
    EXPECT_FALSE(q.limtimeVisible);
    EXPECT_FALSE(q.timescenSeconds);
    EXPECT_EQ(box(compose(facts({{"porvoprosov", 2}})), "txtscenpor"), QStringLiteral("<kept>"));
}

TEST(Properties, PerQuestionLimitsAndTheExemption) {
    struct Case {
        // A limit applies only when the test asks for it and the examinee is not exempt; an
        // exemption without a limit changes nothing.
        bool limvopr, exempt, limited;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        Facts t = facts({{"limvopr", c.limvopr}});
        t.exempt = c.exempt;
        const Properties p = compose(t);
        EXPECT_EQ(p.limvopr, c.limited) << c.limvopr << c.exempt;
        EXPECT_EQ(box(p, "txtscenlimvopr"), c.limited ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }
}

TEST(Properties, Discipline) {
    struct Case {
        QVariant disciplinaid;
        std::optional<QString> found;
        const char* shown;
    } cases[] = {
        {3, QStringLiteral("Математика"), "Математика"},
        {3, std::nullopt, "<kept>"},  // its row is gone: the box keeps what it showed
        {QVariant(), std::nullopt, ""},
        {QStringLiteral(""), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Facts t = facts({{"disciplinaid", c.disciplinaid}});
        t.disciplina = c.found;
        EXPECT_EQ(box(compose(t), "txtscendisciplina"), QString::fromUtf8(c.shown))
            << c.disciplinaid.toString().toStdString();
    }
}

TEST(Properties, TheAutomatonsMarker) {
    // The marker is in the first text; the other three are stored as strings and must come out as
    // a date with time and two durations.
    const Properties p = compose(facts({{"msgzagolovok1", QStringLiteral("Велта")},
                                        {"msgzagolovok2", QStringLiteral("22.12.2026 10:05:00")},
                                        {"msgzagolovok3", QStringLiteral("0:00:02")},
                                        {"msgzagolovok4", QStringLiteral("0:00:07")}}));
    EXPECT_TRUE(p.aut);
    EXPECT_EQ(p.autnowbegin, QDateTime(QDate(2026, 12, 22), QTime(10, 5, 0)));
    EXPECT_EQ(p.auttimevopr1, QTime(0, 0, 2));
    EXPECT_EQ(p.auttimevopr2, QTime(0, 0, 7));
    // Compared exactly: another letter case, blanks or nothing is no marker.
    for (const char* other : {"велта", "ВЕЛТА", "Велта ", ""})
        EXPECT_FALSE(compose(facts({{"msgzagolovok1", QString::fromUtf8(other)}})).aut) << other;
    EXPECT_FALSE(compose(facts({})).aut);
}

}  // namespace
