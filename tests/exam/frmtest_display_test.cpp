// The test screen's display: controls at their places, the layout of each answer kind, pictures,
// documents and media, the strip and the moves, resumed attempts, and the 800-pixel scaling.
#include "exam/screen/twips.h"
#include "frmtest_support.h"
#include "platform/wav.h"
#include "store/codes.h"
#include "ui/announce.h"
#include "ui/look.h"
#include "ui/objectcontainer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <functional>
#include <set>

using namespace ft;
using platform::tw;

namespace {

// With `naprav` the candidate may move between questions, which brings up the strip and the "<"
// and ">" buttons; without it they are hidden.
TestSpec plainSpec(bool naprav = false) {
    TestSpec t;
    t.scenario = QStringLiteral("Показ вопросов");
    t.naprav = naprav;
    return t;
}

QStringList items(QComboBox* cb) {
    QStringList out;
    for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
    return out;
}

QString menuText(frmtest* w, const QString& name) {
    auto* a = w->findChild<QAction*>(name);
    // A missing action yields a visible text, so the comparison fails with a readable message
    // instead of following a null pointer.
    return a ? a->text() : QStringLiteral("<none>");
}

// Places in the design's twips at the screen's scale: `design` for a control as built and then
// enlarged with the screen, `across` and `down` for a place set while a question is shown.
QRect design(const frmtest* w, int left, int top, int width, int height) {
    // tw() gives whole design pixels and the factor 15 turns them back into twips, so a place is
    // rounded to a design pixel before it is scaled. For 5680 twips, which are not a whole number
    // of pixels (378.67), this can differ from scaling the twips directly as across() and down()
    // do.
    const twips::Scale k = w->scale();
    auto px = [](int designPixels, double f) { return twips::toPixels(designPixels * 15, f); };
    return QRect(px(tw(left), k.x), px(tw(top), k.y), px(tw(width), k.x), px(tw(height), k.y));
}
// The parameter does not get in the way of twips::toPixels, because a name in front of :: is
// looked up only among namespaces and types.
int across(const frmtest* w, int twips) { return twips::toPixels(twips, w->scale().x); }
int down(const frmtest* w, int twips) { return twips::toPixels(twips, w->scale().y); }

// "<" or ">" at its design place (left, top 5680, 495 × 255), as tall as its caption needs at
// least, up from the design's lower edge.
void expectMoveButton(frmtest* w, const char* name, int left) {
    // The y coordinate is left out of the checks on purpose: with the lower edge fixed, a taller
    // caption moves the top upwards.
    auto* b = w->findChild<QWidget*>(QLatin1String(name));
    const QRect g = b->geometry(), d = design(w, left, 5680, 495, 255);
    EXPECT_EQ(g.x(), d.x()) << name;
    EXPECT_EQ(g.width(), d.width()) << name;
    EXPECT_EQ(g.bottom(), d.bottom()) << name;
    EXPECT_GE(g.height(), qMax(d.height(), b->minimumSizeHint().height())) << name;
}

using Display = ft::Screen;

TEST_F(Display, ControlsStandAtTheirPlaces) {
    TestSpec t = plainSpec(true);
    t.scenario = QStringLiteral("Физика");
    start(t, {kind1Capital()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmtest"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ТЕСТ - Физика"));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);

