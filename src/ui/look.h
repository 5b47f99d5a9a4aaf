#pragma once
// The look of every window of the workstation, set once for the application: one font family
// with one scale of sizes, a focus frame that is seen at a glance on whatever control has the
// keyboard focus, and the default button marked in another way than the focused one. Nothing of
// it changes a control's size or place.
#include <QFont>

class QApplication;
class QLabel;
class QString;
class QWidget;

namespace platform::look {

// The sizes of the one scale, in points.
enum class Size {
    Small,   // 8.25: secondary texts
    Normal,  // 9.75: every label, box, list and button
    Large,   // 12: headings
};

// The workstation's sans face (Cyrillic glyphs) at a size of the scale.
QFont font(Size size = Size::Normal);

// The colours: the focus frame and the default button's mark.
inline constexpr unsigned kFocusColour = 0x0a64d6;    // a strong blue
inline constexpr unsigned kDefaultColour = 0x202020;  // near black

// Sets the application's font and style and starts the focus frame. Called once, after the
// application object exists.
void install(QApplication& app);

// The focus frame alone (install() starts it): a frame drawn around the focused control of every
// window, above the window's other controls and transparent to the mouse.
void installFocusFrame();
// The frame's widget in a window, when the focus is there (tests).
QWidget* focusFrameOf(const QWidget* window);

// Makes every push button of a screen press on Enter when it has the focus (as buttons of a
// dialog do), and draws the marks the style gives the default button.
void pressOnEnter(QWidget* screen);

// What a screen reader says of a control. labelled: the label beside the control names it (and
// becomes its buddy); described: the control's own caption names it (a button, a check box, a
// frame) or, for a control with neither, the name given.
void labelled(QLabel* label, QWidget* control, const QString& description);
void described(QWidget* control, const QString& description, const QString& name = QString());

// A caption without its mnemonic marks ("&Печать" → "Печать", "&&" → "&").
QString plainCaption(const QString& caption);

}  // namespace platform::look
