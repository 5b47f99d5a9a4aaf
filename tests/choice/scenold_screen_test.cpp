// The resumption screen: which attempts it lists and how, the way back to the menu, and
// continuing an attempt in the test window (the context re-read from the test, status 0, the
// answered positions restored, the time left, the rating-by-squares credit of the answers given
// before the interruption).
#include "choice/frmscenold.h"
#include "exam/frmtest_support.h"
#include "store/codes.h"
#include "store/engine.h"

#include "screenkit/look.h"
#include "support/grown.h"
#include "ui/displayscale.h"
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

using namespace ft;
using platform::ScreenId;
using platform::tw;

namespace {

// Fixture for the resumption tests. Attempts are made with start(), given a status and earlier
// answers by direct writes to the database, and then continued through the screen or by
// resumption::resume. The inherited uid, sid and vids say whose attempt it is and of which test,
// and the variable:: globals carry the context the tests check afterwards.
class Resume : public ft::Screen {
public:
    // An earlier answer record of question i (0-based into vids) of the attempt.
    void earlier(int i, int itog, QTime spent, QVector<QPair<QString, QVariant>> al = {}) {
        // The record goes to the attempt currently in varopros and i indexes the current vids, so
        // call this before another start() replaces them.
        builder::Row row{{"oprosid", variable::varopros}, {"voprosid", vids[i]}, {"itog", itog}, {"timeotvet", spent}};
        // The extra pairs become further columns of the same row. The squares test uses them for
        // the al1, al2 values of an answer; without them only the outcome and the time spent are
        // recorded.
        for (const auto& a : al) row.append({a.first, a.second});
        env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"), row);
    }
    void setStatus(int opros, int prerivan) {
        env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE oprosi SET prerivan = ? WHERE oprosid = ?"),
                     {prerivan, opros});
    }
    // The first row is taken unchecked, so the attempt must exist.
    int status(int opros) {
        return env.w()
            .select(QStringLiteral("test"), QStringLiteral("SELECT prerivan FROM oprosi WHERE oprosid = ?"),
                    {opros})[0][0]
            .toInt();
    }
    QWidget* openList() {
        // The list is made for the examinee in varpolsovatelid, so it is set from uid at each
        // opening; a test that changes uid for a while must put it back first.
        variable::varpolsovatelid = uid;
        return env.nav.open(ScreenId::frmscenold);
    }
    // Reads hidden columns too, so the scenarioid appears in the text, and needs an item in every
    // cell, an empty one included.
    QStringList rows(QTableWidget* g) {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < g->columnCount(); ++col) cells << g->item(r, col)->text();
            out << cells.join('|');
        }
        return out;
    }
    QString current() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }
    // Scrambles what the catalogue would have left in the context, so the resumption must set it.
    void forgetTest() {
        using namespace variable;
        // The settings that the continuing test checks get values here that differ from the ones
        // it expects, for instance 99 questions against 10 and varnaprav false against true. One
        // that the resumption failed to write would show up there.
        vartipcon = tipcon::RatingPositive;
        varnaprav = false;
        varindik = true;
        varlimscen = false;
        varlimvopr = true;
        setTimescenSeconds(1);
        varnumvop = 99;
        varscenarioid = 0;
        varopros = 0;
        varprevent2 = true;
        varcriteria = 0;
        varaut = true;
        varball = 7;
        varnpravilnepol = 7;
        varprerivan = prerivan::Interrupted;
    }
};

