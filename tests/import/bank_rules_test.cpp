// Reading question banks: how the source system's types and rules map onto our kinds, what is
// dropped, skipped and noted, and how a wrong file is named.
#include "exam/rules/pattern.h"
#include "import/banks.h"
#include "import/qti.h"
#include "startup/textcodec.h"
#include "support/printers.h"
#include "zorvet-db/admin.h"
#include "zorvet-db/bank.h"
#include <gtest/gtest.h>

namespace {

// "kind 1 «text» : Москва+(100) | Казань | ..."; kind 4 items "Франция→1", the right column after "//".
QString describe(const bank::Question& q) {
    // One line per question makes a whole bank comparable as a list of strings, with a readable
    // difference when a test fails.
    QStringList items;
    for (const bank::Item& it : q.items) {
        QString s = it.text;
        // The plus sign and the points are printed for the choice kinds 1 and 2 alone; in the
        // other kinds the items are accepted texts, pairs or steps in order.
        if (it.right && q.kind <= 2) s += u'+';
        // Zero points are left out, so a wrong option without a penalty appears as bare text:
        // "Казань" against "Париж & Лион(-50)".
        if (it.points != 0 && q.kind <= 2) s += QStringLiteral("(%1)").arg(it.points);
        // The match is the position in the right column counted from 1, so "Италия→2" points at
        // "Рим" in "Париж | Рим | Мадрид".
        if (q.kind == 4) s += QStringLiteral("→%1").arg(it.match);
        items << s;
    }
    QString d =
        QStringLiteral("%1 kind %2 «%3»: %4").arg(q.name).arg(q.kind).arg(q.text, items.join(QStringLiteral(" | ")));
    // The right column is printed in full because it may be longer than the items: an entry that
    // no arrow points at is a distractor, such as "Берлин".
    if (!q.rightColumn.isEmpty()) d += QStringLiteral(" // ") + q.rightColumn.join(QStringLiteral(" | "));
    if (!q.picture.isEmpty()) d += QStringLiteral(" [picture]");
    return d;
}

QStringList describeAll(const bank::Bank& b) {
    QStringList out;
    // The category comes first even when it is empty, so a question outside any category starts
    // with ": ".
    for (const bank::Question& q : b.questions) out << q.category + QStringLiteral(": ") + describe(q);
    return out;
}

QStringList reports(const bank::Bank& b) {
    QStringList out;
    // A report line is its kind, a tab, then the place and the reason. "dropped" loses one answer,
    // "skipped" the whole question, and "note" keeps the question but tells of a difference.
    for (const bank::Report& r : b.reports) out << r.line_();
    return out;
}

TEST(BankRules, MoodleXmlEveryTypeMapsOntoOurKinds) {
    const bank::Bank b = bank::readAny(banks::moodleXml());
    EXPECT_EQ(b.format, QStringLiteral("moodle-xml"));
    // The full list is compared, so order, count and content all matter. Wildcard signs that were
    // plain characters in the source come out in brackets, as in 5[*]3, while a real wildcard
    // stays bare, as in Петер*. A number is accepted in several spellings: 42, 42.0 and 42,0.
    EXPECT_EQ(
        describeAll(b),
        (QStringList{
            "$course$/top/География/Столицы: Столица kind 1 «Какой город — столица России?»: Москва+(100) | Казань | "
            "Париж & Лион(-50) [picture]",
            "$course$/top/Математика/Чётные: Чётные kind 2 «Какие числа «чётные»?»: 2+(50) | 4+(50) | 3(-100) | 5(-33)",
            "$course$/top/Логика: Земля kind 1 «Земля вращается\nвокруг Солнца.»: Верно+(100) | Неверно",
            "$course$/top/Слова: Нева kind 3 «Какой город стоит на Неве?»: Санкт-Петербург | Петер*",
            "$course$/top/Знаки: Знаки kind 3 «Что напечатает программа?»: a[?]b[#][[]1] | 5[*]3",
            "$course$/top/Числа: Сорок два kind 3 «Сколько будет 6 × 7?»: 42 | 42.0 | 42,0",
            "$course$/top/Iota/Kappa: Столицы стран kind 4 «Сопоставьте страны и столицы.»: Франция→1 | Италия→2 | "
            "Испания→3 // Париж | Рим | Мадрид | Берлин",
            "$course$/top/Lambda/Kappa: Сутки kind 5 «Расположите части суток по порядку.»: Утро | День | Вечер",
        }));
    // The picture must arrive byte for byte as it was embedded, not encoded anew.
    EXPECT_EQ(b.questions[0].picture, banks::picturePng());
    EXPECT_EQ(b.questions[0].pictureAlt, QStringLiteral("карта"));  // the <img>'s alt, for a screen reader
    // Numbers follow the source and count skipped questions too: 7 is skipped, and the essay after
    // two accepted questions is still number 10. That lets a user find the place in the original
    // file.
    EXPECT_EQ(reports(b),
              (QStringList{
                  "dropped\tquestion 4 «Нева» (line 43): answer «Ленинград» (50 %) is not an accepted text: only "
                  "full-marks answers are",
                  "dropped\tquestion 4 «Нева» (line 43): answer «*» (0 %) is not an accepted text: only full-marks "
                  "answers are",
                  "note\tquestion 4 «Нева» (line 43): the source compares letter case; here answers are compared "
                  "without case",
                  "dropped\tquestion 6 «Сорок два» (line 65): answer «*» (0 %) is not an accepted text: only "
                  "full-marks answers are",
                  "skipped\tquestion 7 «Пи» (line 71): answer «3.14» has a tolerance of 0.01",
                  "skipped\tquestion 10 «Эссе» (line 102): the type essay has no counterpart here",
                  "skipped\tquestion 11 «Пропуски» (line 106): a cloze question (multianswer): answers embedded in the "
                  "text have no counterpart here",
                  "skipped\tquestion 12 «Формула» (line 110): the type calculated has no counterpart here",
              }));
}

// Each reader recognises its own files and no other reader's; a file that no reader recognises
// is refused as of an unknown format (it used to be read as GIFT and imported as nothing, or as
// questions made of a CSV file's lines).
TEST(BankRules, EachFormatIsRecognisedByItsReaderAndAnUnknownFileIsRefused) {
    // The GIFT sample is turned into UTF-8 here because the readers work on raw bytes and settle
    // the encoding themselves.
    const QByteArray xml = banks::moodleXml(), gift = banks::gift().toUtf8();
    QStringList formats;
    for (const bank::Reader& r : bank::readers()) {
        formats << r.format;
        // The equality checks both directions at once: a reader must accept its own sample and
        // turn down the other. Neither sample is QTI, so both qti readers must answer false twice.
        EXPECT_EQ(r.recognises(xml), r.format == u"moodle-xml") << r.format.toStdString();
        EXPECT_EQ(r.recognises(gift), r.format == u"gift") << r.format.toStdString();
    }
    // The name qti stands twice because a package and a single item file have a reader each. The
    // order is that of the names in the refusal message below.
    EXPECT_EQ(formats, (QStringList{"qti", "moodle-xml", "qti", "gift"}));
    // GIFT in Windows-1251, with a category and no other structure, is still GIFT.
    EXPECT_EQ(bank::readAny(QByteArrayLiteral("$CATEGORY: \xcf\xf0\xee\xe1\xe0\n")).format, QStringLiteral("gift"));
    // A comment on the first line must not hide the question that follows it.
    EXPECT_EQ(bank::readAny(QByteArrayLiteral("// comment\n::A::Q {T}\n")).format, QStringLiteral("gift"));

    // Several of these come close to GIFT on purpose: a brace that is escaped, one inside a
    // comment and one inside an HTML page. None of them is a real answer block, so finding a "{"
    // is not enough to recognise the format.
    const QList<QPair<const char*, QByteArray>> unknown{
        {"a CSV roster", QByteArrayLiteral("Петров;Пётр;Петрович;ИС-11\n")},
        {"plain text", QByteArrayLiteral("What is two and two?\nFour.\n")},
        {"an escaped brace only", QByteArrayLiteral("Set \\{ 1 \\}\n")},
        {"a brace in a comment only", QByteArrayLiteral("// {=yes}\nNo question here\n")},
        {"another XML document", QByteArrayLiteral("<?xml version=\"1.0\"?>\n<questestinterop></questestinterop>\n")},
        {"an HTML page", QByteArrayLiteral("<html><body>{=a}</body></html>")},
        {"a picture", banks::picturePng()},
        {"an empty file", QByteArray()},
    };
    for (const auto& [what, content] : unknown) {
        try {
            const bank::Bank b = bank::readAny(content);
            // This line is reached only when readAny returned instead of throwing, so it tells
            // which content was taken and as what.
            ADD_FAILURE() << what << " read as " << b.format.toStdString();
        } catch (const bank::Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("the file's format is unknown (it is none of IMS QTI content "
                                                  "package, Moodle XML, IMS QTI item, GIFT)"))
                << what;
        }
    }
}

