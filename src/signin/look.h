#pragma once
// The look shared by the road's screens (sign-in, menu, catalogue, results). Header-only, so the
// screens of other folders use it without a link dependency.
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace look {

// The system's 9.75 pt sans face with Cyrillic glyphs.
inline QFont screenFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9.75);
    return f;
}

// Maximised. Without a window manager (a kiosk session) the state alone does nothing, so the
// window also takes the whole available screen as its normal geometry.
inline void maximise(QWidget* w) {
    if (QScreen* sc = QGuiApplication::primaryScreen()) w->setGeometry(sc->availableGeometry());
    w->setWindowState(Qt::WindowMaximized);
}

} // namespace look
