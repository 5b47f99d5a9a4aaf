// The results screen on attempt rows made by code: positions, the fill of each kind, the exits.
#include "ui/screen.h"
#include "results/frmresultat.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"
#include "ui/displayscale.h"
#include "ui/look.h"
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

using platform::tw;
using support::Env;
using support::ScreenId;

namespace {

// Runs the real results screen against a store filled for each case, and checks what its widgets
// show and where its buttons lead. The values of Attempt go through attemptRow, which writes a
// group, a user, a test and the attempt itself. open() then puts that row's id in a global
// variable and opens the screen, which is handed nothing but its screen id. The checks find
// widgets by object name and compare text, geometry, visibility or the navigator's state. The
// defaults describe a finished mark attempt, so a case sets only the fields in which it differs.
struct Attempt {
    int tipcon = tipcon::Mark;
    int prerivan = prerivan::Finished;
    QVariant ocenka = 4;
    // A single widened to a double, so the row holds about 66.66666412; shown with one decimal it
    // is 66,7.
    QVariant procent = double(66.666664f);
    // Filled even for the default mark attempt, so an empty pass box there means the screen left
    // it blank, not that the data was missing.
    QVariant zachet = QStringLiteral("Зачет");
    // A mark test shows nvopr and npravil as 10 and 5. The squares rating adds the other two, as
    // "8 из 10" and "5+2(непол.)", and a plain rating words npravil as points.
    int npravil = 5, nvopr = 10, nvoprreal = 8, npravilnepol = 2;
    bool captions = true;  // the test's tab captions "Уровень k" (else empty)
};

// Writes the rows in the order their ids are needed: the user takes the group's id, the attempt
// takes the user's and the test's. The kind goes into both the test and the attempt (scentipcon),
// so the two agree. The result of the last insert is what open() uses as the attempt's id.
int attemptRow(Env& env, const Attempt& a) {
    auto& w = env.w();
    const int g = w.group(QStringLiteral("Группа 1"));
    const int u = w.user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), QString());
    builder::TestSpec t;
    t.scenario = QStringLiteral("Алгебра, раздел 1");
    t.tipcon = a.tipcon;
    t.msgcaption = QStringLiteral("Ваш рейтинг");
    // Levels are stored from index 0 but numbered from 1: index 2 holds "Уровень 3", so a rating
    // of 3 is expected on tab index 2.
    for (int i = 0; i < 5; ++i) {
        t.msgzagolovok[i] = a.captions ? QStringLiteral("Уровень %1").arg(i + 1) : QString();
        t.msgraiting[i] = QStringLiteral("Текст уровня %1").arg(i + 1);
    }
    const int scen = w.test(t);
    return int(w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                        {{QStringLiteral("scenarioid"), scen},
                         {QStringLiteral("polsovatelid"), u},
                         {QStringLiteral("prerivan"), a.prerivan},
                         {QStringLiteral("datebegin"), QDate(2026, 12, 22)},
                         {QStringLiteral("timebegin"), QTime(10, 0, 0)},
                         {QStringLiteral("timeend"), QTime(10, 12, 34)},
                         {QStringLiteral("scentipcon"), a.tipcon},
                         {QStringLiteral("ncomputer"), QStringLiteral("ТЕСТПК")},
                         {QStringLiteral("nvopr"), a.nvopr},
                         {QStringLiteral("npravil"), a.npravil},
                         {QStringLiteral("procent"), a.procent},
                         {QStringLiteral("ocenka"), a.ocenka},
                         {QStringLiteral("zachet"), a.zachet},
                         {QStringLiteral("nvoprreal"), a.nvoprreal},
                         {QStringLiteral("npravilnepol"), a.npravilnepol}}));
}

// Takes the expected status from the store itself, so the tests don't repeat its wording. A code
// without a row gives an empty string, which a caller has to rule out before trusting a match.
QString statusText(Env& env, int code) {
    const auto rows =
        env.w().select(QStringLiteral("test"), QStringLiteral("SELECT text FROM prertext WHERE prerivan = ?"), {code});
    return rows.isEmpty() ? QString() : rows[0][0].toString();
}