TEST(BankRules, GiftEveryConstructMapsOntoOurKinds) {
    const bank::Bank b = bank::readAny(banks::gift().toUtf8());
    EXPECT_EQ(b.format, QStringLiteral("gift"));
    // Text after the braces makes a missing-word question, with _____ where the options stood.
    // Plain # is bracketed in an accepted text, giving ~[#], because it is a sign of the pattern
    // language.
    EXPECT_EQ(
        describeAll(b),
        (QStringList{
            "$course$/top/Пропуск: Могила kind 1 «Кто похоронен в _____ вместе с царями?»: Москве | Петербурге+(100) | "
            "Казани",
            "$course$/top/Веса: Простые kind 2 «Какие числа простые?»: 2+(50) | 3+(50) | 4(-100)",
            "$course$/top/Правда: Лёд kind 1 «Лёд тонет в воде.»: Верно | Неверно+(100)",
            "$course$/top/Ввод: Формула kind 3 «Чему равно 2=2? Ответ дайте словом:»: верно",
            "$course$/top/Экран: Скобки kind 3 «Как записать множество из 1 и 2?»: {1, 2} | ~[#]",
            "$course$/top/Число: Год kind 3 «В каком году основан Петербург?»: 1703 | 1703.0 | 1703,0",
            "$course$/top/Пары: Животные kind 4 «Кто что ест?»: кошка→1 | корова→2 | белка→3 // рыбу | сено | орехи",
        }));
    // Partial credit drops an answer and keeps the question, since another answer still gives full
    // marks. A tolerance skips the whole question, because accepted texts cannot express a range.
    EXPECT_EQ(
        reports(b),
        (QStringList{
            "dropped\tquestion 4 «Формула» (line 24): answer «правда» (50 %) is not an accepted text: only full-marks "
            "answers are",
            "dropped\tquestion 4 «Формула» (line 24): answer «*» (0 %) is not an accepted text: only full-marks "
            "answers are",
            "skipped\tquestion 7 «Допуск» (line 34): answer «3.33» has a tolerance of 0.01",
            "skipped\tquestion 8 «Отрезок» (line 36): answer «3» has a tolerance of 2",
            "skipped\tquestion 10 «Сочинение» (line 48): the type essay has no counterpart here",
            "skipped\tquestion 11 «Это описание, а не вопрос.» (line 50): the type description has no counterpart here",
        }));
}

