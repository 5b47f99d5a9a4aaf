// The program's generator, the six-bit packing and the stored-password scrambler.
#include "startup/scrambler.h"
#include "platform/rnd.h"
#include "startup/textcodec.h"
#include "startup/variable.h"
#include <gtest/gtest.h>

namespace {

// Builds a string with one code unit per byte value, the form in which the packing routines take
// and return raw bytes. It allows 0 and values above 127, which are awkward in a literal.
QString bytes(std::initializer_list<int> codes) {
    QString s;
    for (int c : codes) s.append(QChar(char16_t(c)));
    return s;
}

// Fixes the comparison at seven decimals, so the expected values can be written as text instead of
// exact float constants.
QString single7(float v) { return QString::number(double(v), 'f', 7); }

// Without an argument draw() continues the sequence; a negative argument restarts it at a point
// that depends on that argument alone.
TEST(Generator, ReproducesTheRuntimeSequence) {
    platform::Rnd fresh;
    EXPECT_EQ(single7(fresh.draw()), QStringLiteral("0.7055475"));
    platform::Rnd other;
    EXPECT_EQ(single7(other.draw(-1.0f)), QStringLiteral("0.2240070"));
    // The same negative argument always leads to the same values afterwards.
    const float a1 = other.draw(), a2 = other.draw();
    // Moves the generator on once more, so that the values below can repeat only if the negative
    // argument really resets the state.
    other.draw();
    other.draw(-1.0f);
    EXPECT_EQ(other.draw(), a1);
    EXPECT_EQ(other.draw(), a2);
}

// Three bytes become four characters: the low six bits of each, then one character gathering their
// top two bits, all offset by 59. For "abc", 97, 98 and 99 leave 33, 34 and 35, giving the codes
// 92, 93 and 94, and the top bits 01 01 01 make 21, giving 80, which is P. A lone "A" gives 1 and
// 16, because the first byte's top bits take the highest place, hence "<K".
TEST(Packing, KnownValues) {
    struct Case {
        QString bytes;
        QString stored;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("\\]^P")},
        {QStringLiteral("A"), QStringLiteral("<K")},
        {bytes({0, 0, 0}), QStringLiteral(";;;;")},
        {bytes({255, 255, 255}), QStringLiteral("zzzz")},
    };
    for (const Case& c : cases) {
        // encode6() and decode6() take no arguments: variable::vartext is both their input and
        // their output, so decode6() below works on what encode6() has just left there.
        variable::vartext = c.bytes;
        encode6();
        EXPECT_EQ(variable::vartext, c.stored) << c.bytes.toStdString();
        decode6();
        EXPECT_EQ(variable::vartext, c.bytes) << c.stored.toStdString();
    }
}

TEST(Packing, StoredLengthGivesByteCount) {
    // m characters hold (m - 1) - (m - 1) div 4 bytes; a remainder of 1 is a dangling character.
    const int table[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {9, 6}, {12, 9}};
    for (const auto& row : table) {
        // The letter A, code 65, lies inside the accepted range of 59 to 122, so only the length
        // decides the result.
        variable::vartext = QString(row[0], QChar(u'A'));
        decode6();
        EXPECT_EQ(variable::vartext.size(), row[1]) << "stored length " << row[0];
    }
}

TEST(Packing, RoundTripOfEveryLengthAndByte) {
    platform::Rnd r;
    for (int n = 1; n <= 40; ++n) {
        QString s;
        // The first two bytes are fixed at the extremes 255 and 0, the rest are drawn. A
        // default-constructed generator starts from a fixed state, so a failure repeats exactly.
        for (int i = 0; i < n; ++i) s.append(QChar(char16_t(i == 0 ? 255 : i == 1 ? 0 : int(r.draw() * 256))));
        variable::vartext = s;
        encode6();
        // One extra character for each started group of three bytes: 4 bytes give 4 + 2 = 6
        // characters, 3 bytes give 4.
        EXPECT_EQ(variable::vartext.size(), n + (n + 2) / 3);
        for (QChar c : variable::vartext) {
            EXPECT_GE(c.unicode(), 59);
            EXPECT_LE(c.unicode(), 122);
        }
        decode6();
        EXPECT_EQ(variable::vartext, s) << "length " << n;
    }
}

