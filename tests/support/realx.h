#pragma once
// The examinee's own hands on a real X display: the mouse and the keyboard through xdotool, sent
// to the screens of this test program while its event loop runs. For the tests that run under
// tests/package/with_openbox.sh (Xvfb and openbox); elsewhere available() is false and such a
// test skips.
//
//   support::RealX x;
//   if (!x.available()) GTEST_SKIP() << x.why();
//   x.click(env.child<QLineEdit>(w, "txtpass"));
//   x.type("secret");
//   x.click(env.child<QPushButton>(w, "cmdbegin"));
//
// A matching or ordering box of the test screen is reached the same way (click the box, type,
// click "Запись ответа").
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace support {

class RealX {
public:
    RealX();
    bool available() const { return why_.isEmpty(); }
    QString why() const { return why_; }

    // Waits until the window is shown by the window manager and has the keyboard.
    bool ready(QWidget* window);
    // Moves the pointer to the middle of the control and clicks its left button once.
    void click(QWidget* control);
    // Clicks the left button once at a point of the control.
    void clickAt(QWidget* control, const QPoint& at);
    // Clicks the left button twice in quick succession, as a double-click.
    void doubleClick(QWidget* control);
    // Types the text (ASCII) as keys into whatever has the keyboard.
    void type(const QString& text);
    // Presses keys by xdotool's names ("Tab", "Return", "Escape", "alt+v").
    void keys(const QStringList& names);
    // Lets the program's event loop run until the condition holds (at most a few seconds).
    static bool until(const std::function<bool()>& condition);

private:
    bool run(const QStringList& args, QString* out = nullptr);
    QString xdotool_;
    QString why_;
};

// Counts the releases of the left mouse button over a control (a double-click has two).
class Releases : public QObject {
public:
    explicit Releases(QWidget* control);
    int count() const { return count_; }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int count_ = 0;
};

}  // namespace support
