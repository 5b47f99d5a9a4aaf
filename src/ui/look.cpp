/*
 * Gives the application its font, a proxy style that marks default buttons, and a ring that
 * follows the keyboard focus. install sets the font and style and starts the single Tracker, which
 * reacts to focusChanged, finds or creates a Frame in the focused control's window, and filters
 * the events of the control and its ancestors to keep the ring in place. The frame is looked up by
 * its object name, both by the tracker and by focusFrameOf. The other functions are separate
 * helpers for accessible names and for the Enter key.
 */
#include "ui/look.h"
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace platform::look {

namespace {

const char* const kFrameName = "zv_focusframe";
constexpr int kFrameWidth = 3;  // pixels, drawn just outside the control

QColor colour(unsigned rgb) { return QColor::fromRgb(QRgb(rgb)); }

// The application's style: the platform's own, with the default button marked by a dark inner
// line. Only drawing changes; every size and margin stays the style's.
class Style final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        // The base style paints first; drawn the other way round, the button panel would cover the
        // mark.
        QProxyStyle::drawPrimitive(pe, opt, p, w);
        if (pe != PE_PanelButtonCommand) return;
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
        if (!b || !(b->features & QStyleOptionButton::DefaultButton)) return;
        // A ring two pixels wide, two pixels inside the button's edge.
        const QRect r = opt->rect.adjusted(2, 2, -2, -2);
        const QColor c = colour(kDefaultColour);
        p->fillRect(QRect(r.left(), r.top(), r.width(), 2), c);
        // QRect::bottom() is the last row inside the rectangle, so a bar of two rows starts at
        // bottom() - 1. For an 80x24 button at (0, 0), r spans rows 2 to 21 and this bar fills
        // rows 20 and 21. The right bar follows the same rule.
        p->fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), c);
        p->fillRect(QRect(r.left(), r.top(), 2, r.height()), c);
        p->fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), c);
    }
};

// The focus frame of one window: a ring around the focused control.
class Frame final : public QWidget {
public:
    explicit Frame(QWidget* window) : QWidget(window) {
        setObjectName(QString::fromLatin1(kFrameName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Рамка фокуса"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(colour(kFocusColour), kFrameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle is inset by half the pen: with a width of
        // 3 and h = 1.5 the stroke covers exactly the outer 3 pixels and none of it is clipped.
        const qreal h = kFrameWidth / 2.0;
        p.drawRect(QRectF(rect()).adjusted(h, h, -h, -h));
    }
};

// Follows the application's focus and keeps the frame of the focused control's window around it.
class Tracker final : public QObject {
public:
    Tracker() {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        // focusChanged reports later changes only, so a control that already has the focus is
        // picked up here.
        follow(QApplication::focusWidget());
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
        case QEvent::ZOrderChange:
            if (o == target_ || isWatched(o)) place();
            break;
        default: break;
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool isWatched(QObject* o) const {
        for (const auto& w : watched_)
            if (w == o) return true;
        return false;
    }

    void unwatch() {
        for (const auto& w : watched_)
            if (w) w->removeEventFilter(this);
        watched_.clear();
    }

    // Moves the ring to a newly focused control. The old filters go first, so that they do not
    // pile up on widgets no longer of interest, and a ring in another window is hidden before
    // frame_ is pointed elsewhere. A null widget means that no control of the application has the
    // focus.
    void follow(QWidget* now) {
        unwatch();
        if (frame_ && (!now || frame_->parentWidget() != now->window())) frame_->hide();
        target_ = now;
        if (!now) return;
        QWidget* window = now->window();
        // A popup (the open list of a combo box) has its own highlight.
        if (window->windowType() == Qt::Popup || window == now) return;
        auto* f = window->findChild<Frame*>(QString::fromLatin1(kFrameName), Qt::FindDirectChildrenOnly);
        // Each window gets its frame at the first need and owns it as a child. frame_ is therefore
        // a QPointer, which becomes null when the window is destroyed.
        frame_ = f ? f : new Frame(window);
        // The control and the widgets that hold it: a move of any of them moves the control.
        for (QWidget* w = now; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_ << w;
            // parentWidget() of a dialog can be the window that opened it, so the walk must end at
            // the control's own window.
            if (w == window) break;
        }
        place();
    }

    void place() {
        if (!frame_) return;
        if (!target_ || !target_->isVisible() || target_->window() != frame_->parentWidget()) {
            frame_->hide();
            return;
        }
        QWidget* window = target_->window();
        // The control may be nested deeply, so its corner is mapped to window coordinates, which
        // are also those of the frame. A 100x24 control at (10, 20) gets a frame at (7, 17) of
        // 106x30.
        const QRect r(target_->mapTo(window, QPoint(0, 0)), target_->size());
        frame_->setGeometry(r.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth));
        // Sibling widgets created or raised after the frame would otherwise cover it.
        frame_->raise();
        frame_->show();
        frame_->update();
    }

    QPointer<QWidget> target_;
    QPointer<Frame> frame_;
    QList<QPointer<QWidget>> watched_;
};

Tracker* tracker = nullptr;

}  // namespace

QFont font(Size size) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setStretch(QFont::Unstretched);
    switch (size) {
    case Size::Small: f.setPointSizeF(8.25); break;
    case Size::Normal: f.setPointSizeF(9.75); break;
    case Size::Large: f.setPointSizeF(12); break;
    }
    return f;
}

void installFocusFrame() {
    if (!tracker) tracker = new Tracker;  // lives as long as the application
    tracker->setParent(qApp);
}

QWidget* focusFrameOf(const QWidget* window) {
    if (!window) return nullptr;
    QWidget* f = window->findChild<QWidget*>(QString::fromLatin1(kFrameName), Qt::FindDirectChildrenOnly);
    return f && f->isVisible() ? f : nullptr;
}

void install(QApplication& app) {
    QApplication::setFont(font());
    // A fresh instance is made by name because the proxy takes ownership of its base, while
    // setStyle deletes the application's previous style; wrapping app.style() itself would leave
    // the proxy with a deleted base.
    QStyle* base = QStyleFactory::create(app.style()->name());
    app.setStyle(new Style(base));
    installFocusFrame();
}

// Reads the caption in one pass: a doubled mark yields one "&", a single mark is dropped and the
// character after it kept, and a lone mark at the end vanishes. "A&&B &C" becomes "A&B C".
QString plainCaption(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') out += u'&';
            ++i;
            if (i < caption.size() && caption[i] != u'&') out += caption[i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

void labelled(QLabel* label, QWidget* control, const QString& description) {
    label->setBuddy(control);
    // The name is a copy of the label's present text; if that text changes later, this has to be
    // called again.
    control->setAccessibleName(plainCaption(label->text()));
    control->setAccessibleDescription(description);
}

// A name that is given wins over the control's own caption, and mnemonic marks are removed from
// either.
void described(QWidget* control, const QString& description, const QString& name) {
    QString caption = name;
    if (caption.isEmpty()) {
        if (auto* b = qobject_cast<QAbstractButton*>(control))
            caption = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(control))
            caption = g->title();
    }
    control->setAccessibleName(plainCaption(caption));
    control->setAccessibleDescription(description);
}

void pressOnEnter(QWidget* screen) {
    // Outside a dialog a QPushButton ignores Enter unless autoDefault is set. The search covers
    // nested widgets but only those existing now, so call this after the screen is built.
    for (QPushButton* b : screen->findChildren<QPushButton*>()) b->setAutoDefault(true);
}

}  // namespace platform::look