// Both globals must be set before the screen opens, because nav.open() has no parameter for them.
// They outlive the Env of a test, so each case goes through here and sets both again. With aut
// true a rating attempt is expected to offer the cmdautres button.
QWidget* open(Env& env, const Attempt& a, bool aut = false) {
    variable::varopros = attemptRow(env, a);
    variable::varaut = aut;
    return env.nav.open(ScreenId::frmresultat);
}

QString text(Env& env, QWidget* w, const char* name) {
    return env.child<QLineEdit>(w, QString::fromLatin1(name))->text();
}

TEST(ResultsScreen, ControlsStandWhereTheyBelong) {
    Env env;
    QWidget* w = open(env, Attempt{});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ИТОГ"));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    auto* frame = env.child<QGroupBox>(w, QStringLiteral("Fraresultat"));
    EXPECT_EQ(frame->title(), QStringLiteral("Результаты теста"));
    // Places are in twips relative to the frame, 15 to a pixel at scale 1: txtresscenario at 720,
    // 360 and 7935 by 285 becomes 48, 24 and 529 by 19 pixels.
    struct Place {
        const char* name;
        int x, y, wd, h;
    };
    const Place places[] = {
        {"txtresscenario", 720, 360, 7935, 285},   {"txtresname", 1320, 720, 3375, 285},
        {"txtresgroup", 1320, 1080, 1815, 285},    {"txtresstatus", 1320, 1440, 1815, 285},
        {"txtresdatebegin", 2520, 1800, 975, 285}, {"txtrestime", 2520, 2880, 975, 285},
        {"txtresprocent", 2520, 3960, 975, 285},   {"txtresocenka", 1200, 4320, 2295, 285},
        {"txtreszachet", 1440, 4680, 855, 285},    {"lblmsgcaption", 3720, 1080, 5655, 255},
        {"SSTab1", 3600, 2160, 5895, 3855},        {"cmdresok", 120, 5280, 1095, 495},
        {"Command1", 1440, 5280, 1935, 495},       {"cmdresprint", 120, 5880, 1095, 495},
        {"cmdresexit", 1440, 5880, 1935, 495},     {"cmdautres", 3600, 6000, 3255, 375},
    };
    for (const Place& p : places) {
        auto* c = frame->findChild<QWidget*>(QString::fromLatin1(p.name));
        // The lines below dereference the pointer, so a missing control has to end the test here.
        ASSERT_NE(c, nullptr) << p.name;
        // geometry() is relative to the parent, so comparing it with the table makes sense only
        // for direct children of the frame.
        EXPECT_EQ(c->parentWidget(), frame) << p.name;
        // At the places of the twips layout, enlarged as a whole so that the texts fit.
        const double k = static_cast<frmresultat*>(w)->scale() / 15.0;
        // Position and size are rounded separately, so the right edge is the rounded x plus the
        // rounded width, not the rounded sum. At scale 1.5 the factor is 0.1, and an x of 720
        // becomes 72.
        EXPECT_EQ(c->geometry(), QRect(qRound(p.x * k), qRound(p.y * k), qRound(p.wd * k), qRound(p.h * k))) << p.name;
    }
    // The left column's labels end before their boxes, right-aligned.
    auto* lbl = env.child<QLabel>(w, QStringLiteral("lblresprocent"));
    EXPECT_EQ(lbl->text(), QStringLiteral("Процент правильных ответов:"));
    const double k = static_cast<frmresultat*>(w)->scale() / 15.0;
    EXPECT_EQ(lbl->geometry().left(), qRound(120 * k));
    // 2520 is where txtresprocent begins. QRect::right() is the last pixel inside the label, so
    // strictly less means it doesn't reach under the box.
    EXPECT_LT(lbl->geometry().right(), qRound(2520 * k));
    EXPECT_TRUE(lbl->alignment() & Qt::AlignRight);
    auto* tab = env.child<QTabWidget>(w, QStringLiteral("SSTab1"));
    EXPECT_EQ(tab->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(env.child<QPlainTextEdit>(w, QStringLiteral("txtresmsg_%1").arg(i)), nullptr);
    for (const char* b : {"txtresname", "txtresprocent"})
        EXPECT_TRUE(env.child<QLineEdit>(w, QString::fromLatin1(b))->isReadOnly());
    EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(w, QStringLiteral("cmdresok"))->text()),
              QStringLiteral("Выход в меню"));
    EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(w, QStringLiteral("Command1"))->text()),
              QStringLiteral("Зайти под другим именем"));
    EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(w, QStringLiteral("cmdresprint"))->text()),
              QStringLiteral("Печать"));
    EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(w, QStringLiteral("cmdresexit"))->text()),
              QStringLiteral("Выход из программы"));
    EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(w, QStringLiteral("cmdautres"))->text()),
              QStringLiteral("Печать ответов тест-автомата"));
}

