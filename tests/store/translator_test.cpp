// The Jet-dialect translator as a pure function: texts in, SQLite texts out.
#include "store/translator.h"
#include "store/engine.h"
#include <QHash>
#include <gtest/gtest.h>

namespace {

// A small schema: the columns the cases name.
class FakeSchema final : public store::SchemaInfo {
public:
    FakeSchema() {
        using store::ColType;
        add("oprosi", {{"oprosid", ColType::Integer},
                       {"prerivan", ColType::Integer},
                       {"timeend", ColType::Time},
                       {"procent", ColType::Single},
                       {"zachet", ColType::Text},
                       {"datebegin", ColType::Date}});
        add("otveti", {{"oprosid", ColType::Integer},
                       {"voprosid", ColType::Integer},
                       {"reserv", ColType::Integer},
                       {"timeotvet", ColType::Time},
                       {"textotvet", ColType::Text},
                       {"itog", ColType::Integer}});
        add("polsovateli", {{"polsovatelid", ColType::Integer}, {"family", ColType::Text}});
        add("voprosi", {{"voprosid", ColType::Integer}, {"numvopr", ColType::Integer}, {"pometka", ColType::YesNo}});
        add("alotveti", {{"alnum", ColType::Integer}, {"alotvet", ColType::Text}});
        add("prava_scen", {{"date1", ColType::DateTime}, {"date2", ColType::DateTime}, {"groupid", ColType::Integer}});
    }
    store::ColType columnType(const QString& t, const QString& c) const override {
        return types_.value(t).value(c, store::ColType::Unknown);
    }
    QStringList columns(const QString& t) const override { return cols_.value(t); }
    // The attempts' key is the one the server fills in itself.
    QString keyColumn(const QString& t) const override {
        return t == QLatin1String("oprosi") ? QStringLiteral("oprosid") : QString();
    }

private:
    void add(const char* t, std::initializer_list<std::pair<const char*, store::ColType>> cs) {
        for (const auto& c : cs) {
            types_[QLatin1String(t)][QLatin1String(c.first)] = c.second;
            cols_[QLatin1String(t)] << QLatin1String(c.first);
        }
    }
    QHash<QString, QHash<QString, store::ColType>> types_;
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
        {"select * from voprosi where pometka <> True and x = True",
         "select * from voprosi where pometka = 0 and x = 1"},
        {"select sum (otveti.reserv) as asitog from otveti  where otveti.oprosid=5 and x=False",
         "select sum(otveti.reserv) as asitog from otveti where otveti.oprosid = 5 and x = 0"},
        // date literals, month first
        {"select * from oprosi where datebegin=#12/31/2004#", "select * from oprosi where datebegin = '2004-12-31'"},
        {"select #1/5/2005 9:05:03#, #9:05 PM#, #2026-12-22#",
         "select '2005-01-05 09:05:03', '21:05:00', '2026-12-22'"},
        // the clock and the registered functions
        {"select * from prava_scen where DateDiff('s', prava_scen.date1, Now) >= 0  and  DateDiff('s', "
         "prava_scen.date2, Now()) <= 0",
         "select * from prava_scen where zv_datediff('s', prava_scen.date1, zv_now()) >= 0 and zv_datediff('s', "
         "prava_scen.date2, zv_now()) <= 0"},
        {"select oprosid from oprosi where datebegin=datevalue(#12/22/2026#) and timebegin=timevalue (?)",
         "select oprosid from oprosi where datebegin = zv_datevalue('2026-12-22') and timebegin = zv_timevalue(?)"},
        {"select t.now, CSng('1,5'), CLng(x), Date(), Time()",
         "select t.now, zv_csng('1,5'), zv_clng(x), zv_today(), zv_timeofday()"},
        // typed conversion on write; the table's name before a column of SET goes
        {"update oprosi set oprosi.prerivan=0  where oprosi.oprosid=5",
         "update oprosi set prerivan = zv_put_int(0) where oprosi.oprosid = 5"},
        {"update oprosi set  oprosi.timeend='10:12:34' ,oprosi.nvopr=4 , oprosi.procent=csng( '66,66667')  , "
         "oprosi.zachet='Зачет' where oprosi.oprosid=7",
         "update oprosi set timeend = zv_put_time('10:12:34'), nvopr = 4, procent = "
         "zv_put_single(zv_csng('66,66667')), "
         "zachet = zv_put_text('Зачет') where oprosi.oprosid = 7"},
        {"insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (-2, 5, 12, '0:01:23' , 1 , 1)",
         "insert into otveti(reserv, oprosid, voprosid, timeotvet, itog, al3) values(zv_put_int(- 2), zv_put_int(5), "
         "zv_put_int(12), zv_put_time('0:01:23'), zv_put_int(1), 1)"},
        {"insert into otveti values (1, 2, (3), '0:00:01', ?, 0)",
         "insert into otveti values(zv_put_int(1), zv_put_int(2), zv_put_int((3)), zv_put_time('0:00:01'), "
         "zv_put_text(?), zv_put_int(0))"},
        // Russian order for text, none for numbers
        {"select family from polsovateli , groupi  where groupi.groupid=1 order by polsovateli.family",
         "select family from polsovateli, groupi where groupi.groupid = 1 order by polsovateli.family COLLATE zv_ru"},
        {"select * from voprosi, alotveti order by voprosi.voprosid, alotveti.alnum",
         "select * from voprosi, alotveti order by voprosi.voprosid, alotveti.alnum"},
        {"select * from voprosi order by numvopr desc, x desc",
         "select * from voprosi order by numvopr desc, x COLLATE zv_ru desc"},
        {"select (select max(a) from t order by a limit 1) order by alotvet",
         "select(select max(a) from t order by a COLLATE zv_ru limit 1) order by alotvet COLLATE zv_ru"},
        // strings and names of the dialect
        {"select \"it's\", 'a''b', [my table].x, a & b, 7 mod 2 from t;",
         "select 'it''s', 'a''b', \"my table\".x, a || b, 7 % 2 from t"},
        {"select a-- b, c/*d*/ from t", "select a - - b, c / * d * / from t"},
    };
    for (const Case& c : cases) {
        const store::Translation tr = store::translateJet(QString::fromUtf8(c.jet), &schema);
        EXPECT_EQ(tr.sql.toStdString(), std::string(c.sqlite)) << c.jet;
    }
}

