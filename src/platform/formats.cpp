/*
 * Turns dates, times and numbers into text and reads such text back, using one decimal separator
 * and two patterns held in the object. forLocale starts from a default object and overwrites its
 * fields before handing it out; nothing here changes them afterwards. The combined forms, general,
 * minutes and parseDateTime, lean on the single date and time methods, so a changed date pattern
 * reaches them too. An invalid date or time is written as an empty string, and unreadable text is
 * read as an empty optional.
 */
#include "platform/formats.h"
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace platform {

SystemFormats::SystemFormats() = default;

SystemFormats SystemFormats::forLocale(const QString& name) {
    SystemFormats f;
    if (name.isEmpty()) return f;
    const QLocale loc(name);
    // QLocale falls back to the C locale for a name it does not know, so C under another name
    // means "unknown" and the defaults stay.
    if (loc.language() == QLocale::C && name != QLatin1String("C")) return f;
    const QString dec = loc.decimalPoint();
    if (!dec.isEmpty()) f.decimal_ = dec.at(0);
    f.dateFormat_ = loc.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened: "M/d/yy" becomes "M/d/yyyy". Without the test a pattern that
    // already has "yyyy" would be doubled to eight letters.
    if (!f.dateFormat_.contains(QLatin1String("yyyy")))
        f.dateFormat_.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    f.timeFormat_ = QStringLiteral("H:mm:ss");
    return f;
}

QString SystemFormats::date(const QDate& d) const { return d.isValid() ? d.toString(dateFormat_) : QString(); }

QString SystemFormats::time(const QTime& t) const {
    if (!t.isValid()) return QString();
    if (timeFormat_ != QLatin1String("H:mm:ss")) return t.toString(timeFormat_);
    // The system's own format, written directly: every recorded answer writes its time.
    const int h = t.hour(), m = t.minute(), s = t.second();
    // Eight characters fit the longest result, 23:59:59; an hour below ten has no leading zero and
    // uses seven.
    QChar out[8];
    int n = 0;
    if (h >= 10) out[n++] = QChar(u'0' + h / 10);
    out[n++] = QChar(u'0' + h % 10);
    out[n++] = u':';
    out[n++] = QChar(u'0' + m / 10);
    out[n++] = QChar(u'0' + m % 10);
    out[n++] = u':';
    out[n++] = QChar(u'0' + s / 10);
    out[n++] = QChar(u'0' + s % 10);
    return QString(out, n);
}

QString SystemFormats::timeFromSeconds(qint64 seconds) const {
    // The remainder keeps the sign of its dividend, so -60 stays -60 and needs a day added: 86340,
    // shown as 23:59:00. 90000 wraps to 1:00:00.
    qint64 s = seconds % 86400;
    if (s < 0) s += 86400;
    return time(QTime(0, 0).addSecs(int(s)));
}

QString SystemFormats::duration(qint64 seconds) const {
    const bool neg = seconds < 0;
    // The sign is set aside first so that no part comes out negative: -75 gives -0:01:15, and
    // 90000 gives 25:00:00.
    qint64 s = neg ? -seconds : seconds;
    const QString text =
        QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    return neg ? QStringLiteral("-") + text : text;
}

QString SystemFormats::general(const QDateTime& dt) const {
    if (!dt.isValid()) return QString();
    const QDate d = dt.date();
    const QTime t = dt.time();
    const bool zeroDate = !d.isValid() || d == QDate(1899, 12, 30);
    // Tested before midnight, so midnight on the zero date is written as 0:00:00 and not as a
    // date.
    if (zeroDate) return time(t);
    if (t == QTime(0, 0)) return date(d);
    return date(d) + QLatin1Char(' ') + time(t);
}

QString SystemFormats::minutes(const QDateTime& dt) const {
    if (!dt.isValid()) return QString();
    QString hm = timeFormat_;
    hm.remove(QStringLiteral(":ss"));
    return date(dt.date()) + QLatin1Char(' ') + dt.time().toString(hm);
}

QString SystemFormats::single(float v) const {
    if (std::isnan(v)) return QStringLiteral("NaN");
    // Seven digits hide the noise of widening to double: 0.1f is written as 0,1 under the
    // defaults.
    QString s = QString::number(double(v), 'g', 7);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    s.replace(QLatin1Char('.'), decimal_);
    return s;
}

QString SystemFormats::number(double v) const {
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    s.replace(QLatin1Char('.'), decimal_);
    return s;
}

std::optional<QDate> SystemFormats::parseDate(const QString& in) const {
    const QString s = in.trimmed();
    if (s.isEmpty()) return std::nullopt;
    // The object's own pattern goes first. With a month-first pattern 5/3/2026 is 3 May, but
    // 13/3/2026 does not fit it and falls through to the day-first form below, 13 March.
    QDate d = QDate::fromString(s, dateFormat_);
    if (d.isValid()) return d;
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[./](\\d{1,2})[./](\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    if (auto m = dmy.match(s); m.hasMatch())
        d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (auto m2 = iso.match(s); m2.hasMatch())
        d = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
    // Catches text of the right shape that is no real day, such as 31.02.2026.
    if (d.isValid()) return d;
    return std::nullopt;
}

std::optional<QTime> SystemFormats::parseTime(const QString& in) const {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = re.match(in.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
    const int se = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // The expression checks only the shape; QTime rejects values out of range, such as 24:00 or
    // 9:60.
    const QTime t(h, mi, se);
    if (!t.isValid()) return std::nullopt;
    return t;
}

std::optional<QDateTime> SystemFormats::parseDateTime(const QString& in) const {
    const QString s = in.trimmed();
    if (s.isEmpty()) return std::nullopt;
    const int sp = s.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (sp < 0) {
        if (auto d = parseDate(s)) return QDateTime(*d, QTime(0, 0));
        // A time alone gets the zero date, which general() leaves out again when writing.
        if (auto t = parseTime(s)) return QDateTime(QDate(1899, 12, 30), *t);
        return std::nullopt;
    }
    auto d = parseDate(s.left(sp));
    auto t = parseTime(s.mid(sp + 1));
    if (!d || !t) return std::nullopt;
    return QDateTime(*d, *t);
}

std::optional<double> SystemFormats::parseNumber(const QString& in) const {
    QString s = in.trimmed();
    if (s.isEmpty()) return std::nullopt;
    s.replace(decimal_, QLatin1Char('.'));
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    // Text of the right shape can still overflow, as 1e999 does.
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace platform
