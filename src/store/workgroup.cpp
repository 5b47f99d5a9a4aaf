/*
 * Keeps accounts in an SQLite file and makes and checks the argon2id hashes of their passwords.
 * Each account function opens a connection of its own, runs one statement and leaves the closing
 * to Conn, on return as on a throw. addAccount stores what passwordHash gives; verifyAccount reads
 * it back and hands it to passwordMatches. The functions that hash go through sodium() first, so
 * callers need no set-up call before them.
 */
#include "store/workgroup.h"
#include "store/errors.h"
#include "store/schema.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <sodium.h>
#include <sqlite3.h>

namespace store {

namespace {

// argon2id with t=2 and m=19 MiB: the commonly recommended minimum, cheap enough for dozens of
// workstations signing on at the same minute.
constexpr unsigned long long kOps = 2;
// In bytes, as libsodium takes it: 19,922,944. The hash text states it in KiB, as m=19456.
constexpr size_t kMem = 19u * 1024u * 1024u;

// The static runs sodium_init once, even when threads race here. Its result is kept, so after a
// failure each later call throws too. A result of 1 (already initialised) counts as success.
void sodium() {
    static const int ready = sodium_init();
    if (ready < 0) throw engineError(err::Reserved, QStringLiteral("libsodium"));
}

// Closes its handle even when opening failed, since SQLite hands out a handle then too and fail()
// reads the error from it. Pass it by reference: a copy would close the same handle again.
struct Conn {
    sqlite3* db = nullptr;
    QString path;
    ~Conn() { sqlite3_close_v2(db); }
    [[noreturn]] void fail(int rc) const { throw sqliteError(db, rc, StatementKind::Other, path); }
    void exec(const QString& sql) const {
        const QByteArray s = sql.toUtf8();
        const int rc = sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(rc);
    }
};

void open(Conn& c, const QString& path, int flags, int busyMs = 5000) {
    c.path = path;
    // Checked before opening, so that a missing file is told apart from one SQLite cannot open.
    if (!QFileInfo(path).isFile()) throw engineError(err::NoWorkgroup, path);
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &c.db, flags, nullptr);
    if (rc != SQLITE_OK) c.fail(rc);
    sqlite3_busy_timeout(c.db, busyMs);
}

}  // namespace

void addAccount(const QString& workgroupPath, const QString& name, const QString& password) {
    if (name.trimmed().isEmpty()) throw engineError(err::BadAccount);
    // Hashed before the file is opened: hashing is slow on purpose, and no connection is held
    // meanwhile.
    const QByteArray hash = passwordHash(password).toUtf8();
    Conn c;
    open(c, workgroupPath, SQLITE_OPEN_READWRITE);
    sqlite3_stmt* st = nullptr;
    // An existing account keeps its row, and so its place in accountNames; just the hash changes.
    // The ON CONFLICT clause needs a unique index or key on name.
    int rc = sqlite3_prepare_v2(c.db,
                                "INSERT INTO accounts (name, hash) VALUES (?1, ?2) "
                                "ON CONFLICT (name) DO UPDATE SET hash = excluded.hash",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK) c.fail(rc);
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    // Finalized before rc is looked at, so that a throw leaves no statement behind.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) c.fail(rc);
}

bool verifyAccount(const QString& workgroupPath, const QString& name, const QString& password, int busyMs) {
    Conn c;
    open(c, workgroupPath, SQLITE_OPEN_READONLY, busyMs);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c.db, "SELECT hash FROM accounts WHERE name = ?1", -1, &st, nullptr);
    // SQLITE_ERROR is the general code for SQL that does not fit the file; a locked or damaged
    // file gives another code and goes to fail() below.
    if (rc != SQLITE_OK && sqlite3_errcode(c.db) == SQLITE_ERROR)
        throw engineError(err::NoWorkgroup, workgroupPath);  // no accounts table
    if (rc != SQLITE_OK) c.fail(rc);
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    QString hash;
    // Copied before the finalize, which ends the life of SQLite's text.
    if (rc == SQLITE_ROW) hash = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.fail(rc);
    return rc == SQLITE_ROW && passwordMatches(hash, password);
}

QStringList accountNames(const QString& workgroupPath) {
    Conn c;
    open(c, workgroupPath, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c.db, "SELECT name FROM accounts ORDER BY rowid", -1, &st, nullptr);
    if (rc != SQLITE_OK) c.fail(rc);
    QStringList r;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means the list is whole.
    if (rc != SQLITE_DONE) c.fail(rc);
    return r;
}

void initHashing() { sodium(); }

QString passwordHash(const QString& password) {
    sodium();
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Picks a random salt, so the same password gives a different text each time; compare with
    // passwordMatches, not by equality.
    if (crypto_pwhash_str_alg(out, p.constData(), (unsigned long long)p.size(), kOps, kMem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw engineError(err::DiskFull);
    return QString::fromLatin1(out);
}

QString passwordHashWith(const QString& settings, const QString& password) {
    sodium();
    // Ten digits at most, so neither the numbers nor memKiB * 1024 can overflow 64 bits.
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=1\\$([A-Za-z0-9+/]{1,64})$"));
    const QRegularExpressionMatch m = form.match(settings);
    if (!m.hasMatch()) return {};
    const unsigned long long memKiB = m.captured(1).toULongLong(), ops = m.captured(2).toULongLong();
    const QByteArray saltText = m.captured(3).toLatin1();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    size_t saltLen = 0;
    // The salt must decode to exactly 16 bytes, 22 characters without padding: a longer one
    // overruns the given size and fails, a shorter one fails the length check.
    if (sodium_base642bin(salt, sizeof salt, saltText.constData(), size_t(saltText.size()), nullptr, &saltLen, nullptr,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        saltLen != sizeof salt || ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_MAX ||
        memKiB * 1024u < crypto_pwhash_MEMLIMIT_MIN || memKiB > (1ull << 32))
        return {};
    const QByteArray p = password.toUtf8();
    // 32 bytes is the length in libsodium's own text form; another would never compare equal.
    unsigned char hash[32];
    if (crypto_pwhash(hash, sizeof hash, p.constData(), (unsigned long long)p.size(), salt, ops, size_t(memKiB * 1024u),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw engineError(err::DiskFull);
    char text[sodium_base64_ENCODED_LEN(sizeof hash, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    return settings + QLatin1Char('$') + QString::fromLatin1(text);
}

// Looks at the prefix and length only. crypto_pwhash_STRBYTES counts the closing zero, hence "<".
bool isPasswordHash(const QString& text) {
    return text.startsWith(QLatin1String("$argon2id$")) && text.size() < int(crypto_pwhash_STRBYTES);
}

bool passwordMatches(const QString& hash, const QString& password) {
    if (!isPasswordHash(hash)) return false;
    sodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray p = password.toUtf8();
    // Settings and salt are read from the hash itself, so stored hashes still match after kOps or
    // kMem change.
    return crypto_pwhash_str_verify(h.constData(), p.constData(), (unsigned long long)p.size()) == 0;
}

}  // namespace store
