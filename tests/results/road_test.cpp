// The road of one answered test in the program's own screens, driven by the controls' names on
// a data directory made by code: start-up, sign-in, menu, catalogue, attempt, the test, the
// results, back to the menu; then a rating test whose points bounds reach the attempt row.
#include "exam/screen/frmtest.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>

using support::Env;
using support::ScreenId;

namespace {

using builder::option;
using builder::question;

// Takes its own copy of the spec and clears pometka. The question is still stored with the test,
// but the catalogue does not count it as marked: algebra has seven marked questions and one
// unmarked, hence "7 из 8" there.
builder::QuestionSpec unmarked(builder::QuestionSpec q) {
    q.pometka = false;
    return q;
}

// Ids as the builder returned them when the data was made. IdsPastThirtyTwoBits moves the stored
// ids afterwards, so it has to compare against these values plus K.
struct Road {
    int algebra = 0, biology = 0;
    int user = 0;
};

// Now is 22.12.2026 10:00:00 on the test clock.
Road road(Env& env) {
    Road r;
    auto& w = env.w();
    const QDateTime now = env.clock.now();
    // This group has to come up first at sign-in. It is made first and also precedes "Вечерняя"
    // when case is ignored; by raw character codes the capital В would come before the small а.
    const int g = w.group(QStringLiteral("аспиранты"));
    const int other = w.group(QStringLiteral("Вечерняя"));
    r.user = w.user(g, QStringLiteral("Андреев"), QStringLiteral("Андрей"), QStringLiteral("Андреевич"),
                    QStringLiteral("пароль"));
    w.user(g, QStringLiteral("Борисов"), QStringLiteral("Борис"), QString(), QString());
    // Алексеев comes before Андреев in the alphabet but belongs to the other group, so a name list
    // not limited to the chosen group could open on the wrong user.
    w.user(other, QStringLiteral("Алексеев"), QStringLiteral("Алексей"), QString(), QString());

    builder::TestSpec t;
    t.scenario = QStringLiteral("Алгебра");
    t.tipcon = tipcon::Mark;
    t.tipnum = 1;
    t.numproc = 50;
    r.algebra = w.test(t);
    // All seven questions share the same two option texts, so a test can answer whichever of them
    // is asked without knowing which one it is.
    for (int i = 1; i <= 7; ++i)
        w.question(r.algebra, question(1, QStringLiteral("Вопрос %1").arg(i),
                                       {option(QStringLiteral("верно"), 1, true, 1),
                                        option(QStringLiteral("неверно"), 2, false, 0)}));
    w.question(r.algebra,
               unmarked(question(1, QStringLiteral("Не помечен"), {option(QStringLiteral("верно"), 1, true, 1)})));
    w.right(r.algebra, g, now.addDays(-1), now.addDays(1));

    builder::TestSpec b;
    b.scenario = QStringLiteral("Биология");
    b.tipcon = tipcon::Rating;
    b.msgcaption = QStringLiteral("Ваш рейтинг");
    for (int i = 0; i < 5; ++i) b.msgzagolovok[i] = QStringLiteral("Уровень %1").arg(i + 1);
    r.biology = w.test(b);
    // The points of all three questions make up the bounds the test expects. Highest: 1 + 2 + (1 +
    // 1) = 5; lowest: 0 - 1 - 1 = -2. The unmarked question counts towards both, although only the
    // other two are asked.
    w.question(r.biology,
               question(1, QStringLiteral("Первый"),
                        {option(QStringLiteral("ноль"), 1, false, 0), option(QStringLiteral("один"), 2, true, 1)}));
    w.question(r.biology,
               question(1, QStringLiteral("Второй"),
                        {option(QStringLiteral("минус"), 1, false, -1), option(QStringLiteral("два"), 2, true, 2)}));
    w.question(r.biology, unmarked(question(
                              2, QStringLiteral("Не помечен"),
                              {option(QStringLiteral("а"), 1, true, 1), option(QStringLiteral("б"), 2, true, 1),
                               option(QStringLiteral("в"), 3, false, 0), option(QStringLiteral("г"), 4, false, -1)})));
    // Two rights of the same group to the same test, both open now, give two entries in the
    // catalogue.
    w.right(r.biology, g, now.addDays(-3), now.addDays(3));
    w.right(r.biology, g, now.addDays(-1), now.addDays(1));

    builder::TestSpec closed;
    closed.scenario = QStringLiteral("Геометрия");
    const int geo = w.test(closed);
    // This right ended at 09:59:59, one second before the clock's time, so "Геометрия" must be
    // missing from the catalogue.
    w.right(geo, g, now.addDays(-1), now.addSecs(-1));
    return r;
}

// With no screen open the name is empty, so a comparison fails with a readable message instead of
// dereferencing null.
QString current(Env& env) { return env.nav.current() ? env.nav.current()->objectName() : QString(); }

// Looks only inside the screen that is current at the moment of the call. Check current() first,
// and fetch the control again after any step that changes the screen.
template <typename T>
T* c(Env& env, const char* name) {
    return env.child<T>(env.nav.current(), QString::fromLatin1(name));
}

// The button's handler runs inside click(), so any change of screen has happened on return. The
// flush then clears widgets queued for deletion; pointers into a screen that was left must not be
// used after this.
void click(Env& env, const char* name) {
    c<QPushButton>(env, name)->click();
    support::flushDeletes();
}

QStringList entries(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

// Answers the question on the test screen by the option's text.
void answer(Env& env, const QString& text) {
    QWidget* w = env.nav.current();
    // The option is sought by its text, so its place on the screen does not matter. Only visible
    // labels count, since an unused one may still carry text. The label and the radio button of
    // one option share the index.
    for (int i = 0; i < 8; ++i) {
        auto* l = w->findChild<QLabel*>(QStringLiteral("Lbltip1alotvet_%1").arg(i));
        if (l && l->isVisible() && l->text() == text) {
            w->findChild<QRadioButton*>(QStringLiteral("Opt1_%1").arg(i))->setChecked(true);
            click(env, "cmdrecnext");
            return;
        }
    }
    // The failure is not fatal: the test runs on with the question unanswered, and the caller's
    // next check of the current screen stops it.
    ADD_FAILURE() << "no option " << text.toStdString();
}

// Callers pick values by their place in this SELECT: 2 is prerivan, 6 zachet, 7 scentipcon. A new
// column belongs at the end. A missing attempt gives an empty vector, so assert on it before
// indexing, or use value().
QVector<QVariant> attemptRow(Env& env, qint64 oprosid) {
    const auto rows =
        env.w().select(QStringLiteral("test"),
                       QStringLiteral("SELECT scenarioid, polsovatelid, prerivan, datebegin, timebegin, ncomputer, "
                                      "zachet, scentipcon FROM oprosi WHERE oprosid = ?"),
                       {oprosid});
    return rows.isEmpty() ? QVector<QVariant>() : rows[0];
}

class RoadTest : public ::testing::Test {
public:
    // The layout of a 1280-pixel screen.
    static support::EnvOptions options() {
        support::EnvOptions o;
        o.screenWidth = 1280;
        return o;
    }
};

TEST_F(RoadTest, FromSignInToTheResultsAndBack) {
    Env env(options());
    const Road r = road(env);
    env.install();
    ASSERT_EQ(startup(env.s, env.readFiles()), StartResult::SignIn);

    // Sign-in opens on the first group and its first user.
    ASSERT_EQ(current(env), QStringLiteral("frmname2"));
    EXPECT_EQ(c<QComboBox>(env, "dbcnamgroup")->currentText(), QStringLiteral("аспиранты"));
    EXPECT_EQ(c<QComboBox>(env, "dbcnamname")->currentText(), QStringLiteral("Андреев"));
    EXPECT_EQ(c<QLineEdit>(env, "txtfullname")->text(),
              QStringLiteral("Андреев Андрей Андреевич (группа: аспиранты )"));
    // Differs from the real password only in the case of its first letter, so the check must be
    // case-sensitive. After the refusal the typed text stays in the box.
    c<QLineEdit>(env, "txtpass")->setText(QStringLiteral("Пароль"));
    click(env, "cmdbegin");
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Пароль неверен")});
    EXPECT_EQ(c<QLineEdit>(env, "txtpass")->text(), QStringLiteral("Пароль"));
    c<QLineEdit>(env, "txtpass")->setText(QStringLiteral("пароль"));
    click(env, "cmdbegin");
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    EXPECT_EQ(variable::varpolsovatelid, r.user);

    // The catalogue lists exactly the tests open now.
    click(env, "cmdtestbegin");
    ASSERT_EQ(current(env), QStringLiteral("frmscen2"));
    auto* list = c<QListWidget>(env, "dblscen");
    EXPECT_EQ(entries(list),
              (QStringList{QStringLiteral("Алгебра"), QStringLiteral("Биология"), QStringLiteral("Биология")}));
    list->setCurrentRow(0);
    EXPECT_EQ(c<QLineEdit>(env, "txtnvopros")->text(), QStringLiteral("4"));
    EXPECT_EQ(c<QLineEdit>(env, "txtscenpomvopros")->text(), QStringLiteral("7 из 8"));

    // The start writes the attempt row and hands over to the test screen.
    env.clock.advance(3000);
    click(env, "cmdscenario");
    ASSERT_EQ(current(env), QStringLiteral("frmtest"));
    // The test screen takes the catalogue's place; nothing stays open beneath it.
    EXPECT_EQ(env.nav.openScreens().size(), 1);
    const int first = variable::varopros;
    const QVector<QVariant> row = attemptRow(env, first);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[0].toInt(), r.algebra);
    EXPECT_EQ(row[1].toInt(), r.user);
    // prerivan is 0 while the attempt runs. The other test sees 3 after leaving through the menu
    // and 1 after the last answer.
    EXPECT_EQ(row[2].toInt(), 0);
    EXPECT_EQ(row[3].toString(), QStringLiteral("2026-12-22"));
    EXPECT_EQ(row[4].toString(), QStringLiteral("10:00:03"));
    EXPECT_EQ(row[5].toString(), QStringLiteral("ТЕСТПК"));
    // At the start the zachet column holds the highest possible points as text; the rating attempt
    // below has "5" there.
    EXPECT_EQ(row[6].toString(), QString::number(variable::varballmax));

    // Four questions: three right, one wrong, 12 minutes 34 seconds in all.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(current(env), QStringLiteral("frmtest")) << "question " << i + 1;
        // The clock moves before each answer, so the last step counts too: 3 x 180000 + 214000 =
        // 754000 ms, which is 12:34. From 10:00:03 that ends at 10:12:37.
        env.clock.advance(i < 3 ? 180000 : 754000 - 3 * 180000);
        answer(env, i < 3 ? QStringLiteral("верно") : QStringLiteral("неверно"));
    }
    ASSERT_EQ(current(env), QStringLiteral("frmresultat"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresscenario")->text(), QStringLiteral("Алгебра"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresname")->text(), QStringLiteral("Андреев Андрей Андреевич"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresgroup")->text(), QStringLiteral("аспиранты"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresdatebegin")->text(), QStringLiteral("22.12.2026"));
    EXPECT_EQ(c<QLineEdit>(env, "txtrestimebegin")->text(), QStringLiteral("10:00:03"));
    EXPECT_EQ(c<QLineEdit>(env, "txtrestimeend")->text(), QStringLiteral("10:12:37"));
    EXPECT_EQ(c<QLineEdit>(env, "txtrestime")->text(), QStringLiteral("0:12:34"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresnvopros")->text(), QStringLiteral("4"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresnprav")->text(), QStringLiteral("3"));
    // Three right out of four, written with a decimal comma.
    EXPECT_EQ(c<QLineEdit>(env, "txtresprocent")->text(), QStringLiteral("75,0 %"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresocenka")->text(), QStringLiteral("4 (хорошо)"));
    EXPECT_FALSE(c<QLineEdit>(env, "txtresstatus")->text().isEmpty());
    EXPECT_FALSE(c<QTabWidget>(env, "SSTab1")->isVisible());

    // Back to the menu; then the rating test, listed twice, with its points bounds.
    click(env, "cmdresok");
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    click(env, "cmdtestbegin");
    ASSERT_EQ(current(env), QStringLiteral("frmscen2"));
    // The earlier pointer belonged to the catalogue opened before; this is a new screen with a new
    // list.
    list = c<QListWidget>(env, "dblscen");
    // Row 2 is the second of the two equal entries. Selecting it is enough to set varscenarioid,
    // before any button is pressed.
    list->setCurrentRow(2);
    EXPECT_EQ(variable::varscenarioid, r.biology);
    click(env, "cmdscenario");
    ASSERT_EQ(current(env), QStringLiteral("frmtest"));
    EXPECT_NE(variable::varopros, first);
    EXPECT_EQ(variable::varballmax, 5);
    EXPECT_EQ(variable::varballmin, -2);
    EXPECT_EQ(attemptRow(env, variable::varopros).value(6).toString(), QStringLiteral("5"));
    EXPECT_EQ(attemptRow(env, variable::varopros).value(7).toInt(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(current(env), QStringLiteral("frmtest"));
        QWidget* w = env.nav.current();
        // The order of the two questions is not assumed: the text on the screen decides which
        // option is the right one.
        const bool firstQuestion =
            w->findChild<QLabel*>(QStringLiteral("Lblvopros"))->text() == QStringLiteral("Первый");
        answer(env, firstQuestion ? QStringLiteral("один") : QStringLiteral("два"));
    }
    ASSERT_EQ(current(env), QStringLiteral("frmresultat"));
    EXPECT_TRUE(c<QTabWidget>(env, "SSTab1")->isVisible());
    // Two right answers worth 3 points, between the bounds -2 and 5: (3 + 2) x 100 / 7 per cent.
    EXPECT_EQ(c<QLabel>(env, "lblmsgcaption")->text(), QStringLiteral("У Вас 3 баллов, 71,4 процентов."));
    // A rating test gives no mark, so the box stays empty.
    EXPECT_EQ(c<QLineEdit>(env, "txtresocenka")->text(), QString());
    click(env, "cmdresok");
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    EXPECT_EQ(env.nav.openScreens().size(), 1);
    EXPECT_FALSE(env.nav.ended);
}

// Ids past 32 bits (a store that has counted long, or one brought in from elsewhere): every id
// of the catalogue moved up by 5,000,000,000 and the attempts counted on from there. The road
// through the screens, an interruption and its continuation, records and results all keep them.
TEST_F(RoadTest, IdsPastThirtyTwoBits) {
    Env env(options());
    const Road r = road(env);
    // More than 2^32 = 4294967296. Cut to 32 bits, K + 1 would become 705032705, an id no row has,
    // so a narrowed id anywhere on the road finds nothing.
    constexpr qint64 K = 5000000000LL;
    auto& w = env.w();
    // Each id moves in its own table and in every listed table that refers to it; leave one out
    // and the rows no longer join. K is far above the ids in use, so a moved id cannot meet one
    // not yet moved.
    const QString shift[][2] = {
        {"groupi", "groupid"},          {"polsovateli", "polsovatelid"}, {"polsovateli", "groupid"},
        {"disciplini", "disciplinaid"}, {"scenarii", "scenarioid"},      {"scenarii", "disciplinaid"},
        {"prava_scen", "scenarioid"},   {"prava_scen", "groupid"},       {"voprosi", "voprosid"},
        {"voprosi", "scenarioid"},      {"alotveti", "alotvetid"},       {"sootveti", "sootvetid"},
        {"vopr_alotveti", "voprosid"},  {"vopr_alotveti", "alotvetid"},  {"vopr_alotveti", "sootvetid"},
    };
    for (const auto& t : shift)
        w.exec(QStringLiteral("test"), QStringLiteral("UPDATE %1 SET %2 = %2 + ?").arg(t[0], t[1]), {K});
    // SQLite keeps its AUTOINCREMENT counters here, with nothing to keep a name unique, so an old
    // row is removed before the new one goes in. The next id is seq + 1: K + 7 gives the first
    // attempt K + 8.
    w.exec(QStringLiteral("test"), QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'oprosi'"));
    w.exec(QStringLiteral("test"), QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('oprosi', ?)"),
           {K + 7});
    env.install();
    ASSERT_EQ(startup(env.s, env.readFiles()), StartResult::SignIn);

    c<QLineEdit>(env, "txtpass")->setText(QStringLiteral("пароль"));
    click(env, "cmdbegin");
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    EXPECT_EQ(variable::varpolsovatelid, r.user + K);
    click(env, "cmdtestbegin");
    ASSERT_EQ(current(env), QStringLiteral("frmscen2"));
    c<QListWidget>(env, "dblscen")->setCurrentRow(0);
    EXPECT_EQ(variable::varscenarioid, r.algebra + K);
    EXPECT_EQ(c<QLineEdit>(env, "txtscenpomvopros")->text(), QStringLiteral("7 из 8"));
    click(env, "cmdscenario");
    ASSERT_EQ(current(env), QStringLiteral("frmtest"));
    // Kept in 64 bits and apart from varopros, which is cleared further down.
    const qint64 opros = variable::varopros;
    EXPECT_EQ(opros, K + 8);
    ASSERT_FALSE(attemptRow(env, opros).isEmpty());
    EXPECT_EQ(attemptRow(env, opros)[0].toLongLong(), r.algebra + K);
    EXPECT_EQ(attemptRow(env, opros)[1].toLongLong(), r.user + K);

    // Two answers, an interruption, the continuation from the resumption screen.
    for (int i = 0; i < 2; ++i) answer(env, QStringLiteral("верно"));
    // A menu action does not go through click(), so the flush has to be called here.
    env.nav.current()->findChild<QAction*>(QStringLiteral("mnutestexit"))->trigger();
    support::flushDeletes();
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    EXPECT_EQ(attemptRow(env, opros)[2].toInt(), 3);
    // With the old id wiped, the continuation can only succeed by taking it from the resumption
    // screen's row.
    variable::varopros = 0;
    click(env, "cmdtestold");
    ASSERT_EQ(current(env), QStringLiteral("frmscenold"));
    auto* grid = c<QTableWidget>(env, "Dbgscenold");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 2)->text(), QString::number(opros));
    click(env, "cmdscenold");
    ASSERT_EQ(current(env), QStringLiteral("frmtest"));
    EXPECT_EQ(variable::varopros, opros);
    EXPECT_EQ(variable::varscenarioid, r.algebra + K);
    EXPECT_EQ(env.nav.current()->findChild<QTableWidget*>(QStringLiteral("fgdlift"))->columnCount(), 5);
    answer(env, QStringLiteral("верно"));
    answer(env, QStringLiteral("неверно"));
    ASSERT_EQ(current(env), QStringLiteral("frmresultat"));
    // Two right answers from before the interruption and one after it: the results count both
    // parts of the attempt.
    EXPECT_EQ(c<QLineEdit>(env, "txtresnprav")->text(), QStringLiteral("3"));
    EXPECT_EQ(c<QLineEdit>(env, "txtresname")->text(), QStringLiteral("Андреев Андрей Андреевич"));

    // Four records, each under the attempt's own id and a question of the test.
    const auto records = w.select(QStringLiteral("otveti"), QStringLiteral("SELECT oprosid, voprosid FROM otveti"));
    // One record per answer, and with the four distinct ids checked below, the continuation
    // neither repeated a question nor lost an earlier record.
    ASSERT_EQ(records.size(), 4);
    QSet<qint64> questions;
    for (const auto& rec : records) {
        EXPECT_EQ(rec[0].toLongLong(), opros);
        questions.insert(rec[1].toLongLong());
    }
    EXPECT_EQ(questions.size(), 4);
    // The records live in a different database from the questions, so each id is looked up over
    // there. A shortened one would find no row, and the size check stops before found[0] is read.
    for (qint64 q : questions) {
        const auto found =
            w.select(QStringLiteral("test"), QStringLiteral("SELECT scenarioid FROM voprosi WHERE voprosid = ?"), {q});
        ASSERT_EQ(found.size(), 1) << q;
        EXPECT_EQ(found[0][0].toLongLong(), r.algebra + K);
    }
    EXPECT_EQ(attemptRow(env, opros)[2].toInt(), 1);
}

}  // namespace