    QStringList names = {"Lblvopros",    "Imagevopros", "OLEvopros",      "lblindvopros", "lbltip3vvedite",
                         "txttip3otvet", "Pictip4",     "lbltip4vvedite", "Pictip5",      "lbltip5vvedite",
                         "fgdlift",      "cmdprevious", "Cmdnext",        "cmdrecnext",   "lblindikator",
                         "lbllimscen",   "lbllimvopr"};
    // The controls that come in rows are named with an index from 0: Opt1 with 8 gives Opt1_0 to
    // Opt1_7. The counts are the upper limit of what a question can show.
    const struct {
        const char* name;
        int n;
    } arrays[] = {{"Opt1", 8},           {"Lbltip1alotvet", 8}, {"Chk1", 9},           {"lbltip2alotvet", 9},
                  {"lbltip4almetka", 5}, {"lbltip4alotvet", 5}, {"lbltip4otvet", 5},   {"Cbotip4otvet", 5},
                  {"lbltip4sometka", 6}, {"lbltip4soot", 6},    {"lbltip5almetka", 9}, {"lbltip5alotvet", 9},
                  {"lbltip5otvet", 9},   {"cbotip5otvet", 9}};
    for (const auto& a : arrays)
        for (int i = 0; i < a.n; ++i) names << QStringLiteral("%1_%2").arg(QLatin1String(a.name)).arg(i);
    for (const QString& n : names) EXPECT_TRUE(w->findChild<QWidget*>(n)) << n.toStdString();
    for (const char* n : {"mnutesttest", "mnutestexit", "mnuprobel", "mnupodskazka"})
        EXPECT_TRUE(w->findChild<QObject*>(QLatin1String(n))) << n;
    EXPECT_EQ(menuText(w, "mnuprobel"), QString(64, QLatin1Char(' ')));
    // The blanks only make room: the keyboard passes over them, a screen reader has no item there.
    auto* blanks = w->findChild<QAction*>(QStringLiteral("mnuprobel"));
    EXPECT_FALSE(blanks->isEnabled());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w->menuBar());
    ASSERT_TRUE(bar);
    QStringList items;
    // Hidden and disabled entries are passed over as a reader would do, so an empty name left in
    // the list means a blank item that can be reached.
    for (int i = 0; i < bar->childCount(); ++i)
        if (!bar->child(i)->state().invisible && !bar->child(i)->state().disabled)
            items << bar->child(i)->text(QAccessible::Name).trimmed();
    EXPECT_FALSE(items.contains(QString())) << items.join(u'|').toStdString();
    EXPECT_EQ(platform::look::plainCaption(menuText(w, "mnutestexit")), QStringLiteral("Прервать тест"));

    auto geom = [&](const char* n) { return w->findChild<QWidget*>(QLatin1String(n))->geometry(); };
    // At the design's places, enlarged with the screen.
    EXPECT_GT(w->scale().x, 1.0);
    // "<" and ">" as tall as their captions need at least, up from the design's lower edge.
    expectMoveButton(w, "cmdprevious", 7680);
    expectMoveButton(w, "Cmdnext", 8640);
    // The zeros given to design() here and below fill parts of the rectangle that the check does
    // not look at.
    EXPECT_EQ(geom("lblindvopros").topLeft(), design(w, 7680, 5960, 0, 0).topLeft());
    EXPECT_EQ(geom("lbllimscen"), design(w, 1320, 5960, 2175, 255));
    EXPECT_EQ(geom("lbllimvopr"), design(w, 2400, 5680, 1095, 255));
    // The number strip has the line below the recording button, as wide as its cells.
    const QRect line = design(w, 120, 6760, 9375, 515);
    EXPECT_EQ(geom("fgdlift").topLeft(), line.topLeft());
    EXPECT_EQ(geom("fgdlift").height(), line.height());
    EXPECT_LE(geom("fgdlift").width(), line.width());
    EXPECT_EQ(geom("Pictip4").x(), design(w, 240, 0, 0, 0).x());
    EXPECT_EQ(geom("Pictip4").size(), design(w, 0, 0, 9255, 495).size());
    EXPECT_EQ(geom("Pictip5").x(), 0);
    EXPECT_EQ(geom("Pictip5").size(), design(w, 0, 0, 9015, 735).size());
    EXPECT_EQ(geom("txttip3otvet").size(), design(w, 0, 0, 9375, 375).size());
    // The lists repeat every 1440 twips, the third one standing at 2520 + 2·1440 = 5400. The
    // captions count from 1 while the control names count from 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(geom(QStringLiteral("Cbotip4otvet_%1").arg(i).toLatin1()).topLeft(),
                  design(w, 2520 + 1440 * i, 60, 0, 0).topLeft());
        EXPECT_EQ(geom(QStringLiteral("lbltip4otvet_%1").arg(i).toLatin1()).x(),
                  design(w, 1800 + 1440 * i, 0, 0, 0).x());
        EXPECT_EQ(label(w, QStringLiteral("lbltip4otvet_%1").arg(i))->text(), QStringLiteral("для %1:").arg(i + 1));
    }
    for (int k = 0; k < 9; ++k) {
        const QRect box = geom(QStringLiteral("cbotip5otvet_%1").arg(k).toLatin1());
        EXPECT_EQ(box.topLeft(), design(w, 120 + 720 * k, 360, 0, 0).topLeft());
        // Each separator just after its list, not over it.
        const QRect separator = geom(QStringLiteral("lbltip5otvet_%1").arg(k).toLatin1());
        EXPECT_EQ(separator.topLeft(), design(w, 735 + 720 * k, 480, 0, 0).topLeft());
        // right() is the last pixel column inside the list, so a separator beyond it does not
        // overlap.
        EXPECT_GT(separator.x(), box.right());
    }
    QLabel* q = label(w, QStringLiteral("Lblvopros"));
    EXPECT_EQ(q->font().family(), QStringLiteral("Courier New"));
    // The font grows by a factor of its own, separate from the ones used across and down.
    EXPECT_DOUBLE_EQ(q->font().pointSizeF(), 9.75 * w->scale().font);
    EXPECT_EQ(q->width(), design(w, 0, 0, 9240, 0).width());
    EXPECT_TRUE(q->wordWrap());
    EXPECT_EQ(platform::look::plainCaption(c<QPushButton>(w, "cmdrecnext")->text()), QStringLiteral("Запись ответа"));
    EXPECT_FALSE(label(w, QStringLiteral("lbllimscen"))->isVisible()) << "no whole-test limit";
    EXPECT_FALSE(label(w, QStringLiteral("lbllimvopr"))->isVisible());
    EXPECT_TRUE(label(w, QStringLiteral("lbltip4alotvet_0"))->frameShadow() == QFrame::Sunken);
}

