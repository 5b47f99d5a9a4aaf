#pragma once
// The packaged workstation without its data files (or without its configuration): it never lets
// an examinee choose them. It says «Рабочее место не настроено: обратитесь к администратору»,
// stays on that message and looks again every 10 s (a screen timer), so that the kiosk launcher
// does not start it again and again; once the administrator has run zorvet-db install --system,
// start-up goes on to the sign-in.
#include "ui/screen.h"

class QLabel;

namespace platform {
class Timer;
}

inline const QString kMsgNotSetUp = QStringLiteral("Рабочее место не настроено: обратитесь к администратору");

class frmnotset : public platform::Screen {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 10000;
    explicit frmnotset(platform::Services& s, QWidget* parent = nullptr);
    // One look: the configuration and the data files read again; when they are there now, start-up
    // runs (the sign-in screen follows) and this screen closes.
    void tmrcheck_Timer();

private:
    QLabel* lblnotset_ = nullptr;
    platform::Timer* tmrcheck_ = nullptr;
};
