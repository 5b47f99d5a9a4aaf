// Imported banks on the real test screen: the questions show as imported (text, picture, right
// column) and every given answer gets the verdict the source system's rules give it (right
// exactly where the source gives full marks), the wildcard and case rules included.
#include "exam/frmtest_support.h"
#include "import/banks.h"
#include "import/qti.h"
#include "store/codes.h"
#include "zorvet-db/admin.h"
#include <QMap>

namespace {

using Give = std::function<void(ft::Screen&, frmtest*)>;

// One row of a verdict table. The two texts are borrowed pointers, so whatever owns them must stay
// alive until runTable() returns; string literals always do.
struct Verdict {
    const char* test;   // the test made of the question's category
    const char* given;  // what the row gives, for the failure message
    // Applies the answer to the open screen but does not submit it; runTable() presses afterwards.
    Give give;
    int itog;  // the source: 1 full marks, 0 anything less
};

// These factories only capture the answer; nothing touches a screen until runTable() calls the
// result with the screen of that row. Here the pointer itself is captured and decoded as UTF-8 at
// call time, so the text has to outlive the returned function.
Give pickOf(const char* t) {
    return [t](ft::Screen& s, frmtest* w) { s.pick(w, QString::fromUtf8(t)); };
}
// The list is captured by value, so a temporary list at the call is fine.
Give tickOf(QStringList t) {
    return [t](ft::Screen& s, frmtest* w) { s.tick(w, t); };
}
Give typeOf(const char* t) {
    return [t](ft::Screen& s, frmtest* w) { s.type(w, QString::fromUtf8(t)); };
}
// Each pair is a left item and the right item joined to it. Leaving a pair out of the list gives
// an incomplete match, which the tables use for partly right answers.
Give matchOf(QVector<QPair<QString, QString>> p) {
    return [p](ft::Screen& s, frmtest* w) { s.match(w, p); };
}
// The list is the whole wanted sequence from first to last, not a set of moves.
Give orderOf(QStringList t) {
    return [t](ft::Screen& s, frmtest* w) { s.order(w, t); };
}

// Fixture that carries a bank from its bytes to a recorded verdict. importBank() stores the tests
// and remembers their ids, attemptOn() finds one by title and opens a new attempt on it, and
// recorded() reads back what the screen stored for that attempt. The current attempt lives in the
// globals of namespace variable, so just one can be in progress at a time.
class ImportScreen : public ft::Screen {
public:
    // Several imports in one test add up here, and a repeated title replaces the earlier id. QMap
    // keeps its keys sorted, which is why the tests compare keys() with lists in code point order
    // (Latin before Cyrillic) and not in the order of the bank.
    QMap<QString, int> tests;  // title -> scenarioid

    // Opens the same data directory the screens' environment uses, so attemptOn() can read the
    // imported rows straight away.
    void importBank(const QByteArray& content) {
        admin::Data d = admin::open(env.dataDir());
        admin::ImportOptions o;
        o.fallbackTitle = QStringLiteral("Банк");
        for (const admin::MadeTest& t : admin::importBank(d, bank::readAny(content), o))
            tests.insert(t.title, int(t.id));
    }