TEST(ResultsScreen, EveryTextFitsInTheOneFontAndTheFrameInTheScreen) {
    // Each kind of test, the rating ones with their tabs; run at 1366x768, 1920x1080 and 800x600.
    // On today's screens the one font grows by the display's factor as far as the screen has room
    // (never below its normal size); on a screen too small for the layout enlarged to hold the
    // texts, the one font is smaller; the same font for every control.
    const QSize screenSize = QGuiApplication::primaryScreen()->size();
    if (screenSize.width() < 800 || screenSize.height() < 600)
        GTEST_SKIP() << "results_screen_1366x768, results_screen_1920x1080, results_screen_800x600";
    // True for the two larger sizes. At 800x600 the font may shrink, so its size limits are not
    // checked there, but the equal fonts, the fitting texts and the frame's place still are.
    const bool today = screenSize.width() >= 1366;
    const double f = platform::displayScale(QGuiApplication::primaryScreen()->availableGeometry().size());
    for (int tipcon : {0, 1, 2, 4}) {
        SCOPED_TRACE(tipcon);
        Env env;
        Attempt a;
        a.tipcon = tipcon;
        QWidget* w = open(env, a);
        w->show();
        // Handles pending show and layout events first; without this the sizes measured below
        // could date from before the layout.
        QApplication::processEvents();
        auto* frame = env.child<QGroupBox>(w, QStringLiteral("Fraresultat"));
        EXPECT_TRUE(w->screen()->availableGeometry().contains(QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size())));
        // At scale 1 the outermost controls of the layout end at 9495 by 6375 twips, which is 633
        // by 425 pixels, so the smallest size still has room for them.
        EXPECT_GE(static_cast<frmresultat*>(w)->scale(), 1.0);
        // The search is recursive, so widgets Qt makes itself, such as the tab bar inside SSTab1,
        // must have the common font too.
        for (QWidget* c : frame->findChildren<QWidget*>()) {
            // Skips the rating controls when the kind hides them, and the message boxes on tabs
            // that are not in front.
            if (!c->isVisible()) continue;
            const QString name = c->objectName();
            EXPECT_EQ(c->font().family(), platform::look::font().family()) << name.toStdString();
            EXPECT_DOUBLE_EQ(c->font().pointSizeF(), frame->font().pointSizeF()) << name.toStdString();
            if (today) {
                EXPECT_GE(c->font().pointSizeF(), platform::look::font().pointSizeF()) << name.toStdString();
                // The small allowance covers rounding in the product; a font exactly at the limit
                // must pass.
                EXPECT_LE(c->font().pointSizeF(), platform::look::font().pointSizeF() * f + 1e-9) << name.toStdString();
            }
            EXPECT_TRUE(c->font().stretch() == QFont::AnyStretch || c->font().stretch() == QFont::Unstretched)
                << name.toStdString() << ": no condensed face";
            const QFontMetrics m(c->font());
            // Stays empty for wrapping labels and for other widgets. An empty text has no width,
            // so the comparison at the end passes for them.
            QString text;
            int room = c->width();
            if (auto* l = qobject_cast<QLabel*>(c); l && !l->wordWrap()) text = l->text();
            if (auto* e = qobject_cast<QLineEdit*>(c)) {
                text = e->text();
                room = e->width() - 8;  // the frame and the text margins
            }
            if (auto* b = qobject_cast<QPushButton*>(c)) {
                text = platform::look::plainCaption(b->text());
                room = b->width() - 8;
            }
            EXPECT_LE(m.horizontalAdvance(text), room) << name.toStdString() << ": \"" << text.toStdString() << '"';
        }
        // Closes the screens while this round's Env still exists; the next kind starts with a new
        // one.
        env.closeScreens();
    }
}

