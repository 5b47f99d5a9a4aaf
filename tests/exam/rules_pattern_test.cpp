// The pattern language of accepted texts, at the level of the typed-answer rule: the typed text
// and the accepted text are both upper-cased and stripped of blanks at both ends.
#include "exam/rules/pattern.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace exam;

namespace {

bool typedMatches(const QString& typed, const QString& accepted) {
    return likeMatch(upperRu(trimBlanks(typed)), trimBlanks(upperRu(accepted)));
}

struct PatternCase {
    const char* typed;
    const char* accepted;
    bool match;
};

const PatternCase kCases[] = {
    {"  москва  ", "Москва", true},
    {"москва", "москв", false},
    {"\tмосква", "Москва", false},  // only spaces are blanks
    {"Волгоград", "*ГРАД", true},
    {"Волгоградец", "*ГРАД", false},
    {"град", "*ГРАД", true},  // the empty run
    {"15", "1#", true},
    {"1a", "1#", false},
    {"1", "1#", false},
    {"155", "1#", false},
    {"1٥", "1#", false},  // only 0-9 are digits
    {"Ба", "[А-Я]?", true},
    {"ба", "[А-Я]?", true},  // both sides upper-cased
    {"1а", "[А-Я]?", false},
    {"Б", "[А-Я]?", false},
    {"Ёж", "[А-Я]?", false},  // Ё lies outside А-Я by code
    {"ёж", "ЁЖ", true},       // ё upper-cases to Ё
    {"ежик", "ЁЖИК", false},
    {"abc", "[!0-9]*", true},
    {"1bc", "[!0-9]*", false},
    {"", "[!0-9]*", false},
    {"*", "[*]", true},
    {"a", "[*]", false},
    {"?", "[?]", true},
    {"x", "[?]", false},
    {"#", "[#]", true},
    {"5", "[#]", false},
    {"[", "[[]", true},
    {"!", "[a!]", true},  // "!" not first stands for itself
    {"b", "[a!]", false},
    {"b", "[!a]", true},
    {"-", "[a-]", true},
    {"-", "[-a]", true},
    {"b", "[a-c]", true},
    {"d", "[a-c]", false},
    {"b", "[c-a]", true},  // a range either way round
    {"x5y", "[a-z]#[a-z]", true},
    {"[a", "[a", true},  // an unterminated "[" is an ordinary character
    {"a", "[a", false},
    {"a", "[]", false},
    {"a", "[!]", true},
    {"", "", true},
    {"a", "", false},
    {"aXbYc", "a*b*c", true},
    {"abcbc", "*bc", true},
    {"ab", "a*b*", true},
    {"acb", "a?b", true},
    {"ab", "a?b", false},
};

}  // namespace

TEST(Pattern, TableOfCases) {
    for (const auto& c : kCases)
        EXPECT_EQ(typedMatches(QString::fromUtf8(c.typed), QString::fromUtf8(c.accepted)), c.match)
            << "typed «" << c.typed << "» accepted «" << c.accepted << "»";
}

TEST(Pattern, ManyStarsOnALongTextStayFast) {
    const QString text = QString(5000, QChar('A')) + "B";
    const QString pattern = QString("*A").repeated(40) + "*C";
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(likeMatch(text, pattern));
    EXPECT_TRUE(likeMatch(text, QString("*A").repeated(40) + "*B"));
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(Pattern, TrimBlanksAndCyrillicCase) {
    EXPECT_EQ(trimBlanks("  a b \t "), QString("a b \t"));
    EXPECT_EQ(upperRu("щука ёж"), QString("ЩУКА ЁЖ"));
    EXPECT_EQ(lowerRu("ЩУКА ЁЖ"), QString("щука ёж"));
}
