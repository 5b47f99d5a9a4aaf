// The test catalogue: which tests are listed now, the properties panel and the context it fills,
// and the start of a test from the screen (the test window itself is a stand-in here).
#include "choice/attempt.h"
#include "choice/frmscen2.h"
#include "screenkit/look.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"
#include "support/grown.h"
#include "ui/displayscale.h"
#include "ui/timer.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <sqlite3.h>

using support::Env;
using support::ScreenId;
using namespace variable;

namespace {

// The test window as a plain stand-in: the catalogue's part ends when the navigator opens it.
void standInTestWindow(Env& env, int* opened) {
    // The factory keeps the caller's counter by pointer and raises it each time the navigator
    // builds the screen, so the counter has to outlive the last opening.
    env.nav.registerScreen(ScreenId::frmtest, [opened](platform::Services&) {
        ++*opened;
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("frmtest"));
        return w;
    });
}

// Only the mark varies between questions, since the catalogue's counts depend on it: 7 marked and
// 2 unmarked read as "7 из 9", and the number to be asked is worked out from the 7.
builder::QuestionSpec question(bool marked, int kind = 1) {
    builder::QuestionSpec q = builder::question(
        kind, QStringLiteral("Вопрос"),
        {builder::option(QStringLiteral("да"), 1, true, 2), builder::option(QStringLiteral("нет"), 2, false, -1)});
    q.pometka = marked;
    return q;
}

// Ids of the rows that catalogue() writes. Apart from the two groups and the examinee, each field
// is a test named after the reason it is or is not listed.
struct Catalogue {
    int group = 0, other = 0, user = 0;
    int percent = 0, twice = 0, exact = 0, secondPast = 0, future = 0, foreign = 0;
};

// Now is 22.12.2026 10:00:00 on the test clock.
Catalogue catalogue(Env& env) {
    Catalogue c;
    auto& w = env.w();
    // Read once, so that all the windows below are set against the same instant; the test whose
    // window begins and ends at this value is open at that second alone.
    const QDateTime now = env.clock.now();
    c.group = w.group(QStringLiteral("Группа"));
    c.other = w.group(QStringLiteral("Другая"));
    c.user = w.user(c.group, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), QString());
    // Fields not set here keep the builder's defaults, and PropertiesPanel relies on some of them:
    // the date 15.01.2026, the ascending order and the criteria 70, 85 and 60. Changing a default
    // changes what that test must expect.
    builder::TestSpec t;
    t.scenario = QStringLiteral("Алгебра");
    t.scenauthor = QStringLiteral("Петров П. П.");
    t.scencomment = QStringLiteral("Пробный");
    t.tipnum = 1;
    t.numproc = 50;
    t.tipcon = tipcon::Mark;
    t.criteria3 = 51;
    t.naprav = true;
    t.limscen = true;
    t.timescen = QTime(0, 45, 0);
    t.prevent2 = true;
    t.disciplinaid = w.discipline(QStringLiteral("Математика"));
    c.percent = w.test(t);
    // The counts tell the marked questions from the total: 50 % of 7 is 3.5 and gives 4, while 50
    // % of all 9 would be 4.5 and give 5.
    for (int i = 0; i < 7; ++i) w.question(c.percent, question(true));
    for (int i = 0; i < 2; ++i) w.question(c.percent, question(false));
    w.right(c.percent, c.group, now.addDays(-1), now.addDays(1));

    // A second spec, so that nothing set for the first test leaks into the others. It is reused
    // with a new title each time and has no time limit, which PropertiesPanel needs for its second
    // selection.
    builder::TestSpec t2;
    t2.scenario = QStringLiteral("Биология");
    c.twice = w.test(t2);
    // Both windows contain the present moment, and the list has one entry for each right, not for
    // each test, so this title appears twice.
    w.right(c.twice, c.group, now.addDays(-3), now.addDays(2));
    w.right(c.twice, c.group, now.addDays(-1), now.addDays(5));

    t2.scenario = QStringLiteral("вечерний");  // both ends of the window included
    c.exact = w.test(t2);
    w.right(c.exact, c.group, now, now);
    // One marked question makes this test startable. "Биология" is left without questions, so a
    // start of it is refused; the double click test uses both.
    w.question(c.exact, question(true));
    t2.scenario = QStringLiteral("Геометрия");  // closed one second ago
    c.secondPast = w.test(t2);
    w.right(c.secondPast, c.group, now.addDays(-1), now.addSecs(-1));
    t2.scenario = QStringLiteral("Дроби");  // opens in one second
    c.future = w.test(t2);
    w.right(c.future, c.group, now.addSecs(1), now.addDays(1));
    t2.scenario = QStringLiteral("Физика");  // another group's
    c.foreign = w.test(t2);
    // This window is open now, so the group is the sole reason for the test to be absent from the
    // list.
    w.right(c.foreign, c.other, now.addDays(-1), now.addDays(1));
    return c;
}

