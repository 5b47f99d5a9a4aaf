// The test screen on today's displays (run as frmtest_screens_1366x768 and _1920x1080): the whole
// layout enlarged to the window, for each answer kind and with a picture or a document: nothing
// outside the window or over another control, every text whole, and the controls spanning most of
// the window; and the number strip at 10, 30 and 120 questions: every number whole, the marks of
// the answered positions and of the one on screen, no scroll bar for up to 30.
#include "exam/screen/answerpanels.h"
#include "frmtest_support.h"
#include "ui/objectcontainer.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <functional>

using namespace ft;

namespace {

bool todaysScreen() { return QGuiApplication::primaryScreen()->size().width() >= 1366; }

// The screen's visible controls, each by its own geometry on the window: the answer panels and the
// answer strips only hold controls and are not counted themselves.
QList<QWidget*> controls(frmtest* w) {
    QList<QWidget*> out;
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        for (QWidget* c : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!c->isVisible()) continue;
            const QString n = c->objectName();
            if (qobject_cast<exam::AnswerPanel*>(c) || n == QLatin1String("Pictip4") || n == QLatin1String("Pictip5"))
                walk(c);
            else
                out << c;
        }
    };
    walk(w->findChild<QWidget*>(QStringLiteral("pole")));
    return out;
}

QRect onWindow(QWidget* c) { return QRect(c->mapTo(c->window(), QPoint(0, 0)), c->size()); }

// What of a control's text is cut: "" when it is whole.
QString cut(QWidget* c) {
    if (auto* l = qobject_cast<QLabel*>(c)) {
        if (l->text().isEmpty()) return QString();
        if (l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                          : l->sizeHint().width() > l->width() || l->sizeHint().height() > l->height())
            return QStringLiteral("text \"%1\" does not fit %2x%3 (needs %4x%5)")
                .arg(l->text())
                .arg(l->width())
                .arg(l->height())
                .arg(l->sizeHint().width())
                .arg(l->sizeHint().height());
        return QString();
    }
    if (qobject_cast<QTableWidget*>(c)) return QString();  // the strip's cells are measured on their own
    if (c->minimumSizeHint().height() > c->height())
        return QStringLiteral("%1 high, needs %2").arg(c->height()).arg(c->minimumSizeHint().height());
    if (auto* b = qobject_cast<QPushButton*>(c); b && b->fontMetrics().horizontalAdvance(b->text()) + 8 > b->width())
        return QStringLiteral("caption \"%1\" wider than %2").arg(b->text()).arg(b->width());
    return QString();
}

struct Case {
    const char* name;
    std::function<QuestionSpec()> question;
    int tipvopros;  // 2 a picture, 1 a document
    bool naprav;
};

class Screens : public ft::Screen {};

TEST_F(Screens, TheLayoutFillsTheWindowWithNothingCutOrOverlapping) {
    if (!todaysScreen()) GTEST_SKIP() << "for today's screens: frmtest_screens_1366x768, frmtest_screens_1920x1080";
    convertedDocument(QStringLiteral("zakon.doc"));
    const Case cases[] = {
        {"one answer", kind1Capital, 0, true},   {"several answers", kind2Even, 0, true},
        {"typed answer", kind3Capital, 0, true}, {"matching", kind4Capitals, 0, true},
        {"ordering", kind5Day, 0, true},         {"one answer without return", kind1Capital, 0, false},
        {"picture", kind2Even, 2, true},         {"document", kind1Capital, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.messages.clear();  // the question of the screen closed
        TestSpec t;
        t.scenario = QStringLiteral("Экран");
        t.naprav = k.naprav;
        t.limscen = true;  // the whole-test countdown in the row as well
        t.timescen = QTime(1, 0, 0);
        QuestionSpec q = k.question();
        q.tipvopros = k.tipvopros;
        if (k.tipvopros == 1) q.linkvopros = QStringLiteral("zakon.doc");
        start(t, {q, kind1Capital()});
        if (k.tipvopros == 2) env.w().picture(vids[0], png(320, 200, Qt::darkCyan));
        frmtest* w = open();
        ASSERT_TRUE(w);
        w->show();
        QApplication::processEvents();
        EXPECT_EQ(env.messages.shown, QStringList());
        EXPECT_GT(w->scale().font, 1.4) << "the fonts grow with the screen";
        // The marks of the option buttons and check boxes grow with the texts.
        for (const char* n : {"Opt1_0", "Chk1_0"}) {
            auto* b = c<QWidget>(w, n);
            EXPECT_GE(b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b),
                      qRound(QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) * w->scale().font))
                << n;
            EXPECT_GE(b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b),
                      qRound(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) * w->scale().font))
                << n;
        }
        EXPECT_NEAR(w->menuBar()->font().pointSizeF(), QApplication::font().pointSizeF() * w->scale().font, 0.01)
            << "the hint in the menu bar with them";
        EXPECT_EQ(c<QMenu>(w, "mnutesttest")->font().pointSizeF(), w->menuBar()->font().pointSizeF())
            << "the menu's items as large as its title";

        auto* area = c<QScrollArea>(w, "scrollvopros");
        const QRect view(area->viewport()->mapTo(w, QPoint(0, 0)), area->viewport()->size());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        const QList<QWidget*> shown = controls(w);
        QRect span;
        for (QWidget* a : shown) {
            const QRect r = onWindow(a);
            EXPECT_TRUE(view.contains(r)) << a->objectName().toStdString() << " outside the window";
            EXPECT_EQ(cut(a), QString()) << a->objectName().toStdString();
            span |= r;
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(onWindow(shown[i]).intersects(onWindow(shown[j])))
                    << shown[i]->objectName().toStdString() << " over " << shown[j]->objectName().toStdString();
        EXPECT_GE(span.width(), 0.8 * w->width());
        EXPECT_GE(span.height(), 0.8 * w->height());
        if (k.tipvopros) {
            QWidget* media = c<QWidget>(w, k.tipvopros == 2 ? "Imagevopros" : "OLEvopros");
            EXPECT_TRUE(shown.contains(media));
            EXPECT_GT(media->height(), (k.tipvopros == 2 ? 200 : platform::ObjectContainer::kDocumentHeight))
                << "grown with the screen";
        }
    }
}