// Of six attempts, one for each status plus a second of one title, only the three that are
// Interrupted or InProgress may be listed. Finished, TimeOut and EndedEarly stay out.
TEST_F(Resume, ListsTheInterruptedAndOpenAttemptsOfTheExaminee) {
    struct A {
        const char* title;
        int prerivan;
    } attempts[] = {{"Химия", prerivan::Interrupted}, {"Алгебра", prerivan::InProgress},
                    {"Биология", prerivan::Finished}, {"Геометрия", prerivan::TimeOut},
                    {"Физика", prerivan::EndedEarly}, {"Алгебра", prerivan::Interrupted}};
    // Kept in the order of attempts[], so ids[i] is the attempt made from attempts[i]; the
    // expected rows below rely on that.
    QVector<int> ids;
    for (const A& a : attempts) {
        TestSpec t;
        t.scenario = QString::fromUtf8(a.title);
        ids << start(t, yesNo(1));
        setStatus(ids.last(), a.prerivan);
        // Moves the clock on by 65 seconds, so that each attempt has a start time of its own and
        // the seconds are seen to be shown as well.
        env.clock.advance(65 * 1000);
    }
    // Another examinee's interrupted attempt is not listed.
    const int mine = uid;
    // start() makes the attempt for the examinee in uid, so uid is switched for this one attempt
    // and restored before the list is opened.
    uid = env.w().user(env.w().group(QStringLiteral("Группа 2")), QStringLiteral("Петров"), QStringLiteral("Пётр"),
                       QString(), QString());
    TestSpec t;
    t.scenario = QStringLiteral("Астрономия");
    setStatus(start(t, yesNo(1)), 3);
    uid = mine;

    QWidget* w = openList();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Продолжение тестирования"));
    auto* g = c<QTableWidget>(w, "Dbgscenold");
    ASSERT_TRUE(g);
    QStringList headers;
    for (int col = 0; col < g->columnCount(); ++col) headers << g->horizontalHeaderItem(col)->text();
    EXPECT_EQ(headers, (QStringList{"Название теста", "scenarioid", "Код", "Дата", "Время", "Рабочее место"}));
    EXPECT_TRUE(g->isColumnHidden(1));
    EXPECT_EQ(g->columnWidth(0), tw(4000));
    const QStringList got = rows(g);
    ASSERT_EQ(got.size(), 3) << got.join("; ").toStdString();
    // In title order; the two attempts of one title in the engine's order.
    auto row = [&](int i, const char* title, int minutes) {
        const QTime at = QTime(10, 0, 0).addSecs(65 * minutes);
        return QStringLiteral("%1|%2|%3|22.12.2026|%4|")
            .arg(QString::fromUtf8(title))
            .arg(env.w().select("test", "SELECT scenarioid FROM oprosi WHERE oprosid = ?", {ids[i]})[0][0].toInt())
            .arg(ids[i])
            .arg(at.toString("H:mm:ss"));
    };
    // The two rows of one title may come in either order, so they are only looked for; the last
    // title has its fixed place at index 2.
    EXPECT_TRUE(got.contains(row(1, "Алгебра", 1)));
    EXPECT_TRUE(got.contains(row(5, "Алгебра", 5)));
    EXPECT_EQ(got[2], row(0, "Химия", 0));
    EXPECT_EQ(g->currentRow(), 0);
}

// A name longer than the form's column is read whole: the column widens for it.
TEST_F(Resume, ALongNameIsReadWhole) {
    TestSpec t;
    t.scenario = QStringLiteral("Демонстрация: оценка (все виды вопросов)");
    setStatus(start(t, yesNo(1)), prerivan::Interrupted);
    QWidget* w = openList();
    ASSERT_TRUE(w);
    auto* g = c<QTableWidget>(w, "Dbgscenold");
    ASSERT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->item(0, 0)->text(), t.scenario);
    EXPECT_GT(g->columnWidth(0), tw(4000));
    // The text has to fit with 8 pixels to spare, measured in the grid's own font.
    EXPECT_LE(g->fontMetrics().horizontalAdvance(t.scenario), g->columnWidth(0) - 8);
}

