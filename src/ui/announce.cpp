#include "ui/announce.h"
#include "ui/timer.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocumentFragment>

namespace platform {

namespace {

constexpr const char* kAlertProperty = "zvAlert";

// The alert's accessible object: the label's own text is its name unless a name was set.
class AlertAccessible final : public QAccessibleWidget {
public:
    explicit AlertAccessible(QLabel* l) : QAccessibleWidget(l, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        auto* l = static_cast<QLabel*>(widget());
        if (t == QAccessible::Name) {
            if (!l->accessibleName().isEmpty()) return l->accessibleName();
            return l->textFormat() == Qt::PlainText ? l->text()
                                                    : QTextDocumentFragment::fromHtml(l->text()).toPlainText();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* alertFactory(const QString& className, QObject* o) {
    if (className == QLatin1String("QLabel") && o && o->property(kAlertProperty).toBool())
        return new AlertAccessible(static_cast<QLabel*>(o));
    return nullptr;
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(alertFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

void makeAlert(QLabel* label) {
    installFactory();
    if (label->property(kAlertProperty).toBool()) return;
    label->setProperty(kAlertProperty, true);
    // An accessible object made before (a bridge that is on creates them as texts are set) is
    // replaced by the alert's.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    if (iface && iface->role() != QAccessible::AlertMessage)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

bool isAlert(const QLabel* label) { return label && label->property(kAlertProperty).toBool(); }

void showAlert(QLabel* label, const QString& text) {
    makeAlert(label);
    // Hidden first, so that the showing below is a new one even for the same text.
    label->hide();
    label->setText(text);
    QAccessibleEvent named(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    label->show();
    label->raise();
}

Announcer::Announcer(const Clock& clock, QLabel* label)
    : QObject(label), label_(label), timer_(new Timer(clock, this, QStringLiteral("tmrannounce"))) {
    makeAlert(label_);
    connect(timer_, &Timer::timeout, this, &Announcer::hide);
}

void Announcer::announce(const QString& text, int showMs) {
    showAlert(label_, text);
    said_ << text;
    timer_->setInterval(showMs > 0 ? showMs : 0);
    emit announced(text);
}

void Announcer::hide() {
    timer_->setInterval(0);
    label_->hide();
}

}  // namespace platform
