#pragma once
// Screens that fill a large display by design: in full-screen (the kiosk) and on any display
// larger than the design (800 x 600), a screen grows by one factor, min(W / 800, H / 600):
// its fonts, the controls' fixed and least sizes and the layouts' margins and spacing, so that
// the layout keeps its proportions; its content keeps the design's size times the factor and
// stands centred in the window (nothing is stretched to the window's edges). Screens that fit
// the display by rules of their own say so (Screen::scalesItself) and are left as they are.
#include <QSize>

class QMainWindow;
class QWidget;

namespace platform {

// The factor for a room of W x H pixels: min(W / 800, H / 600), never below 1.
double displayScale(const QSize& room);

// Grows the screen w by f (> 1) from its design: the window's size as made (or its size hint),
// its widgets' fonts, sizes and layouts. Done once a screen; f <= 1 leaves it as it is. Returns
// the window's size for the factor (the design's size times f), never larger than room (the
// display's room for the window).
QSize scaleScreen(QMainWindow* w, double f, const QSize& room);

// The factor w's screen grew by (1 when it did not): for a screen's own sizes set after it grew.
double screenScale(const QWidget* w);

}  // namespace platform
