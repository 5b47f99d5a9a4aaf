/*
 * Builds in memory the sample input that both the rule tests and the screen tests pass to the bank
 * reader. The XML bank embeds the generated picture as base64, while the GIFT bank comes back as a
 * string that the caller turns into UTF-8. Nothing is shared between calls, so a test can request
 * the picture again and compare it with what was imported. The tests quote question numbers and
 * line numbers from these texts: a line or question inserted in the middle changes the expected
 * reports of everything after it.
 */
#pragma once
// The small question banks the import tests read: a Moodle XML file with every type we take
// (and some we do not), an embedded picture, HTML entities and Cyrillic; a GIFT file with every
// construct of that format. Each question stands in a category of its own, so each becomes a
// test of one question that the screens can be asked about alone.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace banks {

// A 40 x 30 picture, red above, blue below.
inline QByteArray picturePng() {
    // The colours change at row 15, so a single pixel tells which half it came from: the screen
    // test samples x 5, y 25 and expects blue.
    QImage img(40, 30, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels. Without this fill the upper half, which the loop
    // below does not touch, would be random, and two calls could give different bytes.
    img.fill(Qt::red);
    for (int y = 15; y < 30; ++y)
        for (int x = 0; x < 40; ++x) img.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray bytes;
    // The buffer writes into the array through the pointer, so the array has to be declared first
    // and outlive it.
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    // The format is named because a device, unlike a file name, has no suffix from which it could
    // be derived.
    img.save(&b, "PNG");
    return bytes;
}

// A category entry applies to the questions that follow it until the next one. «Сорок два» and
// «Пи» share a category, but the second is skipped for its tolerance, so that test too ends up
// with one question.
inline QByteArray moodleXml() {
    // The raw string starts right at the XML declaration, which must be the first thing in a
    // document, and keeps backslashes as typed, so the reader sees "5\*3". The picture is referred
    // to as map%201.png but stored as "map 1.png", so the name must be percent-decoded to be
    // found. "&amp;amp;" is unescaped twice, first by XML and then as HTML, and ends as "&". In
    // the ordering question the fractions are positions 1, 2 and 3, not percentages.
    QString x = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<quiz>
<!-- question: 0  -->
  <question type="category">
    <category><text>$course$/top/География/Столицы</text></category>
  </question>
  <question type="multichoice">
    <name><text>Столица</text></name>
    <questiontext format="html">
      <text><![CDATA[<p>Какой город&nbsp;&mdash; столица <b>России</b>?</p><p><img src="@@PLUGINFILE@@/map%201.png" alt="карта" width="40"></p>]]></text>
      <file name="map 1.png" path="/" encoding="base64">PICTURE</file>
    </questiontext>
    <single>true</single>
    <answer fraction="100" format="html"><text><![CDATA[<p>Москва</p>]]></text></answer>
    <answer fraction="0" format="html"><text>Казань</text></answer>
    <answer fraction="-50" format="html"><text>Париж &amp;amp; Лион</text></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Математика/Чётные</text></category>
  </question>
  <question type="multichoice">
    <name><text>Чётные</text></name>
    <questiontext format="html"><text><![CDATA[Какие числа &laquo;чётные&raquo;?]]></text></questiontext>
    <single>false</single>
    <answer fraction="50"><text>2</text></answer>
    <answer fraction="50"><text>4</text></answer>
    <answer fraction="-100"><text>3</text></answer>
    <answer fraction="-33.33333"><text>5</text></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Логика</text></category>
  </question>
  <question type="truefalse">
    <name><text>Земля</text></name>
    <questiontext format="moodle_auto_format"><text>Земля вращается
вокруг Солнца.</text></questiontext>
    <answer fraction="100"><text>true</text></answer>
    <answer fraction="0"><text>false</text></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Слова</text></category>
  </question>
  <question type="shortanswer">
    <name><text>Нева</text></name>
    <questiontext format="html"><text>Какой город стоит на Неве?</text></questiontext>
    <usecase>1</usecase>
    <answer fraction="100"><text>Санкт-Петербург</text></answer>
    <answer fraction="100"><text>Петер*</text></answer>
    <answer fraction="50"><text>Ленинград</text></answer>
    <answer fraction="0"><text>*</text></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Знаки</text></category>
  </question>
  <question type="shortanswer">
    <name><text>Знаки</text></name>
    <questiontext format="html"><text>Что напечатает программа?</text></questiontext>
    <usecase>0</usecase>
    <answer fraction="100"><text>a?b#[1]</text></answer>
    <answer fraction="100"><text>5\*3</text></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Числа</text></category>
  </question>
  <question type="numerical">
    <name><text>Сорок два</text></name>
    <questiontext format="html"><text><![CDATA[Сколько будет 6 &times; 7?]]></text></questiontext>
    <answer fraction="100"><text>42</text><tolerance>0</tolerance></answer>
    <answer fraction="0"><text>*</text><tolerance>0</tolerance></answer>
  </question>
  <question type="numerical">
    <name><text>Пи</text></name>
    <questiontext format="html"><text>Число пи с точностью до сотых?</text></questiontext>
    <answer fraction="100"><text>3.14</text><tolerance>0.01</tolerance></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Iota/Kappa</text></category>
  </question>
  <question type="matching">
    <name><text>Столицы стран</text></name>
    <questiontext format="html"><text>Сопоставьте страны и столицы.</text></questiontext>
    <subquestion format="html"><text>Франция</text><answer><text>Париж</text></answer></subquestion>
    <subquestion format="html"><text>Италия</text><answer><text>Рим</text></answer></subquestion>
    <subquestion format="html"><text>Испания</text><answer><text>Мадрид</text></answer></subquestion>
    <subquestion format="html"><text></text><answer><text>Берлин</text></answer></subquestion>
  </question>
  <question type="category">
    <category><text>$course$/top/Lambda/Kappa</text></category>
  </question>
  <question type="ordering">
    <name><text>Сутки</text></name>
    <questiontext format="html"><text>Расположите части суток по порядку.</text></questiontext>
    <selecttype>ALL</selecttype>
    <selectcount>0</selectcount>
    <answer fraction="1.0000000" format="html"><text>Утро</text></answer>
    <answer fraction="2.0000000" format="html"><text>День</text></answer>
    <answer fraction="3.0000000" format="html"><text>Вечер</text></answer>
  </question>
  <question type="category">
    <category><text>$course$/top/Разное</text></category>
  </question>
  <question type="essay">
    <name><text>Эссе</text></name>
    <questiontext format="html"><text>Опишите свой день.</text></questiontext>
  </question>
  <question type="multianswer">
    <name><text>Пропуски</text></name>
    <questiontext format="html"><text>Столица Франции — {1:SHORTANSWER:=Париж}.</text></questiontext>
  </question>
  <question type="calculated">
    <name><text>Формула</text></name>
    <questiontext format="html"><text>Сколько будет {a} + {b}?</text></questiontext>
    <answer fraction="100"><text>{a}+{b}</text><tolerance>0.01</tolerance></answer>
  </question>
</quiz>
)");
    // The marker word stands in the text once, and replace() would change every occurrence, so it
    // must not be used elsewhere. toBase64() adds no line breaks, so the inserted data does not
    // shift the line numbers of later questions.
    x.replace(QStringLiteral("PICTURE"), QString::fromLatin1(picturePng().toBase64()));
    // The bytes must agree with the encoding named in the XML declaration.
    return x.toUtf8();
}