// What the source's own importer takes, one question at a time: each file becomes these
// questions and reports, never a refusal.
TEST(BankRules, WhatTheSourceTakesIsTakenOrSkippedOneQuestionAtATime) {
    // The picture is embedded as base64 text, the form in which Moodle XML carries files.
    const QString pic = QString::fromLatin1(banks::picturePng().toBase64());
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n");
    // In the number cases an answer below full marks is dropped before its tolerance matters: 40:2
    // at 50 % goes, and 42:0 remains as the accepted answer. A full-marks answer such as 4:0.5
    // skips the question. The range -2.5..-2.5 has no width, so it counts as an exact number, and
    // having a fraction already it gets two spellings and no ".0" form.
    struct Case {
        QString content;
        QStringList questions, reports;
    } cases[] = {
        // numbers: a feedback for every other number, ranges, several answers, tolerance 0
        {"::Q5:: Число от 1 до 5? {#3:2~#Совсем не то}",
         {},
         {"skipped\tquestion 1 «Q5» (line 1): answer «3» has a tolerance of 2"}},
        {"::Ноль::Сколько? {#=42:0#Да =%50%40:2#Почти ~#Нет}",
         {": Ноль kind 3 «Сколько?»: 42 | 42.0 | 42,0"},
         {"dropped\tquestion 1 «Ноль» (line 1): answer «40» (50 %) is not an accepted text: only full-marks answers "
          "are",
          "dropped\tquestion 1 «Ноль» (line 1): answer «*» (0 %) is not an accepted text: only full-marks answers "
          "are"}},
        {"::Точка::Сколько? {#-2.5..-2.5}", {": Точка kind 3 «Сколько?»: -2.5 | -2,5"}, {}},
        {"::Два::Сколько? {#=%50%2:1 =4:0.5}",
         {},
         {"dropped\tquestion 1 «Два» (line 1): answer «2» (50 %) is not an accepted text: only full-marks answers "
          "are",
          "skipped\tquestion 1 «Два» (line 1): answer «4» has a tolerance of 0.5"}},
        // text formats, of the question and of each answer
        {"::М::[markdown]Выберите **одно** из _двух_, `a_b`:\n- первое\n- второе\\\\* {=[plain]<b>да</b> "
         "~[html]<i>нет</i>}",
         {": М kind 1 «Выберите одно из двух, a_b:\nпервое\nвторое*»: <b>да</b>+(100) | нет"},
         {}},
        {"::Н::[moodle]Первая строка\nвторая <b>жирная</b>{T}",
         {": Н kind 1 «Первая строка\nвторая жирная»: Верно+(100) | Неверно"},
         {}},
        {"::П::[plain]a <b> b{F}", {": П kind 1 «a <b> b»: Верно | Неверно+(100)"}, {}},
        {"::Пары::[html]Сопоставьте <b>пары</b>.{\n=[html]<i>Форум</i> -> обсуждение\n=[markdown]**Вики** -> "
         "страницы\n= -> чат\n}",
         {": Пары kind 4 «Сопоставьте пары.»: Форум→1 | Вики→2 // обсуждение | страницы | чат"},
         {}},
        // the missing-word form, with and without text after the braces
        {"Grant is {~buried =entombed ~living} in Grant's tomb.",
         {": Grant is _____ in Grant's tomb. kind 1 «Grant is _____ in Grant's tomb.»: buried | entombed+(100) | "
          "living"},
         {}},
        {"::Где::Кто похоронен в {~Москве =Петербурге}?",
         {": Где kind 1 «Кто похоронен в _____?»: Москве | Петербурге+(100)"},
         {}},
        // a typed answer without its "=", and "{true}" that the source takes as a typed answer
        {"::Ст::Столица Франции? {Париж#Верно}", {": Ст kind 3 «Столица Франции?»: Париж"}, {}},
        {"::Ис::Истина? {true}", {": Ис kind 3 «Истина?»: true"}, {}},
        // "->" in a choice is text; two answer blocks are skipped, the next question taken
        {"::Стрелка::Что значит? {=a->b ~c}\n\n::Два блока::{=a ~b} и {=c ~d}\n\n::Дальше::Да? {T}",
         {": Стрелка kind 1 «Что значит?»: a->b+(100) | c", ": Дальше kind 1 «Да?»: Верно+(100) | Неверно"},
         {"skipped\tquestion 2 «Два блока» (line 3): more than one answer block or a \"{\" inside one (write \\{ for "
          "the character)"}},
        // categories: an id number, a question on the lines after it, "//" inside a name
        {"$CATEGORY: $system$/top/Раз//два [id:<c1>]\n::В::Текст{T}",
         {"$system$/top/Раз//два: В kind 1 «Текст»: Верно+(100) | Неверно"},
         {}},
        // the old export's picture field; pictures inside answers; a picture that is not there
        {xml +
             "<question type=\"truefalse\"><name><text>Старый</text></name>\n"
             "<questiontext format=\"html\"><text>Верно?</text></questiontext>\n<image>p.png</image>\n"
             "<image_base64>" +
             pic +
             "</image_base64>\n<answer fraction=\"100\"><text>true</text></answer>\n"
             "<answer fraction=\"0\"><text>false</text></answer></question></quiz>",
         {": Старый kind 1 «Верно?»: Верно+(100) | Неверно [picture]"},
         {}},
        {xml +
             "<question type=\"multichoice\"><name><text>Ответы</text></name>\n"
             "<questiontext format=\"markdown\"><text>Какой **рисунок**?</text></questiontext>\n"
             "<answer fraction=\"100\" format=\"html\"><text><![CDATA[Первый <img src=\"@@PLUGINFILE@@/a.png\">]]>"
             "</text><file name=\"a.png\" encoding=\"base64\">" +
             pic +
             "</file></answer>\n<answer fraction=\"0\" format=\"html\"><text><![CDATA[Второй <img "
             "src=\"@@PLUGINFILE@@/b.png\">]]></text><file name=\"b.png\" encoding=\"base64\">" +
             pic +
             "</file></answer>\n<answer fraction=\"0\" format=\"html\"><text><![CDATA[Третий <img "
             "src=\"@@PLUGINFILE@@/нет.png\">]]></text></answer></question></quiz>",
         {": Ответы kind 1 «Какой рисунок?»: Первый+(100) | Второй | Третий [picture]"},
         {"note\tquestion 1 «Ответы» (line 3): the picture нет.png is not in the file or is no image: left out",
          "note\tquestion 1 «Ответы» (line 3): only the first picture is shown; 1 more left out"}},
        // categories of every context, with descriptions and id numbers holding HTML characters
        {xml + "<question type=\"category\"><category><text>$course$/top/Раз/Два</text></category>"
               "<info format=\"html\"><text><![CDATA[<p>Описание &amp; ещё</p>]]></text></info>"
               "<idnumber>a&lt;b&amp;c</idnumber></question>\n"
               "<question type=\"truefalse\"><name><text>Один</text></name><questiontext><text>Т</text>"
               "</questiontext><answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false"
               "</text></answer></question>\n"
               "<question type=\"category\"><category><text>$system$/top/Общие</text></category></question>\n"
               "<question type=\"shortanswer\"><name><text>Два</text></name><questiontext><text>Т</text>"
               "</questiontext><answer fraction=\"100\"><text>да</text></answer></question>\n"
               "</quiz>",
         {"$course$/top/Раз/Два: Один kind 1 «Т»: Верно+(100) | Неверно", "$system$/top/Общие: Два kind 3 «Т»: да"},
         {}},
    };
    // Every content is a file of its own, so question and line numbers start anew in each case.
    for (const Case& c : cases) {
        try {
            const bank::Bank b = bank::readAny(c.content.toUtf8());
            EXPECT_EQ(describeAll(b), c.questions) << c.content.toStdString();
            EXPECT_EQ(reports(b), c.reports) << c.content.toStdString();
        } catch (const bank::Error& e) {
            // A refusal is a failure in this test whatever its message, because one odd question
            // must not cost the user the rest of the file.
            ADD_FAILURE() << c.content.toStdString() << "\n refused: " << e.message().toStdString();
        }
    }
    // A doubled slash is a slash within a name and not a separator, so the last part here is
    // "Раз/два" and not "два".
    EXPECT_EQ(bank::categoryTitle(QStringLiteral("$system$/top/Раз//два")), QStringLiteral("Раз/два"));
    // The number asks for that many parts from the end. The doubled slash does not count as a
    // boundary, so the two parts are "Раз/два" and "Три".
    EXPECT_EQ(bank::categoryTitle(QStringLiteral("$course$/Раз//два/Три"), 2), QStringLiteral("Раз/два/Три"));
}

