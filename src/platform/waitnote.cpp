/*
 * Formats waited time in whole seconds, rounded down: 2999 ms shows 2.
 */
#include "platform/waitnote.h"
#include <algorithm>

namespace platform {

QString waitNoteText(qint64 waitedMs) {
    return QStringLiteral("Ожидание базы данных … %1 с").arg(std::max<qint64>(waitedMs, 0) / 1000);
}

}  // namespace platform