// Texts come in list order, so comparing the result checks the order and the repeats as well as
// the titles.
QStringList entries(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

// A box that is not found gives an empty text instead of a null dereference, so a comparison with
// a real value fails as an ordinary check.
QString boxText(Env& env, QWidget* w, const char* name) {
    auto* e = env.child<QLineEdit>(w, QString::fromLatin1(name));
    return e ? e->text() : QString();
}

// The examinee reaches the screen through the global varpolsovatelid, which is therefore set
// before the navigator builds it. When there is no test to list, the catalogue gives way to the
// menu, so the returned pointer must not be used after that.
QWidget* openCatalogue(Env& env, int user) {
    varpolsovatelid = user;
    return env.nav.open(ScreenId::frmscen2);
}

// Qt signals a change of row only when the row differs from the current one; selecting the row
// that is already current does not fill the panel again.
void select(QListWidget* l, int row) { l->setCurrentRow(row); }

// Three of the six tests are open now, one of them through two rights, which makes four entries.
// The other three are each kept out by one condition: closed a second ago, opening in a second, or
// given to another group.
TEST(Catalogue, ListsExactlyTheTestsOpenNow) {
    Env env;
    const Catalogue c = catalogue(env);
    QWidget* w = openCatalogue(env, c.user);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ВЫБОР НОВЫХ ТЕСТОВ"));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    auto* list = env.child<QListWidget>(w, QStringLiteral("dblscen"));
    EXPECT_EQ(entries(list), (QStringList{QStringLiteral("Алгебра"), QStringLiteral("Биология"),
                                          QStringLiteral("Биология"), QStringLiteral("вечерний")}));
    // Each entry carries its test's id under Qt::UserRole, and the two entries of one test carry
    // the same id, so an entry tells which test it is but not which right listed it.
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), c.twice);
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).toInt(), c.twice);
    // The first test is selected and shown.
    EXPECT_EQ(list->currentRow(), 0);
    // Nothing has been clicked yet: opening the screen has already selected the first row and
    // filled the shared context from it.
    EXPECT_EQ(varscenarioid, c.percent);
    EXPECT_EQ(env.child<QLabel>(w, QStringLiteral("lblscenario"))->text(), QStringLiteral("Выберите тест:"));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();

    // A minute later the one-second window has closed and the next one opened.
    env.closeScreens();
    env.clock.advance(60000);
    w = openCatalogue(env, c.user);
    EXPECT_EQ(entries(env.child<QListWidget>(w, QStringLiteral("dblscen"))),
              (QStringList{QStringLiteral("Алгебра"), QStringLiteral("Биология"), QStringLiteral("Биология"),
                           QStringLiteral("Дроби")}));
}

