/*
 * Shows a short waiting text in a small floating label that takes neither focus nor mouse clicks.
 * The label is built at the first show and reused after that; hide just conceals it, and does
 * nothing before the first show.
 */
#include "ui/waitnote.h"
#include "ui/announce.h"
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace platform {

WidgetWaitNote::WidgetWaitNote() = default;
WidgetWaitNote::~WidgetWaitNote() = default;

void WidgetWaitNote::show(const QString& text) {
    if (!label_) {
        label_ =
            std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        label_->setObjectName(QStringLiteral("waitnote"));
        label_->setAttribute(Qt::WA_ShowWithoutActivating);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setFocusPolicy(Qt::NoFocus);
        label_->setMargin(10);
        label_->setStyleSheet(
            QStringLiteral("QLabel { background: #fff8dc; color: black; border: 1px solid #8a7f5a; }"));
        // A screen reader speaks the note as it appears.
        makeAlert(label_.get());
    }
    label_->setText(text);
    // The size must follow the new text before the position is worked out from it.
    label_->adjustSize();
    // At the bottom of the window the examinee works in, or of the screen.
    QRect area;
    if (QWidget* w = QApplication::activeWindow(); w && w != label_.get())
        area = w->frameGeometry();
    else if (QScreen* sc = QGuiApplication::primaryScreen())
        area = sc->availableGeometry();
    // For an area centred at x 500, a label 200 wide starts at 400; it ends about 40 pixels above
    // the area's bottom.
    if (area.isValid()) label_->move(area.center().x() - label_->width() / 2, area.bottom() - label_->height() - 40);
    label_->show();
    label_->raise();
}

void WidgetWaitNote::hide() {
    if (label_) label_->hide();
}

}  // namespace platform
