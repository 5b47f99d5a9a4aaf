#include "ui/displayscale.h"
#include <QAbstractButton>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace platform {

double displayScale(const QSize& room) {
    if (room.width() <= 0 || room.height() <= 0) return 1.0;
    return std::max(1.0, std::min(room.width() / 800.0, room.height() / 600.0));
}

namespace {

int scaled(int v, double f) { return int(std::lround(v * f)); }

void scaleLayout(QLayout* lay, double f) {
    if (!lay) return;
    const QMargins m = lay->contentsMargins();
    lay->setContentsMargins(scaled(m.left(), f), scaled(m.top(), f), scaled(m.right(), f), scaled(m.bottom(), f));
    if (auto* g = qobject_cast<QGridLayout*>(lay)) {
        if (g->horizontalSpacing() > 0) g->setHorizontalSpacing(scaled(g->horizontalSpacing(), f));
        if (g->verticalSpacing() > 0) g->setVerticalSpacing(scaled(g->verticalSpacing(), f));
    } else if (lay->spacing() > 0) {
        lay->setSpacing(scaled(lay->spacing(), f));
    }
    for (int i = 0; i < lay->count(); ++i) {
        QLayoutItem* it = lay->itemAt(i);
        if (it->layout()) scaleLayout(it->layout(), f);
        if (QSpacerItem* sp = it->spacerItem()) {
            const QSize h = sp->sizeHint();
            const QSizePolicy p = sp->sizePolicy();
            sp->changeSize(scaled(h.width(), f), scaled(h.height(), f), p.horizontalPolicy(), p.verticalPolicy());
        }
    }
}

// A widget's own font, taken before any of the screen's fonts changed (a child's font that is
// inherited would otherwise grow once for each parent).
void scaleFont(QWidget* w, const QFont& original, double f) {
    QFont font = original;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * f);
    else if (font.pixelSize() > 0)
        font.setPixelSize(scaled(font.pixelSize(), f));
    w->setFont(font);
}

// Whether the layout of w's parent places w (otherwise w stands where its screen put it).
bool placedByLayout(QWidget* w) {
    QWidget* p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(w) >= 0;
}

void scaleSizes(QWidget* w, double f) {
    const QSize mn = w->minimumSize(), mx = w->maximumSize();
    if (mn.width() > 0 || mn.height() > 0) w->setMinimumSize(scaled(mn.width(), f), scaled(mn.height(), f));
    if (mx.width() < QWIDGETSIZE_MAX || mx.height() < QWIDGETSIZE_MAX)
        w->setMaximumSize(mx.width() < QWIDGETSIZE_MAX ? scaled(mx.width(), f) : QWIDGETSIZE_MAX,
                          mx.height() < QWIDGETSIZE_MAX ? scaled(mx.height(), f) : QWIDGETSIZE_MAX);
    if (!placedByLayout(w) && !w->isWindow()) {
        const QRect g = w->geometry();
        w->setGeometry(scaled(g.x(), f), scaled(g.y(), f), scaled(g.width(), f), scaled(g.height(), f));
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->icon().isNull())
        b->setIconSize(QSize(scaled(b->iconSize().width(), f), scaled(b->iconSize().height(), f)));
    // A table's rows and columns as wide as its grown font needs.
    if (auto* h = qobject_cast<QHeaderView*>(w)) {
        h->setMinimumSectionSize(scaled(h->minimumSectionSize(), f));
        h->setDefaultSectionSize(scaled(h->defaultSectionSize(), f));
    }
    scaleLayout(w->layout(), f);
}

// Holds the screen's content at its grown size, centred; in less room than that (a window
// manager's frame, a smaller output) the content takes the room it has, never overflowing it.
class Centring : public QWidget {
public:
    Centring(QWidget* content, QSize size, QWidget* parent) : QWidget(parent), content_(content), size_(size) {
        content->setParent(this);
        content->show();
    }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return content_->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize s = size_.boundedTo(size()).expandedTo(content_->minimumSizeHint());
        content_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }

private:
    QWidget* content_;
    QSize size_;
};

}  // namespace

double screenScale(const QWidget* w) {
    const QWidget* top = w ? w->window() : nullptr;
    const double f = top ? top->property("zvScale").toDouble() : 0.0;
    return f > 1.0 ? f : 1.0;
}

QSize scaleScreen(QMainWindow* w, double f, const QSize& room) {
    // A maximised screen was designed to fill the design's display; any other, its own size.
    const bool filling = w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QSize design = filling ? QSize(800, 600) : w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint();
    if (f <= 1.0 || w->property("zvScaled").toBool()) return design;
    w->setProperty("zvScaled", true);
    w->setProperty("zvScale", f);
    QWidget* central = w->centralWidget();
    // Every font as it is now, then each set grown, then the sizes.
    const QList<QWidget*> all = w->findChildren<QWidget*>();
    QList<QFont> fonts;
    fonts.reserve(all.size());
    for (QWidget* c : all) fonts << c->font();
    scaleFont(w, w->font(), f);
    for (int i = 0; i < all.size(); ++i)
        if (!all[i]->isWindow()) scaleFont(all[i], fonts[i], f);
    for (QWidget* c : all)
        if (!c->isWindow()) scaleSizes(c, f);
    const QSize grown(scaled(design.width(), f), scaled(design.height(), f));
    if (central) {
        // The content keeps the design's proportions, centred in whatever room the window has.
        const QStatusBar* status = w->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        const int bars = (w->menuWidget() ? w->menuWidget()->sizeHint().height() : 0) +
                         (status && status->isVisibleTo(w) ? status->sizeHint().height() : 0);
        w->takeCentralWidget();
        const QSize content = QSize(grown.width(), std::max(1, grown.height() - bars))
                                  .expandedTo(central->minimumSizeHint())
                                  .boundedTo(QSize(room.width(), std::max(1, room.height() - bars)));
        auto* holder = new Centring(central, content, w);
        holder->setObjectName(QStringLiteral("zvcentred"));
        w->setCentralWidget(holder);
    }
    return grown.boundedTo(room);
}

}  // namespace platform