TEST(Catalogue, PropertiesPanel) {
    Env env;
    const Catalogue c = catalogue(env);
    // The context lives in globals that outlast an Env, and some kinds of test leave the criterion
    // as it was. Zeroing it first shows that the 51 below comes from this selection.
    varcriteria = 0;
    QWidget* w = openCatalogue(env, c.user);
    const std::pair<const char*, const char*> shown[] = {
        {"txtscendisciplina", "Математика"},
        {"txtscenautor", "Петров П. П."},
        {"txtscendate", "15.01.2026"},
        {"txtscennaprav", "Да"},
        {"txtscenindik", "Нет"},
        {"txtscenpomvopros", "7 из 9"},
        {"txtnum", "50 %"},
        {"txtnvopros", "4"},
        {"txtscencomment", "Пробный"},
        {"txtscentipcon", "Оценка"},
        {"txtscenpor", "по возрастанию"},
        {"txtscenlimscen", "Да"},
        {"txtscenlimtime", "0:45:00"},
        {"txtscenlimvopr", "Нет"},
        {"txtscencriteria3", "51"},
        {"txtscencriteria4", "70"},
        {"txtscencriteria5", "85"},
        {"txtscencriteriazachet", "60"},
    };
    for (auto [name, text] : shown) EXPECT_EQ(boxText(env, w, name), QString::fromUtf8(text)) << name;
    for (auto [name, text] : shown)
        EXPECT_FALSE(env.child<QLineEdit>(w, QString::fromLatin1(name))->isEnabled()) << name;
    // Qt reports a child as visible only while its window is shown too. This check therefore gives
    // meaning to the later one, where the box alone is hidden.
    EXPECT_TRUE(env.child<QLineEdit>(w, QStringLiteral("txtscenlimtime"))->isVisible());
    EXPECT_TRUE(env.child<QCheckBox>(w, QStringLiteral("chkscenprevent"))->isChecked());
    // 50 % of 7 marked questions is 3.5, rounded up.
    EXPECT_EQ(varnumvop, 4);
    // Two different figures: varscennvopros is the number of marked questions, 7, and varnumvop is
    // how many of them the attempt will ask, 4.
    EXPECT_EQ(varscennvopros, 7);
    EXPECT_EQ(vartipcon, tipcon::Mark);
    EXPECT_EQ(varcriteria, 51);
    EXPECT_TRUE(varlimscen);
    EXPECT_EQ(vartimescensec, 45 * 60);
    EXPECT_TRUE(varprevent2);
    EXPECT_FALSE(varaut);

    // A test without a time limit hides the limit box; boxes it does not set keep their text.
    select(env.child<QListWidget>(w, QStringLiteral("dblscen")), 1);
    EXPECT_EQ(varscenarioid, c.twice);
    EXPECT_EQ(boxText(env, w, "txtscenlimscen"), QStringLiteral("Нет"));
    EXPECT_FALSE(env.child<QLineEdit>(w, QStringLiteral("txtscenlimtime"))->isVisible());
    EXPECT_EQ(boxText(env, w, "txtscenpomvopros"), QStringLiteral("0 из 0"));
    // The box shows the number the test asks for, a plain 10 here, while the number really given
    // is capped by the marked questions: of 0 marked, 0 are given.
    EXPECT_EQ(boxText(env, w, "txtnum"), QStringLiteral("10"));
    EXPECT_EQ(boxText(env, w, "txtnvopros"), QStringLiteral("0"));
    EXPECT_EQ(varnumvop, 0);
    EXPECT_FALSE(env.child<QCheckBox>(w, QStringLiteral("chkscenprevent"))->isChecked());
}

// On the smallest screen (the offscreen one is 800x600) the list gives way: every property of the
// left column is read whole in its box (the longest kind of assessment too), the comment too.
TEST(Catalogue, PropertiesReadWholeOnASmallScreen) {
    Env env;
    const Catalogue c = catalogue(env);
    // The kind is changed in the database before the screen opens, because the first test's
    // properties are read during the opening.
    env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE scenarii SET tipcon = ? WHERE scenarioid = ?"),
                 {tipcon::RatingPositive, c.percent});
    QWidget* w = openCatalogue(env, c.user);
    w->show();
    // Layouts settle while events are processed; widths measured before this would not be the
    // final ones.
    QApplication::processEvents();
    // The premise of the test: on a wider window the boxes could hold their texts without the list
    // giving way, so the checks below would show little.
    ASSERT_LE(w->width(), 800);
    for (const char* name :
         {"txtscendisciplina", "txtscenautor", "txtscendate", "txtscentipcon", "txtscenpor", "txtscenpomvopros",
          "txtnum", "txtnvopros", "txtscencomment", "txtscennaprav", "txtscenlimvopr", "txtscencriteria3"}) {
        auto* e = env.child<QLineEdit>(w, QString::fromLatin1(name));
        // An empty text fits a box of any width, so without this a box that was never filled would
        // pass the next check.
        ASSERT_FALSE(e->text().isEmpty()) << name;
        // Eight pixels of the box are held back, so a text that just touches the edges fails: in a
        // box 200 wide it may take up 192.
        EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), e->width() - 8)
            << name << ": \"" << e->text().toStdString() << '"';
    }
    EXPECT_GE(env.child<QListWidget>(w, QStringLiteral("dblscen"))->width(), 240);
}