TEST_F(Display, OneAnswerLaysOutAFreshOrderEachTime) {
    start(plainSpec(true), {kind1Capital(), kind2Even()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(menuText(w, "mnupodskazka"), QStringLiteral("(выберите один ответ)"));
    EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № 1 из 2"));
    QLabel* q = label(w, "Lblvopros");
    EXPECT_EQ(q->pos(), QPoint(across(w, 120), down(w, 120)));
    // The answers hang from this value, the lower edge of the question's text in twips. Each
    // question sets it anew because its text may wrap to another height.
    const int ntop = w->state().cur.ntopotvet;
    EXPECT_EQ(ntop, twips::top(q) + twips::height(q));
    // Slot 1 at ntopotvet + 200, each further slot 150 below the text above it.
    for (int k = 0; k < 4; ++k) {
        QLabel* l = label(w, QStringLiteral("Lbltip1alotvet_%1").arg(k));
        auto* o = c<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(k));
        // A slot's place depends on the wrapped height of the text above it, so it is worked out
        // from the label already laid out and not from a fixed step. Top and height are read in
        // twips, the unit of the layout, and converted once at the end.
        const int y = k == 0 ? ntop + 200
                             : twips::top(label(w, QStringLiteral("Lbltip1alotvet_%1").arg(k - 1))) +
                                   twips::height(label(w, QStringLiteral("Lbltip1alotvet_%1").arg(k - 1))) + 150;
        EXPECT_EQ(l->y(), down(w, y)) << k;
        EXPECT_EQ(o->y(), down(w, y)) << k;
        EXPECT_EQ(l->geometry().x(), across(w, 420));
        EXPECT_EQ(l->width(), across(w, 8985));
        EXPECT_TRUE(l->isVisible() && l->isEnabled() && o->isVisible() && o->isEnabled());
        EXPECT_FALSE(o->isChecked());
    }
    // Four options fill four of the eight buttons; the spare ones must be hidden.
    for (int k = 4; k < 8; ++k) EXPECT_FALSE(c<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(k))->isVisible());

    // The focus goes to the recording button (kind 1) and to the text box (kind 3).
    w->activateWindow();
    // Without an active window Qt reports no focus widget, so the focus check would fail for a
    // reason that has nothing to do with the screen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    c<QPushButton>(w, "cmdprevious")->click();
    EXPECT_EQ(QApplication::focusWidget(), c<QPushButton>(w, "cmdrecnext"));

    // A click on the third text selects the third button.
    QTest::mouseClick(label(w, "Lbltip1alotvet_2"), Qt::LeftButton);
    EXPECT_TRUE(c<QRadioButton>(w, "Opt1_2")->isChecked());

    // Shown again ("<" at position 1): blank, and over a few displays the order changes.
    std::set<QString> orders;
    for (int i = 0; i < 12; ++i) {
        // The clock is moved on before each display, so the twelve orders are not all drawn at the
        // same instant.
        env.clock.advance(1370);
        c<QPushButton>(w, "cmdprevious")->click();
        QString order;
        for (int k = 0; k < 4; ++k) order += label(w, QStringLiteral("Lbltip1alotvet_%1").arg(k))->text() + '|';
        orders.insert(order);
        // A mark left over from the display before would now stand beside a different answer,
        // since the texts have changed places.
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(c<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(k))->isChecked());
        EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № 1 из 2"));
    }
    // More than one distinct order in twelve displays is enough; asking for a new one each time
    // would fail whenever an order repeats by chance.
    EXPECT_GT(orders.size(), 1u);

    // Kind 2: a click on a text toggles its box.
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(menuText(w, "mnupodskazka"), QStringLiteral("(выберите несколько ответов)"));
    // Two clicks are needed to tell this from kind 1: there a click selects, here the second one
    // clears the box again.
    QTest::mouseClick(label(w, "lbltip2alotvet_1"), Qt::LeftButton);
    EXPECT_TRUE(c<QCheckBox>(w, "Chk1_1")->isChecked());
    QTest::mouseClick(label(w, "lbltip2alotvet_1"), Qt::LeftButton);
    EXPECT_FALSE(c<QCheckBox>(w, "Chk1_1")->isChecked());
}

TEST_F(Display, MatchingAndOrderingLists) {
    QuestionSpec m = question(4, QStringLiteral("Соответствие 3 на 4"),
                              {pairOption("один", 1, "I", 1, true), pairOption("два", 2, "II", 2, true),
                               pairOption("три", 3, "III", 3, true), pairOption("один", 1, "IV", 4, false)});
    QuestionSpec o =
        question(5, QStringLiteral("Порядок четырёх"),
                 {option("а", 1, true, 1), option("б", 2, true, 2), option("в", 3, true, 3), option("г", 4, true, 4)});
    start(plainSpec(true), {m, o});
    frmtest* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(menuText(w, "mnupodskazka"), QStringLiteral("(установите соответствие)"));
    // One letter for each of the four items on the right, with an empty entry first that stands
    // for no choice and is the one selected at the start.
    const QStringList letters = {"", "а", "б", "в", "г"};
    for (int k = 0; k < 5; ++k) {
        auto* cb = c<QComboBox>(w, QStringLiteral("Cbotip4otvet_%1").arg(k));
        // Three lists of five are used, one for each item on the left, whatever the number on the
        // right.
        EXPECT_EQ(cb->isVisible(), k < 3) << k;
        EXPECT_EQ(label(w, QStringLiteral("lbltip4otvet_%1").arg(k))->isVisible(), k < 3);
        if (k < 3) {
            EXPECT_EQ(items(cb), letters);
            EXPECT_EQ(cb->currentIndex(), 0);
            EXPECT_TRUE(cb->isEnabled());
        }
    }
    for (int j = 0; j < 6; ++j) EXPECT_EQ(label(w, QStringLiteral("lbltip4soot_%1").arg(j))->isVisible(), j < 4) << j;
    // The answer strip stands 200 below the taller column.
    auto bottom = [&](const QString& n) { return twips::top(label(w, n)) + twips::height(label(w, n)); };
    // Either column may be the longer one, as the texts wrap on their own; the strip must clear
    // both.
    const int lowest = qMax(bottom("lbltip4alotvet_2"), bottom("lbltip4soot_3"));
    EXPECT_EQ(c<QWidget>(w, "Pictip4")->y(), down(w, lowest + 200));
    EXPECT_EQ(label(w, "lbltip4alotvet_0")->y(), down(w, w->state().cur.ntopotvet + 300));

    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(menuText(w, "mnupodskazka"), QStringLiteral("(установите последовательность)"));
    const QStringList numbers = {"", "1", "2", "3", "4"};
    for (int k = 0; k < 9; ++k) {
        auto* cb = c<QComboBox>(w, QStringLiteral("cbotip5otvet_%1").arg(k));
        EXPECT_EQ(cb->isVisible(), k < 4) << k;
        if (k < 4) EXPECT_EQ(items(cb), numbers);
        // The separator of the last list in use closes the row with a full stop, the earlier ones
        // have a comma. The fourth is therefore changed here and has to be set back when another
        // question comes.
        if (k < 4)
            EXPECT_EQ(label(w, QStringLiteral("lbltip5otvet_%1").arg(k))->text(),
                      k < 3 ? QStringLiteral(" ,") : QStringLiteral(" ."));
    }
    EXPECT_EQ(c<QWidget>(w, "Pictip5")->y(), down(w, bottom("lbltip5alotvet_3") + 300));
    // Back to matching: the separators read " ," again.
    c<QPushButton>(w, "cmdprevious")->click();
    EXPECT_EQ(label(w, "lbltip5otvet_3")->text(), QStringLiteral(" ,"));
}

