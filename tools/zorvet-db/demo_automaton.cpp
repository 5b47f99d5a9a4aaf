// The test automaton in the demonstration: a test carrying the marker "Велта", whose start moment
// is a minute after the demo is built, with pauses of one to three seconds per answer and a few
// questions of every answer kind. Highlighted in the catalogue, it starts by itself at that
// moment (or at once, when the moment has passed) and answers itself.
#include "platform/formats.h"
#include "store/codes.h"
#include "zorvet-db/demo.h"

namespace demo {

namespace {
// Sits in an unnamed namespace, so the helper of the same name in demo.cpp does not clash with it
// at link time.
builder::QuestionSpec q(int kind, const QString& text, QVector<builder::OptionSpec> options) {
    builder::QuestionSpec s;
    s.tipotvet = kind;
    s.vopros = text;
    s.options = std::move(options);
    return s;
}
}  // namespace

void fillAutomaton(Demo& demo) {
    const platform::SystemFormats f;  // the system's formats: dd.MM.yyyy H:mm:ss
    const QDateTime at = demo.now.addSecs(60);
    // Both halves come from the shifted moment, so the date rolls over with the time: a demo built
    // on 10.03.2026 at 23:59:30 gives 11.03.2026 0:00:30. The text is made with the system's
    // formats, and the same string goes into the test and into the note.
    const QString moment = f.date(at.date()) + QLatin1Char(' ') + f.time(at.time());

    builder::TestSpec t;
    t.scenario = QStringLiteral("Демонстрация: тест-автомат");
    t.scenauthor = QStringLiteral("Демонстрация");
    t.scencomment = QStringLiteral("Начинается сам в назначенный момент и отвечает наугад.");
    // Replaces the fixed default date of TestSpec, so the creation date agrees with the start
    // moment.
    t.datesozd = demo.now.date();
    t.tipcon = tipcon::Mark;
    t.tipnum = 0;
    // These limits are lower than the TestSpec defaults of 50, 70 and 85; they must stay in rising
    // order.
    t.criteria3 = 40;
    t.criteria4 = 60;
    t.criteria5 = 80;
    t.naprav = true;
    t.indik = true;
    // The heading texts double as the automaton's settings, so their positions matter: marker,
    // start moment, shortest pause, longest pause. The fifth slot stays empty.
    t.msgzagolovok[0] = QStringLiteral("Велта");
    t.msgzagolovok[1] = moment;
    t.msgzagolovok[2] = QStringLiteral("00:00:01");
    t.msgzagolovok[3] = QStringLiteral("00:00:03");

    // Two questions of each of the five kinds, ten in all. Wrong options carry 0 points. In the
    // matching question on capitals, left item 1 is repeated with a wrong partner to add a spare
    // fourth item on the right. In the ordering questions the last argument is the right place:
    // for the descending numbers 9, 5, 1 it is 1, 2, 3, though 5 is listed first.
    const QVector<builder::QuestionSpec> questions = {
        q(1, QStringLiteral("Сколько дней в високосном году?"),
          {builder::option(QStringLiteral("365"), 1, false), builder::option(QStringLiteral("366"), 2, true, 1),
           builder::option(QStringLiteral("364"), 3, false)}),
        q(1, QStringLiteral("Какой океан самый большой?"),
          {builder::option(QStringLiteral("Атлантический"), 1, false),
           builder::option(QStringLiteral("Индийский"), 2, false), builder::option(QStringLiteral("Тихий"), 3, true, 1),
           builder::option(QStringLiteral("Северный Ледовитый"), 4, false)}),
        q(2, QStringLiteral("Отметьте чётные числа."),
          {builder::option(QStringLiteral("2"), 1, true, 1), builder::option(QStringLiteral("3"), 2, false),
           builder::option(QStringLiteral("6"), 3, true, 1), builder::option(QStringLiteral("9"), 4, false),
           builder::option(QStringLiteral("10"), 5, true, 1)}),
        q(2, QStringLiteral("Какие из этих цветов есть в радуге?"),
          {builder::option(QStringLiteral("Красный"), 1, true, 1), builder::option(QStringLiteral("Чёрный"), 2, false),
           builder::option(QStringLiteral("Синий"), 3, true, 1),
           builder::option(QStringLiteral("Коричневый"), 4, false)}),
        q(3, QStringLiteral("Введите название самой длинной реки Европы."),
          {builder::option(QStringLiteral("Волга"), 1, true), builder::option(QStringLiteral("р. Волга"), 2, true)}),
        q(3, QStringLiteral("Сколько будет 12 + 30? Введите число."), {builder::option(QStringLiteral("42"), 1, true)}),
        q(4, QStringLiteral("Установите соответствие между странами и их столицами."),
          {builder::pairOption(QStringLiteral("Германия"), 1, QStringLiteral("Берлин"), 1, true),
           builder::pairOption(QStringLiteral("Греция"), 2, QStringLiteral("Афины"), 2, true),
           builder::pairOption(QStringLiteral("Польша"), 3, QStringLiteral("Варшава"), 3, true),
           builder::pairOption(QStringLiteral("Германия"), 1, QStringLiteral("Вена"), 4, false)}),
        q(4, QStringLiteral("Установите соответствие между животными и тем, чем они покрыты."),
          {builder::pairOption(QStringLiteral("Ёж"), 1, QStringLiteral("Иголки"), 1, true),
           builder::pairOption(QStringLiteral("Рыба"), 2, QStringLiteral("Чешуя"), 2, true),
           builder::pairOption(QStringLiteral("Птица"), 3, QStringLiteral("Перья"), 3, true)}),
        q(5, QStringLiteral("Расположите месяцы по порядку, начиная с начала года."),
          {builder::option(QStringLiteral("Март"), 1, true, 3), builder::option(QStringLiteral("Январь"), 2, true, 1),
           builder::option(QStringLiteral("Апрель"), 3, true, 4),
           builder::option(QStringLiteral("Февраль"), 4, true, 2)}),
        q(5, QStringLiteral("Расположите числа по убыванию."),
          {builder::option(QStringLiteral("5"), 1, true, 2), builder::option(QStringLiteral("9"), 2, true, 1),
           builder::option(QStringLiteral("1"), 3, true, 3)}),
    };
    // Set before test() is called, because the row is written from t as it stands then.
    t.numvop = int(questions.size());
    const int id = demo.w.test(t);
    // numvopr is 0 in each question, so the writer numbers them in list order.
    for (const builder::QuestionSpec& s : questions) demo.w.question(id, s);
    // Needs the groups made by fillBase; with an empty demo.groups the test would be written
    // without any rights.
    openToAll(demo, id);
    demo.tests.insert(t.scenario, id);
    // The note is added here because fillAnswerKinds has already listed the tests that existed
    // when it ran. It also tells the reader the start moment, which cannot be known before the
    // demo is built.
    demo.notes << QStringLiteral("test\t") + t.scenario + QStringLiteral(" (начнётся сам в ") + moment +
                      QStringLiteral(", когда выделен в списке)");
}

}  // namespace demo