TEST(Catalogue, NumberOfQuestions) {
    struct Case {
        int tipnum, numvop, numproc, marked, unmarked;
        const char* txtnum;
        int nvopros;
    };
    // With tipnum 1 the percentage of the marked questions decides and numvop must not matter;
    // with 0 it is numvop, capped by the marked ones, and numproc must not matter. The 2.5 case is
    // the telling one for rounding: half up gives 3, half to even gives 2, whereas 3.5 gives 4
    // either way.
    const Case cases[] = {
        {1, 10, 50, 7, 2, "50 %", 4},   // 3.5 rounds up
        {1, 10, 50, 5, 0, "50 %", 3},   // 2.5 rounds up
        {1, 10, 33, 3, 0, "33 %", 1},   // 0.99
        {0, 20, 100, 12, 3, "20", 12},  // never more than the marked questions
        {0, 5, 100, 12, 0, "5", 5},
    };
    for (const Case& k : cases) {
        // A fresh environment for each case leaves one test in the list, so it is the one selected
        // on opening and no earlier case can affect the numbers.
        Env env;
        const int g = env.w().group(QStringLiteral("Группа"));
        const int u = env.w().user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QString());
        builder::TestSpec t;
        t.tipnum = k.tipnum;
        t.numvop = k.numvop;
        t.numproc = k.numproc;
        const int id = env.w().test(t);
        for (int i = 0; i < k.marked; ++i) env.w().question(id, question(true));
        for (int i = 0; i < k.unmarked; ++i) env.w().question(id, question(false));
        env.w().right(id, g, env.clock.now().addDays(-1), env.clock.now().addDays(1));
        QWidget* w = openCatalogue(env, u);
        EXPECT_EQ(boxText(env, w, "txtnum"), QString::fromUtf8(k.txtnum));
        EXPECT_EQ(boxText(env, w, "txtnvopros"), QString::number(k.nvopros));
        EXPECT_EQ(varnumvop, k.nvopros);
    }
}

