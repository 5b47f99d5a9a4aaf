#include "signin/passwords.h"
#include "platform/error.h"
#include <sodium.h>

namespace passwords {

namespace {
const char kPrefix[] = "$argon2id$";

void ensureSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw platform::Error(7, QStringLiteral("Не удалось подготовить хеширование паролей"));
}
} // namespace

bool isHash(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

QString storedForm(const QString& password) {
    if (password.isEmpty()) return QStringLiteral("");
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), (unsigned long long)utf8.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw platform::Error(7, QStringLiteral("Недостаточно памяти для хеширования пароля"));
    return QString::fromLatin1(out);
}

bool matches(const QString& typed, const QVariant& stored) {
    const QString s = stored.isNull() ? QString() : stored.toString();
    if (!isHash(s)) return typed == s;
    // A hash is only ever verified: typing the hash string itself does not sign in.
    ensureSodium();
    const QByteArray h = s.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), (unsigned long long)utf8.size()) == 0;
}

} // namespace passwords
