#include "demo_road.h"

namespace demo {

namespace {
// The group of that name, made when the base demo has none.
int groupNamed(builder::Writer& w, const QString& name) {
    const auto rows = w.select(QStringLiteral("test"), QStringLiteral("SELECT groupid FROM groupi WHERE groupname = ?"), {name});
    if (!rows.isEmpty() && !rows[0].isEmpty()) return int(rows[0][0].toLongLong());
    return w.group(name);
}

builder::OptionSpec opt(const QString& text, int alnum, bool right, int points = 0) {
    builder::OptionSpec o;
    o.alotvet = text;
    o.alnum = alnum;
    o.pravilnost = right;
    o.pornomer = points;
    return o;
}

builder::QuestionSpec single(const QString& text, const QVector<builder::OptionSpec>& options) {
    builder::QuestionSpec q;
    q.vopros = text;
    q.tipotvet = 1;
    q.options = options;
    return q;
}

builder::QuestionSpec multiple(const QString& text, const QVector<builder::OptionSpec>& options) {
    builder::QuestionSpec q = single(text, options);
    q.tipotvet = 2;
    return q;
}

// Five short questions of general knowledge, with points for the rating kinds.
void addQuestions(builder::Writer& w, int scenarioid) {
    w.question(scenarioid, single(QStringLiteral("Столица России?"),
                                  {opt(QStringLiteral("Москва"), 1, true, 2), opt(QStringLiteral("Казань"), 2, false, 0),
                                   opt(QStringLiteral("Самара"), 3, false, -1)}));
    w.question(scenarioid, single(QStringLiteral("Сколько будет 7 × 8?"),
                                  {opt(QStringLiteral("54"), 1, false, 0), opt(QStringLiteral("56"), 2, true, 2),
                                   opt(QStringLiteral("64"), 3, false, -1)}));
    w.question(scenarioid, multiple(QStringLiteral("Какие из чисел простые?"),
                                    {opt(QStringLiteral("2"), 1, true, 1), opt(QStringLiteral("9"), 2, false, -1),
                                     opt(QStringLiteral("11"), 3, true, 1), opt(QStringLiteral("15"), 4, false, -1)}));
    w.question(scenarioid, single(QStringLiteral("Какая планета ближе всех к Солнцу?"),
                                  {opt(QStringLiteral("Венера"), 1, false, 0), opt(QStringLiteral("Меркурий"), 2, true, 2),
                                   opt(QStringLiteral("Марс"), 3, false, 0)}));
    w.question(scenarioid, multiple(QStringLiteral("Какие из этих слов — существительные?"),
                                    {opt(QStringLiteral("дом"), 1, true, 1), opt(QStringLiteral("бежать"), 2, false, -1),
                                     opt(QStringLiteral("река"), 3, true, 1), opt(QStringLiteral("быстро"), 4, false, -1)}));
}

builder::TestSpec spec(const QString& title, int tipcon) {
    builder::TestSpec t;
    t.scenario = title;
    t.scenauthor = QStringLiteral("Кафедра общей подготовки");
    t.scencomment = QStringLiteral("Пять вопросов для знакомства с программой");
    t.tipcon = tipcon;
    t.tipnum = 0;
    t.numvop = 5;
    t.naprav = true;
    t.indik = true;
    if (tipcon == 2 || tipcon == 3) {
        t.msgcaption = QStringLiteral("Ваш рейтинг по итогам теста:");
        const char* titles[5] = {"Рейтинг 1", "Рейтинг 2", "Рейтинг 3", "Рейтинг 4", "Рейтинг 5"};
        const char* texts[5] = {"Материал не усвоен. Повторите его с преподавателем.",
                                "Материал усвоен слабо.",
                                "Материал усвоен удовлетворительно.",
                                "Материал усвоен хорошо.",
                                "Материал усвоен отлично."};
        for (int i = 0; i < 5; ++i) {
            t.msgzagolovok[i] = QString::fromUtf8(titles[i]);
            t.msgraiting[i] = QString::fromUtf8(texts[i]);
        }
    }
    return t;
}
} // namespace

QStringList fillRoad(builder::Writer& w, const QDateTime& now) {
    const QDateTime opened = now.addDays(-1);
    const QDateTime closes = now.addDays(365);

    // Groups and examinees.
    const int ivt = groupNamed(w, QStringLiteral("ИВТ-21"));
    const int pm = groupNamed(w, QStringLiteral("ПМ-22"));
    const int guests = groupNamed(w, QStringLiteral("гости"));
    w.user(ivt, QStringLiteral("Андреев"), QStringLiteral("Андрей"), QStringLiteral("Андреевич"), QStringLiteral("1234"));
    w.user(ivt, QStringLiteral("Борисова"), QStringLiteral("Белла"), QString(), QString());
    w.user(ivt, QStringLiteral("Васильев"), QStringLiteral("Виктор"), QStringLiteral("Петрович"), QStringLiteral("пароль"));
    w.user(pm, QStringLiteral("Григорьев"), QStringLiteral("Глеб"), QStringLiteral("Олегович"), QStringLiteral("qwerty"));
    w.user(pm, QStringLiteral("Дмитриева"), QStringLiteral("Дарья"), QStringLiteral("Сергеевна"), QStringLiteral("Зима2026"));
    w.user(pm, QStringLiteral("Егоров"), QStringLiteral("Евгений"), QStringLiteral("Ильич"), QString(), true);
    w.user(guests, QStringLiteral("Гость"), QStringLiteral("Дорожный"), QString(), QString());

    // A test of every assessment kind, open now to both groups and the guests.
    const QString titles[5] = {QStringLiteral("Дорога: оценка"), QStringLiteral("Дорога: зачет"),
                               QStringLiteral("Дорога: рейтинг"), QStringLiteral("Дорога: рейтинг положительных ответов"),
                               QStringLiteral("Дорога: рейтинг с квадратами")};
    for (int kind = 0; kind < 5; ++kind) {
        const int id = w.test(spec(titles[kind], kind));
        addQuestions(w, id);
        for (int g : {ivt, pm, guests}) w.right(id, g, opened, closes);
    }
    // A test whose window closed yesterday: listed to no one.
    const int closed = w.test(spec(QStringLiteral("Дорога: окно закрыто"), 0));
    addQuestions(w, closed);
    for (int g : {ivt, pm, guests}) w.right(closed, g, now.addDays(-10), now.addDays(-1));
    // A test granted twice to ИВТ-21 through overlapping windows: listed twice there.
    builder::TestSpec twice = spec(QStringLiteral("Дорога: дважды в списке"), 0);
    twice.tipnum = 1;
    twice.numproc = 60;
    const int both = w.test(twice);
    addQuestions(w, both);
    w.right(both, ivt, opened, closes);
    w.right(both, ivt, now.addDays(-2), now.addDays(30));

    return {QStringLiteral("Дорога (группа / фамилия / пароль):"),
            QStringLiteral("  ИВТ-21 / Андреев / 1234"),
            QStringLiteral("  ИВТ-21 / Борисова / (пустой пароль)"),
            QStringLiteral("  ИВТ-21 / Васильев / пароль"),
            QStringLiteral("  ПМ-22 / Григорьев / qwerty"),
            QStringLiteral("  ПМ-22 / Дмитриева / Зима2026"),
            QStringLiteral("  ПМ-22 / Егоров / (пустой пароль)"),
            QStringLiteral("  гости / Гость / (пустой пароль)"),
            QStringLiteral("  Тесты \"Дорога: ...\" открыты до ") + closes.toString(QStringLiteral("dd.MM.yyyy")) +
                QStringLiteral("; \"Дорога: окно закрыто\" не показывается; \"Дорога: дважды в списке\" "
                               "показывается группе ИВТ-21 дважды.")};
}

} // namespace demo