TEST(ResultsScreen, MarkAttemptReadBack) {
    Env env;
    QWidget* w = open(env, Attempt{});
    EXPECT_EQ(text(env, w, "txtresscenario"), QStringLiteral("Алгебра, раздел 1"));
    EXPECT_EQ(text(env, w, "txtresname"), QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(text(env, w, "txtresgroup"), QStringLiteral("Группа 1"));
    EXPECT_EQ(text(env, w, "txtresstatus"), statusText(env, prerivan::Finished));
    // statusText() gives an empty string when it finds no row, so without this check two empty
    // texts would count as a match.
    EXPECT_FALSE(text(env, w, "txtresstatus").isEmpty());
    EXPECT_EQ(text(env, w, "txtresdatebegin"), QStringLiteral("22.12.2026"));
    EXPECT_EQ(text(env, w, "txtrestimebegin"), QStringLiteral("10:00:00"));
    EXPECT_EQ(text(env, w, "txtrestimeend"), QStringLiteral("10:12:34"));
    EXPECT_EQ(text(env, w, "txtrestime"), QStringLiteral("0:12:34"));
    EXPECT_EQ(text(env, w, "txtresnvopros"), QStringLiteral("10"));
    EXPECT_EQ(text(env, w, "txtresnprav"), QStringLiteral("5"));
    EXPECT_EQ(text(env, w, "txtresprocent"), QStringLiteral("66,7 %"));
    EXPECT_EQ(text(env, w, "txtresocenka"), QStringLiteral("4 (хорошо)"));
    // A mark test has no pass word, whatever its zachet column holds.
    EXPECT_EQ(text(env, w, "txtreszachet"), QString());
    // The rating controls exist for a mark test as well and are only hidden, so the lookups here
    // must still find them.
    EXPECT_FALSE(env.child<QTabWidget>(w, QStringLiteral("SSTab1"))->isVisible());
    EXPECT_FALSE(env.child<QLabel>(w, QStringLiteral("lblmsgcaption"))->isVisible());
    EXPECT_FALSE(env.child<QLabel>(w, QStringLiteral("lblmsgraiting"))->isVisible());
    EXPECT_FALSE(env.child<QPushButton>(w, QStringLiteral("cmdautres"))->isVisible());
    // Neither open() nor attemptRow() sets this global, so the check covers what opening the
    // screen leaves in it.
    EXPECT_EQ(variable::vartipcon, tipcon::Mark);
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
}

// The rating is the level's number and the tabs count from 0, so ocenka 3 must bring tab 2 to the
// front. In this kind npravil holds points: 17 with 42.5 percent gives the sentence in the
// caption.
TEST(ResultsScreen, RatingOpensTheTabOfItsLevel) {
    Env env;
    Attempt a;
    a.tipcon = tipcon::Rating;
    a.ocenka = 3;
    a.npravil = 17;
    a.procent = 42.5;
    QWidget* w = open(env, a, true);
    auto* tab = env.child<QTabWidget>(w, QStringLiteral("SSTab1"));
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->currentIndex(), 2);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tab->tabText(i), QStringLiteral("Уровень %1").arg(i + 1));
        EXPECT_EQ(env.child<QPlainTextEdit>(w, QStringLiteral("txtresmsg_%1").arg(i))->toPlainText(),
                  QStringLiteral("Текст уровня %1").arg(i + 1));
    }
    auto* caption = env.child<QLabel>(w, QStringLiteral("lblmsgcaption"));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("У Вас 17 баллов, 42,5 процентов."));
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(env.child<QLabel>(w, QStringLiteral("lblmsgraiting"))->text(), QStringLiteral("Ваш рейтинг"));
    // The row has values for all of these, so they must be blanked by kind and not for lack of
    // data.
    for (const char* b : {"txtresnvopros", "txtresnprav", "txtresprocent", "txtreszachet", "txtresocenka"})
        EXPECT_EQ(text(env, w, b), QString()) << b;
    EXPECT_TRUE(env.child<QPushButton>(w, QStringLiteral("cmdautres"))->isVisible());
    EXPECT_EQ(variable::vartipcon, tipcon::Rating);
}