TEST_F(Display, TypedAnswerTakesEnter) {
    start(plainSpec(), {kind3Capital(), kind1Capital()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(menuText(w, "mnupodskazka"), QStringLiteral("(введите ответ)"));
    auto* t = c<QLineEdit>(w, "txttip3otvet");
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Shows the current question again now that the window is active, so that the focus it sets
    // can be observed.
    w->Main();
    EXPECT_EQ(QApplication::focusWidget(), t);
    EXPECT_TRUE(t->isVisible() && t->isEnabled());
    EXPECT_EQ(label(w, "lbltip3vvedite")->y(), down(w, w->state().cur.ntopotvet + 300));
    // bottom() is the last pixel row of the prompt, so one more is the first free row and the box
    // follows without a gap.
    EXPECT_EQ(t->y(), label(w, "lbltip3vvedite")->geometry().bottom() + 1);
    t->setText(QStringLiteral("Москва"));
    // Return does the work of the recording button: the answer is stored and the next question
    // appears.
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(record(0), QStringLiteral("itog=1 reserv=0 text=«Москва»"));
    EXPECT_EQ(label(w, "Lblvopros")->text(), QStringLiteral("Столица России?"));
    EXPECT_FALSE(t->isVisible());
}

TEST_F(Display, PictureFromTheDatabase) {
    QuestionSpec p = kind1Capital();
    p.tipvopros = 2;
    QuestionSpec broken = kind2Even();
    broken.tipvopros = 2;
    start(plainSpec(true), {p, broken});
    // The pictures go in between start() and open(): `vids` holds the ids of the questions just
    // stored, and the screen must find the data when it loads the first one.
    env.w().picture(vids[0], png(150, 90));
    env.w().picture(vids[1], QByteArray("not a picture"));
    // The alternative text the question bank gave names it for a screen reader.
    env.w().exec(QStringLiteral("voprpici"), QStringLiteral("insert into zorvet_picture (voprosid, alt) values (?, ?)"),
                 {vids[0], QStringLiteral("Карта: Москва на Москве-реке")});
    frmtest* w = open();
    ASSERT_TRUE(w);
    QLabel* img = label(w, "Imagevopros");
    EXPECT_TRUE(img->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(img)->text(QAccessible::Name),
              QStringLiteral("Карта: Москва на Москве-реке"));
    // With the row gone and the question shown again, the name falls back to the general one, so
    // the alternative text of the earlier display must not linger.
    env.w().exec(QStringLiteral("voprpici"), QStringLiteral("delete from zorvet_picture"));
    w->Main();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(img)->text(QAccessible::Name), QStringLiteral("Рисунок к вопросу"));
    EXPECT_EQ(img->pos(), QPoint(across(w, 120), down(w, 120)));
    // One factor for both sides keeps the proportions even where the screen's scales across and
    // down differ.
    EXPECT_EQ(img->pixmap().size(), (QSizeF(150, 90) * w->scale().font).toSize()) << "grown with the screen";
    EXPECT_EQ(label(w, "Lblvopros")->y(), img->y() + img->height());
    EXPECT_EQ(env.messages.shown, QStringList());
    // A click opens it in a window of its own, larger than on the test screen (its proportions
    // kept), the window within the screen.
    QTest::mouseClick(img, Qt::LeftButton);
    auto* full = w->findChild<QWidget*>("frmpicture");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->isVisible());
    const QSize enlarged = label(full, "imgfull")->pixmap().size();
    EXPECT_GT(enlarged.width(), img->pixmap().width());
    EXPECT_GT(enlarged.height(), img->pixmap().height());
    // Width and height are rounded to whole pixels, so the proportion 150 to 90 is compared with a
    // margin of 2.
    EXPECT_NEAR(enlarged.width() * 90.0 / enlarged.height(), 150.0, 2.0);
    // The frame is included, so the title bar has to fit on the screen as well.
    EXPECT_TRUE(full->screen()->availableGeometry().contains(full->frameGeometry()));
    full->close();
    support::flushDeletes();

    // A picture that cannot be read: a box with the reason, the rest of the question shown.
    c<QPushButton>(w, "Cmdnext")->click();
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].contains(QStringLiteral("рисунок"))) << env.messages.shown[0].toStdString();
    // The image control is shared by the questions; the picture of the first one must not stay
    // beside the second.
    EXPECT_FALSE(img->isVisible());
    // The question's text moves up to the place it has when there is no picture at all.
    EXPECT_EQ(label(w, "Lblvopros")->y(), down(w, 120));
    EXPECT_TRUE(c<QCheckBox>(w, "Chk1_0")->isVisible());
}

