// The part of the demonstration that the examinee's road needs: one more group of several
// examinees (one without a password, one with a Cyrillic password), a test of every assessment
// kind open now, a test whose window has closed and a test listed twice through two rights rows.
#include "store/codes.h"
#include "zorvet-db/demo.h"

namespace demo {

namespace {
// The option list goes in as it stands, so the caller decides the points and which options are
// right.
builder::QuestionSpec single(const QString& text, const QVector<builder::OptionSpec>& options) {
    builder::QuestionSpec q;
    q.vopros = text;
    q.tipotvet = tipotvet::One;
    q.options = options;
    return q;
}

// Builds on single() and changes only the kind, so a field set there applies to both.
builder::QuestionSpec multiple(const QString& text, const QVector<builder::OptionSpec>& options) {
    builder::QuestionSpec q = single(text, options);
    q.tipotvet = tipotvet::Several;
    return q;
}

// Five short questions of general knowledge, with points for the rating kinds.
void addQuestions(builder::Writer& w, int scenarioid) {
    // The last argument is points. In each of the five questions the right options add up to 2, so
    // a faultless attempt collects 10. Wrong options give 0 or take 1 away, which lets rating
    // results differ between wrong answers.
    w.question(scenarioid,
               single(QStringLiteral("Столица России?"), {builder::option(QStringLiteral("Москва"), 1, true, 2),
                                                          builder::option(QStringLiteral("Казань"), 2, false, 0),
                                                          builder::option(QStringLiteral("Самара"), 3, false, -1)}));
    w.question(scenarioid,
               single(QStringLiteral("Сколько будет 7 × 8?"), {builder::option(QStringLiteral("54"), 1, false, 0),
                                                               builder::option(QStringLiteral("56"), 2, true, 2),
                                                               builder::option(QStringLiteral("64"), 3, false, -1)}));
    // The two right options give 1 + 1 = 2 and each wrong one takes 1 away, so ticking all four
    // leaves 0.
    w.question(scenarioid, multiple(QStringLiteral("Какие из чисел простые?"),
                                    {builder::option(QStringLiteral("2"), 1, true, 1),
                                     builder::option(QStringLiteral("9"), 2, false, -1),
                                     builder::option(QStringLiteral("11"), 3, true, 1),
                                     builder::option(QStringLiteral("15"), 4, false, -1)}));
    w.question(scenarioid, single(QStringLiteral("Какая планета ближе всех к Солнцу?"),
                                  {builder::option(QStringLiteral("Венера"), 1, false, 0),
                                   builder::option(QStringLiteral("Меркурий"), 2, true, 2),
                                   builder::option(QStringLiteral("Марс"), 3, false, 0)}));
    w.question(scenarioid, multiple(QStringLiteral("Какие из этих слов — существительные?"),
                                    {builder::option(QStringLiteral("дом"), 1, true, 1),
                                     builder::option(QStringLiteral("бежать"), 2, false, -1),
                                     builder::option(QStringLiteral("река"), 3, true, 1),
                                     builder::option(QStringLiteral("быстро"), 4, false, -1)}));
}

// Describes a test but stores nothing; the caller passes the result to w.test() and then adds the
// questions.
builder::TestSpec testSpec(const QString& title, int tipcon) {
    builder::TestSpec t;
    t.scenario = title;
    t.scenauthor = QStringLiteral("Кафедра общей подготовки");
    t.scencomment = QStringLiteral("Пять вопросов для знакомства с программой");
    t.tipcon = tipcon;
    t.tipnum = 0;
    // Must agree with the number of questions that addQuestions() stores.
    t.numvop = 5;
    t.naprav = true;
    t.indik = true;
    // The parameter has the same name as the namespace. This compiles because a name before :: is
    // looked up only among namespaces, types and templates, so tipcon::Rating still means the
    // constant. The messages are set for these two kinds only; the others, RatingSquares among
    // them, keep the defaults of TestSpec.
    if (tipcon == tipcon::Rating || tipcon == tipcon::RatingPositive) {
        t.msgcaption = QStringLiteral("Ваш рейтинг по итогам теста:");
        const char* titles[5] = {"Рейтинг 1", "Рейтинг 2", "Рейтинг 3", "Рейтинг 4", "Рейтинг 5"};
        const char* texts[5] = {"Материал не усвоен. Повторите его с преподавателем.", "Материал усвоен слабо.",
                                "Материал усвоен удовлетворительно.", "Материал усвоен хорошо.",
                                "Материал усвоен отлично."};
        // Titles and texts are paired by index and run from the poorest result to the best.
        for (int i = 0; i < 5; ++i) {
            t.msgzagolovok[i] = QString::fromUtf8(titles[i]);
            t.msgraiting[i] = QString::fromUtf8(texts[i]);
        }
    }
    return t;
}
}  // namespace

// The order inside matters: the new group first, then rights for it on the tests already made,
// then the new tests, whose rights loops read demo.groups and so include the new group.
void fillRoad(Demo& demo) {
    builder::Writer& w = demo.w;
    const QDateTime opened = demo.now.addDays(-1);
    const QDateTime closes = demo.now.addYears(1);

    // One more group beside those of the base part.
    const QString groupName = QStringLiteral("Группа 103");
    const int g103 = w.group(groupName);
    // Entered before the new tests are made, so the rights loops further down cover this group
    // too. The loop that follows must stay ahead of those tests: run after them, it would give the
    // group a second row on each, and would also open the closed test to it.
    demo.groups.insert(groupName, g103);
    // The tests of the earlier parts are open to it as to every group.
    for (int id : demo.tests) w.right(id, g103, opened, closes);
    // The last examinee has an apostrophe in both the surname and the password, so these values
    // must not be pasted unescaped into SQL text.
    const struct {
        const char* family;
        const char* name;
        const char* otche;
        const char* parol;
    } people[] = {
        {"Андреев", "Андрей", "Андреевич", "1234"},
        {"Борисова", "Белла", "", ""},
        {"Васильев", "Виктор", "Петрович", "Зима2026"},
        {"Д'Анжело", "Дарья", "Сергеевна", "it's"},
    };
    for (const auto& p : people) {
        // Added after the users of the earlier parts, which keeps demo.users in the order of
        // creation.
        demo.users << w.user(g103, QString::fromUtf8(p.family), QString::fromUtf8(p.name), QString::fromUtf8(p.otche),
                             QString::fromUtf8(p.parol));
        const QString parol = QString::fromUtf8(p.parol);
        // An empty patronymic leaves a space at the end, which simplified() removes: "Борисова
        // Белла " becomes "Борисова Белла".
        const QString full =
            QStringLiteral("%1 %2 %3")
                .arg(QString::fromUtf8(p.family), QString::fromUtf8(p.name), QString::fromUtf8(p.otche))
                .simplified();
        // The same tab-separated form as in fillBase(); change both together so that the printed
        // list stays uniform.
        demo.notes << QStringLiteral("examinee\t%1\t%2\t%3")
                          .arg(groupName, full,
                               parol.isEmpty() ? QStringLiteral("(без пароля)") : QStringLiteral("пароль ") + parol);
    }

    // A test of every assessment kind, open now to every group.
    const QString titles[5] = {
        QStringLiteral("Дорога: оценка"), QStringLiteral("Дорога: зачет"), QStringLiteral("Дорога: рейтинг"),
        QStringLiteral("Дорога: рейтинг положительных ответов"), QStringLiteral("Дорога: рейтинг с квадратами")};
    // Test notes gather here and join demo.notes at the end, after the examinees of this part.
    QStringList notes;
    // kind is both the assessment code and the index into titles, so the codes from Mark to
    // RatingSquares must run from 0 to 4 without a gap and in the order of the titles.
    for (int kind = tipcon::Mark; kind <= tipcon::RatingSquares; ++kind) {
        const int id = w.test(testSpec(titles[kind], kind));
        addQuestions(w, id);
        openToAll(demo, id);
        demo.tests.insert(titles[kind], id);
        notes << QStringLiteral("test\t") + titles[kind];
    }
    // A test whose window closed yesterday: listed to no one.
    const QString closedTitle = QStringLiteral("Дорога: окно закрыто");
    const int closed = w.test(testSpec(closedTitle, tipcon::Mark));
    addQuestions(w, closed);
    // The rows are written directly and not through openToAll(), whose window reaches a year ahead
    // and would open the test. This window runs from ten days to one day before the demo is built,
    // so it has ended by then.
    for (int g : demo.groups) w.right(closed, g, demo.now.addDays(-10), demo.now.addDays(-1));
    demo.tests.insert(closedTitle, closed);
    notes << QStringLiteral("test\t") + closedTitle + QStringLiteral(" (окно закрыто вчера, в списке его нет)");
    // A test granted twice to every group through overlapping windows: listed twice.
    const QString twiceTitle = QStringLiteral("Дорога: дважды в списке");
    // The description is a copy, so the two fields changed below affect this test alone.
    builder::TestSpec twice = testSpec(twiceTitle, tipcon::Mark);
    twice.tipnum = 1;
    twice.numproc = 60;
    const int both = w.test(twice);
    addQuestions(w, both);
    openToAll(demo, both);
    // The second row for each group. openToAll() covers one day back to a year ahead and this one
    // two days back to thirty days ahead, so both are in force from yesterday for the next thirty
    // days. After that only the longer window remains.
    for (int g : demo.groups) w.right(both, g, demo.now.addDays(-2), demo.now.addDays(30));
    demo.tests.insert(twiceTitle, both);
    notes << QStringLiteral("test\t") + twiceTitle + QStringLiteral(" (два права доступа: в списке дважды)");
    demo.notes << notes;
}

}  // namespace demo