// Walks down one list and checks the shared context after each step. The titles begin with 1 to 8
// so that the row order is known, row 0 being title 1. The order matters, since several checks
// concern what the previous selection left behind or must have undone.
TEST(Catalogue, SelectionRewritesTheContext) {
    Env env;
    const int g = env.w().group(QStringLiteral("Группа"));
    const int u = env.w().user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QString());
    const QDateTime now = env.clock.now();
    // Writes a test open now for the examinee's group. The tweak runs after the title is set and
    // before the row is written, so it can change any field of the spec; the id is returned for
    // rows that refer to the test.
    auto add = [&](const QString& title, auto&& tweak) {
        builder::TestSpec t;
        t.scenario = title;
        tweak(t);
        const int id = env.w().test(t);
        env.w().right(id, g, now.addDays(-1), now.addDays(1));
        return id;
    };
    const int mark = add(QStringLiteral("1 оценка"), [](builder::TestSpec& t) {
        t.tipcon = tipcon::Mark;
        t.criteria3 = 41;
    });
    add(QStringLiteral("2 рейтинг"), [](builder::TestSpec& t) {
        t.tipcon = tipcon::Rating;
        // A value that must not turn up: after this test is selected the criterion is still the 41
        // of the first one, which shows that a rating does not use its own criteria3.
        t.criteria3 = 99;
        t.porvoprosov = 1;
    });
    add(QStringLiteral("3 зачет"), [](builder::TestSpec& t) {
        t.tipcon = tipcon::PassFail;
        t.criteriazachet = 67;
    });
    // This test and the next have the same limit setting; they differ only in the value of the
    // examinee's limiti row, 0 here and 30 there.
    const int exempt = add(QStringLiteral("4 без лимита"), [](builder::TestSpec& t) { t.limvopr = true; });
    const int other = add(QStringLiteral("5 с лимитом"), [](builder::TestSpec& t) { t.limvopr = true; });
    add(QStringLiteral("6 автомат"), [](builder::TestSpec& t) {
        // The four heading strings work as a set: the marker, the moment of the start, and the two
        // times that selection puts into auttimevopr1 and auttimevopr2.
        t.msgzagolovok[0] = QStringLiteral("Велта");
        t.msgzagolovok[1] = QStringLiteral("22.12.2026 10:05:00");
        t.msgzagolovok[2] = QStringLiteral("0:00:02");
        t.msgzagolovok[3] = QStringLiteral("0:00:07");
    });
    add(QStringLiteral("7 не автомат"), [](builder::TestSpec& t) { t.msgzagolovok[0] = QStringLiteral("велта"); });
    add(QStringLiteral("8 без дисциплины"), [](builder::TestSpec& t) {
        t.nullDisciplina = true;
        t.tipcon = tipcon::RatingPositive;
    });
    env.w().limit(exempt, u, 0);
    env.w().limit(other, u, 30);
    (void)mark;

    // The cast gives access to the timer and the start moment, which a plain QWidget does not
    // offer. It holds because the list has tests, so the navigator returns the catalogue itself.
    auto* w = static_cast<frmscen2*>(openCatalogue(env, u));
    auto* list = env.child<QListWidget>(w, QStringLiteral("dblscen"));
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(varcriteria, 41);
    select(list, 1);  // a rating keeps the criterion of the test before
    EXPECT_EQ(varcriteria, 41);
    EXPECT_EQ(vartipcon, tipcon::Rating);
    EXPECT_EQ(boxText(env, w, "txtscentipcon"), QStringLiteral("Рейтинг"));
    EXPECT_EQ(boxText(env, w, "txtscenpor"), QStringLiteral("случайный"));
    select(list, 2);
    EXPECT_EQ(varcriteria, 67);
    EXPECT_EQ(boxText(env, w, "txtscentipcon"), QStringLiteral("Зачет/Незачет"));
    select(list, 3);  // a limiti row with 0 exempts this examinee
    EXPECT_EQ(boxText(env, w, "txtscenlimvopr"), QStringLiteral("Нет"));
    EXPECT_FALSE(varlimvopr);
    select(list, 4);  // another value does not
    EXPECT_EQ(boxText(env, w, "txtscenlimvopr"), QStringLiteral("Да"));
    EXPECT_TRUE(varlimvopr);
    // The same timer serves all selections, so the pointer is taken once and its interval read
    // after each step; 0 is the unarmed state.
    platform::Timer* tmr = w->tmrautscen();
    EXPECT_EQ(tmr->interval(), 0);
    select(list, 5);  // the automaton marker arms the start timer
    EXPECT_TRUE(varaut);
    EXPECT_EQ(tmr->interval(), 1000);
    EXPECT_EQ(w->autnowbegin(), QDateTime(QDate(2026, 12, 22), QTime(10, 5, 0)));
    EXPECT_EQ(auttimevopr1, QTime(0, 0, 2));
    EXPECT_EQ(auttimevopr2, QTime(0, 0, 7));
    select(list, 6);  // the marker in another letter case is no marker
    EXPECT_FALSE(varaut);
    // The row before armed the timer at 1000, so this shows that selecting an ordinary test
    // disarms it, not merely that it was never armed.
    EXPECT_EQ(tmr->interval(), 0);
    select(list, 7);  // no discipline: an empty box, no message
    EXPECT_EQ(boxText(env, w, "txtscendisciplina"), QString());
    EXPECT_EQ(boxText(env, w, "txtscentipcon"), QStringLiteral("Рейт.-полож.ответы"));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
}

