#pragma once
// The keyboard and the screen reader's view of a real screen, for the GUI tests of every screen:
// the Tab order as a list of object names, keys sent as the examinee presses them, and the check
// that every control a keyboard can reach has an accessible name of its own.
#include <QString>
#include <QStringList>

class QWidget;

namespace support {

// Shows the window and makes it the active one, as a click on its title would. False when the
// platform would not activate it.
bool activate(QWidget* window);

// The controls Tab visits, by objectName, from the one that has the focus now, once round (the
// first name is where the focus stood). A control without a name of its own (the tab bar of a
// tab control) is named after the control that holds it.
QStringList tabOrder(QWidget* window);

// A key as the examinee presses it: to the control with the focus (the window when none has).
void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The object name of the control with the focus in the window ("" when none).
QString focused(QWidget* window);

// What a screen reader would get wrong on this window: each visible, enabled control that Tab
// can reach whose accessible name is empty, is only its object name, or differs from its own
// caption (buttons, check boxes) or from the text of the label whose buddy it is; and each such
// control without a description in Russian. One line a fault; empty when there is none.
QStringList accessibleProblems(QWidget* window);

}  // namespace support