// The accepted texts made from the source's answers match what the source gives full marks.
TEST(BankRules, AcceptedTextsMatchAsTheSourceWildcardDoes) {
    struct Case {
        // The answer is written as in the source, where a bare * matches any run of characters,
        // even an empty one, and \* is a plain star.
        const char* answer;
        const char* typed;
        bool right;
    } cases[] = {
        {"Петер*", "Петербург", true},
        {"Петер*", "Петер", true},
        {"Петер*", "Питер", false},
        {"*град", "Волгоград", true},
        {"a?b", "a?b", true},
        {"a?b", "axb", false},
        {"#1", "#1", true},
        {"#1", "51", false},
        {"[1]", "[1]", true},
        {"[1]", "1", false},
        {"5\\*3", "5*3", true},
        {"5\\*3", "5x3", false},
        {"[!a]", "[!a]", true},
        {"[!a]", "b", false},
        {"a-z", "a-z", true},
        {"C++ & C#", "c++ & c#", true},
        {"Ёж", "ёж", true},
    };
    for (const Case& c : cases) {
        // The answer passes through two languages: acceptedText rewrites the source's wildcard as
        // a pattern, and likeMatch applies it. Signs that are special only in the second, such as
        // ?, # and [, must be bracketed on the way. Otherwise a?b would accept "axb", and #1 would
        // accept "51".
        const QString pattern = bank::acceptedText(QString::fromUtf8(c.answer));
        // Both sides are raised to upper case first, which is what makes "ёж" match "Ёж" and "c++
        // & c#" match "C++ & C#".
        EXPECT_EQ(exam::likeMatch(exam::upperRu(QString::fromUtf8(c.typed)), exam::upperRu(pattern)), c.right)
            << c.answer << " / " << c.typed << " -> " << pattern.toStdString();
    }
}