TEST_F(Resume, NothingToContinueAndTheWayBack) {
    TestSpec t;
    start(t, yesNo(1));
    setStatus(variable::varopros, prerivan::Finished);
    // A QPointer becomes null when the window is destroyed. The deletion may be deferred, so the
    // pending deletes are run before the pointer is checked.
    QPointer<QWidget> w = openList();
    support::flushDeletes();
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("У Вас нет прерванных тестов.")});
    EXPECT_FALSE(w);
    EXPECT_EQ(current(), QStringLiteral("frmmenu"));

    // Clears the screens and messages of the first half, so that the menu and the empty message
    // list checked below belong to the second.
    env.closeScreens();
    env.messages.clear();
    setStatus(variable::varopros, prerivan::Interrupted);
    w = openList();
    ASSERT_TRUE(w);
    c<QPushButton>(w, "cmdscenoldexit")->click();
    support::flushDeletes();
    EXPECT_FALSE(w);
    EXPECT_EQ(current(), QStringLiteral("frmmenu"));
    // Leaving the list without continuing must not touch the attempt, which can then be offered
    // again.
    EXPECT_EQ(status(variable::varopros), prerivan::Interrupted);
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(Resume, ContinuingRestoresTheAttemptFromItsRecords) {
    TestSpec t;
    t.scenario = QStringLiteral("Прерванный тест");
    t.naprav = true;
    t.limscen = true;
    t.timescen = QTime(0, 45, 0);
    t.indik = false;
    const int opros = start(t, yesNo(10));
    // The answers are given out of the order of vids: questions 6, 2 and 8, two right and one
    // wrong, with 3:30 spent in all.
    earlier(6, itog::Right, QTime(0, 1, 0));
    earlier(2, itog::Wrong, QTime(0, 2, 0));
    earlier(8, itog::Right, QTime(0, 0, 30));
    setStatus(opros, prerivan::Interrupted);
    // A second interrupted attempt of the same test stays as it is.
    const QVector<int> firstVids = vids;
    const int other = start(t, yesNo(2));
    setStatus(other, prerivan::Interrupted);
    forgetTest();

    QWidget* list = openList();
    ASSERT_TRUE(list);
    auto* g = c<QTableWidget>(list, "Dbgscenold");
    ASSERT_EQ(g->rowCount(), 2);
    // The row is found by the attempt's code in column 2, since both rows have the same title and
    // their order is not relied on.
    int row = g->item(0, 2)->text().toInt() == opros ? 0 : 1;
    g->setCurrentCell(row, 0);
    c<QPushButton>(list, "cmdscenold")->click();
    support::flushDeletes();
    EXPECT_EQ(status(opros), prerivan::InProgress);
    EXPECT_EQ(status(other), prerivan::Interrupted);
    auto* w = qobject_cast<frmtest*>(env.nav.current());
    ASSERT_TRUE(w) << current().toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ТЕСТ - Прерванный тест"));
    {
        using namespace variable;
        EXPECT_EQ(varopros, opros);
        EXPECT_EQ(vartipcon, tipcon::Mark);
        EXPECT_TRUE(varnaprav);
        EXPECT_FALSE(varindik);
        EXPECT_TRUE(varlimscen);
        EXPECT_FALSE(varlimvopr);
        EXPECT_EQ(varnumvop, 10);
        EXPECT_FALSE(varprevent2);
        EXPECT_EQ(varcriteria, 50);
        EXPECT_FALSE(varaut);
        EXPECT_EQ(varprerivan, prerivan::InProgress);
    }
    // Positions 1-3 hold the answered questions, marked; the first one shown is 4; the time left
    // is smaller by the recorded 3:30.
    auto* strip = c<QTableWidget>(w, "fgdlift");
    // Positions count from 1, so column 0 of the strip is passed over.
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(strip->item(0, p)->data(exam::strip::kAnsweredRole).toBool(), p <= 3) << p;
    EXPECT_EQ(w->state().notvet, 3);
    EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № 4 из 10"));
    // 45:00 allowed less 1:00, 2:00 and 0:30 already spent leaves 41:30.
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:41:30"));

    // The rest answered right: the result counts the earlier answers too.
    vids = firstVids;
    // The answer to the last question leaves the test window, which ends the loop.
    while (env.nav.current() == w) {
        pick(w, QStringLiteral("да"));
        press(w);
    }
    // Two right answers from before and seven given now make 9 of 10, that is 90 per cent.
    EXPECT_EQ(attempt("prerivan nvopr npravil procent ocenka"),
              QStringLiteral("prerivan=1 nvopr=10 npravil=9 procent=90 ocenka=5"));
}

