#include "store/passwords.h"
#include "store/engine.h"
#include "store/errors.h"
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

namespace {
// On the database server the password is never read: the server's functions answer yes or no
// for what was typed, and for an argon2id password for its hash made here with the stored
// settings and salt, which the server gives out (they are no secret).
QString typedHash(store::Database& db, qint64 polsovatelid, const QString& typed) {
    auto rs =
        db.OpenRecordset(QStringLiteral("select zorvet_password_salt(?)"), store::dbOpenSnapshot, 0, {polsovatelid});
    const QVariant settings = rs->atEOF() ? QVariant() : rs->Fields(0);
    rs->Close();
    if (settings.isNull() || !settings.isValid()) return {};
    return store::passwordHashWith(settings.toString(), typed);
}
std::optional<bool> answer(std::unique_ptr<store::Recordset> rs) {
    const QVariant v = rs->atEOF() ? QVariant() : rs->Fields(0);
    rs->Close();
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toBool();
}
// A server made before the functions were (error 3085) is asked as a data file is.
bool madeBefore(const platform::Error& e) { return e.number() == store::err::UndefinedFunction; }
}  // namespace

std::optional<bool> check(store::Database& db, qint64 polsovatelid, const QString& typed) {
    if (db.server()) try {
            return answer(db.OpenRecordset(QStringLiteral("select zorvet_password_check(?, ?, ?)"),
                                           store::dbOpenSnapshot, 0,
                                           {polsovatelid, typed, typedHash(db, polsovatelid, typed)}));
        } catch (const platform::Error& e) {
            if (!madeBefore(e)) throw;
        }
    auto rs =
        db.OpenRecordset(QStringLiteral("select polsovateli.parol from polsovateli  where polsovateli.polsovatelid=") +
                             QString::number(polsovatelid),
                         store::dbOpenDynaset, store::dbSeeChanges);
    if (rs->atEOF()) {
        rs->Close();
        return std::nullopt;
    }
    rs->MoveFirst();
    const QVariant stored = rs->Fields(QStringLiteral("parol"));
    rs->Close();
    return matches(typed, stored);
}

std::optional<bool> change(store::Database& db, qint64 polsovatelid, const QString& typedOld,
                           const QString& newStored) {
    if (db.server()) try {
            return answer(db.OpenRecordset(QStringLiteral("select zorvet_password_change(?, ?, ?, ?)"),
                                           store::dbOpenSnapshot, 0,
                                           {polsovatelid, typedOld, typedHash(db, polsovatelid, typedOld), newStored}));
        } catch (const platform::Error& e) {
            if (!madeBefore(e)) throw;
        }
    db.Execute(QStringLiteral("update polsovateli set polsovateli.parol = ? where polsovateli.polsovatelid=") +
                   QString::number(polsovatelid),
               store::dbSeeChanges, {newStored});
    return true;
}

}  // namespace passwords