TEST(Translator, MetadataAndRefusals) {
    const FakeSchema schema;
    auto tr = store::translateJet(QStringLiteral("insert into otveti (oprosid, textotvet) values (?, '?')"), &schema);
    EXPECT_EQ(tr.kind, store::StatementKind::Insert);
    EXPECT_EQ(tr.parameters, 1);
    EXPECT_EQ(tr.table, QStringLiteral("otveti"));
    EXPECT_FALSE(tr.unknownTypes);
    tr = store::translateJet(QStringLiteral("update otveti set nosuch=1"), &schema);
    EXPECT_TRUE(tr.unknownTypes);
    EXPECT_EQ(store::translateJet(QStringLiteral("select 1")).kind, store::StatementKind::Select);

    struct Bad {
        const char* jet;
        int error;
    };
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
    tr = store::translateJet(
        QStringLiteral("select a from t where b = 'x\U0001F600' or \U0001D49C = 1 or c = \U0001F600"), &schema);
    EXPECT_EQ(tr.parameters, 0);
    EXPECT_FALSE(tr.sql.contains('?'));

    for (const Bad& b : bad) {
        int got = 0;
        try {
            store::translateJet(QString::fromUtf8(b.jet), &schema);
        } catch (const platform::Error& e) {
            got = e.number();
        }
        EXPECT_EQ(got, b.error) << b.jet;
    }
}