// Tabs without captions are "Рейтинг k", on the screen and to a screen reader: the tab list, each
// tab and each message are named.
TEST(ResultsScreen, RatingTabsWithoutCaptionsAreNamed) {
    Env env;
    Attempt a;
    a.tipcon = tipcon::Rating;
    a.ocenka = 2;
    // Stores empty captions, so the tab titles have to come from the screen's own fallback text.
    a.captions = false;
    QWidget* w = open(env, a);
    auto* tab = env.child<QTabWidget>(w, QStringLiteral("SSTab1"));
    ASSERT_TRUE(tab->isVisible());
    // Qt owns and caches the interface, so it must not be deleted here.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tab->tabBar());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Рейтинг 2")) << "Qt names the list by its current tab";
    // child(i) is used unchecked in the loop, so at least five children must be there first.
    ASSERT_GE(list->childCount(), 5);  // the tabs, then the (hidden) scroll buttons
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tab->tabText(i), QStringLiteral("Рейтинг %1").arg(i + 1));
        EXPECT_EQ(list->child(i)->role(), QAccessible::PageTab);
        EXPECT_EQ(list->child(i)->text(QAccessible::Name), QStringLiteral("Рейтинг %1").arg(i + 1));
        auto* msg = env.child<QPlainTextEdit>(w, QStringLiteral("txtresmsg_%1").arg(i));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(msg)->text(QAccessible::Name),
                  QStringLiteral("Рейтинг %1").arg(i + 1));
    }
}

// Ties go to the even digit, so 12.25 shows as 12,2. The "10" in zachet must not appear in any
// form: the pass box stays blank for this kind.
TEST(ResultsScreen, SquaredRatingBoxes) {
    Env env;
    Attempt a;
    a.tipcon = tipcon::RatingSquares;
    a.ocenka = 2;
    a.procent = double(12.25f);
    a.zachet = QStringLiteral("10");
    QWidget* w = open(env, a);
    EXPECT_EQ(text(env, w, "txtresnvopros"), QStringLiteral("8 из 10"));
    EXPECT_EQ(text(env, w, "txtresnprav"), QStringLiteral("5+2(непол.)"));
    EXPECT_EQ(text(env, w, "txtresprocent"), QStringLiteral("12,2 %"));
    EXPECT_EQ(text(env, w, "txtresocenka"), QStringLiteral("2 (неудовл.)"));
    EXPECT_EQ(text(env, w, "txtreszachet"), QString());
}

TEST(ResultsScreen, UnreadableAttemptIsSaidSo) {
    Env env;
    Attempt a;
    a.prerivan = 9;  // no status text for this code
    QWidget* w = open(env, a);
    // The size is asserted before the first message is read, and it also means the failure is
    // reported once, not once for each box.
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].contains(QStringLiteral("не удалось прочитать")));
    // The user does exist in the store, so an empty name means that a failed read leaves the box
    // unfilled.
    EXPECT_EQ(text(env, w, "txtresname"), QString());
    // The exits still work.
    env.child<QPushButton>(w, QStringLiteral("cmdresok"))->click();
    // click() runs its handlers before it returns. The navigator is asked only after the pending
    // deletes, when the old screen is out of the way.
    support::flushDeletes();
    EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmmenu"));
}

TEST(ResultsScreen, Exits) {
    // An empty second name stands for the exit that ends the program and opens no screen.
    const std::pair<const char*, const char*> cases[] = {
        {"cmdresok", "frmmenu"}, {"Command1", "frmname2"}, {"cmdresexit", ""}};
    for (auto [button, next] : cases) {
        // A new Env for each button, since a click leaves the navigator changed or ended. The
        // screen pointer is not used after the click, because the screen may be gone by then.
        Env env;
        QWidget* w = open(env, Attempt{});
        env.child<QPushButton>(w, QString::fromLatin1(button))->click();
        support::flushDeletes();
        if (*next) {
            ASSERT_NE(env.nav.current(), nullptr);
            EXPECT_EQ(env.nav.current()->objectName(), QString::fromLatin1(next));
            // One open screen means the results screen was replaced, not left underneath the next
            // one.
            EXPECT_EQ(env.nav.openScreens().size(), 1) << button;
            EXPECT_FALSE(env.nav.ended);
        } else {
            EXPECT_TRUE(env.nav.ended);
        }
    }
}

}  // namespace
