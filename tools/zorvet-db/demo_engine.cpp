// The test-engine part of the demonstration data directory.
#include "zorvet-db/demo_engine.h"
#include "platform/documents_lo.h"
#include "platform/wav.h"
#include "store/codes.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace demo {

namespace {

using builder::OptionSpec;
using builder::QuestionSpec;
using builder::TestSpec;

// The document question is answered from this text: its formula gives 12 / 4 = 3, so a change here
// may need a change in qDocument. Each line break becomes a paragraph in the RTF form.
const QString kDocumentText = QStringLiteral(
    "Закон Ома для участка цепи\n"
    "\n"
    "Сила тока I на участке цепи прямо пропорциональна напряжению U на его концах и обратно "
    "пропорциональна сопротивлению R участка:\n"
    "\n"
    "I = U / R\n"
    "\n"
    "Ток измеряют в амперах (А), напряжение в вольтах (В), сопротивление в омах (Ом).");

// A picture made by code: a red circle beside a blue square.
QByteArray makePicture() {
    QImage img(360, 180, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background must be filled before anything is
    // drawn.
    img.fill(Qt::white);
    {
        // The inner block ends the painter's life, and with it the painting, before the image is
        // saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        // The pen is 2 wide and centred on the outline, so the frame is inset by 1 and shortened
        // by 3 to keep all of the stroke inside the image.
        p.drawRect(1, 1, img.width() - 3, img.height() - 3);
        p.setBrush(QColor(220, 40, 40));
        // The circle spans x 35 to 155 and the square 205 to 325, both y 30 to 150. The caption
        // band starts at y 155, so it stays clear of both.
        p.drawEllipse(QPoint(95, 90), 60, 60);
        p.setBrush(QColor(40, 80, 220));
        p.drawRect(205, 30, 120, 120);
        // Text needs the fonts of a GUI application; without one the shapes alone are drawn.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            p.setPen(Qt::black);
            p.drawText(QRect(0, 155, img.width(), 22), Qt::AlignCenter, QStringLiteral("Рис. 1"));
        }
    }
    QByteArray png;
    // The buffer writes into png itself, so the encoded bytes are there once save() returns.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// A Rich Text document holding the text (non-ASCII as \u escapes); LibreOffice converts it
// like a word-processor document.
QByteArray makeRtf(const QString& text) {
    // Opens the outer RTF group, which the last append closes. Font size is given in half-points,
    // so 28 means 14 points.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28 ";
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += "\\par\n";
        else if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += '\\' + QByteArray(1, char(c.unicode()));
        else if (c.unicode() < 128)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    out += "}\n";
    return out;
}

// The document of the document question: a .doc made by LibreOffice, or an .rtf when
// LibreOffice is missing. Returns the file name.
QString writeDocument(const builder::DataDir& d) {
    const QString doc = QStringLiteral("demo_zakon_oma.doc");
    QString error;
    // The bare file name is returned, without the directory, because it goes into linkvopros and
    // the file lies in the data directory.
    if (platform::makeDocFromText(kDocumentText, d.dir + QLatin1Char('/') + doc, &error)) return doc;
    const QString rtf = QStringLiteral("demo_zakon_oma.rtf");
    QFile f(d.dir + QLatin1Char('/') + rtf);
    if (f.open(QIODevice::WriteOnly)) f.write(makeRtf(kDocumentText));
    return rtf;
}

// Writes the sound into the data directory and returns its bare name for linkvopros. The right
// answer in qMedium describes this tone, so the two must change together.
QString writeMedium(const builder::DataDir& d) {
    const QString name = QStringLiteral("demo_ton.wav");
    QFile f(d.dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly)) f.write(platform::makeWavTone(3000, 440));
    return name;
}

// An ordering item: pornomer holds its right place instead of points, and the item counts as right
// because each one has a place.
OptionSpec place(const QString& text, int alnum, int rightPlace) {
    OptionSpec o;
    o.alotvet = text;
    o.alnum = alnum;
    o.pornomer = rightPlace;
    o.pravilnost = true;
    return o;
}

// Takes the text before the kind, the reverse of builder::question. The number is left for addTest
// to set.
QuestionSpec question(const QString& text, int tipotvet, QVector<OptionSpec> options) {
    QuestionSpec q;
    q.vopros = text;
    q.tipotvet = tipotvet;
    q.options = std::move(options);
    return q;
}

// The questions every demonstration test draws from.
QuestionSpec qCapital() {
    // The points range from 2 for the right answer to -1 for one of the wrong ones, which gives
    // the rating test both gains and losses.
    return question(QStringLiteral("Какой город является столицей России?"), 1,
                    {builder::option(QStringLiteral("Москва"), 1, true, 2),
                     builder::option(QStringLiteral("Санкт-Петербург"), 2, false, 0),
                     builder::option(QStringLiteral("Казань"), 3, false, 0),
                     builder::option(QStringLiteral("Новосибирск"), 4, false, -1)});
}
QuestionSpec qEven() {
    return question(
        QStringLiteral("Какие из этих чисел чётные?"), 2,
        {builder::option(QStringLiteral("2"), 1, true, 1), builder::option(QStringLiteral("3"), 2, false, -1),
         builder::option(QStringLiteral("4"), 3, true, 1), builder::option(QStringLiteral("7"), 4, false, -1),
         builder::option(QStringLiteral("10"), 5, true, 1)});
}
QuestionSpec qVolga() {
    return question(QStringLiteral("Назовите город на Волге, название которого оканчивается на «град»."), 3,
                    {builder::option(QStringLiteral("Волгоград"), 1, true),
                     builder::option(QStringLiteral("*Волгоград"), 2, true)});
}
// The fourth pair repeats left item 1 with a wrong partner, leaving a spare item in the right
// column.
QuestionSpec qCapitals() {
    return question(QStringLiteral("Установите соответствие между странами и их столицами."), 4,
                    {builder::pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Париж"), 1, true),
                     builder::pairOption(QStringLiteral("Италия"), 2, QStringLiteral("Рим"), 2, true),
                     builder::pairOption(QStringLiteral("Испания"), 3, QStringLiteral("Мадрид"), 3, true),
                     builder::pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Берлин"), 4, false)});
}
// Places follow the years, 1703, 1861, 1961 and 2018, so the first listed item has place 3.
QuestionSpec qOrder() {
    return question(QStringLiteral("Расположите события в хронологическом порядке."), 5,
                    {place(QStringLiteral("Полёт Гагарина в космос"), 1, 3),
                     place(QStringLiteral("Основание Санкт-Петербурга"), 2, 1),
                     place(QStringLiteral("Отмена крепостного права"), 3, 2),
                     place(QStringLiteral("Открытие Крымского моста"), 4, 4)});
}
QuestionSpec qPicture() {
    QuestionSpec q = question(QStringLiteral("Какие фигуры изображены на рисунке?"), 1,
                              {builder::option(QStringLiteral("Круг и квадрат"), 1, true, 2),
                               builder::option(QStringLiteral("Треугольник и круг"), 2, false, 0),
                               builder::option(QStringLiteral("Два квадрата"), 3, false, 0)});
    // This value is also what makes addTest store a picture for the question.
    q.tipvopros = 2;
    return q;
}
QuestionSpec qDocument(const QString& file) {
    QuestionSpec q =
        question(QStringLiteral("Прочитайте документ. Чему равна сила тока (в амперах) при напряжении "
                                "12 В и сопротивлении 4 Ом? Введите число."),
                 3, {builder::option(QStringLiteral("3"), 1, true), builder::option(QStringLiteral("3 А"), 2, true)});
    q.tipvopros = 1;
    q.linkvopros = file;
    return q;
}
QuestionSpec qMedium(const QString& file) {
    QuestionSpec q = question(QStringLiteral("Прослушайте запись. Что вы слышите?"), 1,
                              {builder::option(QStringLiteral("Ровный звуковой тон"), 1, true, 1),
                               builder::option(QStringLiteral("Человеческую речь"), 2, false, 0),
                               builder::option(QStringLiteral("Тишину"), 3, false, 0)});
    // A sound is linked in the same way as a document; just the file named in linkvopros differs.
    q.tipvopros = 1;
    q.linkvopros = file;
    return q;
}
QuestionSpec qPrimes() {
    return question(
        QStringLiteral("Отметьте простые числа."), 2,
        {builder::option(QStringLiteral("2"), 1, true, 1), builder::option(QStringLiteral("9"), 2, false, -1),
         builder::option(QStringLiteral("11"), 3, true, 1), builder::option(QStringLiteral("13"), 4, true, 1),
         builder::option(QStringLiteral("15"), 5, false, -1)});
}

int addTest(Demo& demo, const TestSpec& t, const QVector<QuestionSpec>& qs) {
    builder::Writer& w = demo.w;
    const int id = w.test(t);
    int n = 0;
    // Each question is copied, so setting its number leaves the caller's list unchanged. Numbers
    // run from 1 in list order.
    for (QuestionSpec q : qs) {
        q.numvopr = ++n;
        const int vid = w.question(id, q);
        // The picture is stored under the question's id, so the question row must exist first.
        if (q.tipvopros == 2) w.picture(vid, makePicture());
    }
    openToAll(demo, id);
    demo.tests.insert(t.scenario, id);
    demo.notes << QStringLiteral("test\t") + t.scenario;
    return id;
}

// Fields not set here keep the TestSpec defaults, among them the limits 50, 70, 85 and the pass
// limit 60; callers change what their assessment kind needs before addTest writes the row.
TestSpec testSpec(const Demo& demo, const QString& name, int tipcon, int numvop) {
    TestSpec t;
    t.datesozd = demo.now.date();
    t.scenario = name;
    t.scenauthor = QStringLiteral("Демонстрация");
    t.scencomment = QStringLiteral("Демонстрационный тест");
    t.tipcon = tipcon;
    t.numvop = numvop;
    return t;
}

}  // namespace

void fillEngine(Demo& demo, const builder::DataDir& d) {
    // Both files are made before the tests, since their names go into the questions. The name of
    // the document depends on which format could be made.
    const QString doc = writeDocument(d);
    const QString wav = writeMedium(d);

    // Mark: every answer kind and every presentation kind, with the verdict shown and free moves.
    TestSpec mark = testSpec(demo, QStringLiteral("Демонстрация: оценка (все виды вопросов)"), tipcon::Mark, 8);
    mark.naprav = true;
    mark.indik = true;
    mark.criteria3 = 50;
    mark.criteria4 = 70;
    mark.criteria5 = 85;
    // Eight questions, matching the count given to testSpec. The two numbers are kept equal by
    // hand in each test below, so a longer list needs a new count too.
    addTest(demo, mark,
            {qCapital(), qEven(), qVolga(), qCapitals(), qOrder(), qPicture(), qDocument(doc), qMedium(wav)});

    // Pass/fail, random order, with early termination.
    TestSpec pass = testSpec(demo, QStringLiteral("Демонстрация: зачёт"), tipcon::PassFail, 5);
    pass.porvoprosov = 1;
    pass.prevent2 = true;
    pass.criteriazachet = 60;
    addTest(demo, pass, {qCapital(), qEven(), qVolga(), qCapitals(), qOrder()});

    // Rating by points (every option carries points, some negative).
    TestSpec rating = testSpec(demo, QStringLiteral("Демонстрация: рейтинг"), tipcon::Rating, 4);
    rating.indik = true;
    // The four limits rise in equal steps of 20, with the pass limit as the lowest.
    rating.criteriazachet = 20;
    rating.criteria3 = 40;
    rating.criteria4 = 60;
    rating.criteria5 = 80;
    // The right options here are worth 2 + 3 + 3 + 2 = 10 points, and the negative ones add up to
    // -5.
    addTest(demo, rating, {qCapital(), qEven(), qPrimes(), qPicture()});

    // Rating by the positive answers.
    TestSpec positive =
        testSpec(demo, QStringLiteral("Демонстрация: рейтинг по положительным ответам"), tipcon::RatingPositive, 4);
    positive.criteriazachet = 20;
    positive.criteria3 = 40;
    positive.criteria4 = 60;
    positive.criteria5 = 80;
    // Links the same sound file as the first test, so removing that file would affect both.
    addTest(demo, positive, {qCapital(), qEven(), qPrimes(), qMedium(wav)});

    // Rating by squares: partly right answers of several answers, matching and ordering count.
    TestSpec squares = testSpec(demo, QStringLiteral("Демонстрация: рейтинг-квадрат"), tipcon::RatingSquares, 5);
    squares.naprav = true;
    squares.criteria3 = 40;
    squares.criteria4 = 60;
    squares.criteria5 = 80;
    // The list has no single-answer question: two with several answers, then matching, ordering
    // and a typed answer.
    addTest(demo, squares, {qEven(), qPrimes(), qCapitals(), qOrder(), qVolga()});
}

}  // namespace demo