// Statement shapes: the literals come out as "?" with their values; the rest stays as written.
TEST(Translator, ShapesLiftTheLiteralsOfAStatement) {
    const FakeSchema schema;
    struct Case {
        const char* jet;
        const char* shape;     // the text with the lifted literals as "?"
        const char* literals;  // the lifted values, type:value, "|" between them
        const char* marks;     // per "?": p the caller's, l a lifted one
    };
    const Case cases[] = {
        // the texts recording builds: every answer of one kind has one shape
        {"insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (-2, 5, 12, '0:01:23' , 1 , 1)",
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) values (-?, ?, ?, ? , ? , ?)",
         "i:2|i:5|i:12|s:0:01:23|i:1|i:1", "llllll"},
        {"update otveti set textotvet=?, itog=1 where otveti.oprosid=7 and otveti.voprosid=3",
         "update otveti set textotvet=?, itog=? where otveti.oprosid=? and otveti.voprosid=?", "i:1|i:7|i:3", "plll"},
        {"insert into otveti values (1, ?, '?', ?)", "insert into otveti values (?, ?, ?, ?)", "i:1|s:?", "lplp"},
        // numbers as SQLite reads them; quotes doubled; "..." is a string; a date literal as the store's text
        {"delete from t where a=1.5 or b=.5 or c=1e3 or d=99999999999999999999 or e='it''s' or f=\"x\"\"y\" or "
         "g=1.0000000000000001",
         "delete from t where a=? or b=? or c=1e3 or d=99999999999999999999 or e=? or f=? or g=1.0000000000000001",
         "d:1.5|d:0.5|s:it's|s:x\"y", "llll"},
        {"select * from oprosi where datebegin=#12/31/2004# and timebegin>#9:05 PM#",
         "select * from oprosi where datebegin=? and timebegin>?", "s:2004-12-31|s:21:05:00", "ll"},
        // left as they stand: the select list, ORDER BY and GROUP BY terms, names, the dialect's words
        {"select 'x' as k, count (*) + 1 from voprosi where voprosi.scenarioID=3 and pometka=True and t2.x = otvet1 "
         "group by 2 having count(*) > 1 order by 1, [a 1]",
         "select 'x' as k, count (*) + 1 from voprosi where voprosi.scenarioID=? and pometka=True and t2.x = otvet1 "
         "group by 2 having count(*) > ? order by 1, [a 1]",
         "i:3|i:1", "ll"},
        {"select a from t where b in (select 2 from u where c = 'q' order by 1) and d = (5) limit 10",
         "select a from t where b in (select 2 from u where c = ? order by 1) and d = (?) limit ?", "s:q|i:5|i:10",
         "lll"},
        {"select DateDiff('s', date1, Now) from prava_scen where DateDiff('s', date1, Now) >= 0",
         "select DateDiff('s', date1, Now) from prava_scen where DateDiff(?, date1, Now) >= ?", "s:s|i:0", "ll"},
        // the first word in any case; whole numbers up to 64 bits, beyond them left as they stand
        {"DELETE FROM t WHERE a=000123456789012345678 or b=9223372036854775807 or c=9223372036854775808",
         "DELETE FROM t WHERE a=? or b=? or c=9223372036854775808", "i:123456789012345678|i:9223372036854775807", "ll"},
        // nothing to lift, or not a statement of rows: the text itself
        {"select * from t where a = ?", "select * from t where a = ?", "", ""},
        {"удалить from t where a = 1", "удалить from t where a = 1", "", ""},
        {"create table t (a integer default 5)", "create table t (a integer default 5)", "", ""},
        // what the translator refuses is left for it to report
        {"select * from t where a = 'open", "select * from t where a = 'open", "", ""},
        {"select * from t where a = #2/30/2004# and b = 1", "select * from t where a = #2/30/2004# and b = 1", "", ""},
        {"select * from t where a = 1a", "select * from t where a = 1a", "", ""},
    };
    auto shown = [](const QVariantList& vs) {
        QStringList out;
        for (const QVariant& v : vs) {
            const char* t = v.typeId() == QMetaType::LongLong ? "i" : v.typeId() == QMetaType::Double ? "d" : "s";
            out << QLatin1String(t) + QLatin1Char(':') + v.toString();
        }
        return out.join(QLatin1Char('|'));
    };
    for (const Case& c : cases) {
        const QString jet = QString::fromUtf8(c.jet);
        const store::Shape sh = store::liftLiterals(jet);
        EXPECT_EQ(sh.text, QString::fromUtf8(c.shape)) << c.jet;
        EXPECT_EQ(shown(sh.literals), QString::fromUtf8(c.literals)) << c.jet;
        EXPECT_EQ(sh.placeholders.toStdString(), std::string(c.marks)) << c.jet;
        if (!sh.lifted()) continue;
        // the shape translates with a "?" for every value, and the values fill them in order
        const store::Translation tr = store::translateJet(sh.text, &schema);
        EXPECT_EQ(tr.parameters, sh.placeholders.size()) << c.jet;
        QVariantList callers;
        for (int i = 0; i < sh.callerParameters(); ++i) callers << QStringLiteral("caller%1").arg(i);
        const QVariantList all = sh.values(callers);
        ASSERT_EQ(all.size(), sh.placeholders.size()) << c.jet;
        int p = 0, l = 0;
        for (int i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i], sh.placeholders[i] == 'p' ? callers[p++] : sh.literals[l++]) << c.jet << " value " << i;
    }
    // the typed conversion on write wraps the lifted values as it wrapped the literals
    EXPECT_EQ(
        store::translateJet(store::liftLiterals(QString::fromUtf8(cases[0].jet)).text, &schema).sql.toStdString(),
        "insert into otveti(reserv, oprosid, voprosid, timeotvet, itog, al3) values(zv_put_int(- ?), zv_put_int(?), "
        "zv_put_int(?), zv_put_time(?), zv_put_int(?), ?)");
    // texts the translator refuses are left whole, so it still refuses them
    const QString unsendable[] = {
        QStringLiteral("delete from otveti where a='") + QChar(0) + QStringLiteral("' and b=1"),
        QStringLiteral("select a from t where b='a") + QChar(0xD83D) + QStringLiteral("' and c=1"),
        QStringLiteral("select a from t where b=#1/1/2004") + QChar(1) + QStringLiteral("#")};
    for (const QString& u : unsendable) EXPECT_FALSE(store::liftLiterals(u).lifted()) << u.toStdString();
}

}  // namespace