TEST(BankRules, HtmlBecomesPlainTextAndCategoriesBecomeTitles) {
    // Paragraphs, breaks and list items become line breaks, and runs of spaces shrink to one. What
    // is not valid markup must survive as typed: an unknown entity, an &amp without its semicolon,
    // and a "<" that opens no tag. The content of a style element vanishes with its tags.
    const QPair<const char*, const char*> html[] = {
        {"<p>Первая&nbsp;строка</p><p>Вторая<br/>третья</p>", "Первая строка\nВторая\nтретья"},
        {"&laquo;Тест&raquo; &#8212; &#x416;&amp;&lt;b&gt;", "«Тест» — Ж&<b>"},
        {"<ul><li>один</li><li>два</li></ul>", "один\nдва"},
        {"a &unknown; b &amp", "a &unknown; b &amp"},
        {"<style>p {color: red}</style>Текст  с   пробелами", "Текст с пробелами"},
        {"x < y", "x < y"},
    };
    for (const auto& [in, want] : html)
        EXPECT_EQ(bank::htmlToText(QString::fromUtf8(in)), QString::fromUtf8(want)) << in;

    // Without a number the title is the last part alone.
    EXPECT_EQ(bank::categoryTitle(QStringLiteral("$course$/Iota/Kappa")), QStringLiteral("Kappa"));
    EXPECT_EQ(bank::categoryTitle(QStringLiteral("$course$/Iota/Kappa"), 2), QStringLiteral("Iota/Kappa"));
    // The leading $course$ and top are no part of a title, so asking for five parts of this path
    // yields the two that remain.
    EXPECT_EQ(bank::categoryTitle(QStringLiteral("$course$/top/Iota/Kappa"), 5), QStringLiteral("Iota/Kappa"));
    // Nothing is left once the context and top are removed, so the title is empty and callers must
    // be ready for that.
    EXPECT_EQ(bank::categoryTitle(QStringLiteral("$course$/top")), QString());
    // Rounding is to the nearest whole number with halves going away from zero on both sides: 12.5
    // gives 13 and -12.5 gives -13. Rounding halves upwards would give -12 for the second.
    for (const auto& [f, p] : {QPair<double, int>{50, 50},
                               {-100, -100},
                               {33.33333, 33},
                               {-33.33333, -33},
                               {66.66667, 67},
                               {12.5, 13},
                               {-12.5, -13}})
        EXPECT_EQ(bank::percentPoints(f), p) << f;
}

TEST(BankRules, MultipleChoiceRules) {
    // The raw question is built by hand and mapped directly, so these rules are tested without any
    // file format. The options are named 1, 2, 3 by position, and the result joins the mapped
    // question, or "none", with the reports.
    auto map = [](bool single, QVector<double> fractions) {
        bank::RawQuestion q;
        q.type = QStringLiteral("multichoice");
        q.number = 1;
        q.name = QStringLiteral("В");
        q.text = QStringLiteral("Текст");
        q.single = single;
        for (int i = 0; i < fractions.size(); ++i)
            q.answers << bank::RawAnswer{QString::number(i + 1), fractions[i], 0};
        bank::Bank b;
        bank::mapQuestion(q, b);
        QString s = b.questions.isEmpty() ? QStringLiteral("none") : describe(b.questions[0]);
        // The text of a report is used without its place, because a hand-made question stands on
        // no line.
        for (const bank::Report& r : b.reports) s += QStringLiteral(" / ") + r.text;
        return s;
    };
    // With a single choice the full-marks option alone is right; the one at 50 % keeps its points
    // but has no plus sign.
    EXPECT_EQ(map(true, {100, 50, 0}), QStringLiteral("В kind 1 «Текст»: 1+(100) | 2(50) | 3"));
    // A question with one choice needs exactly one answer at full marks. Two are refused here and
    // none on the next line, since either would leave the right answer undecided.
    EXPECT_EQ(map(true, {100, 100}), QStringLiteral("none / 2 answers give full marks where only one is chosen"));
    EXPECT_EQ(map(true, {50, 0}), QStringLiteral("none / no answer gives full marks"));
    // Several choices are allowed by the source, but only one option has a positive fraction, so
    // the question becomes kind 1.
    EXPECT_EQ(map(false, {100, -50}), QStringLiteral("В kind 1 «Текст»: 1+(100) | 2(-50)"));
    EXPECT_EQ(map(false, {50, 50, -100}), QStringLiteral("В kind 2 «Текст»: 1+(50) | 2+(50) | 3(-100)"));
    // Fractions that do not reach 100 % are reported and not corrected: 50 + 30 = 80, and both
    // options still count as right.
    EXPECT_EQ(
        map(false, {50, 30, -100}),
        QStringLiteral(
            "В kind 2 «Текст»: 1+(50) | 2+(30) | 3(-100) / the positive fractions add up to 80 %; here the answer "
            "is right when every option with a positive fraction is ticked and no other"));
    // An option at 0 % costs nothing in the source but spoils the answer here, so the question is
    // taken with a note that names the option.
    EXPECT_EQ(map(false, {50, 50, 0}),
              QStringLiteral(
                  "В kind 2 «Текст»: 1+(50) | 2+(50) | 3 / option «3» has 0 %: ticking it as well is wrong here (the "
                  "source does not lower the mark)"));
    EXPECT_EQ(map(false, {0, -100}), QStringLiteral("none / no answer gives marks"));
    // The limit depends on the kind: nine options are one too many for a single choice, whereas
    // the multiple choice on the next line fails at ten.
    EXPECT_EQ(map(true, {100, 0, 0, 0, 0, 0, 0, 0, 0}), QStringLiteral("none / 9 options, the answer screen holds 8"));
    EXPECT_EQ(map(false, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}),
              QStringLiteral("none / 10 options, the answer screen holds 9"));
}

