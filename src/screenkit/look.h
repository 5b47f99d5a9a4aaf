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