TEST(Catalogue, NoTestBackToTheMenu) {
    Env env;
    const Catalogue c = catalogue(env);
    const int lonely = env.w().user(c.other, QStringLiteral("Сидоров"), QStringLiteral("Сидор"), QString(), QString());
    // The other group's one right was to "Физика"; without it this examinee has nothing to choose.
    // The first group's rights stay, which the second half of the test needs.
    env.w().exec(QStringLiteral("test"), QStringLiteral("DELETE FROM prava_scen WHERE groupid = %1").arg(c.other));
    openCatalogue(env, lonely);
    // Screens that were closed are flushed away first, so the checks below see the state after the
    // catalogue has given way to the menu.
    support::flushDeletes();
    EXPECT_EQ(
        env.messages.shown,
        QStringList{QStringLiteral("Вам недоступен ни один тест, свяжитесь с администратором или преподавателем")});
    ASSERT_NE(env.nav.current(), nullptr);
    EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmmenu"));
    EXPECT_EQ(env.nav.openScreens().size(), 1);

    env.messages.clear();
    QWidget* w = openCatalogue(env, c.user);
    env.child<QPushButton>(w, QStringLiteral("cmdscenarioexit"))->click();
    support::flushDeletes();
    EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmmenu"));
    // The menu from the first half was never closed, and leaving the catalogue by its button
    // opened another.
    EXPECT_EQ(env.nav.openScreens().size(), 2);  // the two menus
}

// This process's descriptors open on a file (its connections to it).
int descriptorsOn(const QString& path) {
    // On Linux each entry of /proc/self/fd is a link to the open file. The link holds the resolved
    // path, so the wanted path is made canonical before comparing; otherwise a directory reached
    // through a link would never match. Files that SQLite keeps beside a database have other paths
    // and are not counted.
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == QFileInfo(path).canonicalFilePath()) ++n;
    return n;
}

// Once the catalogue is shown, the test screen's answer and picture databases have their
// connections open beneath it, so the start opens none; a spoilt answer database does not
// change what the catalogue shows (the test screen meets the error when it opens the file).
// (Of a file that failed to open SQLite may keep the descriptor until the process's other
// connection to it closes, so it is not counted then.)
TEST(Catalogue, ShownCatalogueKeepsTheTestScreensConnections) {
    for (const bool spoilt : {false, true}) {
        SCOPED_TRACE(spoilt ? "answer database spoilt" : "answer database whole");
        Env env;
        const Catalogue c = catalogue(env);
        // Bytes that are all 'x' lack the header SQLite expects, so the file is no database. It is
        // overwritten after the set-up and before the counts and the opening.
        if (spoilt) support::writeFile(vardsn1, QByteArray(8192, 'x'));
        // The set-up may hold connections of its own to these files, so the checks compare with
        // these counts and not with zero.
        const int answers = descriptorsOn(vardsn1), pictures = descriptorsOn(vardsn2);
        QWidget* w = openCatalogue(env, c.user);
        support::flushDeletes();
        EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(QLatin1Char('|')).toStdString();
        ASSERT_NE(env.nav.current(), nullptr);
        EXPECT_EQ(env.nav.current(), w);
        EXPECT_EQ(entries(env.child<QListWidget>(w, QStringLiteral("dblscen"))).size(), 4);
        if (!spoilt) EXPECT_EQ(descriptorsOn(vardsn1), answers + 1);
        // Checked in both passes: a spoilt answer database must not keep the picture database from
        // being connected.
        EXPECT_EQ(descriptorsOn(vardsn2), pictures + 1);
    }
}

// The tests pick the values by position, for example 3 for prerivan and 8 for zachet, so a column
// added anywhere but at the end shifts their indexes.
QVector<QVector<QVariant>> attempts(Env& env) {
    return env.w().select(QStringLiteral("test"),
                          QStringLiteral("SELECT oprosid, scenarioid, polsovatelid, prerivan, datebegin, timebegin, "
                                         "scentipcon, ncomputer, zachet FROM oprosi ORDER BY oprosid"));
}

