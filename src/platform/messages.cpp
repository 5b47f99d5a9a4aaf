#include "platform/messages.h"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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

Choice WidgetMessages::yesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? Choice::Yes : Choice::No;
}

Choice ScriptedMessages::yesNo(const QString& text) {
    shown << QStringLiteral("yesno: ") + text;
    if (onBox) onBox(text);
    if (yesNoAnswers.empty()) return Choice::Yes;
    const Choice c = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return c;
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
