/*
 * Places and sizes widgets in twips, 15 to a pixel at factor 1. The enlargement factors are
 * dynamic properties of an area widget, looked up through a control's parents whenever its place
 * is read or set. So setScale has to run before controls are placed: a later call moves nothing
 * already there.
 */
#include "exam/screen/twips.h"

#include <QLabel>
#include <QVariant>
#include <cmath>

namespace twips {

namespace {

const char* const kScaleX = "zv_twips_x";
const char* const kScaleY = "zv_twips_y";
const char* const kScaleFont = "zv_twips_font";

// A place is in the parent's coordinates, so the search starts there: factors set on w itself hold
// for its children only.
Scale parentScale(const QWidget* w) { return w->parentWidget() ? scaleOf(w->parentWidget()) : Scale{}; }

}  // namespace

void setScale(QWidget* area, const Scale& s) {
    area->setProperty(kScaleX, s.x);
    area->setProperty(kScaleY, s.y);
    area->setProperty(kScaleFont, s.font);
}

Scale scaleOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        // setScale writes all three properties together, so x stands for the rest. The nearest
        // factors win; outer ones are not multiplied in.
        const QVariant x = w->property(kScaleX);
        if (x.isValid()) return {x.toDouble(), w->property(kScaleY).toDouble(), w->property(kScaleFont).toDouble()};
    }
    return {};
}

// Pixels are cut down and twips rounded up, so that a place read and set again stays where it
// was at any factor below 15.
int toPixels(int twips, double factor) { return int(std::floor(twips * factor / 15.0 + 1e-9)); }
// At factor 1.3, 100 twips give 8 pixels (8.67 cut down), which read back as 93 (92.3 rounded up)
// and give 8 again. The 1e-9 keeps a floating-point error from pushing an exact result to the next
// whole number.
int toTwips(int pixels, double factor) { return int(std::ceil(pixels * 15.0 / factor - 1e-9)); }

int left(const QWidget* w) { return toTwips(w->x(), parentScale(w).x); }
int top(const QWidget* w) { return toTwips(w->y(), parentScale(w).y); }
int width(const QWidget* w) { return toTwips(w->width(), parentScale(w).x); }
int height(const QWidget* w) { return toTwips(w->height(), parentScale(w).y); }
void setLeft(QWidget* w, int twips) { w->move(toPixels(twips, parentScale(w).x), w->y()); }
void setTop(QWidget* w, int twips) { w->move(w->x(), toPixels(twips, parentScale(w).y)); }
void setWidth(QWidget* w, int twips) { w->resize(toPixels(twips, parentScale(w).x), w->height()); }

void place(QWidget* w, int left, int top, int width, int height) {
    const Scale s = parentScale(w);
    w->setGeometry(toPixels(left, s.x), toPixels(top, s.y), toPixels(width, s.x), toPixels(height, s.y));
}

bool autoSized(const QLabel* l) { return l->property("zv_twips_autosize").toBool(); }

void autoSize(QLabel* l) {
    l->setProperty("zv_twips_autosize", true);
    const int lineHeight = l->fontMetrics().height() + 2 * l->margin() + 2 * l->frameWidth();
    int h = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    // An empty label keeps the height of one line, its margin and frame included.
    if (l->text().isEmpty() || h < lineHeight) h = lineHeight;
    if (!l->wordWrap()) {
        // One line: the width follows the text, never narrower than designed.
        l->resize(qMax(l->width(), l->sizeHint().width()), h);
        return;
    }
    l->resize(l->width(), h);
}

QLabel* label(const QString& name, const QString& text, QWidget* parent, int left, int top, int width, int height,
              bool wrap) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    // Needs the parent given above, since the factors are found through it.
    place(l, left, top, width, height);
    return l;
}

QLabel* sunken(const QString& name, QWidget* parent, int left, int top, int width, int height) {
    QLabel* l = label(name, QString(), parent, left, top, width, height, true);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setLineWidth(1);
    l->setMargin(2);
    return l;
}

QString indexed(const QString& name, int i) { return name + QLatin1Char('_') + QString::number(i); }

}  // namespace twips
