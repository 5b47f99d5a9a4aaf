/*
 * Drives a window by Qt key events and reads back where the focus went and what assistive
 * technology is told. The helpers that use the focus start from the application's single focus
 * widget and count it only when it lies in the given window, so a test activates the window first.
 * tabOrder repeats press and turns each stop into a name with nameOf; accessibleProblems moves no
 * focus but needs the window shown, as it passes over invisible controls.
 */
#include "support/keyboard.h"
#include "ui/look.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace support {

namespace {
// Climbs from the widget to the nearest ancestor with a usable name. Names starting with "qt_" are
// those Qt gives its own inner parts, so the edit inside a spin box answers with the spin box's
// name. Empty when nothing up the chain has one.
QString nameOf(const QWidget* w) {
    if (!w) return QString();
    for (const QWidget* c = w; c; c = c->parentWidget())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_"))) return c->objectName();
    return QString();
}

// One Cyrillic letter is enough: "Нажмите Tab" passes, "OK" and an empty text do not.
bool russian(const QString& s) {
    for (QChar c : s)
        if (c.script() == QChar::Script_Cyrillic) return true;
    return false;
}
}  // namespace

bool activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString focused(QWidget* window) {
    QWidget* f = QApplication::focusWidget();
    return f && f->window() == window ? nameOf(f) : QString();
}

void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* f = QApplication::focusWidget();
    QWidget* to = f && f->window() == window ? f : window;
    if (key > 0xff)  // a Cyrillic letter: QTest knows the keys of ASCII only
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key(key), QString(QChar(key)).toLower(), modifiers);
    else
        QTest::keyClick(to, Qt::Key(key), modifiers);
    // Lets the focus change and other queued work finish, since tabOrder reads the focus right
    // after this returns.
    QApplication::processEvents();
}

QStringList tabOrder(QWidget* window) {
    QStringList out;
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != window) return out;
    out << nameOf(first);
    // The round ends when Tab comes back to the same widget, compared by pointer because two parts
    // may share a name. The limit stops a focus that circles among later controls without reaching
    // the first.
    for (int i = 0; i < 200; ++i) {
        press(window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == first) break;
        out << nameOf(now);
    }
    return out;
}

QStringList accessibleProblems(QWidget* window) {
    QStringList out;
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        // The focus never stops on a part that hands it on (the text part of an editable list).
        if (w->focusProxy()) continue;
        // findChildren also goes into child dialogs, which are windows of their own.
        if (w->window() != window) continue;
        const QString who =
            nameOf(w) + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(")");
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a) {
            out << who + QStringLiteral(": no accessible interface");
            continue;
        }
        // On Linux a list's name is what it shows; its label reaches the reader as the label
        // relation (the label's buddy), as it does for every control with a label.
        const QString name = a->text(QAccessible::Name);
        QStringList labelledBy;
        for (const auto& [label, relation] : a->relations(QAccessible::Label))
            if (label) labelledBy << label->text(QAccessible::Name);
        if (name.trimmed().isEmpty() && labelledBy.isEmpty())
            out << who + QStringLiteral(": empty name");
        else if ((name == w->objectName() || name == nameOf(w)) && labelledBy.isEmpty())
            out << who + QStringLiteral(": named only by its object name");
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = platform::look::plainCaption(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
        // A label's text counts only when the control has no caption of its own; with several
        // labels for one control the last found wins.
        if (caption.isEmpty())
            for (QLabel* l : labels)
                if (l->buddy() == w) caption = platform::look::plainCaption(l->text());
        // Either route will do: the name equals the caption, or one of the related labels does.
        if (!caption.isEmpty() && name != caption && !labelledBy.contains(caption))
            out << who + QStringLiteral(": name \"") + name + QStringLiteral("\", caption \"") + caption +
                       QStringLiteral("\"");
        // Checked apart from the name, so a captioned button with neither name nor description
        // gives three lines.
        if (!russian(a->text(QAccessible::Description))) out << who + QStringLiteral(": no description in Russian");
    }
    return out;
}

}  // namespace support