    // An attempt on the imported test, the context filled as the catalogue and attempt creation
    // fill it from the test's row.
    frmtest* attemptOn(const QString& title) {
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void.
        // An unknown title goes on with id 0, the default of value().
        EXPECT_TRUE(tests.contains(title)) << title.toStdString();
        const int id = tests.value(title);
        // The columns are read by position below, r[0] to r[10], so a change to this list must be
        // matched in the assignments.
        const auto rows = env.w().select(
            QStringLiteral("test"),
            QStringLiteral("SELECT tipcon, numvop, porvoprosov, naprav, indik, limscen, limvopr, prevent2, "
                           "criteria3, criteriazachet, scenario FROM scenarii WHERE scenarioid = ?"),
            {id});
        // Callers check for null with ASSERT_NE before they use the screen.
        if (rows.isEmpty()) return nullptr;
        const auto& r = rows[0];
        // The person is created by the first attempt and reused by the later ones in the same
        // test.
        if (!uid)
            uid = env.w().user(env.w().group(QStringLiteral("Группа 1")), QStringLiteral("Иванов"),
                               QStringLiteral("Иван"), QStringLiteral("Иванович"), QString());
        using namespace variable;
        varpolsovatelid = uid;
        varscenarioid = id;
        varscenario = r[10].toString();
        vartipcon = int(r[0].toLongLong());
        varnumvop = int(r[1].toLongLong());
        varporvoprosov = int(r[2].toLongLong());
        varnaprav = r[3].toLongLong() != 0;
        varindik = r[4].toLongLong() != 0;
        varlimscen = r[5].toLongLong() != 0;
        varlimvopr = r[6].toLongLong() != 0;
        varprevent2 = r[7].toLongLong() != 0;
        // A pass/fail test takes its threshold from criteriazachet (r[9]), the others from
        // criteria3 (r[8]). vartipcon is the index's condition, so it has to be assigned before
        // this line.
        varcriteria = int(r[vartipcon == tipcon::PassFail ? 9 : 8].toLongLong());
        setTimescenSeconds(0);
        // These are globals, so without the reset the totals of the previous attempt would carry
        // over into this one.
        varballmin = varballmax = 0;
        varball = 0;
        varnpravilnepol = 0;
        varprerivan = prerivan::InProgress;
        // The clock is read once so that the date and the time of the row belong to the same
        // moment.
        const QDateTime now = env.clock.now();
        // The id of the new row becomes the current attempt; recorded() selects the answers by it.
        varopros = int(env.w().insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                      {{QStringLiteral("scenarioid"), id},
                                       {QStringLiteral("polsovatelid"), uid},
                                       {QStringLiteral("prerivan"), prerivan::InProgress},
                                       {QStringLiteral("datebegin"), now.date()},
                                       {QStringLiteral("timebegin"), now.time()},
                                       {QStringLiteral("scentipcon"), vartipcon},
                                       {QStringLiteral("ncomputer"), env.s.computerName},
                                       {QStringLiteral("zachet"), QStringLiteral("0")}}));
        // Comes last, once the context and the attempt's row are both in place.
        return open();
    }

    // The verdict the screen recorded for the attempt's only question: "itog=1 reserv=100".
    QString recorded() {
        const auto rows =
            env.w().select(QStringLiteral("otveti"),
                           QStringLiteral("SELECT itog, reserv FROM otveti WHERE oprosid = ?"), {variable::varopros});
        // Anything but exactly one stored answer comes back as a count, such as "0 records", which
        // matches no expected verdict and so shows in the failure message.
        if (rows.size() != 1) return QStringLiteral("%1 records").arg(rows.size());
        return QStringLiteral("itog=%1 reserv=%2").arg(rows[0][0].toString(), rows[0][1].toString());
    }

    // Gives every row its own attempt, so rows cannot influence each other and the same test may
    // appear many times. A failed ASSERT leaves only this function: the remaining rows are
    // skipped, but the calling test goes on.
    void runTable(const QVector<Verdict>& table) {
        for (const Verdict& v : table) {
            frmtest* w = attemptOn(QString::fromUtf8(v.test));
            ASSERT_NE(w, nullptr);
            v.give(*this, w);
            press(w);
            const QString rec = recorded();
            // The space after the number ends it, so "itog=1 " cannot match a value such as 10.
            // The reserv part is left unchecked here, as partial scores differ from row to row.
            EXPECT_TRUE(rec.startsWith(QStringLiteral("itog=%1 ").arg(v.itog)))
                << v.test << " / " << v.given << ": " << rec.toStdString() << ", the source gives "
                << (v.itog ? "full marks" : "less");
            // The screen is closed before the next row replaces the global context.
            env.closeScreens();
        }
    }
};