TEST(Catalogue, StartWritesTheAttemptAndOpensTheTestWindow) {
    Env env;
    int opened = 0;
    standInTestWindow(env, &opened);
    const Catalogue c = catalogue(env);
    // Moves the clock off the full minute, so that 10:00:07 in the row proves that the time comes
    // from this clock, to the second.
    env.clock.advance(7000);
    QWidget* w = openCatalogue(env, c.user);
    varballmax = 33;  // what a rating test of this run left behind: a kind-0 attempt keeps it
    env.child<QPushButton>(w, QStringLiteral("cmdscenario"))->click();
    support::flushDeletes();
    EXPECT_EQ(opened, 1);
    ASSERT_NE(env.nav.current(), nullptr);
    EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmtest"));
    EXPECT_EQ(env.nav.openScreens().size(), 1);
    const auto rows = attempts(env);
    ASSERT_EQ(rows.size(), 1);
    // The id in the row and the one in the context must agree, as varopros is how the test window
    // learns which attempt to run.
    EXPECT_EQ(rows[0][0].toInt(), varopros);
    EXPECT_EQ(rows[0][1].toInt(), c.percent);
    EXPECT_EQ(rows[0][2].toInt(), c.user);
    EXPECT_EQ(rows[0][3].toInt(), 0);
    EXPECT_EQ(rows[0][4].toString(), QStringLiteral("2026-12-22"));
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("10:00:07"));
    EXPECT_EQ(rows[0][6].toInt(), 0);
    EXPECT_EQ(rows[0][7].toString(), QStringLiteral("ТЕСТПК"));
    EXPECT_EQ(rows[0][8].toString(), QStringLiteral("33"));
    EXPECT_EQ(varscenario, QStringLiteral("Алгебра"));
    EXPECT_EQ(varnumvop, 4);
    EXPECT_EQ(varprerivan, prerivan::InProgress);
}

// Follows one list through three starts: of a deleted test, of one without marked questions, and
// of a good one. Row numbers shift on the way, because the refused start of the deleted test also
// drops it from the list.
TEST(Catalogue, DoubleClickStartsAndVanishedOrEmptyTestsAreSaidSo) {
    Env env;
    int opened = 0;
    standInTestWindow(env, &opened);
    const Catalogue c = catalogue(env);
    QWidget* w = openCatalogue(env, c.user);
    auto* list = env.child<QListWidget>(w, QStringLiteral("dblscen"));
    // The test is deleted after it was listed and selected.
    env.w().exec(QStringLiteral("test"), QStringLiteral("DELETE FROM scenarii WHERE scenarioid = %1").arg(c.percent));
    // The panel still shows the deleted test, so the refusal can come only from looking at the
    // database again at the start.
    env.child<QPushButton>(w, QStringLiteral("cmdscenario"))->click();
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].contains(QStringLiteral("недоступен")));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(attempts(env).isEmpty());
    EXPECT_EQ(entries(list),
              (QStringList{QStringLiteral("Биология"), QStringLiteral("Биология"), QStringLiteral("вечерний")}));
    // A test without marked questions: a clear message, no attempt row, the catalogue stays (also
    // when started by a double click).
    env.messages.clear();
    select(list, 0);
    ASSERT_EQ(varscenarioid, c.twice);
    env.child<QPushButton>(w, QStringLiteral("cmdscenario"))->click();
    // The signal is emitted directly, with no mouse event, so it tests what the screen does on a
    // double click and not how Qt recognises one.
    emit list->itemDoubleClicked(list->item(0));
    support::flushDeletes();
    // Two equal messages, one for the button and one for the double click: both ways pass through
    // the same check.
    EXPECT_EQ(env.messages.shown, QStringList(2, attempt::kMsgNoMarkedQuestions));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(attempts(env).isEmpty());
    EXPECT_EQ(env.nav.current(), w);
    // A double click starts the selected test like the button.
    select(list, 2);
    emit list->itemDoubleClicked(list->item(2));
    support::flushDeletes();
    EXPECT_EQ(opened, 1);
    // A single row after all the starts shows that the refused ones wrote nothing.
    ASSERT_EQ(attempts(env).size(), 1);
    EXPECT_EQ(attempts(env)[0][1].toInt(), c.exact);
}