TEST_F(Resume, TheTestsSettingsAreReadAsTheStartReadsThem) {
    TestSpec t;
    t.scenario = QStringLiteral("Автомат");
    t.tipnum = 1;
    t.numproc = 30;
    t.tipcon = tipcon::PassFail;
    t.criteriazachet = 65;
    t.limvopr = true;
    t.prevent2 = true;
    t.msgzagolovok[0] = QStringLiteral("Велта");
    t.msgzagolovok[1] = QStringLiteral("22.12.2026 9:00:00");
    t.msgzagolovok[2] = QStringLiteral("0:00:02");
    t.msgzagolovok[3] = QStringLiteral("0:00:05");
    const int opros = start(t, yesNo(10));
    setStatus(opros, prerivan::Interrupted);
    // The examinee is exempt from the per-question limits of this test.
    env.w().limit(sid, uid, 0);
    forgetTest();
    auto db = store::DBEngine::instance().Workspaces(0).OpenDatabase(variable::vardsn);
    // Called directly, without the list or the test window, so what is checked below is the work
    // of resume() alone.
    ASSERT_EQ(resumption::resume(env.s, *db, sid, QStringLiteral("Автомат"), opros), resumption::Result::Resumed);
    using namespace variable;
    // Thirty per cent of the test's ten questions are asked, while varscennvopros keeps the full
    // ten.
    EXPECT_EQ(varnumvop, 3) << "integer part of 3.5";
    EXPECT_EQ(varscennvopros, 10);
    EXPECT_EQ(vartipcon, tipcon::PassFail);
    EXPECT_EQ(varcriteria, 65);
    // The test itself has the limit on and forgetTest() left it on too, so false can only come
    // from the examinee's exemption.
    EXPECT_FALSE(varlimvopr);
    EXPECT_TRUE(varprevent2);
    EXPECT_TRUE(varaut);
    EXPECT_EQ(auttimevopr1, QTime(0, 0, 2));
    EXPECT_EQ(auttimevopr2, QTime(0, 0, 5));
    EXPECT_EQ(varscenario, QStringLiteral("Автомат"));
    // No answer was recorded, so the credit starts from zero and the scrambled 7 must be gone.
    EXPECT_EQ(varball, 0.0f);
    EXPECT_EQ(status(opros), prerivan::InProgress);
    // A test that is gone leaves the row alone.
    setStatus(opros, prerivan::Interrupted);
    EXPECT_EQ(resumption::resume(env.s, *db, sid + 100, QStringLiteral("Нет"), opros), resumption::Result::Vanished);
    EXPECT_EQ(status(opros), prerivan::Interrupted);
    db->Close();
}

