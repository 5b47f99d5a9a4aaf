/*
 * Turns a typed password into the column's value and compares typed text with that value. The
 * stored string itself tells a hash from plain text, so both forms can stand in one table and the
 * storage setting matters only when writing.
 */
#include "store/passwords.h"
#include "store/engine.h"
#include "store/workgroup.h"

namespace passwords {

// The hashing is the engine's own (argon2id, the parameters inside the stored string).

std::optional<Storage> storageFromSetting(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return Storage::Plain;
    if (v.compare(QLatin1String("argon2id"), Qt::CaseInsensitive) == 0) return Storage::Argon2id;
    return std::nullopt;
}

QString settingText(Storage storage) {
    return storage == Storage::Argon2id ? QStringLiteral("argon2id") : QStringLiteral("");
}

bool isHash(const QString& stored) { return store::isPasswordHash(stored); }

QString storedForm(const QString& password, Storage storage) {
    if (password.isEmpty()) return QStringLiteral("");
    if (storage == Storage::Plain) return password;
    return store::passwordHash(password);
}

bool matches(const QString& typed, const QVariant& stored) {
    const QString s = stored.isNull() ? QString() : stored.toString();
    if (!isHash(s)) return typed == s;
    // A hash is only ever verified: typing the hash string itself does not sign in.
    return store::passwordMatches(s, typed);
}

std::optional<bool> check(store::Database& db, qint64 polsovatelid, const QString& typed) {
    auto rs =
        db.OpenRecordset(QStringLiteral("select polsovateli.parol from polsovateli  where polsovateli.polsovatelid=") +
                             QString::number(polsovatelid),
                         store::dbOpenDynaset, store::dbSeeChanges);
    // No row gives nullopt, while a wrong password gives an optional that holds false. A caller
    // must therefore look at the bool inside, not just at whether there is one.
    if (rs->atEOF()) {
        rs->Close();
        return std::nullopt;
    }
    rs->MoveFirst();
    const QVariant stored = rs->Fields(QStringLiteral("parol"));
    // The value is already read, so the recordset is closed before the deliberately slow hash
    // verification.
    rs->Close();
    return matches(typed, stored);
}

}  // namespace passwords
