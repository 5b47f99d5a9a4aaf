// What the results screen shows for each assessment kind, from the row's columns.
#include "report/resultview.h"
#include "store/codes.h"
#include "support/printers.h"
#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace {

using Fields = QMap<QString, QVariant>;

// Checks how an attempt's columns become the texts of the results screen, with no screen or store
// involved. base() supplies a full row for a kind, a test overwrites the fields it is about, and
// view() hands the map to results::compose as a lookup function. A name not in the map yields an
// invalid QVariant, the same as a null column. The tests then read the returned boxes by control
// name, along with the tab data and the rating flag. Percentages and durations are also checked
// directly through their own functions.
results::View view(const Fields& f, const platform::SystemFormats& formats = platform::SystemFormats()) {
    return results::compose([&](const QString& n) { return f.value(n); }, formats);
}

// Holds values for each kind at once, including zachet, so a box that a kind must blank has
// something to hide. otche is null, and the level captions and texts are left out; Ratings adds
// them itself.
Fields base(int tipcon) {
    return {{"name", QStringLiteral("Иван")},
            {"otche", QVariant()},
            {"family", QStringLiteral("Иванов")},
            {"groupname", QStringLiteral("Группа")},
            {"scenario", QStringLiteral("Тест")},
            {"tipcon", tipcon},
            {"datebegin", QDate(2026, 12, 22)},
            {"timebegin", QTime(10, 0, 0)},
            {"timeend", QTime(10, 12, 34)},
            {"text", QStringLiteral("Завершен")},
            {"nvopr", 10},
            {"npravil", 5},
            {"procent", double(66.666664f)},
            {"ocenka", 4},
            {"zachet", QStringLiteral("Зачет")},
            {"msgcaption", QStringLiteral("Рейтинг:")},
            {"nvoprreal", 8},
            {"npravilnepol", 2}};
}

TEST(ResultView, Percentage) {
    const platform::SystemFormats f;
    // An exact half goes to the even digit: 12.25 gives 12,2 but 12.75 gives 12,8. The single 0.05
    // widens to slightly more than 0.05, so rounding the double's exact value would give 0,1; the
    // expected 0,0 requires it to count as a half.
    const std::pair<QVariant, const char*> cases[] = {
        {double(66.666664f), "66,7"},
        {double(12.25f), "12,2"},
        {double(12.75f), "12,8"},
        {double(0.05f), "0,0"},
        {double(0.25f), "0,2"},
        {100.0, "100,0"},  // halves to even
        {0.0, "0,0"},
        {double(42.5f), "42,5"},
        {QVariant(), ""},
    };
    for (const auto& [p, text] : cases) EXPECT_EQ(results::percentText(p, f), QString::fromUtf8(text)) << text;
    // Another locale writes its own separator.
    EXPECT_EQ(results::percentText(66.666664, platform::SystemFormats::forLocale(QStringLiteral("en_US"))),
              QStringLiteral("66.7"));
}

// Only times of day go in, so an end before the start is taken as the next day: from 23:59:00 to
// 0:01:00 is minus 23:58:00, plus 24 hours makes 0:02:00. Hours have no leading zero.
TEST(ResultView, Duration) {
    const platform::SystemFormats f;
    EXPECT_EQ(results::durationText(QTime(10, 0, 0), QTime(10, 12, 34), f), QStringLiteral("0:12:34"));
    EXPECT_EQ(results::durationText(QTime(9, 0, 0), QTime(11, 0, 1), f), QStringLiteral("2:00:01"));
    // Past midnight the attempt counts on into the next day.
    EXPECT_EQ(results::durationText(QTime(23, 59, 0), QTime(0, 1, 0), f), QStringLiteral("0:02:00"));
    // Stored as the store's text.
    EXPECT_EQ(results::durationText(QStringLiteral("10:00:00"), QStringLiteral("10:12:34"), f),
              QStringLiteral("0:12:34"));
    // An attempt without an end time has no duration, so the text is empty and not a zero time.
    EXPECT_EQ(results::durationText(QTime(10, 0, 0), QVariant(), f), QString());
}

