// The pictures' alternative texts (zorvet_picture): read by the test screen on each engine,
// written by the imports.
#include "store/pictures.h"
#include "store_fixture.h"

using namespace storetest;
using namespace store::pictures;

namespace {

class PictureText : public StoreTest {};

TEST_F(PictureText, ReadAsTheImportWroteIt) {
    constexpr qint64 big = 5000000001LL;
    raw(voprpici(), QStringLiteral("insert into zorvet_picture (voprosid, alt) values (7, 'Схема цепи: «R1» и ''R2''');"
                                   "insert into zorvet_picture (voprosid, alt) values (5000000001, 'Карта')"));
    auto db2 = open(voprpici(), true);
    EXPECT_EQ(altText(*db2, 7), QStringLiteral("Схема цепи: «R1» и 'R2'"));
    EXPECT_EQ(altText(*db2, big), QStringLiteral("Карта"));
    EXPECT_EQ(altText(*db2, 8), QString());
    EXPECT_EQ(accessibleName(altText(*db2, 7)), QStringLiteral("Схема цепи: «R1» и 'R2'"));
    EXPECT_EQ(accessibleName(altText(*db2, 8)), kDefaultName);
    EXPECT_EQ(accessibleName(QStringLiteral(" \n ")), kDefaultName);

    // A directory made before the table: no text, no error.
    raw(voprpici(), QStringLiteral("drop table zorvet_picture"));
    EXPECT_EQ(altText(*db2, 7), QString());
}

// The imports write with the data files' own account (on a server, the administrator's login:
// the workstations' role reads these tables only).
TEST_F(PictureText, WrittenReplacedAndRemoved) {
    if (server) GTEST_SKIP() << "the workstations' role does not write the pictures";
    auto db2 = open(voprpici());
    setAltText(*db2, 7, QStringLiteral("  Схема цепи  "));
    setAltText(*db2, 9, QStringLiteral("Карта"));
    EXPECT_EQ(altText(*db2, 7), QStringLiteral("Схема цепи"));
    setAltText(*db2, 7, QStringLiteral("График"));  // a second import replaces it
    EXPECT_EQ(altText(*db2, 7), QStringLiteral("График"));
    setAltText(*db2, 9, QStringLiteral(" \t"));  // blank: none
    EXPECT_EQ(altText(*db2, 9), QString());
    EXPECT_EQ(stored(voprpici(), QStringLiteral("select count(*) from zorvet_picture")), QStringLiteral("integer|1"));

    // The table is made when a directory lacks it.
    raw(voprpici(), QStringLiteral("drop table zorvet_picture"));
    setAltText(*db2, 7, QStringLiteral("Рисунок 1"));
    EXPECT_EQ(altText(*db2, 7), QStringLiteral("Рисунок 1"));
}

}  // namespace
