#include "platform/fieldtext.h"
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace bound {

QString asText(const QVariant& v, const platform::SystemFormats& f) {
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::QDate: return f.date(v.toDate());
    case QMetaType::QTime: return f.time(v.toTime());
    case QMetaType::QDateTime: return f.general(v.toDateTime());
    case QMetaType::Double: return f.number(v.toDouble());
    case QMetaType::Float: return f.single(v.toFloat());
    default: break;
    }
    const QString s = v.toString();
    // The store keeps dates as YYYY-MM-DD text: show them in the system's format.
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid() && s.size() == 10) return f.date(d);
    return s;
}

}  // namespace bound