// The contrast ratio of two colours (relative luminance, as for text on a ground).
double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (qMax(x, y) + 0.05) / (qMin(x, y) + 0.05);
}

TEST_F(Screens, TheStripShowsEveryNumberWholeAndMarksTheAnsweredAndTheShown) {
    for (const int n : {10, 30, 120}) {
        SCOPED_TRACE(n);
        env.closeScreens();
        env.messages.clear();  // the question of the screen closed
        TestSpec t;
        t.scenario = QStringLiteral("Полоса");
        t.naprav = true;
        t.numvop = n;
        QVector<QuestionSpec> qs;
        for (int i = 1; i <= n; ++i)
            qs << question(1, QStringLiteral("Вопрос %1").arg(i),
                           {option("да", 1, true, 1), option("нет", 2, false, 0)});
        start(t, qs);
        frmtest* w = open();
        ASSERT_TRUE(w);
        w->show();
        auto* strip = c<QTableWidget>(w, "fgdlift");
        ASSERT_EQ(strip->columnCount(), n + 1);
        // Every number whole, even in bold (the position on screen).
        QFont bold = strip->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        EXPECT_GE(strip->rowHeight(0), fm.height());
        for (int p = 0; p <= n; ++p)
            EXPECT_LT(fm.horizontalAdvance(strip->item(0, p)->text()) + 4, strip->columnWidth(p)) << p;
        // Up to 30 questions on a screen of today the strip shows every cell, without a scroll bar.
        if (todaysScreen() && n <= 30) {
            QApplication::processEvents();
            EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
            EXPECT_LE(strip->columnViewportPosition(n) + strip->columnWidth(n), strip->viewport()->width());
            EXPECT_TRUE(QRect(QPoint(0, 0), w->size()).contains(onWindow(strip)));
        }

        // Two answered: their cells marked by the ground, its text and a tick; the third on screen.
        for (int i = 0; i < 2; ++i) {
            pick(w, QStringLiteral("да"));
            press(w);
        }
        auto answered = [&](int p) { return strip->item(0, p)->data(exam::strip::kAnsweredRole).toBool(); };
        auto onScreen = [&](int p) { return strip->item(0, p)->data(exam::strip::kShownRole).toBool(); };
        for (int p = 1; p <= 4; ++p) {
            EXPECT_EQ(answered(p), p <= 2) << p;
            EXPECT_EQ(onScreen(p), p == 3) << p;
        }
        QTableWidgetItem* done = strip->item(0, 1);
        const QColor base = strip->palette().color(QPalette::Base);
        EXPECT_GE(contrast(done->background().color(), done->foreground().color()), 4.5);
        EXPECT_GE(contrast(done->background().color(), base), 3.0) << "told from an open cell at a glance";
        EXPECT_EQ(done->toolTip(), exam::strip::answeredTip());
        // The tick: in the top right corner of an answered cell the text's colour, none of it in
        // an open cell's corner.
        strip->scrollToItem(strip->item(0, 1));
        const QImage shot = strip->viewport()->grab().toImage();
        auto corner = [&](int p) {
            const QRect r = strip->visualItemRect(strip->item(0, p));
            return QRect(r.right() - r.width() / 3, r.top() + 2, r.width() / 3 - 2, r.height() / 3);
        };
        auto has = [&](const QRect& r, const QColor& colour) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (contrast(QColor(shot.pixel(x, y)), colour) < 1.2) return true;
            return false;
        };
        EXPECT_TRUE(has(corner(1), done->foreground().color()));
        EXPECT_FALSE(has(corner(4), strip->palette().color(QPalette::Text)));
        // A click on a cell shows its position, which takes the mark of the one on screen.
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0, 4)).center());
        EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № 4 из %1").arg(n));
        EXPECT_TRUE(onScreen(4));
        EXPECT_FALSE(onScreen(3));
    }
}

}  // namespace
