/*
 * Turns the extra time and end request in an attempt's record into a command for its holder, and
 * words the extension for display.
 */
#include "exam/rules/proctoring.h"
#include <QtGlobal>

namespace exam::proctoring {

QString extendedLine(qint64 seconds) {
    // Rounds to the nearest minute: 89 s gives 1, 90 s gives 2.
    const qint64 minutes = qMax<qint64>(1, (seconds + 30) / 60);
    return QStringLiteral("Время на тест продлено на %1 мин.").arg(minutes);
}

Command fromRecord(const store::lease::Row& r, qint64 extraApplied) {
    Command c;
    if (!r.exists) return c;
    // extraSeconds is a running total: 600 with 300 applied adds 300; a total not above
    // extraApplied adds nothing.
    if (r.extraSeconds > extraApplied) c.addSeconds = r.extraSeconds - extraApplied;
    c.end = r.endRequest != store::lease::EndRequest::None;
    return c;
}

Command renew(store::Database& db1, qint64 opros, const store::lease::Holder& self, qint64 seconds,
              const store::lease::Progress& p, qint64 extraApplied) {
    store::lease::charge(db1, opros, self, seconds, p);
    if (!store::lease::hasConsoleColumns(db1)) return {};
    return fromRecord(store::lease::read(db1, opros), extraApplied);
}

}  // namespace exam::proctoring
