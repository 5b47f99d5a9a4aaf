#pragma once
// The stored-password scrambler: a keyed XOR stream from the program's generator followed by a
// six-bit packing into the printable characters 59..122. All four work on variable::vartext.
#include <QString>

void seedrnd();  // seeds the generator from variable::varscramblekey (and the start argument)
void decode6();  // vartext (stored form) -> bytes; an empty or out-of-range value gives ""
void encode6();  // vartext (bytes) -> stored form
void xorrnd();   // XOR every character with the next values of the generator

namespace scrambler {
// The seeding start argument (a negative whole number, an installation setting).
void setStartArgument(int start);
int startArgument();
// Whole runs, as dbengineinit and the data-directory tool use them.
// Passwords are text; their bytes are Windows-1251.
QString descramble(const QString& key, int start, const QString& stored);
QString scramble(const QString& key, int start, const QString& password);
}
