/*
 * Turns time limits and clock readings into seconds left, and seconds left into captions, warnings
 * and spoken text. A limit can first be stretched by the examinee's extra percentage, which is
 * read from the database. The time left then follows from the limit and two readings in
 * milliseconds, and goes to the text functions or to MarkWatch, which finds the marks just passed.
 * MarkWatch alone remembers anything between calls.
 */
#include "exam/rules/limits.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/firstrow.h"
#include <QStringList>

namespace exam::limits {

qint64 planned(qint64 seconds, int percent) {
    if (percent <= 0) return seconds;
    // Adding 50 before the division rounds to the nearest second: 50 s with 25 per cent gives
    // (6250 + 50) / 100 = 63.
    return (seconds * (100 + percent) + 50) / 100;
}

QTime planned(const QTime& limit, int percent) {
    if (!limit.isValid() || percent <= 0) return limit;
    const qint64 s = planned(qint64(QTime(0, 0, 0).secsTo(limit)), percent);
    // The cap of 86399 s is 23:59:59. Without it a limit of 20:00:00 with 50 per cent more, 30
    // hours, would wrap past midnight to 6:00:00.
    return QTime(0, 0, 0).addSecs(int(qMin<qint64>(s, 86399)));
}

int plannedPercent(store::Database& test32, qint64 polsovatelid) {
    // One read: a directory without the table (made before it, or not yet given a roster with
    // the column) refuses it as an unknown table, which is no extra time. The table is looked
    // for at every read, so one made since the last attempt counts for the next.
    std::unique_ptr<store::Recordset> rs;
    try {
        rs = test32.OpenRecordset(QStringLiteral("select zorvet_examinee.extrapercent from zorvet_examinee where "
                                                 "zorvet_examinee.polsovatelid=?"),
                                  store::dbOpenSnapshot, store::dbReadOnly, {polsovatelid});
    } catch (const platform::Error& e) {
        if (e.number() == store::err::TableNotFound) return 0;
        throw;
    }
    if (rs->atEOF()) return 0;
    // The bounds keep a stored value from shortening a limit or making it more than four times as
    // long.
    return qBound(0, rs->Fields(0).toInt(), 300);
}

qint64 elapsedSeconds(qint64 startMs, qint64 nowMs) {
    const qint64 d = nowMs - startMs;
    // Part seconds are dropped, so a 60 s limit still has 1 s left after 59999 ms and reaches 0 at
    // 60000 ms.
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

qint64 MarkWatch::look(qint64 left) {
    qint64 crossed = 0;
    if (last_) {
        // A mark counts when the last look was above it and this one is at or below it. Going from
        // 610 to 290 crosses 600 and 300 and returns 300. As 0 stands for none, marks must be
        // positive.
        for (qint64 m : marks_)
            if (*last_ > m && left <= m && (crossed == 0 || m < crossed)) crossed = m;
    }
    last_ = left;
    return crossed;
}

namespace {

// The Russian form of a count: 1 минута, 2 минуты, 5 минут (11 to 14 take the last).
QString counted(qint64 n, const char* one, const char* few, const char* many) {
    // The last two digits decide before the last one: 21 takes the first form, 112 the last.
    const qint64 t = n % 100, u = n % 10;
    const char* form = (t >= 11 && t <= 14) ? many : u == 1 ? one : (u >= 2 && u <= 4) ? few : many;
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(form);
}

QString minutesOrSeconds(qint64 mark) {
    // Whole minutes are said as minutes, anything else as seconds: 600 gives 10 minutes, 90 gives
    // 90 seconds.
    return mark % 60 == 0 && mark > 0 ? counted(mark / 60, "минута", "минуты", "минут")
                                      : counted(mark, "секунда", "секунды", "секунд");
}

}  // namespace

QString scenWarning(qint64 mark) {
    // "Осталось 1 минута" reads wrong; the marks are 10 and 5 minutes, where the form agrees.
    return QStringLiteral("Осталось ") + minutesOrSeconds(mark);
}

QString voprWarning(qint64 mark) { return QStringLiteral("На вопрос осталось ") + minutesOrSeconds(mark); }

QString spokenDuration(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    const qint64 h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    QStringList parts;
    if (h > 0) parts << counted(h, "час", "часа", "часов");
    if (m > 0) parts << counted(m, "минута", "минуты", "минут");
    // Zero parts are left out, so 3605 gives 1 hour 5 seconds; a length of zero still says 0
    // seconds.
    if (s > 0 || parts.isEmpty()) parts << counted(s, "секунда", "секунды", "секунд");
    return parts.join(QLatin1Char(' '));
}

QString timeNow(std::optional<qint64> scenLeft, std::optional<qint64> voprLeft, int position, int count) {
    QStringList parts;
    if (scenLeft) parts << QStringLiteral("До конца теста осталось ") + spokenDuration(*scenLeft) + QLatin1Char('.');
    if (voprLeft) parts << QStringLiteral("На вопрос осталось ") + spokenDuration(*voprLeft) + QLatin1Char('.');
    // This test must come before the position is added, while an empty list still means no limit.
    // A limit with 0 left counts as a limit and is spoken.
    if (parts.isEmpty()) parts << QStringLiteral("Время не ограничено.");
    parts << QStringLiteral("Вопрос %1 из %2.").arg(position).arg(count);
    return parts.join(QLatin1Char(' '));
}

namespace sql {

QString countRight(qint64 opros) {
    return QStringLiteral("select count (*) as asitog from otveti  where otveti.oprosid=") + QString::number(opros) +
           QStringLiteral(" and otveti.itog=1");
}

}  // namespace sql

}  // namespace exam::limits
