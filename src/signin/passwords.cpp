#include "signin/passwords.h"
#include "store/workgroup.h"

namespace passwords {

// The hashing is the engine's own (argon2id, the parameters inside the stored string).

bool isHash(const QString& stored) { return store::isPasswordHash(stored); }

QString storedForm(const QString& password) {
    if (password.isEmpty()) return QStringLiteral("");
    return store::passwordHash(password);
}

bool matches(const QString& typed, const QVariant& stored) {
    const QString s = stored.isNull() ? QString() : stored.toString();
    if (!isHash(s)) return typed == s;
    // A hash is only ever verified: typing the hash string itself does not sign in.
    return store::passwordMatches(s, typed);
}

} // namespace passwords
