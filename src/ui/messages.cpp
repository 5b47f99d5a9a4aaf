#include "ui/messages.h"
#include "ui/announce.h"
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <memory>

namespace platform {

namespace {
QString boxTitle() {
    const QString t = QApplication::applicationDisplayName();
    return t.isEmpty() ? QStringLiteral("Зорвет") : t;
}

// A box that draws its own frame, so that it stands out from the screen under it.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString& text, StandardButtons buttons, QWidget* parent, bool framed)
        : QMessageBox(icon, boxTitle(), text, buttons, parent), framed_(framed) {
        // The box is at least as wide as its title needs in a window manager's title bar (a bold
        // face, the icon and three buttons beside it), so that the title is never cut.
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addItem(new QSpacerItem(leastBoxWidth(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
        // Its text is an alert: a screen reader speaks it as the box appears.
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) makeAlert(label);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QMessageBox::paintEvent(e);
        if (!framed_) return;
        QPainter p(this);
        p.setPen(QPen(QColor(0x2a, 0x5d, 0xb0), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    bool framed_;
};

// In the kiosk a box needs a screen to be centred on: before the first screen (a missing
// configuration) a blank full-screen backdrop stands in for it while the box is open.
struct Backdrop {
    std::unique_ptr<QWidget> window;
    QWidget* parent;
    Backdrop(QWidget* parent, bool kiosk) : parent(parent) {
        if (parent || !kiosk) return;
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->showFullScreen();
        this->parent = window.get();
    }
};
}  // namespace

int leastBoxWidth() {
    QFont bold = QApplication::font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    const int titleBarRoom = 160;  // the window icon, three buttons and the margins
    return QFontMetrics(bold).horizontalAdvance(boxTitle()) + titleBarRoom;
}

void WidgetMessages::ok(const QString& text) {
    Backdrop under(parent_, kiosk);
    Box box(QMessageBox::NoIcon, text, QMessageBox::NoButton, under.parent, kiosk);
    // The button's text is ours: Qt's own Russian keeps a Latin "OK".
    QPushButton* ok = box.addButton(kOkText, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

Choice WidgetMessages::retryCancel(const QString& text) {
    Backdrop under(parent_, kiosk);
    Box box(QMessageBox::Critical, text, QMessageBox::NoButton, under.parent, kiosk);
    QPushButton* retry = box.addButton(kRetryText, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(kCancelText, QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == retry ? Choice::Retry : Choice::Cancel;
}

Choice WidgetMessages::yesNo(const QString& text) {
    Backdrop under(parent_, kiosk);
    Box box(QMessageBox::Question, text, QMessageBox::NoButton, under.parent, kiosk);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? Choice::Yes : Choice::No;
}

}  // namespace platform
