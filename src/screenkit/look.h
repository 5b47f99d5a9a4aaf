#pragma once
// The look shared by the road's screens (sign-in, menu, catalogue, results).
#include "ui/look.h"
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QProxyStyle>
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

// A password box whose typed characters show as "*": the style's password character, from a
// proxy of the application's style on that box alone. (A style sheet would say the same, but a
// widget with one is drawn and sized through the style-sheet machinery, which costs more than the
// rest of the sign-in screen's building.)
inline void starPassword(QLineEdit* e) {
    class Star : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* data) const override {
            if (hint == SH_LineEdit_PasswordCharacter) return u'*';
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    };
    e->setEchoMode(QLineEdit::Password);
    auto* style = new Star;
    style->setParent(e);
    e->setStyle(style);
}

// Maximised. Without a window manager (a kiosk session) the state alone does nothing, so the
// window also takes the whole available screen as its normal geometry.
inline void maximise(QWidget* w) {
    if (QScreen* sc = QGuiApplication::primaryScreen()) w->setGeometry(sc->availableGeometry());
    w->setWindowState(Qt::WindowMaximized);
}

}  // namespace look
