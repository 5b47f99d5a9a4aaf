/*
 * Turns a password into printable stored text and back, passing it through the shared work string
 * vartext. Both directions seed the generator from the key first and so draw the same XOR stream;
 * scrambling then XORs and packs, descrambling unpacks and XORs. The steps must keep that order,
 * and a change to the seeding, the stream or the packing makes passwords already stored
 * unreadable.
 */
#include "startup/scrambler.h"
#include "platform/rnd.h"
#include "startup/textcodec.h"
#include "startup/variable.h"

using variable::vartext;

namespace {
// 59 to 122 is exactly 64 codes, one for each six-bit value.
constexpr int kLow = 59;    // ';'
constexpr int kHigh = 122;  // 'z'
}  // namespace

// Each key character's draw feeds the next reseeding, so both the characters and their order shape
// the stream. An empty key leaves the seeding from start alone.
void seedrnd(platform::Rnd& rnd, int start) {
    float v = rnd.draw(float(start));
    rnd.reseed(v);
    const QByteArray key = textcodec::toCp1251(variable::varscramblekey);
    for (char ch : key) {
        // Without the unsigned cast a byte such as 0xC0 could count as -64 instead of 192 and turn
        // the sign of the argument below.
        const int c = static_cast<unsigned char>(ch);
        const float r = rnd.draw();
        // Kept in float: a wider type could round differently and lead to another stream.
        const float a = -(r * float(c));
        v = rnd.draw(a);
        rnd.reseed(v);
    }
}

// One draw per character. A draw of 0.5 gives k = 128, which turns 65 into 193 and, on the same
// stream again, 193 back into 65.
void xorrnd(platform::Rnd& rnd) {
    const qsizetype n = vartext.size();
    for (qsizetype i = 0; i < n; ++i) {
        const float r = rnd.draw();
        const int k = int(r * 256.0f);
        vartext[i] = QChar(char16_t((vartext.at(i).unicode() ^ k) & 0xFF));
    }
}

void decode6() {
    const QString s = vartext;
    const qsizetype m = s.size();
    // An empty value, or one holding characters outside the packing's range, packs no password.
    bool valid = m > 0;
    for (QChar c : s)
        if (c.unicode() < kLow || c.unicode() > kHigh) valid = false;
    if (!valid) {
        vartext.clear();
        return;
    }
    // One character in each group of up to four holds only high bits: 4 stored characters give 3
    // bytes, 6 give 4, 8 give 6.
    const qsizetype L = (m - 1) - (m - 1) / 4;
    QString result;
    result.reserve(L);
    qsizetype p = 0, q = 0;
    int h = 0;
    auto code = [&](qsizetype pos) { return pos >= 1 && pos <= m ? int(s.at(pos - 1).unicode()) : kLow; };
    for (qsizetype i = 1; i <= L; ++i) {
        p = p + 1;
        const int low = code(p) - kLow;
        int high = 0;
        switch (i % 3) {
        case 1:
            q = q + 4;
            // A short last group has its high bits in its last character: with m = 6, the fourth
            // byte finds them at position 6, not 8.
            if (q > m) q = m;
            h = code(q) - kLow;
            high = 64 * ((h / 16) & 3);
            break;
        case 2: high = 64 * ((h / 4) & 3); break;
        default:
            high = 64 * (h & 3);
            p = p + 1;  // past the fourth character of the group
            break;
        }
        result.append(QChar(char16_t(high | low)));
    }
    vartext = result;
}

// Each byte gives a character for its low six bits, and each group of three a further one for
// their high bit pairs. Bytes 200, 65, 130 give 8, 1, 2 and the pairs 3, 1, 2, packed as 48 + 4 +
// 2 = 54; with 59 added that is "C<=q".
void encode6() {
    const QString s = vartext;
    QString out;
    out.reserve(s.size() + (s.size() + 2) / 3);
    int acc = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 1; i <= n; ++i) {
        const int b = s.at(i - 1).unicode() & 0xFF;
        out.append(QChar(char16_t(b % 64 + kLow)));
        const int hi = b / 64;
        switch (i % 3) {
        case 1: acc += 16 * hi; break;
        case 2: acc += 4 * hi; break;
        default:
            acc += hi;
            out.append(QChar(char16_t(acc + kLow)));
            acc = 0;
            break;
        }
    }
    if (n % 3 != 0) out.append(QChar(char16_t(acc + kLow)));
    vartext = out;
}

namespace scrambler {

QString descramble(platform::Rnd& rnd, const QString& key, int start, const QString& stored) {
    // seedrnd reads the key from the shared variable, so the caller's key is put back afterwards.
    // The former content of vartext is lost.
    const QString keepKey = variable::varscramblekey;
    variable::varscramblekey = key;
    vartext = stored;
    seedrnd(rnd, start);
    decode6();
    xorrnd(rnd);
    const QString password = textcodec::fromCp1251(textcodec::workToBytes(vartext));
    vartext.fill(QChar(u' '));
    vartext.clear();
    variable::varscramblekey = keepKey;
    return password;
}

QString scramble(platform::Rnd& rnd, const QString& key, int start, const QString& password) {
    const QString keepKey = variable::varscramblekey;
    variable::varscramblekey = key;
    vartext = textcodec::bytesToWork(textcodec::toCp1251(password));
    seedrnd(rnd, start);
    xorrnd(rnd);
    encode6();
    const QString stored = vartext;
    vartext.clear();
    variable::varscramblekey = keepKey;
    return stored;
}

QString descramble(const QString& key, int start, const QString& stored) {
    platform::Rnd own;
    return descramble(own, key, start, stored);
}

QString scramble(const QString& key, int start, const QString& password) {
    platform::Rnd own;
    return scramble(own, key, start, password);
}

}  // namespace scrambler