TEST(BankRules, AWrongFileNamesTheQuestionAndTheLine) {
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<quiz>\n");
    const QPair<QString, QString> cases[] = {
        {head + "<question "
                "type=\"truefalse\"><name><text>Один</text></name>\n<questiontext><text>Т</text></questiontext>\n"
                "<answer fraction=\"100\"><text>true</text></answer>\n<answer "
                "fraction=\"0\"><text>false</text></answer></question>\n"
                "<question "
                "type=\"multichoice\"><name><text>Два</text></name>\n<questiontext><text>Т</text></questiontext>\n"
                "<answer fraction=\"много\"><text>a</text></answer></question></quiz>",
         "question 2 «Два», line 9: the fraction \"много\" is not a number"},
        {head + "<question type=\"multichoice\"><name><text>Раз</text></name>\n<questiontext><text>Т</text>\n"
                "<answer fraction=\"100\"><text>a</text></answer></question></quiz>",
         "question 1, line 5: the XML is not well-formed"},
        {head + "<question "
                "type=\"multichoice\"><name><text>Пусто</text></name>\n<questiontext><text>Т</text></questiontext>\n"
                "<answer fraction=\"100\"><text>a</text></answer>\n<answer fraction=\"0\"><text> "
                "</text></answer></question></quiz>",
         "question 1 «Пусто», line 3: answer 2 has no text"},
        {"::Первый::Вопрос {=да ~нет}\n\n// комментарий\n::Второй::Незакрытый {=да ~нет\n",
         "question 2 «Второй», line 4: an answer block without its closing \"}\""},
        {"::Вес::Вопрос {~%много%да =нет}\n",
         "question 1 «Вес», line 1: the weight %много%да is not a number between percent signs"},
        {"::Число::Сколько? {#сорок}\n", "question 1 «Число», line 1: the answer сорок is not a number"},
        {"::Пары::Сопоставьте {=a -> b =c}\n",
         "question 1 «Пары», line 1: a matching pair must be written \"=left -> right\""},
    };
    // Only the beginning of the message is compared, so a reason may go on with details without
    // breaking the test.
    for (const auto& [content, want] : cases) {
        try {
            // The result is discarded on purpose; what counts is the exception.
            bank::readAny(content.toUtf8());
            ADD_FAILURE() << "no error for " << want.toStdString();
        } catch (const bank::Error& e) {
            EXPECT_TRUE(e.message().startsWith(want)) << e.message().toStdString() << "\nwanted " << want.toStdString();
        }
    }
}

// Files in an encoding of their own, mixed or damaged: the roster and GIFT readers take each
// whole encoding, and a file that is UTF-8 with bad bytes is refused at the line of the first.
TEST(BankBadInput, EncodingsOfRostersAndBanks) {
    // The first line of the cp1251 sample is in capitals because the pair "МЁ" is what makes the
    // bytes ambiguous.
    const QByteArray cp1251 = textcodec::toCp1251(QStringLiteral("СЕМЁНОВ;Иван;Петрович;ИС-11\n"));
    // This guards the sample itself: without the pair CC A8 the case would no longer show that one
    // valid UTF-8 sequence is not enough to take a file for UTF-8.
    ASSERT_TRUE(cp1251.contains("\xCC\xA8"));  // "МЁ" is a valid UTF-8 sequence by chance
    const QByteArray utf8 = QStringLiteral("Семёнов;Иван;Петрович;ИС-11\nОрлова;Анна;Ивановна;ИС-11\n").toUtf8();
    // In the UTF-16 sample the length 18 is nine characters, the line break included, at two bytes
    // each, and the two bytes before them are the byte order mark.
    struct Case {
        QByteArray content;
        QString family;  // of the first line; "" refused
        int line;        // the line named when refused
    } cases[] = {
        {utf8, QStringLiteral("Семёнов"), 0},
        {cp1251, QStringLiteral("СЕМЁНОВ"), 0},
        {QByteArray("\xEF\xBB\xBF") + utf8, QStringLiteral("Семёнов"), 0},
        {QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(QStringLiteral("Ёж;А;Б;В\n").utf16()), 18),
         QStringLiteral("Ёж"), 0},
        // UTF-8 with one byte of another encoding on the third line
        {utf8 + QByteArray("\xC1\xEE\xE1;") + QStringLiteral("Иван;Петрович;ИС-11\n").toUtf8(), QString(), 3},
        {utf8 + utf8 + QByteArray("Ли\xFF;А;Б;В\n"), QString(), 5},
    };
    for (const Case& c : cases) {
        try {
            const QVector<admin::RosterLine> lines = admin::readRoster(c.content);
            // value(0) gives an empty line when nothing was read, so the comparison cannot run out
            // of bounds. A file that should have been refused but was read fails here as well,
            // because its first family name is not empty.
            EXPECT_EQ(lines.value(0).family, c.family) << c.content.toHex().toStdString();
        } catch (const bank::Error& e) {
            // An empty expected name marks the cases that must be refused; a refusal of any other
            // file fails at this line.
            EXPECT_TRUE(c.family.isEmpty()) << e.message().toStdString();
            EXPECT_EQ(e.line, c.line);
            EXPECT_TRUE(e.text.contains(QStringLiteral("mixes encodings"))) << e.message().toStdString();
        }
    }
    // GIFT by the same rule.
    const bank::Bank b = bank::readAny(textcodec::toCp1251(QStringLiteral("::Ёлка::Ёлка зелёная? {T}\n")));
    // The bank must hold its question before it is indexed, so this check stops the test instead
    // of merely recording a failure.
    ASSERT_EQ(b.questions.size(), 1);
    EXPECT_EQ(b.questions[0].name, QStringLiteral("Ёлка"));
    try {
        // The byte 0x93 cannot begin a UTF-8 character, while the Cyrillic letters around it are
        // proper UTF-8, so the file belongs to neither encoding. It replaces the quotes on the
        // third line.
        bank::readAny(QStringLiteral("::Раз::Да? {T}\n\n::Два::Ещё \"да\"? {T}\n").toUtf8().replace("\"", "\x93"));
        ADD_FAILURE() << "a mixed GIFT file was read";
    } catch (const bank::Error& e) {
        // The message starts with the line and names no question.
        EXPECT_EQ(e.message().left(8), QStringLiteral("line 3: "));
    }
}