namespace {

// On the server an INSERT into a table whose key the server fills in gives that key back (the
// engine's LastInsertId); no other statement does, and nothing does without the schema.
TEST(Translator, ServerInsertGivesBackTheKeyTheServerFillsIn) {
    FakeSchema schema;
    const store::Translator& pg = store::postgresTranslator();
    const struct {
        const char* jet;
        bool returns;
    } cases[] = {
        {"INSERT INTO oprosi (prerivan, procent) VALUES (?, ?)", true},
        {"insert into OPROSI (prerivan) values (0)", true},
        {"INSERT INTO otveti (oprosid, itog) VALUES (?, 1)", false},
        {"UPDATE oprosi SET prerivan = 1 WHERE oprosid = ?", false},
        {"SELECT oprosid FROM oprosi WHERE prerivan = 0", false},
        {"DELETE FROM oprosi WHERE oprosid = ?", false},
    };
    for (const auto& c : cases) {
        const store::Translation tr = pg.translate(QString::fromUtf8(c.jet), &schema);
        EXPECT_EQ(tr.returnsKey, c.returns) << c.jet;
        EXPECT_EQ(tr.sql.endsWith(" RETURNING oprosid"), c.returns) << tr.sql.constData();
        EXPECT_EQ(tr.sql.count("RETURNING"), c.returns ? 1 : 0) << tr.sql.constData();
    }
    EXPECT_FALSE(pg.translate(QStringLiteral("INSERT INTO oprosi (prerivan) VALUES (?)"), nullptr).returnsKey);
    // the SQLite dialect tells the new row's id by itself
    EXPECT_FALSE(store::sqliteTranslator()
                     .translate(QStringLiteral("INSERT INTO oprosi (prerivan) VALUES (?)"), &schema)
                     .sql.contains("RETURNING"));
}

}  // namespace
