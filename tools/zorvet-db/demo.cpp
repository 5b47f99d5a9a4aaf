/*
 * Builds the demonstration data through one builder::Writer, and fill() runs the parts in a fixed
 * order inside a single batch. The parts share a Demo: each adds its rows through demo.w and
 * leaves ids, titles and printable notes there for the parts after it. The order matters, because
 * openToAll() reaches only the groups already in demo.groups and fillHistory() finds its test by
 * title in demo.tests. The question functions here only describe questions, and smallTest() stores
 * a test, its questions and its rights.
 */
#include "zorvet-db/demo.h"
#include "store/codes.h"
#include "zorvet-db/demo_engine.h"

namespace demo {

using builder::OptionSpec;
using builder::QuestionSpec;
using builder::TestSpec;

namespace {

// The options are taken by value and moved into the result, so the lists written in the calls
// below are not copied a second time here.
QuestionSpec q(int kind, const QString& text, QVector<OptionSpec> options) {
    QuestionSpec s;
    s.tipotvet = kind;
    s.vopros = text;
    s.options = std::move(options);
    return s;
}

QuestionSpec kind1Capital() {
    return q(
        1, QStringLiteral("Какой город является столицей Франции?"),
        {builder::option(QStringLiteral("Лион"), 1, false), builder::option(QStringLiteral("Париж"), 2, true, 1),
         builder::option(QStringLiteral("Марсель"), 3, false), builder::option(QStringLiteral("Ницца"), 4, false)});
}

QuestionSpec kind1Planet() {
    return q(1, QStringLiteral("Какая планета ближе всех к Солнцу?"),
             {builder::option(QStringLiteral("Венера"), 1, false), builder::option(QStringLiteral("Марс"), 2, false),
              builder::option(QStringLiteral("Меркурий"), 3, true, 1)});
}

// The last argument holds the points of an option: the three primes give 1 + 1 + 1 = 3, and each
// composite number takes 1 away, so ticking everything gives 3 - 2 = 1.
QuestionSpec kind2Primes() {
    return q(2, QStringLiteral("Отметьте простые числа."),
             {builder::option(QStringLiteral("2"), 1, true, 1), builder::option(QStringLiteral("4"), 2, false, -1),
              builder::option(QStringLiteral("7"), 3, true, 1), builder::option(QStringLiteral("9"), 4, false, -1),
              builder::option(QStringLiteral("11"), 5, true, 1)});
}

QuestionSpec kind2Mammals() {
    return q(
        2, QStringLiteral("Какие из этих животных — млекопитающие?"),
        {builder::option(QStringLiteral("Дельфин"), 1, true, 1), builder::option(QStringLiteral("Акула"), 2, false),
         builder::option(QStringLiteral("Летучая мышь"), 3, true, 1),
         builder::option(QStringLiteral("Пингвин"), 4, false)});
}

// With a typed answer the options are the accepted texts, not choices to show, so both spellings
// are marked right. fillHistory() types the first right one when it answers a question of this
// kind.
QuestionSpec kind3Capital() {
    return q(
        3, QStringLiteral("Введите название столицы России."),
        {builder::option(QStringLiteral("Москва"), 1, true), builder::option(QStringLiteral("г. Москва"), 2, true)});
}

QuestionSpec kind3Number() {
    return q(3, QStringLiteral("Сколько будет 7 × 8? Введите число."),
             {builder::option(QStringLiteral("56"), 1, true)});
}

// The left item Италия appears twice under the same number 1. The second pair is marked wrong and
// is there to bring Лиссабон into the right column, so three countries face four capitals and the
// last one cannot be found by elimination.
QuestionSpec kind4Countries() {
    return q(4, QStringLiteral("Установите соответствие между странами и их столицами."),
             {builder::pairOption(QStringLiteral("Италия"), 1, QStringLiteral("Рим"), 1, true),
              builder::pairOption(QStringLiteral("Испания"), 2, QStringLiteral("Мадрид"), 2, true),
              builder::pairOption(QStringLiteral("Норвегия"), 3, QStringLiteral("Осло"), 3, true),
              builder::pairOption(QStringLiteral("Италия"), 1, QStringLiteral("Лиссабон"), 4, false)});
}

QuestionSpec kind4Authors() {
    return q(4, QStringLiteral("Установите соответствие между авторами и произведениями."),
             {builder::pairOption(QStringLiteral("А. С. Пушкин"), 1, QStringLiteral("«Евгений Онегин»"), 1, true),
              builder::pairOption(QStringLiteral("Л. Н. Толстой"), 2, QStringLiteral("«Война и мир»"), 2, true),
              builder::pairOption(QStringLiteral("Н. В. Гоголь"), 3, QStringLiteral("«Мёртвые души»"), 3, true)});
}

// Here the last argument is the place in the correct order, not points, while the second is the
// item's number. The order 3, 8, 15, 42 is therefore the item numbers 2, 3, 1, 4.
QuestionSpec kind5Numbers() {
    return q(5, QStringLiteral("Расположите числа по возрастанию."),
             {builder::option(QStringLiteral("15"), 1, true, 3), builder::option(QStringLiteral("3"), 2, true, 1),
              builder::option(QStringLiteral("8"), 3, true, 2), builder::option(QStringLiteral("42"), 4, true, 4)});
}

// By the places in the last argument the correct order is Утро, День, Вечер, Ночь, that is the
// items 2, 4, 1, 3.
QuestionSpec kind5Day() {
    return q(
        5, QStringLiteral("Расположите части суток по порядку, начиная с утра."),
        {builder::option(QStringLiteral("Вечер"), 1, true, 3), builder::option(QStringLiteral("Утро"), 2, true, 1),
         builder::option(QStringLiteral("Ночь"), 3, true, 4), builder::option(QStringLiteral("День"), 4, true, 2)});
}

// Stores the test first, because its id is needed for the questions and the rights. Groups must
// already be in demo.groups, or the test ends up with no rights rows.
int smallTest(Demo& demo, const QString& title, const QString& comment, const QVector<QuestionSpec>& questions) {
    TestSpec t;
    t.scenario = title;
    t.scenauthor = QStringLiteral("Демонстрация");
    t.scencomment = comment;
    t.datesozd = demo.now.date();
    t.tipnum = 0;
    t.numvop = int(questions.size());
    t.tipcon = tipcon::Mark;
    // The same limits by which fillHistory() turns a percentage into a mark: below 50 gives 2,
    // from 50 gives 3, from 70 gives 4 and from 85 gives 5.
    t.criteria3 = 50;
    t.criteria4 = 70;
    t.criteria5 = 85;
    t.naprav = true;
    t.indik = true;
    const int id = demo.w.test(t);
    for (const QuestionSpec& s : questions) demo.w.question(id, s);
    openToAll(demo, id);
    // The title is the key, so a second test with the same title would replace this id and the
    // first test would drop out of later loops over demo.tests.
    demo.tests.insert(title, id);
    return id;
}

}  // namespace

// Adds one rights row for each group known at the time of the call. A group made later gets
// nothing from earlier calls, so fillRoad() grants its own group the existing tests itself.
// Calling this for a test that already has rights adds further rows, which lists the test twice.
void openToAll(Demo& demo, int scenarioid) {
    for (int g : demo.groups) demo.w.right(scenarioid, g, demo.now.addDays(-1), demo.now.addYears(1));
}

void fillBase(Demo& demo) {
    struct Person {
        const char* family;
        const char* name;
        const char* otche;
        const char* parol;
    };
    const struct {
        const char* group;
        QVector<Person> people;
    } groups[] = {
        {"гости", {{"Гость", "", "", ""}}},
        {"Группа 101",
         {{"Иванов", "Иван", "Иванович", "1"},
          {"Петрова", "Анна", "Сергеевна", ""},
          {"Сидоров", "Пётр", "Алексеевич", "пароль"}}},
        {"Группа 102",
         {{"Ёлкина", "Мария", "Петровна", "2"},
          {"Кузнецов", "Алексей", "Дмитриевич", ""},
          {"Смирнова", "Ольга", "Игоревна", "3"}}},
    };
    for (const auto& g : groups) {
        // The group comes before its examinees, since each of them is stored with the group's id.
        const int gid = demo.w.group(QString::fromUtf8(g.group));
        demo.groups.insert(QString::fromUtf8(g.group), gid);
        for (const Person& p : g.people) {
            demo.users << demo.w.user(gid, QString::fromUtf8(p.family), QString::fromUtf8(p.name),
                                      QString::fromUtf8(p.otche), QString::fromUtf8(p.parol));
            const QString parol = QString::fromUtf8(p.parol);
            // simplified() removes the spaces left by empty name parts: "Гость" with two empty
            // parts is first "Гость" and two spaces, then just "Гость". Giving the three parts to
            // one arg() call also keeps a percent sign in a name from being taken for a
            // placeholder.
            const QString full =
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(p.family), QString::fromUtf8(p.name), QString::fromUtf8(p.otche))
                    .simplified();
            // The fields are separated by tabs: the word examinee, group, full name, password. The
            // plus binds tighter than the conditional, so the password is appended only in the
            // second branch.
            demo.notes << QStringLiteral("examinee\t%1\t%2\t%3")
                              .arg(
                                  QString::fromUtf8(g.group), full,
                                  parol.isEmpty() ? QStringLiteral("(без пароля)") : QStringLiteral("пароль ") + parol);
        }
    }
}

