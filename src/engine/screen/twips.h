#pragma once
// The test screen's controls are placed in twips, on the design coordinates (15 twips a pixel,
// platform::tw): the helpers that read and set a control's place that way, auto-size a label, and
// make the labels and sunken panels of the design.
#include <QString>

class QLabel;
class QWidget;

namespace twips {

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

// A plain-text label, top-left aligned, at its place.
QLabel* label(const QString& name, const QString& text, QWidget* parent, int left, int top, int width, int height,
              bool wrap);
// A 3-D panel: a sunken frame around word-wrapped text.
QLabel* sunken(const QString& name, QWidget* parent, int left, int top, int width, int height);
// name_i: the name of the i-th control of an array of the design.
QString indexed(const QString& name, int i);

}  // namespace twips
