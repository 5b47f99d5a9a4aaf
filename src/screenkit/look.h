#pragma once
// The look shared by the road's screens (sign-in, menu, catalogue, results).
#include "ui/look.h"
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QList>
#include <QPair>
#include <QScreen>
#include <QWidget>

namespace look {

// The workstation's one sans face at its normal size.
inline QFont screenFont() { return platform::look::font(); }

// The face at the largest size, from pt down, at which every text fits its width in pixels:
// where the system fixes a control's size, the Linux faces (wider than the system's own) are
// narrowed, then shrunk, to fit it rather than be cut off.
inline QFont fitted(QFont f, double pt, const QList<QPair<QString, int>>& texts, double minPt = 6.0) {
    for (double size = pt; size >= minPt; size -= 0.25)
        for (int stretch : {100, 87, 75}) {
            f.setPointSizeF(size);
            f.setStretch(stretch);
            const QFontMetrics m(f);
            bool fits = true;
            for (const auto& [text, width] : texts)
                if (m.horizontalAdvance(text) > width) fits = false;
            if (fits) return f;
        }
    f.setPointSizeF(minPt);
    return f;
}

// Maximised. Without a window manager (a kiosk session) the state alone does nothing, so the
// window also takes the whole available screen as its normal geometry.
inline void maximise(QWidget* w) {
    if (QScreen* sc = QGuiApplication::primaryScreen()) w->setGeometry(sc->availableGeometry());
    w->setWindowState(Qt::WindowMaximized);
}

}  // namespace look
