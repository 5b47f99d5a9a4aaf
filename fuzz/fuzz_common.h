#pragma once
// Shared by the fuzz targets: a failed property prints what differs and aborts, which libFuzzer
// records as a crash with the input that caused it.
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QString shown(const QString& s) {
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\') out += c;
        else out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "PROPERTY FAILED: %s\n%s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
