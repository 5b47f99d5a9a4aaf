#pragma once
// How failing checks print our values: texts as UTF-8 in quotes; a list on one line when it is
// short, one item a line when it is long.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QStringList& l, std::ostream* os) {
    if (l.size() <= 4) {
        *os << '[';
        for (int i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
        *os << ']';
        return;
    }
    for (const QString& s : l) *os << "\n  \"" << s.toStdString() << '"';
}