// Returned as text, not bytes, because the reader takes a byte array and both callers convert it
// themselves.
inline QString gift() {
    // Blank lines separate the questions, so none may be put inside an answer block. The
    // backslashes reach the reader as typed: "\=" and "\:" must turn into plain characters, and
    // "\~\#" into the answer "~#", instead of starting an option or feedback. The last category
    // holds just an essay, written with empty braces, and a description without braces; both are
    // skipped, so no test is made of it.
    return QStringLiteral(R"(// Банк вопросов в формате GIFT.
// Комментарии, заголовки, веса, пары и экранированные знаки.

$CATEGORY: $course$/top/Пропуск

::Могила::Кто похоронен в {~Москве =Петербурге#Верно! ~Казани} вместе с царями?

$CATEGORY: $course$/top/Веса

::Простые::Какие числа простые? {
  ~%50%2
  ~%50%3
  ~%-100%4#Нет, 4 \= 2 × 2
  ####Простое число делится только на 1 и на себя.
}

$CATEGORY: $course$/top/Правда

// true/false
::Лёд::Лёд тонет в воде.{FALSE}

$CATEGORY: $course$/top/Ввод

::Формула::[plain]Чему равно 2\=2? Ответ дайте словом\: {=верно =%50%правда#почти =%0%*}

$CATEGORY: $course$/top/Экран

::Скобки::Как записать множество из 1 и 2? {=\{1, 2\} =\~\#}

$CATEGORY: $course$/top/Число

::Год::В каком году основан Петербург? {#1703}

::Допуск::Сколько будет 10/3? {#3.33:0.01}

::Отрезок::Число от 1 до 5? {#1..5}

$CATEGORY: $course$/top/Пары

::Животные::Кто что ест? {
  =кошка -> рыбу
  =корова -> сено
  =белка -> орехи
}

$CATEGORY: $course$/top/Прочее

::Сочинение::Опишите зиму.{}

Это описание, а не вопрос.
)");
}

}  // namespace banks