// XML that would exhaust the reader: nesting far past any question bank is refused before it is
// read, an invalid byte is named at its own line and question.
TEST(BankBadInput, DeepXmlAndInvalidBytesAreNamedNotFatal) {
    const QByteArray head = "<?xml version=\"1.0\"?>\n<quiz>\n";
    QByteArray inQuestion = head + "<question type=\"essay\"><name><text>Глубоко</text></name>\n";
    // Far above the limit of 64. A reader that descends by recursion could run out of stack at
    // this depth and take the whole test program down.
    const int levels = 200000;
    // Every element is closed again, so the XML is well-formed and depth is the only ground for
    // refusing it.
    inQuestion += QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) + "</question></quiz>";
    // The same depth outside any question: the message can name the line but no question.
    const QByteArray outside =
        head + QByteArray("<b>").repeated(levels) + QByteArray("</b>").repeated(levels) + "</quiz>";
    const QByteArray invalid = head +
                               "<question type=\"truefalse\"><name><text>Раз</text></name><questiontext><text>Т</text>"
                               "</questiontext><answer fraction=\"100\"><text>true</text></answer><answer "
                               "fraction=\"0\"><text>false</text></answer></question>\n"
                               "<question type=\"category\"><category><text>К</text></category></question>\n"
                               "<question type=\"truefalse\">\n<name><text>Два</text></name>\n<questiontext><text>Т\xE9"
                               "</text></questiontext></question></quiz>";
    const QPair<QByteArray, QString> cases[] = {
        {inQuestion, "question 1, line 4: the XML is nested deeper than 64 levels"},
        {outside, "line 3: the XML is nested deeper than 64 levels"},
        {invalid, "question 2 «Два», line 7: the byte 0xE9 is not UTF-8"},
    };
    for (const auto& [content, want] : cases) {
        try {
            bank::readAny(content);
            ADD_FAILURE() << "no error for " << want.toStdString();
        } catch (const bank::Error& e) {
            EXPECT_TRUE(e.message().startsWith(want)) << e.message().toStdString() << "\nwanted " << want.toStdString();
        }
    }
}

// QTI 2.1 and 3.0 packages of our own fixtures: every mapped interaction becomes its kind, every
// other one is skipped with its reason, in both versions alike; a single item file is read too.
TEST(BankQti, EveryInteractionOfBothVersionsIsMappedOrSkipped) {
    // The order matters: items are numbered by their place in this list, so "text" is question 3
    // and "regex" question 15 in the reports below.
    const QStringList names{"choice1", "choice2", "text",    "match",  "order", "associate", "hotspot", "extended",
                            "upload",  "slider",  "drawing", "custom", "rules", "pattern",   "regex"};
    // The title given to the package's test becomes the category of each question. In the last one
    // the class [Сс], the * and ## remain working pattern signs, unlike the bracketed signs of a
    // plain answer.
    const QStringList questions{
        "Тест QTI: Столица kind 1 «Какой город — столица России?\nВыберите один.»: Казань | Москва+(100) | Омск "
        "[picture]",
        "Тест QTI: Простые kind 2 «Какие числа простые?»: 2+(50) | 3+(50) | 4(-50)",
        "Тест QTI: Река kind 3 «Петербург стоит на реке _____.»: Нева | нева",
        "Тест QTI: Столицы стран kind 4 «Сопоставьте страны и столицы.»: Франция→1 | Италия→2 // Париж | Рим | "
        "Берлин",
        "Тест QTI: Сутки kind 5 «Расположите части суток по порядку.»: Утро | День | Вечер",
        "Тест QTI: Образец kind 3 «Город? _____»: [Сс]анкт-* | Питер | ##",
    };
    const QStringList said{
        "dropped\tquestion 3 «Река» (line 2): answer «Волга» (50 %) is not an accepted text: only full-marks "
        "answers are",
        "note\tquestion 3 «Река» (line 2): the source compares letter case; here answers are compared without case",
        "skipped\tquestion 6 «Пары» (line 2): the interaction associateInteraction has no counterpart here (its pairs "
        "are undirected)",
        "skipped\tquestion 7 «Точка» (line 2): the interaction hotspotInteraction has no counterpart here",
        "skipped\tquestion 8 «Сочинение» (line 2): the interaction extendedTextInteraction has no counterpart here "
        "(an extended text is marked by hand)",
        "skipped\tquestion 9 «Файл» (line 2): the interaction uploadInteraction has no counterpart here (a file "
        "upload is marked by hand)",
        "skipped\tquestion 10 «Ползунок» (line 2): the interaction sliderInteraction has no counterpart here (a "
        "slider has no counterpart here)",
        "skipped\tquestion 11 «Рисунок» (line 2): the interaction drawingInteraction has no counterpart here (a "
        "drawing is marked by hand)",
        "skipped\tquestion 12 «Своё» (line 2): the interaction customInteraction has no counterpart here",
        "skipped\tquestion 13 «Свои правила» (line 2): its response processing is its own (not match_correct or "
        "map_response)",
        "note\tquestion 14 «Образец» (line 2): the source compares letter case; here answers are compared without "
        "case",
        "skipped\tquestion 15 «Выражение» (line 2): the pattern (ab)+ has no exact counterpart here",
    };
    // Both versions are held to the same two lists, so a difference between them in questions,
    // reports or order fails the test. The trace tells which version it was.
    for (const char* version : {"2.1", "3.0"}) {
        SCOPED_TRACE(version);
        const bank::Bank b = bank::readAny(
            qti::package(names, QString::fromLatin1(version), QStringLiteral("Тест QTI"), banks::picturePng()));
        EXPECT_EQ(b.format, QStringLiteral("qti"));
        EXPECT_EQ(describeAll(b), questions);
        EXPECT_EQ(reports(b), said);
        // Stops here if nothing was read; the lines below index the first question.
        ASSERT_FALSE(b.questions.isEmpty());
        EXPECT_EQ(b.questions[0].picture, banks::picturePng());
        EXPECT_EQ(b.questions[0].pictureAlt, QStringLiteral("Карта России"));
    }
    // Without a test the package's title names the test; a single item file is read alone.
    const bank::Bank untitled =
        bank::readAny(qti::package({"order"}, QStringLiteral("3.0"), QString(), banks::picturePng()));
    // The empty test title makes the package's own title, "Пакет", the category.
    EXPECT_EQ(describeAll(untitled),
              QStringList{"Пакет: Сутки kind 5 «Расположите части суток по порядку.»: Утро | День | Вечер"});
    // The second file is the first one converted to 3.0, so both must give the same question.
    // Outside a package there is no title to take a category from, hence the leading ": ".
    for (const QString& item : {qti::items21()["match"], qti::qti30(qti::items21()["match"])}) {
        const bank::Bank one = bank::readAny(item.toUtf8());
        EXPECT_EQ(describeAll(one), QStringList{": Столицы стран kind 4 «Сопоставьте страны и столицы.»: Франция→1 | "
                                                "Италия→2 // Париж | Рим | Берлин"});
    }
}

