#include "platform/services.h"
#include <QSysInfo>

namespace platform {

QString hostComputerName() {
    const QString n = QSysInfo::machineHostName();
    return n.isEmpty() ? QStringLiteral("неизвестно") : n;
}

}  // namespace platform
