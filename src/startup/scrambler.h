#pragma once
// The stored-password scrambler: a keyed XOR stream from the program's generator followed by a
// six-bit packing into the printable characters 59..122. All four work on variable::vartext; the
// generator and the seeding's start argument (a negative whole number, an installation setting)
// are handed in.
#include <QString>

namespace platform {
class Rnd;
}

void seedrnd(platform::Rnd& rnd, int start);  // seeds rnd from variable::varscramblekey, from start
void decode6();                               // vartext (stored form) -> bytes; empty or out of range: ""
void encode6();                               // vartext (bytes) -> stored form
void xorrnd(platform::Rnd& rnd);              // XOR every character with the next values of rnd

namespace scrambler {
// Whole runs. Passwords are text; their bytes are Windows-1251. On the generator given, which is
// left seeded from the key (dbengineinit runs it on the program's generator):
QString descramble(platform::Rnd& rnd, const QString& key, int start, const QString& stored);
QString scramble(platform::Rnd& rnd, const QString& key, int start, const QString& password);
// The same on a generator of their own, leaving every other alone (the data-directory tool, the
// early sign-on check).
QString descramble(const QString& key, int start, const QString& stored);
QString scramble(const QString& key, int start, const QString& password);
}  // namespace scrambler
