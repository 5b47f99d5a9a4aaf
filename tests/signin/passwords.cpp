// Examinee passwords: plain values of the administration side compared exactly, hashes of the
// password change verified, an empty password kept empty.
#include "signin/passwords.h"
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* typed;
    QVariant stored;
    bool match;
};

TEST(Passwords, PlainValuesAreComparedExactly) {
    const Case cases[] = {
        {"Секрет", QStringLiteral("Секрет"), true},
        {"секрет", QStringLiteral("Секрет"), false},      // letter case counts
        {"Секрет ", QStringLiteral("Секрет"), false},     // no trimming
        {"", QVariant(), true},                           // null counts as empty
        {"", QStringLiteral(""), true},
        {"x", QVariant(), false},
        {"it's", QStringLiteral("it's"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwords::matches(QString::fromUtf8(c.typed), c.stored), c.match) << c.typed;
}

TEST(Passwords, ChangedPasswordIsStoredAsArgon2idAndVerified) {
    const QString stored = passwords::storedForm(QStringLiteral("Новый'пароль"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$v=19$"))) << stored.toStdString();
    EXPECT_TRUE(passwords::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("пароль")));
    EXPECT_TRUE(passwords::matches(QStringLiteral("Новый'пароль"), stored));
    EXPECT_FALSE(passwords::matches(QStringLiteral("новый'пароль"), stored));
    EXPECT_FALSE(passwords::matches(QString(), stored));
    // Knowing the stored string is not knowing the password.
    EXPECT_FALSE(passwords::matches(stored, stored));
    // Two hashes of one password differ (salted).
    EXPECT_NE(passwords::storedForm(QStringLiteral("abc")), passwords::storedForm(QStringLiteral("abc")));
}

TEST(Passwords, EmptyNewPasswordStaysEmpty) {
    const QString stored = passwords::storedForm(QString());
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_FALSE(stored.isNull()); // written as an empty text, not as a missing value
    EXPECT_TRUE(passwords::matches(QString(), stored));
    EXPECT_FALSE(passwords::matches(QStringLiteral(" "), stored));
}

} // namespace
