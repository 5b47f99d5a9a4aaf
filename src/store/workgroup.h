#pragma once
// The workgroup file (VELMOR32.MDW): the engine's accounts, each a name and an argon2id hash of
// its password (libsodium's self-describing crypto_pwhash_str form). No password is stored in
// the clear. The same hashing serves any other password the program keeps.
#include <QString>
#include <QStringList>

namespace store {

// Adds an account, or gives an existing one (names compared case-insensitively) a new password.
// Throws platform::Error (a missing file: 3028).
void addAccount(const QString& workgroupPath, const QString& name, const QString& password);

// True when the file holds the account with this password. Throws platform::Error when the file
// is missing (3028) or cannot be read; while another program holds the file's lock the read
// waits up to busyMs, then fails with 3218.
bool verifyAccount(const QString& workgroupPath, const QString& name, const QString& password, int busyMs = 5000);

// The account names in the file, in the order they were added.
QStringList accountNames(const QString& workgroupPath);

// Makes the hashing library ready; done by the first hash or check, and before a thread hashes.
// Throws platform::Error when it cannot be.
void initHashing();

// An argon2id hash of a password ("$argon2id$v=19$m=...").
QString passwordHash(const QString& password);
// True when hash is such a hash and password matches it.
bool passwordMatches(const QString& hash, const QString& password);
// The hash passwordHash would have made of password with the settings and salt of another such
// hash ("$argon2id$v=19$m=..,t=..,p=1$SALT", the hash without its last part): equal to that hash
// exactly when password matches it. Empty when the settings are not of that form.
QString passwordHashWith(const QString& settings, const QString& password);
// True when text has the form of a hash made by passwordHash.
bool isPasswordHash(const QString& text);

}  // namespace store