TEST(Catalogue, CancelledStartKeepsTheCatalogue) {
    Env env;
    int opened = 0;
    standInTestWindow(env, &opened);
    const Catalogue c = catalogue(env);
    store::DBEngine::instance().setBusyTimeoutMs(0);  // the lock fails at once: no real waiting
    QWidget* w = openCatalogue(env, c.user);
    // A connection outside the engine takes the write lock. BEGIN IMMEDIATE takes it at once yet
    // still lets others read, so the start fails at writing the attempt row and not at reading the
    // test. It is taken after the catalogue is open.
    sqlite3* other = nullptr;
    sqlite3_open(env.data.test32().toUtf8().constData(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // A leftover id, so that the 0 expected below shows the cancelled start cleared it and not
    // that it was never set.
    varopros = 55;
    env.messages.defaultChoice = platform::Choice::Cancel;
    env.child<QPushButton>(w, QStringLiteral("cmdscenario"))->click();
    support::flushDeletes();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(env.nav.current(), w);
    EXPECT_EQ(varopros, 0);
    // The lock must be gone before the second start, which would otherwise meet the same failure.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The examinee starts again.
    env.messages.defaultChoice = platform::Choice::Retry;
    env.child<QPushButton>(w, QStringLiteral("cmdscenario"))->click();
    support::flushDeletes();
    EXPECT_EQ(opened, 1);
    // One row after two starts: the cancelled one left nothing behind.
    EXPECT_EQ(attempts(env).size(), 1);
    // The engine is shared by the whole process, so the waiting time is put back for later tests.
    // An ASSERT failing above would return before this line and leave them with 0.
    store::DBEngine::instance().setBusyTimeoutMs(3000);
}

// On a display larger than the design the catalogue grows by one factor like every screen: its
// fonts, its list and properties, centred; the properties' boxes still hold their values whole.
// Run on the offscreen displays of today's screens (choice_catalogue_1366x768, _1920x1080).
TEST(Display, CatalogueGrowsByOneFactorAndStandsCentred) {
    for (const bool kiosk : {false, true}) {
        SCOPED_TRACE(kiosk ? "kiosk" : "window");
        Env env;
        const Catalogue c = catalogue(env);
        // Set before the opening, so that the screen is built for the mode under test.
        env.nav.kiosk = kiosk;
        // The unscaled font, taken before the screen exists, is the measure against which the
        // growth is checked.
        const QFont base = ::look::screenFont();
        QWidget* w = openCatalogue(env, c.user);
        ASSERT_EQ(env.nav.current(), w);
        QScreen* display = w->screen();
        ASSERT_NE(display, nullptr);
        // A kiosk covers the whole display, while a window gets only what panels and taskbars
        // leave, so the expected factor may differ between the two passes.
        const QSize room = kiosk ? display->geometry().size() : display->availableGeometry().size();
        const double f = platform::displayScale(room);
        // GTEST_SKIP returns from the whole test, not just from this pass of the loop.
        if (f <= 1.0) GTEST_SKIP() << "a display of the design's size";
        w->resize(kiosk ? room : w->size());
        QCoreApplication::processEvents();
        support::expectGrown(w, room, f, base, "lblscenario",
                             {"lblscenario", "dblscen", "fraproperties", "txtscentipcon", "txtscencriteriazachet",
                              "cmdscenario", "cmdscenarioexit"},
                             {"cmdscenario", "cmdscenarioexit"});
        auto* kind = env.child<QLineEdit>(w, QStringLiteral("txtscentipcon"));
        // The box shows "Оценка" here, so its width is checked against the longest kind of
        // assessment, measured in the box's own enlarged font.
        EXPECT_GE(kind->width(), kind->fontMetrics().horizontalAdvance(QStringLiteral("Рейт.-полож.ответы")));
    }
}

}  // namespace