TEST_F(Display, ComplexQuestionShowsDocumentMediumOrTheFailure) {
    convertedDocument(QStringLiteral("zakon.doc"));
    // The capital in the extension matters: the file has to be taken for a medium in spite of it.
    support::writeFile(env.data.dir + QStringLiteral("/ton.Wav"), platform::makeWavTone(500, 440));

    start(plainSpec(true),
          {withObject(kind1Capital(), QStringLiteral("zakon.doc")), withObject(kind2Even(), QStringLiteral("ton.Wav")),
           withObject(kind3Capital(), QStringLiteral("nowhere.doc"))});
    frmtest* w = open();
    ASSERT_TRUE(w);
    auto* ole = c<platform::ObjectContainer>(w, "OLEvopros");
    EXPECT_EQ(ole->kind(), platform::ObjectContainer::Kind::Document);
    EXPECT_TRUE(ole->isVisible());
    EXPECT_EQ(ole->pos(), QPoint(across(w, 120), down(w, 120)));
    EXPECT_GT(ole->height(), 0);
    EXPECT_EQ(label(w, "Lblvopros")->y(), ole->y() + ole->height());
    EXPECT_GT(label(w, "Lbltip1alotvet_0")->y(), ole->y() + ole->height());
    // One request by now, with the full path in the data folder, so the other questions' objects
    // are not fetched ahead of time.
    EXPECT_EQ(env.documents.requested, QStringList{env.data.dir + QStringLiteral("/zakon.doc")});
    // The document can be enlarged and made smaller again, in steps from the page's width in the
    // view (the page's width at a factor, in the view's pixels).
    auto* view = c<QPdfView>(w, "pdfdocument");
    QApplication::processEvents();  // the view laid out in its place
    // The page size is in points, 72 to the inch, so the view's resolution turns it into the
    // pixels the page takes up at a zoom of 1.
    const double pagePixels = view->document()->pagePointSize(0).width() * view->logicalDpiX() / 72.0;
    // The width left for the page: the viewport less the margins on both sides. The zoom steps are
    // measured from this and not from the page's natural size.
    const int room = view->viewport()->width() - view->documentMargins().left() - view->documentMargins().right();
    ASSERT_GT(room, 0);
    c<QPushButton>(w, "cmddoczoomin")->click();
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_NEAR(view->zoomFactor() * pagePixels, room * 1.25, 1.0) << "wider than the view, not narrower";
    c<QPushButton>(w, "cmddoczoomout")->click();
    c<QPushButton>(w, "cmddoczoomout")->click();
    // One step in and two out: 1.25 / 1.25 / 1.25 = 0.8 of the room. The margin of one pixel takes
    // up rounding.
    EXPECT_NEAR(view->zoomFactor() * pagePixels, room * 0.8, 1.0);
    // Its text: to a screen reader through the view's text interface, and "Текст документа" shows
    // it in the view's place as plain, selectable text that the same buttons enlarge.
    EXPECT_EQ(ole->documentText(), QStringLiteral("Закон Ома"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(reader && reader->textInterface());
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Документ"));
    QAccessibleTextInterface* text = reader->textInterface();
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("Закон Ома"));
    int from = 0, to = 0;
    // In "Закон Ома" the second word begins at offset 6, so offset 7 lies inside it and the whole
    // word has to come back.
    EXPECT_EQ(text->textAtOffset(7, QAccessible::WordBoundary, &from, &to), QStringLiteral("Ома"));
    auto* asText = c<QPushButton>(w, "cmddoctext");
    // The button swaps two views of the same text, and exactly one of them may be visible. The
    // second click further down brings the page back.
    asText->click();
    auto* plain = c<QPlainTextEdit>(w, "txtdocument");
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Закон Ома"));
    EXPECT_TRUE(plain->isReadOnly());
    EXPECT_TRUE(plain->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    const double before = plain->font().pointSizeF();
    // The zoom buttons act on whichever view is showing: here the step of 1.25 goes to the font,
    // since plain text has no page to scale.
    c<QPushButton>(w, "cmddoczoomin")->click();
    EXPECT_NEAR(plain->font().pointSizeF(), before * 1.25, 0.01);
    asText->click();
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(plain->isVisible());

    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(ole->kind(), platform::ObjectContainer::Kind::Medium);
    EXPECT_EQ(label(w, "Lblvopros")->y(), ole->y() + ole->height());
    EXPECT_EQ(env.messages.shown, QStringList());
    // A medium question does not name its file.
    for (QLabel* l : w->findChildren<QLabel*>())
        EXPECT_FALSE(l->isVisible() && l->text().contains(QStringLiteral("ton"))) << l->objectName().toStdString();

    c<QPushButton>(w, "Cmdnext")->click();
    // No file of that name was written. The failure costs one box and the object's place, but the
    // question can still be answered.
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_EQ(ole->kind(), platform::ObjectContainer::Kind::None);
    EXPECT_EQ(label(w, "Lblvopros")->y(), down(w, 120));
    EXPECT_TRUE(c<QLineEdit>(w, "txttip3otvet")->isVisible()) << "the rest of the question is shown";
}

TEST_F(Display, StripAndMoves) {
    QVector<QuestionSpec> qs;
    for (int i = 1; i <= 5; ++i)
        qs << question(1, QStringLiteral("Вопрос %1").arg(i), {option("да", 1, true, 1), option("нет", 2, false, 0)});
    start(plainSpec(true), qs);
    frmtest* w = open();
    ASSERT_TRUE(w);
    auto* strip = c<QTableWidget>(w, "fgdlift");
    EXPECT_TRUE(strip->isVisible());
    // Column 0 carries the "№" heading, so position p sits in column p and five questions make six
    // columns.
    ASSERT_EQ(strip->columnCount(), 6);
    EXPECT_EQ(strip->rowCount(), 1);
    EXPECT_EQ(strip->item(0, 0)->text(), QStringLiteral("№"));
    EXPECT_GE(strip->columnWidth(0), across(w, 250)) << "the design's widths while the cells fit";
    for (int p = 1; p <= 5; ++p) {
        EXPECT_EQ(strip->item(0, p)->text(), QString::number(p));
        EXPECT_GE(strip->columnWidth(p), across(w, 400));
    }
    auto shown = [&] { return label(w, "lblindvopros")->text(); };
    // Records a right answer to whatever question is on the screen, which then moves on by itself.
    auto answer = [&] {
        pick(w, QStringLiteral("да"));
        press(w);
    };
    answer();  // position 1, then 2
    // The answered state is kept in the cell's data, where it can be read without relying on how
    // the cell is painted.
    EXPECT_TRUE(strip->item(0, 1)->data(exam::strip::kAnsweredRole).toBool());
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 2 из 5"));
    EXPECT_EQ(strip->currentColumn(), 2);
    // ">" goes by position and does not skip: from 2 to 3 and then to 4, leaving both 2 and 3
    // open.
    c<QPushButton>(w, "Cmdnext")->click();
    c<QPushButton>(w, "Cmdnext")->click();
    answer();  // position 4, then 5
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 5 из 5"));
    // Back to 3 through the strip, ">" to 4 although it is answered.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 3)).center());
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 3 из 5"));
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 4 из 5"));
    // "№" is no position.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 0)).center());
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 4 из 5"));
    // ">" at the last position goes to the first open one.
    c<QPushButton>(w, "Cmdnext")->click();
    // The first press goes from 4 to 5, the last position. The second starts again from the front
    // and passes 1, which is answered, to stop at 2.
    c<QPushButton>(w, "Cmdnext")->click();
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 2 из 5"));
    // Answering 2 goes on to 3 (the next open one), answering 3 to 5.
    answer();
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 3 из 5"));
    answer();
    // Position 4 is already answered, so the move after recording jumps over it. That is the
    // difference from ">", which stops there.
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 5 из 5"));
    // Answering 4 again replaces its record and changes nothing else.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 4)).center());
    pick(w, QStringLiteral("нет"));
    press(w);
    // The replaced record has all nine al columns written out with 0 for what was not picked;
    // values left from the first answer would otherwise remain beside the new ones.
    EXPECT_EQ(record(3), QStringLiteral("itog=0 reserv=0 al1=0 al2=1 al3=0 al4=0 al5=0 al6=0 al7=0 al8=0 al9=0"));
    // Still 4, for positions 1 to 4: an answer given again must not count as another question
    // done.
    EXPECT_EQ(w->state().notvet, 4);
    EXPECT_EQ(shown(), QStringLiteral("вопрос № 5 из 5"));
    answer();
    // Position 4 went from right to wrong, so 4 of 5 right make 80 percent.
    EXPECT_EQ(attempt("prerivan nvopr npravil procent"), QStringLiteral("prerivan=1 nvopr=5 npravil=4 procent=80"));
}

TEST_F(Display, SquaresAnswerGivenAgainCountsOnce) {
    TestSpec t = plainSpec(true);
    t.tipcon = tipcon::RatingSquares;
    QVector<QuestionSpec> qs;
    for (int i = 1; i <= 2; ++i)
        qs << question(1, QStringLiteral("Вопрос %1").arg(i), {option("да", 1, true, 1), option("нет", 2, false, 0)});
    start(t, qs);
    frmtest* w = open();
    ASSERT_TRUE(w);
    pick(w, QStringLiteral("да"));
    press(w);
    // Recording the first answer moved on to question 2, so "<" leads back to question 1.
    c<QPushButton>(w, "cmdprevious")->click();
    pick(w, QStringLiteral("да"));
    press(w);
    // The running sum would be 2 if the credit of the earlier answer were not taken off first.
    EXPECT_FLOAT_EQ(variable::varball, 1.0f) << "the second answer replaces the first one's credit";
    pick(w, QStringLiteral("нет"));
    press(w);
    // Three answers were recorded for two questions. The row counts the questions: nvoprreal is 2,
    // and a credit of 1 out of 2 is 50 percent.
    EXPECT_EQ(attempt("prerivan npravil procent ocenka nvoprreal"),
              QStringLiteral("prerivan=1 npravil=1 procent=50 ocenka=3 nvoprreal=2"));
}

TEST_F(Display, WithoutReturnTheMovesAreHidden) {
    start(plainSpec(false), {kind1Capital(), kind2Even()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(c<QWidget>(w, "fgdlift")->isVisible());
    EXPECT_FALSE(c<QWidget>(w, "cmdprevious")->isVisible());
    EXPECT_FALSE(c<QWidget>(w, "Cmdnext")->isVisible());
    // Recording is then the one way forward, so its button has to stay.
    EXPECT_TRUE(c<QWidget>(w, "cmdrecnext")->isVisible());
}

TEST_F(Display, ResumedAttemptStartsAtTheFirstOpenQuestion) {
    TestSpec t = plainSpec(true);
    t.limscen = true;
    t.timescen = QTime(0, 45, 0);
    QVector<QuestionSpec> qs;
    for (int i = 1; i <= 4; ++i)
        qs << question(1, QStringLiteral("Вопрос %1").arg(i), {option("да", 1, true, 1), option("нет", 2, false, 0)});
    start(t, qs);
    // The records are added before open(), which reads them to rebuild the attempt. They belong to
    // the third and the first question, one right and one wrong; both count as answered.
    env.w().insert(
        QStringLiteral("otveti"), QStringLiteral("otveti"),
        {{"oprosid", variable::varopros}, {"voprosid", vids[2]}, {"itog", itog::Right}, {"timeotvet", QTime(0, 1, 0)}});
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{"oprosid", variable::varopros},
                    {"voprosid", vids[0]},
                    {"itog", itog::Wrong},
                    {"timeotvet", QTime(0, 2, 30)}});
    frmtest* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->state().notvet, 2);
    EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № 3 из 4"));
    auto* strip = c<QTableWidget>(w, "fgdlift");
    // Answered questions come first in the order: the two recorded ones take positions 1 and 2
    // although one of them was third in the list, and the open ones follow from 3.
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(strip->item(0, p)->data(exam::strip::kAnsweredRole).toBool(), p <= 2) << p;
    // The whole-test limit shrank by the recorded times.
    EXPECT_TRUE(label(w, "lbllimscen")->isVisible());
    // 1:00 and 2:30 were used up, so 45:00 less 3:30 leaves 41:30.
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:41:30"));
}

TEST_F(Display, ResumedAttemptWithEveryAnswerIsScoredAtOnce) {
    QVector<QuestionSpec> qs;
    for (int i = 1; i <= 2; ++i)
        qs << question(1, QStringLiteral("Вопрос %1").arg(i), {option("да", 1, true, 1), option("нет", 2, false, 0)});
    start(plainSpec(), qs);
    for (int i = 0; i < 2; ++i)
        env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                       {{"oprosid", variable::varopros},
                        {"voprosid", vids[i]},
                        {"itog", i == 0 ? 1 : 0},
                        {"timeotvet", QTime(0, 0, 30)}});
    // The window may close itself while it opens, so it is held by a pointer that turns null when
    // the window is deleted. Deferred deletions have to be run before that can be checked.
    QPointer<frmtest> w = open();
    support::flushDeletes();
    EXPECT_FALSE(w);
    ASSERT_TRUE(env.nav.current());
    EXPECT_EQ(env.nav.current()->objectName(), QStringLiteral("frmresultat"));
    // The score comes from the stored records alone, with no answer given on the screen: 1 of 2 is
    // 50 percent.
    EXPECT_EQ(attempt("prerivan nvopr npravil procent ocenka"),
              QStringLiteral("prerivan=1 nvopr=2 npravil=1 procent=50 ocenka=3"));
}

