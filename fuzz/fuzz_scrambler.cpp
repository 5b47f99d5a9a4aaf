// The stored-password packing and the scrambler:
//  - decode6 takes any stored text without a crash; outside 59..122 (or empty) it gives "";
//  - a stored text in range decodes to (m-1) - (m-1)/4 bytes, and packing them again gives the
//    same text exactly when it is in the canonical form encode6 writes;
//  - decode6(encode6(bytes)) gives the bytes back, for any bytes;
//  - descramble takes any stored text; descramble(scramble(password)) is the password, and
//    the work string is left empty (for the negative start arguments installations use).
#include "fuzz_bytes.h"
#include "fuzz_common.h"
#include "startup/scrambler.h"
#include "startup/textcodec.h"
#include "startup/variable.h"
#include <cstddef>
#include <cstdint>

using variable::vartext;

namespace {

constexpr int kLow = 59, kHigh = 122;

QString decoded(const QString& stored) {
    vartext = stored;
    decode6();
    return vartext;
}

QString encoded(const QString& work) {
    vartext = work;
    encode6();
    return vartext;
}

bool inRange(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < kLow || c.unicode() > kHigh) return false;
    return true;
}

// The form encode6 writes: groups of three data characters and one of high bits; a last group
// of one or two data characters has the unused high bits zero; never 4k+1 characters.
bool canonical(const QString& s) {
    const qsizetype m = s.size();
    if (m % 4 == 1) return false;
    if (m % 4 == 0) return true;
    const int h = s.at(m - 1).unicode() - kLow;
    return m % 4 == 2 ? (h & 15) == 0 : (h & 3) == 0;
}

void checkStored(const QString& stored) {
    const QString bytes = decoded(stored);
    if (stored.isEmpty() || !inRange(stored)) {
        if (!bytes.isEmpty()) fuzz::fail("decode6 of an empty or out-of-range text is not empty", fuzz::shown(stored));
        return;
    }
    const qsizetype m = stored.size();
    if (bytes.size() != (m - 1) - (m - 1) / 4)
        fuzz::fail("decode6 gave the wrong number of bytes",
                   fuzz::shown(stored) + QStringLiteral(" -> ") + fuzz::shown(bytes));
    for (QChar c : bytes)
        if (c.unicode() > 0xFF) fuzz::fail("decode6 gave a character above 255", fuzz::shown(stored));
    const QString again = encoded(bytes);
    if ((again == stored) != canonical(stored))
        fuzz::fail(canonical(stored) ? "encode6(decode6(x)) differs from a canonical x"
                                     : "a non-canonical x packed back to itself",
                   fuzz::shown(stored) + QStringLiteral(" -> ") + fuzz::shown(bytes) + QStringLiteral(" -> ") +
                       fuzz::shown(again));
    if (decoded(again) != bytes)
        fuzz::fail("decode6(encode6(decode6(x))) differs from decode6(x)", fuzz::shown(stored));
}

void checkBytes(const QByteArray& raw) {
    const QString work = textcodec::bytesToWork(raw);
    const QString stored = encoded(work);
    const qsizetype n = raw.size();
    if (stored.size() != n + (n + 2) / 3 || !inRange(stored))
        fuzz::fail("encode6 wrote a text of the wrong length or outside 59..122",
                   fuzz::shown(work) + QStringLiteral(" -> ") + fuzz::shown(stored));
    if (!canonical(stored)) fuzz::fail("encode6 wrote a non-canonical text", fuzz::shown(stored));
    if (decoded(stored) != work)
        fuzz::fail("decode6(encode6(bytes)) differs from bytes",
                   fuzz::shown(work) + QStringLiteral(" -> ") + fuzz::shown(stored));
}

}  // namespace

namespace {
void one(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    const int start = in.integral<int>();
    const QString key = textcodec::fromCp1251(QByteArray::fromStdString(in.randomLengthString(24)));
    const std::string rest = in.remaining();
    const QByteArray raw = QByteArray::fromStdString(rest);

    // Any stored text: the bytes as they are, and folded into the packing's range.
    const QString asIs = QString::fromLatin1(raw);
    QString folded;
    for (char ch : raw) folded += QChar(char16_t(kLow + static_cast<unsigned char>(ch) % 64));
    checkStored(asIs);
    checkStored(folded);
    checkStored(QString::fromUtf8(raw));
    checkBytes(raw);

    // Whole runs with any key and start argument.
    scrambler::descramble(key, start, asIs);
    scrambler::descramble(key, start, folded);
    // The start argument of an installation is negative (the settings refuse others): only then
    // does seeding fix the generator's state whatever it was before.
    const int negStart = start < 0 ? start : -1 - start;
    const QString password = textcodec::fromCp1251(raw);
    const QString stored = scrambler::scramble(key, negStart, password);
    if (!vartext.isEmpty()) fuzz::fail("scramble left the work string filled");
    const QString back = scrambler::descramble(key, negStart, stored);
    if (!vartext.isEmpty()) fuzz::fail("descramble left the work string filled");
    if (back != password)
        fuzz::fail("descramble(scramble(p)) differs from p",
                   QStringLiteral("key %1 start %2\np %3\nstored %4\nback %5")
                       .arg(fuzz::shown(key))
                       .arg(negStart)
                       .arg(fuzz::shown(password), fuzz::shown(stored), fuzz::shown(back)));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run(data, size, [&] { one(data, size); });
}