TEST(Packing, UnusableStoredValueGivesEmptyPassword) {
    // The characters : and { have the codes 58 and 123, just outside either end of the range. One
    // bad character voids the whole value, even when the others are usable.
    const QString bad[] = {QString(),
                           QStringLiteral("abc "),
                           QStringLiteral("ab{d"),
                           QStringLiteral(":AAA"),
                           QStringLiteral("AAAЖ"),
                           bytes({59, 59, 0, 59})};
    for (const QString& v : bad) {
        variable::vartext = v;
        decode6();
        EXPECT_TRUE(variable::vartext.isEmpty()) << v.toStdString();
        EXPECT_EQ(scrambler::descramble(QStringLiteral("Qwertyui"), -17, v), QString()) << v.toStdString();
    }
}

TEST(Scrambler, RoundTripIncludingCyrillic) {
    const QString passwords[] = {QStringLiteral("secret"), QStringLiteral("Пароль-1"), QStringLiteral("ёЁ№ «я»"),
                                 QStringLiteral("a"), QStringLiteral("очень длинный пароль из многих слов 1234567890")};
    const struct {
        const char* key;
        int start;
    } settings[] = {{"Qwertyui", -1}, {"AbCdEfGh", -16777215}, {"zzzzzzzz", -523}};
    for (const auto& st : settings)
        for (const QString& p : passwords) {
            const QString key = QString::fromLatin1(st.key);
            const QString stored = scrambler::scramble(key, st.start, p);
            // The length is counted in Windows-1251 bytes, one per character here, and not in
            // UTF-8. "Пароль-1" has 8 bytes and is stored in 8 + 3 = 11 characters.
            const int n = int(textcodec::toCp1251(p).size());
            EXPECT_EQ(stored.size(), n + (n + 2) / 3);
            EXPECT_EQ(scrambler::descramble(key, st.start, stored), p) << p.toStdString();
            // Another key or start reads something else.
            EXPECT_NE(scrambler::descramble(QStringLiteral("Qwertyuj"), st.start, stored), p);
            // Even the neighbouring start value must change the result, so the start has to be
            // kept exactly as it was when the password was stored.
            EXPECT_NE(scrambler::descramble(key, st.start - 1, stored), p);
        }
}

// Runs the steps of descrambling one by one and stops before the bytes are turned into text, which
// shows Я and ё as DF and B8.
TEST(Scrambler, WorksOnWindows1251Bytes) {
    const QString stored = scrambler::scramble(QStringLiteral("Qwertyui"), -1, QStringLiteral("Яё"));
    // The key travels in shared state because none of the calls below takes it as an argument. The
    // generator must be seeded before xorrnd() uses it, and the text unpacked first, since the
    // mixing was applied to bytes and not to packed characters.
    variable::varscramblekey = QStringLiteral("Qwertyui");
    variable::vartext = stored;
    platform::Rnd rnd;
    seedrnd(rnd, -1);
    decode6();
    xorrnd(rnd);
    EXPECT_EQ(variable::vartext, bytes({0xDF, 0xB8}));
    // Clears the key and text left in the shared variables, so that no later test can depend on
    // them.
    variable::reset();
}

TEST(Scrambler, SeedingStartsFromTheStartArgumentNotTheCurrentState) {
    const QString stored = scrambler::scramble(QStringLiteral("Keyword"), -99, QStringLiteral("pass"));
    platform::Rnd rnd;
    EXPECT_EQ(scrambler::descramble(rnd, QStringLiteral("Keyword"), -99, stored), QStringLiteral("pass"));
    // Puts the shared generator at an arbitrary point; the second call must still succeed because
    // it seeds the generator again itself.
    for (int i = 0; i < 17; ++i) rnd.draw();
    EXPECT_EQ(scrambler::descramble(rnd, QStringLiteral("Keyword"), -99, stored), QStringLiteral("pass"));
}

// A round trip alone would still pass if both directions changed together; a fixed stored string
// catches that.
TEST(Scrambler, StoredFormStaysReadable) {
    // Stored forms written by installations must keep reading back: the stream and the packing
    // may not drift.
    EXPECT_EQ(scrambler::scramble(QStringLiteral("Qwertyui"), -1, QStringLiteral("Пароль-1")),
              QStringLiteral("=wJiwmIa\\E;"));
}

TEST(Codepage, Windows1251BothWays) {
    // All 256 byte values, including 98, which Windows-1251 leaves unassigned: it too must survive
    // the way to text and back.
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    bool ok = false;
    EXPECT_EQ(textcodec::toCp1251(textcodec::fromCp1251(all), &ok), all);
    EXPECT_TRUE(ok);
    EXPECT_EQ(textcodec::toCp1251(QStringLiteral("АЯаяЁё№")), QByteArray("\xC0\xDF\xE0\xFF\xA8\xB8\xB9"));
    // The flag is still true from the check above, so the call has to set it to false itself when
    // characters have no place in the code page.
    textcodec::toCp1251(QStringLiteral("日本"), &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
