#pragma once
// Examinee passwords in polsovateli.parol, a column that the administration program writes and
// reads as plain text. A password set or changed by this system is stored as typed, unless the
// installation turns hashing on (PASSWORDHASH=argon2id in zorvinst.ini) for centres whose every
// reader accepts it: then it is stored as an argon2id hash in libsodium's self-describing form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"). Sign-in accepts both forms. An empty password
// stays empty in either case, so that an empty password box signs in.
//
// storedForm() is the one place that decides what goes into the column: every writer of an
// examinee password (the password change, rosters brought in by the data-directory tool) calls it.
#include <QString>
#include <QVariant>
#include <optional>

namespace store {
class Database;
}

namespace passwords {

enum class Storage {
    Plain,    // as typed (the default)
    Argon2id  // an argon2id hash
};

// The installation setting PASSWORDHASH: empty for Plain, "argon2id" (any letter case) for
// Argon2id; anything else is not a setting we know (nullopt).
std::optional<Storage> storageFromSetting(const QString& value);
// The setting's text for a storage: "" or "argon2id".
QString settingText(Storage storage);

// The value to store for a new password: empty for empty, otherwise the password as typed or its
// hash. Throws platform::Error when a hash cannot be made (out of memory).
QString storedForm(const QString& password, Storage storage);

// True when the stored value is a hash of ours (not a plain value).
bool isHash(const QString& stored);

// The typed text against the stored value: a hash is verified, a plain value (null counting as
// empty) is compared exactly, case-sensitive, without trimming.
bool matches(const QString& typed, const QVariant& stored);

// The typed text against the examinee's password in polsovateli.parol on the test database
// (sign-in and the password change): none when the examinee's row is gone.
// On the database server the column is never read: the server's function answers (it waits 2 s a
// check after 5 failures and logs every check).
std::optional<bool> check(store::Database& db, qint64 polsovatelid, const QString& typed);

// The password change once the old password was checked (check above): newStored (storedForm) is
// written. On the server through the server's function, which checks typedOld again; false when
// it does not match, none when the examinee's row is gone.
std::optional<bool> change(store::Database& db, qint64 polsovatelid, const QString& typedOld, const QString& newStored);

}  // namespace passwords
