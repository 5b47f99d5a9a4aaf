#include "platform/messages.h"
#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
QString boxTitle() {
    const QString t = QApplication::applicationDisplayName();
    return t.isEmpty() ? QStringLiteral("Зорвет") : t;
}
} // namespace

void WidgetMessages::ok(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok, parent_);
    box.exec();
}

Choice WidgetMessages::retryCancel(const QString& text) {
    QMessageBox box(QMessageBox::Critical, boxTitle(), text, QMessageBox::Retry | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Retry);
    return box.exec() == QMessageBox::Retry ? Choice::Retry : Choice::Cancel;
}

void ScriptedMessages::ok(const QString& text) {
    shown << text;
    if (onBox) onBox(text);
}

Choice ScriptedMessages::retryCancel(const QString& text) {
    shown << QStringLiteral("retry: ") + text;
    if (onBox) onBox(text);
    if (answers.empty()) return defaultChoice;
    const Choice c = answers.front();
    answers.pop_front();
    return c;
}

} // namespace platform
