#include "platform/services.h"
#include "platform/error.h"
#include <QSysInfo>

namespace platform {

QString hostComputerName() {
    const QString n = QSysInfo::machineHostName();
    return n.isEmpty() ? QStringLiteral("неизвестно") : n;
}

void reportUncaught(Services& s, const std::exception& e) {
    QString text;
    if (auto* pe = dynamic_cast<const Error*>(&e))
        text = QStringLiteral("Ошибка %1 : %2").arg(pe->number()).arg(pe->text());
    else
        text = QStringLiteral("Ошибка: %1").arg(QString::fromLocal8Bit(e.what()));
    if (s.messages) s.messages->ok(text);
}

}  // namespace platform
