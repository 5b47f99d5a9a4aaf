/*
 * Converts between the twips of the design and the pixels Qt works in, and builds labels on top of
 * that. The getters multiply pixels by 15; the setters go through tw and change one value, keeping
 * its partner. New labels get their geometry from place, which autoSize can later adjust in
 * pixels.
 */
#include "engine/screen/twips.h"
#include "ui/screen.h"

#include <QLabel>

using platform::tw;

namespace twips {

int left(const QWidget* w) { return w->x() * 15; }
int top(const QWidget* w) { return w->y() * 15; }
int width(const QWidget* w) { return w->width() * 15; }
int height(const QWidget* w) { return w->height() * 15; }
void setLeft(QWidget* w, int twips) { w->move(tw(twips), w->y()); }
void setTop(QWidget* w, int twips) { w->move(w->x(), tw(twips)); }
void setWidth(QWidget* w, int twips) { w->resize(tw(twips), w->height()); }

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(tw(left), tw(top), tw(width), tw(height));
}

void autoSize(QLabel* l) {
    // Margin and frame count on both sides: margin 2 and frame width 1 add 6 pixels to the font
    // height.
    const int lineHeight = l->fontMetrics().height() + 2 * l->margin() + 2 * l->frameWidth();
    int h = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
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
    // Markup characters in a text show literally instead of being rendered.
    l->setTextFormat(Qt::PlainText);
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

// showRecorded finds combo boxes by such names, counting from 0 (Cbotip4otvet_0), so changing the
// format breaks that lookup.
QString indexed(const QString& name, int i) { return name + QLatin1Char('_') + QString::number(i); }

}  // namespace twips