TEST_F(Display, MoreOptionsThanButtons) {
    QVector<OptionSpec> nine;
    for (int i = 1; i <= 9; ++i) nine << option(QStringLiteral("вариант %1").arg(i), i, i == 1);
    start(plainSpec(), {question(1, QStringLiteral("Девять вариантов"), nine)});
    frmtest* w = open();
    ASSERT_TRUE(w);
    // One box tells of the ninth option and the first eight slots stay usable, so the question is
    // cut short and not refused.
    ASSERT_EQ(env.messages.shown.size(), 1);
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(c<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(k))->isVisible());
}

TEST_F(Display, TallQuestionPushesTheButtonRowDown) {
    QVector<OptionSpec> long8;
    // Each run of five letters becomes four and a blank, because a text with no blanks offers the
    // label no place to wrap. Eight such options are far taller than the design's answer area.
    for (int i = 1; i <= 8; ++i)
        long8 << option(QString(400, QChar(u'ж')).replace(QStringLiteral("жжжжж"), QStringLiteral("жжжж ")), i, i == 1);
    start(plainSpec(true), {question(1, QStringLiteral("Длинные варианты"), long8)});
    frmtest* w = open();
    ASSERT_TRUE(w);
    QLabel* last = label(w, "Lbltip1alotvet_7");
    auto* rec = c<QPushButton>(w, "cmdrecnext");
    // Checked first, since the checks that follow would say little if the options still fitted
    // above the usual row.
    EXPECT_GT(last->geometry().bottom(), down(w, 5680)) << "the options reach below the design row";
    EXPECT_GT(rec->y(), last->geometry().bottom());
    EXPECT_GT(c<QWidget>(w, "fgdlift")->y(), last->geometry().bottom());
    // The container has to grow with its contents, or the moved button would be cut off.
    EXPECT_GE(c<QWidget>(w, "pole")->height(), rec->geometry().bottom());
}