TEST_F(ImportScreen, MoodleXmlQuestionsShowAndAreJudgedAsTheSourceJudgesThem) {
    importBank(banks::moodleXml());
    EXPECT_EQ(tests.keys(),
              (QList<QString>{"Kappa", "Lambda/Kappa", "Знаки", "Логика", "Слова", "Столицы", "Числа", "Чётные"}));

    // The picture question: its text and its picture above it.
    frmtest* w = attemptOn(QStringLiteral("Столицы"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(label(w, QStringLiteral("Lblvopros"))->text(), QStringLiteral("Какой город — столица России?"));
    QLabel* picture = label(w, QStringLiteral("Imagevopros"));
    EXPECT_TRUE(picture->isVisible());
    // At the screen's scale.
    const double k = w->scale().font;
    // The picture is 40 by 30 before scaling; with a factor of 1.5 it would have to be 60 by 45.
    EXPECT_EQ(picture->pixmap().size(), (QSizeF(40, 30) * k).toSize());
    // Samples the point (5, 25) of the unscaled picture, near the lower left corner, so a blank or
    // flipped picture fails even when its size is right.
    EXPECT_EQ(picture->pixmap().toImage().pixel(qRound(5 * k), qRound(25 * k)), qRgb(0, 0, 255));
    QStringList shown;
    for (int i = 0; i < 3; ++i) shown << label(w, QStringLiteral("Lbltip1alotvet_%1").arg(i))->text();
    // Sorted because the options are shown in random order.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Казань", "Москва", "Париж & Лион"}));
    pick(w, QStringLiteral("Париж & Лион"));
    press(w);
    // The one place where reserv is compared too: the wrong option records its negative weight of
    // -50, while itog stays 0.
    EXPECT_EQ(recorded(), QStringLiteral("itog=0 reserv=-50"));
    env.closeScreens();

    // The matching question lists the distractor in its right column.
    w = attemptOn(QStringLiteral("Kappa"));
    ASSERT_NE(w, nullptr);
    QStringList right;
    // Goes over six label slots and keeps the visible ones. Four remain: the three partners and
    // "Берлин", which belongs to no left item.
    for (int j = 0; j < 6; ++j)
        if (QLabel* l = label(w, QStringLiteral("lbltip4soot_%1").arg(j)); l->isVisible()) right << l->text();
    right.sort();
    EXPECT_EQ(right, (QStringList{"Берлин", "Мадрид", "Париж", "Рим"}));
    env.closeScreens();

    const QVector<QPair<QString, QString>> capitals{{"Франция", "Париж"}, {"Италия", "Рим"}, {"Испания", "Мадрид"}};
    // Partial credit counts as 0. In "Чётные" the options 2 and 4 bring 50 % each, and adding 5
    // takes a third off, leaving 67 %, so the row expects 0 although both right options are
    // ticked. The "Знаки" rows check that ?, # and [ stand for themselves, and the row with spaces
    // around the answer that these are ignored. The "Числа" rows accept both a comma and a point
    // as decimal separator.
    runTable({
        {"Столицы", "Москва", pickOf("Москва"), 1},
        {"Столицы", "Казань", pickOf("Казань"), 0},
        {"Чётные", "2, 4", tickOf({"2", "4"}), 1},
        {"Чётные", "2 (50 %)", tickOf({"2"}), 0},
        {"Чётные", "2, 4, 3 (0 %)", tickOf({"2", "4", "3"}), 0},
        {"Чётные", "2, 4, 5 (67 %)", tickOf({"2", "4", "5"}), 0},
        {"Логика", "Верно", pickOf("Верно"), 1},
        {"Логика", "Неверно", pickOf("Неверно"), 0},
        {"Слова", "Санкт-Петербург", typeOf("Санкт-Петербург"), 1},
        {"Слова", "Петергоф (wildcard Петер*)", typeOf("Петергоф"), 1},
        {"Слова", "Ленинград (50 %, dropped)", typeOf("Ленинград"), 0},
        {"Слова", "Москва (the 0 % catch-all *, dropped)", typeOf("Москва"), 0},
        {"Знаки", "a?b#[1]", typeOf("a?b#[1]"), 1},
        {"Знаки", "A?B#[1] (no case rule)", typeOf("  A?B#[1] "), 1},
        {"Знаки", "axb#[1] (? is literal)", typeOf("axb#[1]"), 0},
        {"Знаки", "a?b5[1] (# is literal)", typeOf("a?b5[1]"), 0},
        {"Знаки", "a?b#1 ([ is literal)", typeOf("a?b#1"), 0},
        {"Знаки", "5*3 (escaped star)", typeOf("5*3"), 1},
        {"Знаки", "5x3", typeOf("5x3"), 0},
        {"Числа", "42", typeOf("42"), 1},
        {"Числа", "42,0", typeOf("42,0"), 1},
        {"Числа", "42.0", typeOf("42.0"), 1},
        {"Числа", "41 (the 0 % catch-all *, dropped)", typeOf("41"), 0},
        {"Kappa", "all pairs", matchOf(capitals), 1},
        {"Kappa", "Франция → Берлин", matchOf({{"Франция", "Берлин"}, {"Италия", "Рим"}, {"Испания", "Мадрид"}}), 0},
        {"Kappa", "two pairs of three", matchOf({{"Франция", "Париж"}, {"Италия", "Рим"}}), 0},
        {"Lambda/Kappa", "Утро, День, Вечер", orderOf({"Утро", "День", "Вечер"}), 1},
        {"Lambda/Kappa", "День, Утро, Вечер", orderOf({"День", "Утро", "Вечер"}), 0},
    });

    // The one rule that differs, reported at the import: the source compares the case of "Нева"
    // (usecase 1) and would give «санкт-петербург» nothing; here it is right.
    runTable({{"Слова", "санкт-петербург (case ignored here)", typeOf("санкт-петербург"), 1}});
}

TEST_F(ImportScreen, GiftQuestionsShowAndAreJudgedAsTheSourceJudgesThem) {
    importBank(banks::gift().toUtf8());
    EXPECT_EQ(tests.keys(), (QList<QString>{"Ввод", "Веса", "Пары", "Правда", "Пропуск", "Число", "Экран"}));
    frmtest* w = attemptOn(QStringLiteral("Пропуск"));
    ASSERT_NE(w, nullptr);
    // The answer block in the middle of the sentence becomes five underscores, with the text after
    // it kept.
    EXPECT_EQ(label(w, QStringLiteral("Lblvopros"))->text(), QStringLiteral("Кто похоронен в _____ вместе с царями?"));
    env.closeScreens();

    // Swapping two of the three pairs still leaves "белка" right, yet the verdict is 0, as only a
    // full match counts. The typed answers that hold braces, a tilde or a hash show that the
    // escapes are resolved at the import and do not reach the expected text.
    runTable({
        {"Пропуск", "Петербурге", pickOf("Петербурге"), 1},
        {"Пропуск", "Москве", pickOf("Москве"), 0},
        {"Веса", "2, 3", tickOf({"2", "3"}), 1},
        {"Веса", "2 (50 %)", tickOf({"2"}), 0},
        {"Веса", "2, 3, 4 (0 %)", tickOf({"2", "3", "4"}), 0},
        {"Правда", "Неверно", pickOf("Неверно"), 1},
        {"Правда", "Верно", pickOf("Верно"), 0},
        {"Ввод", "ВЕРНО", typeOf("ВЕРНО"), 1},
        {"Ввод", "правда (50 %, dropped)", typeOf("правда"), 0},
        {"Ввод", "что-то (the 0 % catch-all *, dropped)", typeOf("что-то"), 0},
        {"Экран", "{1, 2} (escaped braces)", typeOf("{1, 2}"), 1},
        {"Экран", "~# (escaped tilde and hash)", typeOf("~#"), 1},
        {"Экран", "~5", typeOf("~5"), 0},
        {"Число", "1703", typeOf("1703"), 1},
        {"Число", "1703,0", typeOf("1703,0"), 1},
        {"Число", "1704", typeOf("1704"), 0},
        {"Пары", "all pairs", matchOf({{"кошка", "рыбу"}, {"корова", "сено"}, {"белка", "орехи"}}), 1},
        {"Пары", "two swapped", matchOf({{"кошка", "сено"}, {"корова", "рыбу"}, {"белка", "орехи"}}), 0},
    });
}

// The constructs the source's importer takes beyond the plain ones, imported and answered.
TEST_F(ImportScreen, WhatTheSourceTakesBeyondThePlainFormsIsJudgedAsItJudgesIt) {
    // The titles expected below lack the $course$/top/ and $system$/top/ prefixes and the [id:n1]
    // mark. In the numeric question 42 has tolerance 0, and 40 with tolerance 2 earns half. The
    // text must not go through arg(), which would take %50 and %40 for placeholders.
    importBank(QStringLiteral("$CATEGORY: $course$/top/Число [id:n1]\n\n"
                              "::Ч::Сколько будет 6 × 7? {#=42:0#Да =%50%40:2 ~#Нет}\n\n"
                              "$CATEGORY: $system$/top/Разметка\n\n"
                              "::Р::[markdown]Выберите **верное**:\n- одно\n- другое {=[markdown]_да_ ~нет}\n\n"
                              "$CATEGORY: $course$/top/Слово\n\n"
                              "::С::Столица Франции — {Париж}.\n")
                   .toUtf8());
    EXPECT_EQ(tests.keys(), (QList<QString>{"Разметка", "Слово", "Число"}));
    frmtest* w = attemptOn(QStringLiteral("Разметка"));
    ASSERT_NE(w, nullptr);
    // The bold marks and list dashes are gone, but each list item keeps its own line.
    EXPECT_EQ(label(w, QStringLiteral("Lblvopros"))->text(), QStringLiteral("Выберите верное:\nодно\nдругое"));
    QStringList shown{label(w, QStringLiteral("Lbltip1alotvet_0"))->text(),
                      label(w, QStringLiteral("Lbltip1alotvet_1"))->text()};
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"да", "нет"}));  // the options in random order, their marks gone
    env.closeScreens();
    w = attemptOn(QStringLiteral("Слово"));
    ASSERT_NE(w, nullptr);
    // Braces with a bare answer and no equals sign make a typed answer; the full stop after them
    // stays behind the gap.
    EXPECT_EQ(label(w, QStringLiteral("Lblvopros"))->text(), QStringLiteral("Столица Франции — _____."));
    env.closeScreens();

    runTable({
        {"Число", "42", typeOf("42"), 1},
        {"Число", "42,0", typeOf("42,0"), 1},
        {"Число", "40 (50 %, dropped)", typeOf("40"), 0},
        {"Число", "7 (the ~ catch-all, dropped)", typeOf("7"), 0},
        {"Разметка", "да", pickOf("да"), 1},
        {"Разметка", "нет", pickOf("нет"), 0},
        {"Слово", "париж", typeOf("париж"), 1},
        {"Слово", "Лион", typeOf("Лион"), 0},
    });

    // The old export's picture field shows as the question's picture.
    const QString pic = QString::fromLatin1(banks::picturePng().toBase64());
    // This import adds "Старый" to the tests already in the map. Its answers are written true and
    // false in the bank but are shown, and picked below, as "Верно" and "Неверно".
    importBank(QStringLiteral("<?xml version=\"1.0\"?>\n<quiz><question type=\"category\"><category><text>"
                              "$course$/Старый</text></category></question>\n<question type=\"truefalse\"><name><text>"
                              "Ст</text></name><questiontext format=\"html\"><text>Верно?</text></questiontext>"
                              "<image>p.png</image><image_base64>%1</image_base64><answer fraction=\"100\"><text>true"
                              "</text></answer><answer fraction=\"0\"><text>false</text></answer></question></quiz>")
                   .arg(pic)
                   .toUtf8());
    w = attemptOn(QStringLiteral("Старый"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(label(w, QStringLiteral("Imagevopros"))->isVisible());
    // Visibility alone would not prove that the picture was decoded, since a visible label can
    // hold an empty pixmap.
    EXPECT_FALSE(label(w, QStringLiteral("Imagevopros"))->pixmap().isNull());
    env.closeScreens();
    runTable({{"Старый", "Верно", pickOf("Верно"), 1}, {"Старый", "Неверно", pickOf("Неверно"), 0}});
}

// QTI items of both versions, each imported alone, answered on the real test screen with the
// scores the source gives them (written by hand: 1 full score, 0 less).
TEST_F(ImportScreen, QtiItemsOfBothVersionsAreJudgedAsTheSourceScoresThem) {
    // The 3.0 round runs the same items converted by qti30(), so one table of expected verdicts
    // serves both versions.
    for (const QString& version : {QStringLiteral("2.1"), QStringLiteral("3.0")}) {
        // Leaves only the titles of the current version in the map; the tests of the earlier round
        // stay in the database.
        tests.clear();
        for (const char* n : {"choice1", "choice2", "text", "match", "order", "pattern"}) {
            const QString x = qti::items21()[QString::fromLatin1(n)];
            admin::Data d = admin::open(env.dataDir());
            admin::ImportOptions o;
            // Each item is imported alone and its test is looked up by this title, for example
            // "2.1 choice1", so it must be spelled as in the strings built below.
            o.fallbackTitle = version + u' ' + QString::fromLatin1(n);
            for (const admin::MadeTest& t :
                 admin::importBank(d, bank::readAny((version == u"3.0" ? qti::qti30(x) : x).toUtf8()), o))
                tests.insert(t.title, int(t.id));
        }
        const std::string v = version.toStdString();
        // Named strings are needed because Verdict keeps bare pointers: c_str() of a temporary
        // would dangle by the time runTable() reads it.
        const std::string c1 = v + " choice1", c2 = v + " choice2", tx = v + " text", ma = v + " match",
                          ord = v + " order", pat = v + " pattern";
        // In choice2 the options 2 and 3 score one point each; ticking 4 as well takes one off, 2
        // - 1 = 1, which is below the full score of 2 and so gives 0. In the pattern item "42"
        // passes and "4a" does not, so the whole answer has to fit, not just its beginning.
        runTable({
            {c1.c_str(), "Москва", pickOf("Москва"), 1},
            {c1.c_str(), "Казань", pickOf("Казань"), 0},
            {c2.c_str(), "2, 3 (score 2 of 2)", tickOf({"2", "3"}), 1},
            {c2.c_str(), "2 (score 1)", tickOf({"2"}), 0},
            {c2.c_str(), "2, 3, 4 (score 1)", tickOf({"2", "3", "4"}), 0},
            {tx.c_str(), "Нева", typeOf("Нева"), 1},
            {tx.c_str(), "нева", typeOf("нева"), 1},
            {tx.c_str(), "Волга (0.5)", typeOf("Волга"), 0},
            {ma.c_str(), "both pairs", matchOf({{"Франция", "Париж"}, {"Италия", "Рим"}}), 1},
            {ma.c_str(), "Италия → Берлин", matchOf({{"Франция", "Париж"}, {"Италия", "Берлин"}}), 0},
            {ord.c_str(), "Утро, День, Вечер", orderOf({"Утро", "День", "Вечер"}), 1},
            {ord.c_str(), "День, Утро, Вечер", orderOf({"День", "Утро", "Вечер"}), 0},
            {pat.c_str(), "Санкт-Петербург", typeOf("Санкт-Петербург"), 1},
            {pat.c_str(), "Питер", typeOf("Питер"), 1},
            {pat.c_str(), "42", typeOf("42"), 1},
            {pat.c_str(), "Петербург", typeOf("Петербург"), 0},
            {pat.c_str(), "4a", typeOf("4a"), 0},
        });
    }
}

}  // namespace
