/*
 * Shows a notice while the installation is not set up, and rereads the start files on a timer
 * until the start-up can go on.
 */
#include "signin/frmnotset.h"
#include "startup/startup.h"
#include "ui/timer.h"
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

frmnotset::frmnotset(platform::Services& s, QWidget* parent)
    : platform::Screen(s, QStringLiteral("frmnotset"), parent) {
    setWindowTitle(QStringLiteral("Зорвет"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    lblnotset_ = new QLabel(kMsgNotSetUp, central);
    lblnotset_->setObjectName(QStringLiteral("lblnotset"));
    lblnotset_->setAlignment(Qt::AlignCenter);
    lblnotset_->setWordWrap(true);
    QFont f = lblnotset_->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    lblnotset_->setFont(f);
    layout->addStretch(1);
    layout->addWidget(lblnotset_);
    layout->addStretch(1);
    setCentralWidget(central);
    tmrcheck_ = new platform::Timer(*s.clock, this, QStringLiteral("tmrcheck"));
    connect(tmrcheck_, &platform::Timer::timeout, this, [this] { guard([this] { tmrcheck_Timer(); }); });
    tmrcheck_->setInterval(kCheckMs);
}

void frmnotset::tmrcheck_Timer() {
    const StartFiles files = readStartFiles();
    if (waitsForAdministrator(files)) return;
    // Stopped before startup() so that no further tick can start it a second time.
    tmrcheck_->setInterval(0);
    // startup() may destroy this screen; the QPointer then turns null and leave() is not called on
    // a deleted object.
    QPointer<frmnotset> self(this);
    startup(s_, files);
    if (self) leave();
}
