#pragma once
// What a screen reader is told without being asked: the verdict, the waiting note, the time
// warnings, the notes of the proctor, every message box. An alert is a label whose accessible
// role is AlertMessage and whose accessible name is the text it shows; it is shown (hidden first
// when it was showing) each time a text appears, so that the accessibility bridge sends the
// showing of an alert, which a screen reader speaks at once, and the change of its name. (The
// bridge of Qt 6.4 drops QAccessible::Alert events and has no announcement event.)
#include <QObject>
#include <QString>

class QLabel;

namespace platform {

class Clock;
class Timer;

// Makes label an alert: its role AlertMessage, named by the text it shows (as plain text). Best
// called before the label is first shown; a label whose accessible object exists already gets a
// new one.
void makeAlert(QLabel* label);
// Whether label is an alert (tests).
bool isAlert(const QLabel* label);

// A line that shows a text for a while and gives it to the screen reader. The label stays its
// owner's (placed and styled by it); the announcer makes it an alert and hides it after the time.
class Announcer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowMs = 10000;

    // The hiding runs on a screen timer of clock (tests fire() it, tmrannounce).
    Announcer(const Clock& clock, QLabel* label);
    // Shows text on the line for showMs (0: until hide() or the next text), given to the screen
    // reader as it appears; the same text again is announced again.
    void announce(const QString& text, int showMs = kShowMs);
    void hide();
    QLabel* label() const { return label_; }
    Timer* timer() const { return timer_; }
    // Every text announced, in order (what a screen reader was given).
    const QStringList& said() const { return said_; }

signals:
    void announced(const QString& text);

private:
    QLabel* label_;
    Timer* timer_;
    QStringList said_;
};

// Shows text on an alert label now (hidden first when it was showing) and names it so.
void showAlert(QLabel* label, const QString& text);

}  // namespace platform