TEST_F(Display, DocumentThatTakesTimeShowsTheLoadingNoteAndTheNewQuestionAtOnce) {
    // The file exists but no converted form of it is prepared, so the hook below runs first and
    // the conversion then fails.
    support::writeFile(env.data.dir + QStringLiteral("/zakon.doc"), QByteArray("doc"));
    start(plainSpec(true), {kind3Capital(), withObject(kind1Capital(), QStringLiteral("zakon.doc"))});
    frmtest* w = open();
    ASSERT_TRUE(w);
    auto* ole = c<platform::ObjectContainer>(w, "OLEvopros");
    // While the document converts, the screen already shows the new question: its text, its
    // position, its hint, the loading note in the document's place, no control of the old one.
    QStringList during;
    // Runs in the middle of the click on ">", at the moment the document is asked for. It only
    // collects texts; they are compared after the click has returned.
    env.documents.onConvert = [&] {
        auto* note = w->findChild<QLabel*>("lblobjectloading");
        during << label(w, "Lblvopros")->text() << label(w, "lblindvopros")->text()
               << w->findChild<QAction*>("mnupodskazka")->text()
               << (note && note->isVisible() ? note->text() : QStringLiteral("<no note>"))
               << (c<QLineEdit>(w, "txttip3otvet")->isVisible() ? "old answer box" : "");
    };
    c<QPushButton>(w, "Cmdnext")->click();
    // The empty last entry shows that the typed-answer box of the question before was already
    // hidden during the wait.
    EXPECT_EQ(during, (QStringList{QStringLiteral("Столица России?"), QStringLiteral("вопрос № 2 из 2"),
                                   QStringLiteral("(выберите один ответ)"), QStringLiteral("Загрузка …"), ""}));
    // The conversion failed: the reason in a box, the note gone, the question answerable.
    EXPECT_EQ(w->findChild<QLabel*>("lblobjectloading"), nullptr);
    EXPECT_EQ(ole->kind(), platform::ObjectContainer::Kind::None);
    EXPECT_TRUE(c<QRadioButton>(w, "Opt1_0")->isVisible());
}

