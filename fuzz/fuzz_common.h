#pragma once
// Shared by the fuzz targets. A failed property prints what differs and:
//  - when ZV_FUZZ_RECORD is set (scripts/fuzz sets it to the findings prefix of the run), saves
//    the input as PREFIXproperty-<sha1> (the first three inputs of each property) and goes on
//    fuzzing, so that a fault already known, kept as a seed, does not stop the search for others;
//  - otherwise aborts, which libFuzzer records as a crash (and which is what running a target
//    by hand on one file shows).
// Sanitizer reports, leaks and timeouts always stop the run.
#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QString shown(const QString& s) {
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

struct Recorded {};  // thrown by fail() in recording mode; run() catches it

inline QByteArray& currentInput() {
    static QByteArray in;
    return in;
}

inline QHash<QByteArray, int>& failures() {
    static QHash<QByteArray, int> counts;
    return counts;
}

// At the end of a recording run: how often each property failed.
inline void printFailureCounts() {
    for (auto it = failures().cbegin(); it != failures().cend(); ++it)
        std::fprintf(stderr, "PROPERTY COUNT: %d %s\n", it.value(), it.key().constData());
}

[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    const char* prefix = std::getenv("ZV_FUZZ_RECORD");
    const bool record = prefix && *prefix;
    int& count = failures()[QByteArray(what)];
    if (record && count == 0) std::atexit(printFailureCounts);
    if (!record || count < 3) {
        std::fprintf(stderr, "PROPERTY FAILED: %s\n%s\n", what, detail.toUtf8().constData());
        std::fflush(stderr);
    }
    if (!record) std::abort();
    if (count++ < 3) {
        const QByteArray& in = currentInput();
        const QByteArray name =
            QByteArray(prefix) + "property-" + QCryptographicHash::hash(in, QCryptographicHash::Sha1).toHex();
        if (FILE* f = std::fopen(name.constData(), "wb")) {
            std::fwrite(in.constData(), 1, size_t(in.size()), f);
            std::fclose(f);
            std::fprintf(stderr, "PROPERTY INPUT: %s\n", name.constData());
        }
    }
    throw Recorded{};
}

// Runs one input through body, with fail() able to name it.
template <class Body>
int run(const uint8_t* data, size_t size, Body body) {
    currentInput() = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        body();
    } catch (const Recorded&) {}
    return 0;
}

}  // namespace fuzz
