#pragma once
// Examinee passwords in polsovateli.parol. The administration side may write a plain value; a
// password changed here is stored as an argon2id hash in libsodium's self-describing form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"). An empty password stays empty, so that an
// empty password box signs in.
#include <QString>
#include <QVariant>

namespace passwords {

// The stored form of a new password: empty for empty, otherwise an argon2id hash string.
// Throws platform::Error when the hash cannot be made (out of memory).
QString storedForm(const QString& password);

// True when the stored value is a hash of ours (not a plain value).
bool isHash(const QString& stored);

// The typed text against the stored value: a hash is verified, a plain value (null counting as
// empty) is compared exactly, case-sensitive, without trimming.
bool matches(const QString& typed, const QVariant& stored);

} // namespace passwords
