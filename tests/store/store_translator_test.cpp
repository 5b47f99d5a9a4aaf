// The Jet-dialect translator as a pure function: texts in, SQLite texts out.
#include "store/engine.h"
#include "store/translator.h"
#include <QHash>
#include <gtest/gtest.h>

namespace {

// A small schema: the columns the cases name.
class FakeSchema final : public store::SchemaInfo {
public:
    // Table and column names are stored in lower case and looked up exactly as given. Columns that
    // the cases use but no table here lists, such as nvopr, al3 and x, come back as Unknown, and
    // the expected texts rely on that: "nvopr=4" stays bare while "prerivan=0" becomes
    // zv_put_int(0).
    FakeSchema() {
        using store::ColType;
        add("oprosi", {{"oprosid", ColType::Integer}, {"prerivan", ColType::Integer}, {"timeend", ColType::Time},
                       {"procent", ColType::Single}, {"zachet", ColType::Text}, {"datebegin", ColType::Date}});
        // The order of these pairs matters. An INSERT without a column list matches its values by
        // position, so in "values (1, 2, (3), '0:00:01', ?, 0)" the fourth value gets zv_put_time
        // and the fifth zv_put_text. Moving a pair breaks that case.
        add("otveti", {{"oprosid", ColType::Integer}, {"voprosid", ColType::Integer}, {"reserv", ColType::Integer},
                       {"timeotvet", ColType::Time}, {"textotvet", ColType::Text}, {"itog", ColType::Integer}});
        add("polsovateli", {{"polsovatelid", ColType::Integer}, {"family", ColType::Text}});
        // The YesNo type makes "pometka=True" come out as "pometka <> 0", so any nonzero value
        // counts as true; the untyped x gets plain "= 1". numvopr is Integer and therefore sorts
        // without COLLATE zv_ru.
        add("voprosi", {{"voprosid", ColType::Integer}, {"numvopr", ColType::Integer}, {"pometka", ColType::YesNo}});
        add("alotveti", {{"alnum", ColType::Integer}, {"alotvet", ColType::Text}});
        add("prava_scen", {{"date1", ColType::DateTime}, {"date2", ColType::DateTime}, {"groupid", ColType::Integer}});
    }
    // value() returns a default instead of inserting, so an unknown table gives an empty inner
    // hash and then Unknown, as an unknown column does.
    store::ColType columnType(const QString& t, const QString& c) const override {
        return types_.value(t).value(c, store::ColType::Unknown);
    }
    // An unknown table gives an empty list.
    QStringList columns(const QString& t) const override { return cols_.value(t); }

private:
    // Fills both maps together so that they name the same columns. Listing a column twice would
    // keep its last type but put its name in the list twice, shifting the positions after it.
    void add(const char* t, std::initializer_list<std::pair<const char*, store::ColType>> cs) {
        for (const auto& c : cs) {
            types_[QLatin1String(t)][QLatin1String(c.first)] = c.second;
            cols_[QLatin1String(t)] << QLatin1String(c.first);
        }
    }
    QHash<QString, QHash<QString, store::ColType>> types_;
    // Kept beside types_ because a QHash has no order of its own, and the columns must come back
    // in the order they were declared.
    QHash<QString, QStringList> cols_;
};

TEST(Translator, JetDialectToSqlite) {
    const FakeSchema schema;
    struct Case {
        const char* jet;
        const char* sqlite;
    };
    const Case cases[] = {
        // blanks before "(" of the aggregates, True/False
        {"select count (*) as nvopr from voprosi  where voprosi.scenarioID=3 and voprosi.pometka=True",
         "select count(*) as nvopr from voprosi where voprosi.scenarioID = 3 and voprosi.pometka <> 0"},
        {"select * from voprosi where pometka <> True and x = True", "select * from voprosi where pometka = 0 and x = 1"},
        {"select sum (otveti.reserv) as asitog from otveti  where otveti.oprosid=5 and x=False",
         "select sum(otveti.reserv) as asitog from otveti where otveti.oprosid = 5 and x = 0"},
        // date literals, month first
        {"select * from oprosi where datebegin=#12/31/2004#", "select * from oprosi where datebegin = '2004-12-31'"},
        {"select #1/5/2005 9:05:03#, #9:05 PM#, #2026-12-22#", "select '2005-01-05 09:05:03', '21:05:00', '2026-12-22'"},
        // the clock and the registered functions
        {"select * from prava_scen where DateDiff('s', prava_scen.date1, Now) >= 0  and  DateDiff('s', prava_scen.date2, Now()) <= 0",
         "select * from prava_scen where zv_datediff('s', prava_scen.date1, zv_now()) >= 0 and zv_datediff('s', prava_scen.date2, zv_now()) <= 0"},
        {"select oprosid from oprosi where datebegin=datevalue(#12/22/2026#) and timebegin=timevalue (?)",
         "select oprosid from oprosi where datebegin = zv_datevalue('2026-12-22') and timebegin = zv_timevalue(?)"},
        {"select t.now, CSng('1,5'), CLng(x), Date(), Time()", "select t.now, zv_csng('1,5'), zv_clng(x), zv_today(), zv_timeofday()"},
        // typed conversion on write; the table's name before a column of SET goes
        {"update oprosi set oprosi.prerivan=0  where oprosi.oprosid=5",
         "update oprosi set prerivan = zv_put_int(0) where oprosi.oprosid = 5"},
        {"update oprosi set  oprosi.timeend='10:12:34' ,oprosi.nvopr=4 , oprosi.procent=csng( '66,66667')  , oprosi.zachet='Зачет' where oprosi.oprosid=7",
         "update oprosi set timeend = zv_put_time('10:12:34'), nvopr = 4, procent = zv_put_single(zv_csng('66,66667')), "
         "zachet = zv_put_text('Зачет') where oprosi.oprosid = 7"},
        {"insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (-2, 5, 12, '0:01:23' , 1 , 1)",
         "insert into otveti(reserv, oprosid, voprosid, timeotvet, itog, al3) values(zv_put_int(- 2), zv_put_int(5), "
         "zv_put_int(12), zv_put_time('0:01:23'), zv_put_int(1), 1)"},
        {"insert into otveti values (1, 2, (3), '0:00:01', ?, 0)",
         "insert into otveti values(zv_put_int(1), zv_put_int(2), zv_put_int((3)), zv_put_time('0:00:01'), zv_put_text(?), zv_put_int(0))"},
        // Russian order for text, none for numbers
        {"select family from polsovateli , groupi  where groupi.groupid=1 order by polsovateli.family",
         "select family from polsovateli, groupi where groupi.groupid = 1 order by polsovateli.family COLLATE zv_ru"},
        {"select * from voprosi, alotveti order by voprosi.voprosid, alotveti.alnum",
         "select * from voprosi, alotveti order by voprosi.voprosid, alotveti.alnum"},
        {"select * from voprosi order by numvopr desc, x desc", "select * from voprosi order by numvopr desc, x COLLATE zv_ru desc"},
        {"select (select max(a) from t order by a limit 1) order by alotvet",
         "select(select max(a) from t order by a COLLATE zv_ru limit 1) order by alotvet COLLATE zv_ru"},
        // strings and names of the dialect
        {"select \"it's\", 'a''b', [my table].x, a & b, 7 mod 2 from t;",
         "select 'it''s', 'a''b', \"my table\".x, a || b, 7 % 2 from t"},
        {"select a-- b, c/*d*/ from t", "select a - - b, c / * d * / from t"},
    };
    // A mismatch doesn't stop the loop, so one run reports each failing row with its Jet text.
    // Both sides are compared as UTF-8 bytes, which the Cyrillic rows need.
    for (const Case& c : cases) {
        const store::Translation tr = store::translateJet(QString::fromUtf8(c.jet), &schema);
        EXPECT_EQ(tr.sql.toStdString(), std::string(c.sqlite)) << c.jet;
    }
}

TEST(Translator, MetadataAndRefusals) {
    const FakeSchema schema;
    auto tr = store::translateJet(QStringLiteral("insert into otveti (oprosid, textotvet) values (?, '?')"), &schema);
    EXPECT_EQ(tr.kind, store::StatementKind::Insert);
    // Of the two question marks only the bare one counts; the quoted '?' is a string value.
    EXPECT_EQ(tr.parameters, 1);
    EXPECT_EQ(tr.table, QStringLiteral("otveti"));
    EXPECT_FALSE(tr.unknownTypes);
    tr = store::translateJet(QStringLiteral("update otveti set nosuch=1"), &schema);
    // A column missing from the schema is not an error: the translation succeeds and only raises
    // this flag.
    EXPECT_TRUE(tr.unknownTypes);
    // The schema argument can be left out.
    EXPECT_EQ(store::translateJet(QStringLiteral("select 1")).kind, store::StatementKind::Select);

    struct Bad {
        const char* jet;
        int error;
    };
    // The expected number depends on the statement as well as the fault: a bad date literal gives
    // 3134 in the INSERT, 3144 in the UPDATE and SyntaxError in a SELECT. #13/1/2004# fails
    // because the month comes first and there is no month 13.
    const Bad bad[] = {
        {"select 'open", store::err::SyntaxError},
        {"select #2/30/2004#", store::err::SyntaxError},
        {"select #12/31/2004", store::err::SyntaxError},
        {"insert into t (a) values (#13/1/2004#)", 3134},
        {"update t set a=#x#", 3144},
        {"select 1; drop table t", store::err::SyntaxError},
        {"select 1a", store::err::SyntaxError},
        {"", store::err::SyntaxError},
    };
    // text that would not reach the store unchanged: a NUL (the rest of a DELETE dropped), a
    // surrogate without its pair (it would become "?")
    const QString unsendable[] = {QStringLiteral("delete from otveti") + QChar(0) + QStringLiteral(" where oprosid=1"),
                                  QStringLiteral("select 'a") + QChar(0xD83D) + QStringLiteral("'"),
                                  QStringLiteral("select ") + QChar(0xDE00), QStringLiteral("select \x01")};
    // These texts are QString, unlike the const char* rows, because a NUL would end a C string
    // early and a lone surrogate has no valid UTF-8 form. Any nonzero error number passes.
    for (const QString& u : unsendable) {
        int got = 0;
        try {
            store::translateJet(u, &schema);
        } catch (const platform::Error& e) {
            got = e.number();
        }
        EXPECT_NE(got, 0) << u.toStdString();
    }
    // a character outside the BMP is one character, not placeholders
    tr = store::translateJet(QStringLiteral("select a from t where b = 'x\U0001F600' or \U0001D49C = 1 or c = \U0001F600"), &schema);
    // QString holds U+1F600 as the pair D83D DE00, the same halves that are refused above when
    // alone. The input has no question mark, so a count above 0 would mean a character was taken
    // for a placeholder.
    EXPECT_EQ(tr.parameters, 0);
    // Looks at the output too, since a lossy conversion would put a "?" in the character's place.
    EXPECT_FALSE(tr.sql.contains('?'));

    for (const Bad& b : bad) {
        // Starts at 0 for each row, so a text that translates without an error shows up as 0
        // against the expected number.
        int got = 0;
        try {
            store::translateJet(QString::fromUtf8(b.jet), &schema);
        } catch (const platform::Error& e) {
            got = e.number();
        }
        EXPECT_EQ(got, b.error) << b.jet;
    }
}

} // namespace