// Packages that would harm or exhaust the reader are refused with a message, never unpacked.
TEST(BankQti, BadPackagesAreRefused) {
    // The manifest lists one item, a.xml. Other entries in the packages below are not mentioned in
    // it, and they are checked all the same.
    const QByteArray manifest =
        "<manifest><resources><resource type=\"imsqti_item_xmlv2p1\" href=\"a.xml\"/>"
        "</resources></manifest>";
    // The item itself is good, so each refusal comes from the one thing changed around it or in
    // it.
    const QByteArray item = qti::items21()["order"].toUtf8();
    // A bare item file instead of a package; its limit is 128 levels, twice that of the Moodle
    // reader.
    QByteArray deep = "<assessmentItem title=\"x\"><itemBody>";
    deep +=
        QByteArray("<div>").repeated(200000) + QByteArray("</div>").repeated(200000) + "</itemBody></assessmentItem>";
    // The first package holds 50 MiB of one repeated letter, which shrinks to almost nothing when
    // packed. Paths are checked in two places, in the names of the entries and in the links of the
    // manifest. In the last case the two bytes of one letter are replaced by two invalid ones, and
    // the message names the file inside the package along with the line.
    const QPair<QByteArray, QString> cases[] = {
        {qti::zipOf({{"imsmanifest.xml", manifest}, {"a.xml", item}, {"big.bin", QByteArray(50 << 20, 'x')}}),
         "refused as a zip bomb"},
        {qti::zipOf({{"imsmanifest.xml", manifest}, {"../a.xml", item}}),
         "the package's entry ../a.xml points outside it"},
        {qti::zipOf({{"imsmanifest.xml", manifest}, {"/etc/a.xml", item}}), "points outside it"},
        {qti::zipOf({{"imsmanifest.xml", QByteArray(manifest).replace("a.xml", "../../a.xml")}, {"a.xml", item}}),
         "the resource ../../a.xml points outside the package"},
        {deep, "the XML is nested deeper than 128 levels"},
        {QByteArray("PK\x03\x04 imsmanifest.xml, but no zip"), "the package is not a zip file it can read"},
        {qti::zipOf({{"imsmanifest.xml", manifest}, {"a.xml", QByteArray(item).replace("Вечер", "Веч\xFF\xFFр")}}),
         "question 1, line 6: a.xml: the byte 0xFF is not UTF-8"},
    };
    for (const auto& [content, want] : cases) {
        try {
            bank::readAny(content);
            ADD_FAILURE() << "no error for " << want.toStdString();
        } catch (const bank::Error& e) {
            // The reason may stand anywhere in the message, since some cases put a question, a
            // line or a file name before it.
            EXPECT_TRUE(e.message().contains(want)) << e.message().toStdString() << "\nwanted " << want.toStdString();
        }
    }
    // An item too large is skipped, the others taken; 10,000 items are read one at a time.
    QMap<QString, QByteArray> files{{"big.xml", QByteArray(17 << 20, ' ')}};
    // The large item is listed first, so its report is the first one, which the check at the end
    // relies on.
    QByteArray many = "<manifest><resources><resource type=\"imsqti_item_xmlv2p1\" href=\"big.xml\"/>";
    for (int i = 0; i < 10000; ++i) {
        const QString n = QStringLiteral("i%1.xml").arg(i);
        many += "<resource type=\"imsqti_item_xmlv2p1\" href=\"" + n.toUtf8() + "\"/>";
        // The same item is stored under 10,000 names, so the count alone tells whether each entry
        // was read.
        files.insert(n, item);
    }
    files.insert("imsmanifest.xml", many + "</resources></manifest>");
    const bank::Bank b = bank::readAny(qti::zipOf(files));
    // All the small items arrive although the one before them was too large: its size costs that
    // item and not the package.
    EXPECT_EQ(b.questions.size(), 10000);
    // Without a report the next check would read past the end of the list.
    ASSERT_FALSE(b.reports.isEmpty());
    // 17 << 20 is 17825792 bytes, and the limit of 16777216 is 16 << 20.
    EXPECT_TRUE(
        b.reports[0].line_().contains(QStringLiteral("the item's file holds 17825792 bytes, more than 16777216")))
        << b.reports[0].line_().toStdString();
}

}  // namespace