TEST_F(Resume, AResumedSquaresAttemptCountsTheCreditOfEveryAnswer) {
    TestSpec t;
    t.scenario = QStringLiteral("Квадраты");
    t.tipcon = tipcon::RatingSquares;
    const int opros = start(t, {kind2Even(), kind4Capitals(), kind5Day(), kind1Capital()});
    // "2" of the two even numbers: (1/2)^2, partly right. Two of the three capitals: (2/3)^2,
    // partly right. The right order: 1.
    earlier(0, itog::Wrong, QTime(0, 0, 20), {{"al1", 1}, {"al2", 0}, {"al3", 0}, {"al4", 0}});
    // Both partly right answers are recorded as Wrong, so their credit cannot come from itog and
    // has to be worked out from the al values.
    earlier(1, itog::Wrong, QTime(0, 0, 20), {{"al1", 1}, {"al2", 2}});
    earlier(2, itog::Right, QTime(0, 0, 20), {{"al1", 2}, {"al2", 3}, {"al3", 1}});
    setStatus(opros, prerivan::Interrupted);
    forgetTest();
    QWidget* list = openList();
    ASSERT_TRUE(list);
    // No row is chosen first: the list opens with its first row current, and here it is the only
    // one.
    c<QPushButton>(list, "cmdscenold")->click();
    support::flushDeletes();
    auto* w = qobject_cast<frmtest*>(env.nav.current());
    ASSERT_TRUE(w);
    EXPECT_FLOAT_EQ(variable::varball, float(0.25 + 4.0 / 9.0 + 1.0));
    // The two partly right answers are counted here; npravil in the final result holds only the
    // two fully right ones.
    EXPECT_EQ(variable::varnpravilnepol, 2);
    EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № 4 из 4"));
    pick(w, QStringLiteral("Москва"));
    press(w);
    // (0.25 + 0.4444 + 1 + 1) / 4 = 67.36111 per cent.
    EXPECT_EQ(attempt("prerivan nvopr nvoprreal npravil npravilnepol procent ocenka"),
              QStringLiteral("prerivan=1 nvopr=4 nvoprreal=4 npravil=2 npravilnepol=2 procent=67.36111 ocenka=3"));
}

}  // namespace

// On a display larger than the design the list grows by one factor like every screen: its fonts,
// rows and columns (no heading or cell cut), centred. Run on the offscreen displays of today's
// screens (scenold_screen_1366x768, _1920x1080).
TEST_F(Resume, GrowsByOneFactorWithTheDisplay) {
    TestSpec t;
    t.scenario = QStringLiteral("Демонстрация: оценка (все виды вопросов)");
    setStatus(start(t, yesNo(1)), prerivan::Interrupted);
    for (const bool kiosk : {false, true}) {
        SCOPED_TRACE(kiosk ? "kiosk" : "window");
        env.nav.kiosk = kiosk;
        // Taken before the list is opened, as the unscaled font that the grown ones are compared
        // with.
        const QFont base = ::look::screenFont();
        QWidget* w = openList();
        ASSERT_TRUE(w);
        QScreen* display = w->screen();
        ASSERT_NE(display, nullptr);
        // A kiosk screen covers the whole display, while a window has only the area left free by
        // panels and the like.
        const QSize room = kiosk ? display->geometry().size() : display->availableGeometry().size();
        const double f = platform::displayScale(room);
        // The skip returns from the whole test, so the other mode is not run either.
        if (f <= 1.0) GTEST_SKIP() << "a display of the design's size";
        w->resize(kiosk ? room : w->size());
        QCoreApplication::processEvents();
        support::expectGrown(w, room, f, base, "Dbgscenold", {"Dbgscenold", "cmdscenold", "cmdscenoldexit"},
                             {"cmdscenold", "cmdscenoldexit"});
        auto* g = c<QTableWidget>(w, "Dbgscenold");
        ASSERT_EQ(g->rowCount(), 1);
        const QFontMetrics fm = g->fontMetrics();
        EXPECT_GE(g->rowHeight(0), fm.height()) << "rows lower than the text";
        for (int col = 0; col < g->columnCount(); ++col) {
            // Qt reports a width of 0 for a hidden column, so the comparison with its text would
            // fail.
            if (g->isColumnHidden(col)) continue;
            EXPECT_GE(g->columnWidth(col), fm.horizontalAdvance(g->item(0, col)->text())) << "cell cut, column " << col;
            EXPECT_GE(g->columnWidth(col),
                      g->horizontalHeader()->fontMetrics().horizontalAdvance(g->horizontalHeaderItem(col)->text()))
                << "heading cut, column " << col;
        }
    }
}
