#pragma once
// The system's formats: one object that every screen, SQL text and printout uses.
// Defaults are those of the Russian system the program was made for: short date dd.MM.yyyy,
// time H:mm:ss, decimal comma.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace platform {

class SystemFormats {
public:
    SystemFormats();  // Russian defaults
    // An installation may name another locale ("ru_RU", "en_US", ...); unknown names keep the defaults.
    static SystemFormats forLocale(const QString& name);

    QChar decimalSeparator() const { return decimal_; }

    QString date(const QDate& d) const;             // 22.12.2026
    QString time(const QTime& t) const;             // 9:05:03
    QString timeFromSeconds(qint64 seconds) const;  // 0:45:00 for 2700; counts past 24 hours wrap as a time of day does
    QString duration(qint64 seconds) const;         // like timeFromSeconds but hours may exceed 23
    // General date-time: date alone when the time is midnight, time alone when the date part is
    // zero (QDate 1899-12-30 or invalid), else "date time".
    QString general(const QDateTime& dt) const;
    // A clock that changes once a minute: the date and the time in hours and minutes.
    QString minutes(const QDateTime& dt) const;  // 22.12.2026 9:05
    // A single as the system writes it: at most seven significant digits, decimal separator.
    QString single(float v) const;
    QString number(double v) const;  // at most 15 significant digits

    // Reading back. Empty optional when the text is not a date/time/number.
    std::optional<QDate> parseDate(const QString& s) const;
    std::optional<QTime> parseTime(const QString& s) const;          // "0:01:23", "00:00:05", "9:5"
    std::optional<QDateTime> parseDateTime(const QString& s) const;  // "22.12.2026 10:00:00", date alone, time alone
    std::optional<double> parseNumber(const QString& s) const;       // accepts the decimal separator and '.'

private:
    QChar decimal_ = QChar(',');
    QString dateFormat_ = QStringLiteral("dd.MM.yyyy");
    QString timeFormat_ = QStringLiteral("H:mm:ss");
};

}  // namespace platform