// The first five tests hold two questions of one kind each. The sixth uses the first question of
// each kind again, and since each call builds a new QuestionSpec, smallTest() stores these as
// questions of their own.
void fillAnswerKinds(Demo& demo) {
    smallTest(demo, QStringLiteral("Демонстрация: один ответ"), QStringLiteral("Выберите один правильный ответ."),
              {kind1Capital(), kind1Planet()});
    smallTest(demo, QStringLiteral("Демонстрация: несколько ответов"),
              QStringLiteral("Отметьте все правильные ответы."), {kind2Primes(), kind2Mammals()});
    smallTest(demo, QStringLiteral("Демонстрация: ввод ответа"), QStringLiteral("Введите ответ с клавиатуры."),
              {kind3Capital(), kind3Number()});
    smallTest(demo, QStringLiteral("Демонстрация: соответствие"),
              QStringLiteral("Для каждого пункта слева выберите букву пункта справа."),
              {kind4Countries(), kind4Authors()});
    smallTest(demo, QStringLiteral("Демонстрация: последовательность"),
              QStringLiteral("Укажите порядковый номер каждого пункта."), {kind5Numbers(), kind5Day()});
    smallTest(demo, QStringLiteral("Демонстрация: все виды ответов"), QStringLiteral("По одному вопросу каждого вида."),
              {kind1Capital(), kind2Primes(), kind3Capital(), kind4Countries(), kind5Numbers()});
    // Notes whatever demo.tests holds at this point, in title order, because QMap iterates by key.
    // In the order set by fill() these are just the six tests above; a part that adds tests and
    // runs earlier would have its titles noted here too.
    for (auto it = demo.tests.cbegin(); it != demo.tests.cend(); ++it)
        demo.notes << QStringLiteral("test\t") + it.key();
}

QStringList fill(const builder::DataDir& d, const QDateTime& now, int history) {
    builder::Writer w(d);
    // Demo keeps a reference to w, so the writer must be declared first and outlive it.
    Demo demo{w, now, {}, {}, {}, {}};
    // fillBase() goes first because the other parts grant rights to its groups. fillHistory() goes
    // last because it looks up a test entered by an earlier part, and it returns at once when
    // history is 0. fillEngine() also takes d, since it writes files into the data directory
    // besides the rows.
    w.batch([&] {
        fillBase(demo);
        fillAnswerKinds(demo);
        fillRoad(demo);
        fillEngine(demo, d);
        fillAutomaton(demo);
        fillHistory(demo, history);
    });
    return demo.notes;
}

}  // namespace demo
