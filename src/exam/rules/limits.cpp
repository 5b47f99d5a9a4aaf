#include "exam/rules/limits.h"

namespace engine::limits {

qint64 elapsedSeconds(qint64 startMs, qint64 nowMs) {
    const qint64 d = nowMs - startMs;
    return d <= 0 ? 0 : d / 1000;
}

qint64 secondsLeft(qint64 limitSeconds, qint64 startMs, qint64 nowMs) {
    return limitSeconds - elapsedSeconds(startMs, nowMs);
}

QString scenCaption(const platform::SystemFormats& f, qint64 left) {
    QString text;
    if (left <= 0)
        text = f.timeFromSeconds(0);
    else if (left < 86400)
        text = f.timeFromSeconds(left);
    else
        text = f.duration(left);
    return QStringLiteral("до конца теста: ") + text;
}

QString voprCaption(qint64 left) {
    return QStringLiteral("осталось: ") + QString::number(left) + QStringLiteral(" с.");
}

namespace sql {

QString countRight(qint64 opros) {
    return QStringLiteral("select count (*) as asitog from otveti  where otveti.oprosid=") + QString::number(opros) +
           QStringLiteral(" and otveti.itog=1");
}

}  // namespace sql

}  // namespace engine::limits
