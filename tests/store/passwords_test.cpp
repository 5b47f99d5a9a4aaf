// Examinee passwords: plain values of the administration side compared exactly, a changed
// password stored as typed unless the installation turns hashing on, hashes verified, an empty
// password kept empty.
#include "store/passwords.h"
#include <gtest/gtest.h>

namespace {

using passwords::Storage;

struct Case {
    const char* typed;
    QVariant stored;
    bool match;
};

TEST(Passwords, PlainValuesAreComparedExactly) {
    const Case cases[] = {
        {"Секрет", QStringLiteral("Секрет"), true},
        {"секрет", QStringLiteral("Секрет"), false},   // letter case counts
        {"Секрет ", QStringLiteral("Секрет"), false},  // no trimming
        {"", QVariant(), true},                        // null counts as empty
        {"", QStringLiteral(""), true},
        {"x", QVariant(), false},
        {"it's", QStringLiteral("it's"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(passwords::matches(QString::fromUtf8(c.typed), c.stored), c.match) << c.typed;
}

TEST(Passwords, ChangedPasswordIsStoredAsTypedByDefault) {
    const QString typed = QStringLiteral("Новый'пароль ");
    const QString stored = passwords::storedForm(typed, Storage::Plain);
    EXPECT_EQ(stored, typed);  // what the administration side reads back, unchanged
    EXPECT_FALSE(passwords::isHash(stored));
    EXPECT_TRUE(passwords::matches(typed, stored));
    EXPECT_FALSE(passwords::matches(QStringLiteral("Новый'пароль"), stored));
}

TEST(Passwords, WithHashingOnAChangedPasswordIsStoredAsArgon2idAndVerified) {
    const QString stored = passwords::storedForm(QStringLiteral("Новый'пароль"), Storage::Argon2id);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$v=19$"))) << stored.toStdString();
    EXPECT_TRUE(passwords::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("пароль")));
    EXPECT_TRUE(passwords::matches(QStringLiteral("Новый'пароль"), stored));
    EXPECT_FALSE(passwords::matches(QStringLiteral("новый'пароль"), stored));
    EXPECT_FALSE(passwords::matches(QString(), stored));
    // Knowing the stored string is not knowing the password.
    EXPECT_FALSE(passwords::matches(stored, stored));
    // Two hashes of one password differ (salted).
    EXPECT_NE(passwords::storedForm(QStringLiteral("abc"), Storage::Argon2id),
              passwords::storedForm(QStringLiteral("abc"), Storage::Argon2id));
}

TEST(Passwords, EmptyNewPasswordStaysEmptyEitherWay) {
    for (Storage storage : {Storage::Plain, Storage::Argon2id}) {
        const QString stored = passwords::storedForm(QString(), storage);
        EXPECT_TRUE(stored.isEmpty());
        EXPECT_FALSE(stored.isNull());  // written as an empty text, not as a missing value
        EXPECT_TRUE(passwords::matches(QString(), stored));
        EXPECT_FALSE(passwords::matches(QStringLiteral(" "), stored));
    }
}

TEST(Passwords, TheInstallationSetting) {
    const struct {
        const char* text;
        std::optional<Storage> storage;
    } cases[] = {
        {"", Storage::Plain},
        {"  ", Storage::Plain},
        {"argon2id", Storage::Argon2id},
        {" ARGON2ID ", Storage::Argon2id},
        {"argon2", std::nullopt},
        {"yes", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwords::storageFromSetting(QString::fromUtf8(c.text)), c.storage) << c.text;
    for (Storage storage : {Storage::Plain, Storage::Argon2id})
        EXPECT_EQ(passwords::storageFromSetting(passwords::settingText(storage)), storage);
}

}  // namespace