TEST(ResultView, MarksAndPassFail) {
    results::View v = view(base(tipcon::Mark));
    EXPECT_EQ(v.boxes["txtresocenka"], QStringLiteral("4 (хорошо)"));
    EXPECT_EQ(v.boxes["txtresprocent"], QStringLiteral("66,7 %"));
    // The name parts are joined by spaces, and a null otche still leaves the space before it.
    EXPECT_EQ(v.boxes["txtresname"], QStringLiteral("Иванов Иван "));
    EXPECT_EQ(v.boxes["txtresdatebegin"], QStringLiteral("22.12.2026"));
    EXPECT_EQ(v.boxes["txtrestimebegin"], QStringLiteral("10:00:00"));
    EXPECT_EQ(v.boxes["txtrestimeend"], QStringLiteral("10:12:34"));
    EXPECT_EQ(v.boxes["txtrestime"], QStringLiteral("0:12:34"));
    EXPECT_EQ(v.boxes["txtresstatus"], QStringLiteral("Завершен"));
    EXPECT_EQ(v.boxes["txtresnvopros"], QStringLiteral("10"));
    EXPECT_EQ(v.boxes["txtresnprav"], QStringLiteral("5"));
    EXPECT_EQ(v.boxes["txtreszachet"], QString()) << "a mark test has no pass word";
    EXPECT_FALSE(v.showRaiting);

    // Marks 2 to 5 get a word, 1 stays a bare number and null gives an empty text. Mark and
    // pass/fail tests share these words.
    const std::pair<QVariant, const char*> words[] = {
        {5, "5 (отлично)"}, {4, "4 (хорошо)"}, {3, "3 (удовлетворительно)"}, {2, "2 (неудовлетворительно)"},
        {1, "1"},           {QVariant(), ""}};
    for (int kind : {tipcon::Mark, tipcon::PassFail})
        for (const auto& [o, text] : words) {
            Fields f = base(kind);
            f["ocenka"] = o;
            EXPECT_EQ(view(f).boxes["txtresocenka"], QString::fromUtf8(text)) << kind << text;
        }
    Fields pass = base(tipcon::PassFail);
    pass["ocenka"] = QVariant();
    pass["zachet"] = QStringLiteral("Незачет");
    pass["procent"] = QVariant();  // the box is left as it was
    // Being const, pv can't gain entries through []. On a map that isn't const, [] inserts a
    // missing key, and the contains() check below would then say nothing about compose.
    const results::View pv = view(pass);
    EXPECT_EQ(pv.boxes["txtresocenka"], QString());
    EXPECT_EQ(pv.boxes["txtreszachet"], QStringLiteral("Незачет"));
    EXPECT_FALSE(pv.boxes.contains("txtresprocent"));
}

TEST(ResultView, Ratings) {
    for (int kind : {tipcon::Rating, tipcon::RatingPositive}) {
        Fields f = base(kind);
        f["ocenka"] = 3;
        f["npravil"] = 17;
        f["procent"] = 42.5;
        // Column names count from 1 and the lists from 0, so tabTexts[4] comes from msgraiting5.
        // The line break in the text must survive.
        for (int i = 1; i <= 5; ++i) {
            f[QStringLiteral("msgzagolovok%1").arg(i)] = QStringLiteral("Уровень %1").arg(i);
            f[QStringLiteral("msgraiting%1").arg(i)] = QStringLiteral("Сообщение %1\nвторая строка").arg(i);
        }
        const results::View v = view(f);
        EXPECT_TRUE(v.showRaiting);
        EXPECT_EQ(v.msgcaption, QStringLiteral("У Вас 17 баллов, 42,5 процентов."));
        EXPECT_EQ(v.msgraiting, QStringLiteral("Рейтинг:"));
        EXPECT_EQ(v.currentTab, 2);
        EXPECT_EQ(v.tabTitles, (QStringList{"Уровень 1", "Уровень 2", "Уровень 3", "Уровень 4", "Уровень 5"}));
        EXPECT_EQ(v.tabTexts[4], QStringLiteral("Сообщение 5\nвторая строка"));
        // The fallback "unset" tells a box set to blank from one that compose left out; a missing
        // key fails here.
        for (const char* box : {"txtresnvopros", "txtresnprav", "txtresprocent", "txtreszachet", "txtresocenka"})
            EXPECT_EQ(v.boxes.value(box, "unset"), QString()) << box;
        EXPECT_EQ(v.boxes["txtrestime"], QStringLiteral("0:12:34"));
    }
    // Ratings outside 1 to 5, and null, select no tab: -1, not the nearest level.
    for (const QVariant& o : {QVariant(0), QVariant(6), QVariant()}) {
        Fields f = base(tipcon::Rating);
        f["ocenka"] = o;
        EXPECT_EQ(view(f).currentTab, -1) << o.toString().toStdString();
    }
}

TEST(ResultView, SquaredRating) {
    // Shorter words than for a mark test, and here 1 has one too. Null takes the same word as 1
    // and 2, with nothing before the space.
    const std::pair<QVariant, const char*> words[] = {{5, "5 (отл.)"},     {4, "4 (хорошо)"},
                                                      {3, "3 (удовл.)"},   {2, "2 (неудовл.)"},
                                                      {1, "1 (неудовл.)"}, {QVariant(), " (неудовл.)"}};
    for (const auto& [o, text] : words) {
        Fields f = base(tipcon::RatingSquares);
        f["ocenka"] = o;
        f["procent"] = double(12.25f);
        const results::View v = view(f);
        EXPECT_EQ(v.boxes["txtresocenka"], QString::fromUtf8(text));
        EXPECT_EQ(v.boxes["txtresnvopros"], QStringLiteral("8 из 10"));
        EXPECT_EQ(v.boxes["txtresnprav"], QStringLiteral("5+2(непол.)"));
        EXPECT_EQ(v.boxes["txtresprocent"], QStringLiteral("12,2 %"));
        // The box has to be present and blank, although base() fills zachet.
        EXPECT_EQ(v.boxes.value("txtreszachet", "unset"), QString());
        EXPECT_FALSE(v.showRaiting);
    }
}

}  // namespace
