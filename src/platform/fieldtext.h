#pragma once
// A field's value as the screens show it.
#include "platform/formats.h"
#include <QString>
#include <QVariant>

namespace bound {

// The value as plain text, an empty column giving empty text.
inline QString text(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

// The value in the system's formats: dates, times and numbers as the system writes them, a date
// kept as YYYY-MM-DD text in the system's date format too; empty for an empty column.
QString asText(const QVariant& v, const platform::SystemFormats& f);

}  // namespace bound