class Scaled : public ft::Screen {
public:
    // Runs before the test's body, so the width is in place when the screen is built and takes its
    // scale from it.
    void SetUp() override { env.s.screenWidth = 800; }
};

TEST_F(Scaled, EightHundredPixelScreenIsScaled) {
    start(plainSpec(true), {kind1Capital()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    // Across and in the fonts 1.25 at least; down as the screen's height allows.
    EXPECT_DOUBLE_EQ(w->scale().x, 1.25);
    EXPECT_DOUBLE_EQ(w->scale().font, 1.25);
    // The height has a scale of its own that may be larger, so only its lower bound is fixed here.
    EXPECT_GE(w->scale().y, 1.0);
    QLabel* q = label(w, "Lblvopros");
    // Traced: 9240 twips are 616 design pixels, and 616·1.25 = 770.
    EXPECT_EQ(q->width(), twips::toPixels(tw(9240) * 15, 1.25));
    EXPECT_DOUBLE_EQ(q->font().pointSizeF(), 9.75 * 1.25);
    expectMoveButton(w, "cmdprevious", 7680);
    // The option texts keep the fixed left edges and widths at the same scale, clear of their
    // enlarged buttons.
    QLabel* o = label(w, "Lbltip1alotvet_0");
    // 420 twips are 28 pixels, or 35 at this scale. The button grows as well, which is why the
    // check below looks at its right edge.
    EXPECT_EQ(o->x(), twips::toPixels(420, 1.25));
    EXPECT_EQ(o->width(), twips::toPixels(8985, 1.25));
    EXPECT_GT(o->x(), c<QWidget>(w, "Opt1_0")->geometry().right());
    // The answer lists' fonts are enlarged once, as every other control's.
    for (const char* n : {"cbotip5otvet_0", "Cbotip4otvet_0", "lbltip4vvedite", "txttip3otvet"})
        EXPECT_DOUBLE_EQ(c<QWidget>(w, n)->font().pointSizeF(), QApplication::font().pointSizeF() * 1.25) << n;
}

}  // namespace

namespace {

// The contrast of two colours (relative luminance, 1:1 to 21:1).
double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        // Undoes the gamma of one sRGB channel given as 0 to 1; the luminance has to be summed
        // from linear values.
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Calls a function each time the watched object is shown. It is needed because the verdict appears
// and disappears within a single press, before the test gets control back.
class OnShow final : public QObject {
public:
    explicit OnShow(std::function<void()> fn) : fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) fn_();
        // False passes the event on, so the watched label still handles its own showing.
        return false;
    }

private:
    std::function<void()> fn_;
};

// The verdict: an alert shown anew for each answer, its text what shows, readable on the screen.
TEST_F(Display, TheVerdictIsAnAlertReadableOnItsBackground) {
    TestSpec t = plainSpec();
    t.indik = true;
    // Three questions for two answers: the screen stays open after the second, so the label can
    // still be looked at in the end.
    start(t, {kind1Capital(), kind1Capital(), kind1Capital()});
    frmtest* w = open();
    ASSERT_TRUE(w);
    QLabel* verdict = label(w, "lblindikator");
    EXPECT_TRUE(platform::isAlert(verdict));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(verdict)->role(), QAccessible::AlertMessage);
    struct Seen {
        QString text;
        double contrast;
    };
    QVector<Seen> seen;
    OnShow onShow([&] {
        // The background is taken from the parent's palette, the surface the text is seen against.
        const QColor bg = verdict->parentWidget()->palette().color(verdict->parentWidget()->backgroundRole());
        seen.append({QAccessible::queryAccessibleInterface(verdict)->text(QAccessible::Name),
                     contrast(verdict->palette().color(QPalette::WindowText), bg)});
    });
    verdict->installEventFilter(&onShow);
    pick(w, QStringLiteral("Москва"));
    press(w);
    pick(w, QStringLiteral("Омск"));
    press(w);
    // One entry for each answer: a verdict that stayed up and merely changed its text would be
    // noted once only.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].text, QStringLiteral("Верно"));
    EXPECT_EQ(seen[1].text, QStringLiteral("Неверно"));
    // 4.5 to 1 is the usual WCAG minimum for text of normal size; both verdict colours have to
    // reach it.
    for (const Seen& s : seen) EXPECT_GE(s.contrast, 4.5) << s.text.toStdString();
    EXPECT_FALSE(verdict->isVisible()) << "gone after its 2 seconds";
}

}  // namespace
