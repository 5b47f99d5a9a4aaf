#pragma once
// The test screen's controls are placed in twips, on the design coordinates (15 twips a pixel at
// the design's size): the helpers that read and set a control's place that way, auto-size a
// label, and make the labels and sunken panels of the design.
//
// The design is laid out for a small screen; the test screen enlarges it to the display it opens
// on. The factors of that enlargement are kept on the question area (setScale): every helper
// below reads and sets places through the factors of the area its control lies on, so that the
// procedures that place controls in twips keep doing so at any size.
#include <QString>

class QLabel;
class QWidget;

namespace twips {

// The factors from the design's pixels (twips / 15) to the screen's: horizontal places and
// widths, vertical places and heights, and font sizes.
struct Scale {
    double x = 1.0;
    double y = 1.0;
    double font = 1.0;
    bool operator==(const Scale& o) const { return x == o.x && y == o.y && font == o.font; }
};
// The factors of the controls on `area` and inside it.
void setScale(QWidget* area, const Scale& s);
// The factors that hold for w: those of the nearest of w and its parents that has any (1 else).
Scale scaleOf(const QWidget* w);
// Twips to pixels at a factor, and back: round trips give the same pixel.
int toPixels(int twips, double factor);
int toTwips(int pixels, double factor);

// Places and sizes of w in twips, on the coordinates of its parent.
int left(const QWidget* w);
int top(const QWidget* w);
int width(const QWidget* w);
int height(const QWidget* w);
void setLeft(QWidget* w, int twips);
void setTop(QWidget* w, int twips);
void setWidth(QWidget* w, int twips);
void place(QWidget* w, int left, int top, int width, int height);
// Auto-size with word wrap: the width stays, the height follows the text (one line at least);
// a label without word wrap grows to its text's width, never narrower than designed.
void autoSize(QLabel* l);
// Whether l has been auto-sized (its size follows its text).
bool autoSized(const QLabel* l);

// A plain-text label, top-left aligned, at its place.
QLabel* label(const QString& name, const QString& text, QWidget* parent, int left, int top, int width, int height,
              bool wrap);
// A 3-D panel: a sunken frame around word-wrapped text.
QLabel* sunken(const QString& name, QWidget* parent, int left, int top, int width, int height);
// name_i: the name of the i-th control of an array of the design.
QString indexed(const QString& name, int i);

}  // namespace twips
