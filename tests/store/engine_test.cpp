// The engine on real files: sign-on, opening, errors with their numbers, recordsets, values by
// declared type, typed conversion on write, transactions, TableDefs, data-directory creation.
#include "store/childcheck.h"
#include "store/collation.h"
#include "store/firstrow.h"
#include "store/schema.h"
#include "store/statementshape.h"
#include "store/transaction.h"
#include "store/workgroup.h"
#include "store_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace storetest;
using store::DBEngine;

namespace {

// On the server the engine's tests write as the tables' owner: the workstations' role may write
// an attempt only under its lease (server_test and sql_texts_test show the role's road).
class Engine : public StoreTest {
protected:
    bool asOwner() const override { return true; }
};

// signOn only stores the settings; the account is checked when a file is opened, so the refusal is
// looked for on open. A wrong password and an unknown name give the same number, so a caller
// cannot tell which of the two was wrong.
TEST_F(Engine, SignOnChecksTheAccountAtTheFirstOpen) {
    signOn(kAccount, QStringLiteral("wrong"));
    EXPECT_EQ(errorOf([&] { open(test32()); }), store::err::BadAccount);
    signOn(QStringLiteral("nobody"), kPassword);
    EXPECT_EQ(errorOf([&] { open(test32()); }), store::err::BadAccount);
    signOn(kAccount.toUpper(), kPassword);  // account names as Jet compares them
    EXPECT_EQ(errorOf([&] { open(test32()); }), 0);

    // The account and password are still the ones that just opened the file. Errors here therefore
    // show that an earlier success is not reused once the workgroup file has changed.
    DBEngine::instance().setSystemDB(file("nothere.mdw"));
    EXPECT_EQ(errorOf([&] { open(test32()); }), 3028);
    DBEngine::instance().setSystemDB(test32());  // a database, but no workgroup file
    EXPECT_EQ(errorOf([&] { open(test32()); }), 3028);
}

// Each case runs twice, with the check made on a thread and in a child process. The error must be
// the one a plain open gives, whichever way it was found.
TEST_F(Engine, SignOnCheckedAheadGivesTheSameResultsAtTheFirstOpen) {
    // An empty workgroup leaves the one that signOn sets. The last case points the engine at
    // test32.mdb, and the second pass begins with "right", so that case passes only because signOn
    // puts the proper workgroup file back.
    const struct {
        const char* name;
        QString user, password, workgroup;
        int error;
    } cases[] = {
        {"right", kAccount, kPassword, QString(), 0},
        {"wrong password", kAccount, QStringLiteral("wrong"), QString(), store::err::BadAccount},
        {"unknown account", QStringLiteral("nobody"), kPassword, QString(), store::err::BadAccount},
        {"no workgroup file", kAccount, kPassword, QStringLiteral("nothere.mdw"), 3028},
        {"a database, not a workgroup file", kAccount, kPassword, QStringLiteral("test32.mdb"), 3028},
    };
    ASSERT_TRUE(store::singleThreaded());  // or the child process would not be tried
    for (auto where : {DBEngine::SignOnCheck::OnThread, DBEngine::SignOnCheck::InChildProcess})
        for (const auto& c : cases) {
            signOn(c.user, c.password);
            if (!c.workgroup.isEmpty()) DBEngine::instance().setSystemDB(dir + QLatin1Char('/') + c.workgroup);
            // This must come after the settings of the case, because the check started here is for
            // the account, password and workgroup set at this moment.
            DBEngine::instance().beginSignOn(where);
            EXPECT_EQ(errorOf([&] { open(test32()); }), c.error) << c.name << int(where);
            // a refusal is not remembered as a sign-on: the next open is refused again
            EXPECT_EQ(errorOf([&] { open(test32()); }), c.error) << c.name << int(where);
        }
}

TEST_F(Engine, CheckInChildProcessGivesTheChildsOutcome) {
    ASSERT_TRUE(store::singleThreaded());
    // Taken before anything is forked. The closures below are copied into the child with this
    // value, so comparing it with getpid() tells them on which side they run.
    const pid_t self = getpid();
    // get() rethrows the error kept in the future, which is turned into its number and text; a
    // pass gives 0 and an empty text. get() also uses the future up, so each one can be read only
    // once.
    auto outcome = [](std::future<void>& f) -> std::pair<int, QString> {
        try {
            f.get();
            return {0, QString()};
        } catch (const platform::Error& e) {
            return {e.number(), e.text()};
        }
    };

    // Passed there; and an error there comes with its number and text, from another process.
    auto passed = store::checkInChildProcess([] {});
    ASSERT_TRUE(passed.valid());
    EXPECT_EQ(outcome(passed).first, 0);
    auto refused = store::checkInChildProcess(
        [] { throw platform::Error(3029, QStringLiteral("Отказ в процессе %1").arg(getpid())); });
    ASSERT_TRUE(refused.valid());
    // The text carries the process id of whoever threw it. The prefix shows that the Cyrillic text
    // survived the way between processes, and the differing id shows that the check did not run in
    // this one.
    const auto [number, text] = outcome(refused);
    EXPECT_EQ(number, 3029);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Отказ в процессе "))) << text.toStdString();
    EXPECT_NE(text, QStringLiteral("Отказ в процессе %1").arg(self));

    // A child that dies without an outcome: the check runs again here, and its result counts.
    int runsHere = 0;
    // The child leaves by _exit before it can report, so the engine has to run the closure a
    // second time in this process. The count is 1, not 2, because the child has its own copy of
    // the memory and leaves before the increment; the 3028 can only come from the run here.
    auto died = store::checkInChildProcess([&] {
        if (getpid() != self) _exit(1);
        ++runsHere;
        throw platform::Error(3028, QStringLiteral("здесь"));
    });
    ASSERT_TRUE(died.valid());
    EXPECT_EQ(outcome(died), std::make_pair(3028, QStringLiteral("здесь")));
    EXPECT_EQ(runsHere, 1);

    // With a second thread nothing is forked.
    std::promise<void> release;
    // The thread waits on the promise, so it is certain to be alive while the two checks run. They
    // are EXPECT and not ASSERT because an early return would destroy a joinable std::thread,
    // which ends the program. The promise must be set before join, or join would wait forever.
    std::thread other([f = release.get_future()]() mutable { f.wait(); });
    EXPECT_FALSE(store::singleThreaded());
    EXPECT_FALSE(store::checkInChildProcess([] {}).valid());
    release.set_value();
    other.join();
}

// A check begun ahead may be finished or still running when a setting changes. Its result may be
// used only if account and password at the open are those it was begun with; otherwise an outdated
// pass would let a wrong password in, and an outdated refusal would keep a right one out.
TEST_F(Engine, SignOnCheckedAheadCountsOnlyForTheSettingsItChecked) {
    // begun with the right password, then given a wrong one: refused
    signOn(kAccount, kPassword);
    DBEngine::instance().beginSignOn();
    DBEngine::instance().setDefaultPassword(QStringLiteral("wrong"));
    EXPECT_EQ(errorOf([&] { open(test32()); }), store::err::BadAccount);

    // begun with a wrong password, then given the right one: signed on
    signOn(kAccount, QStringLiteral("wrong"));
    DBEngine::instance().beginSignOn();
    DBEngine::instance().setDefaultPassword(kPassword);
    EXPECT_EQ(errorOf([&] { open(test32()); }), 0);

    // the same settings made again (start-up makes them twice) still give the check's result
    signOn(kAccount, QStringLiteral("wrong"));
    DBEngine::instance().beginSignOn();
    DBEngine::instance().setDefaultUser(kAccount);
    DBEngine::instance().setDefaultPassword(QStringLiteral("wrong"));
    DBEngine::instance().beginSignOn();
    EXPECT_EQ(errorOf([&] { open(test32()); }), store::err::BadAccount);
}

TEST_F(Engine, OpeningBadFilesGivesJetErrors) {
    EXPECT_EQ(errorOf([&] { open(file("absent.mdb")); }), store::err::FileNotFound);
    // A directory exists under this path, yet it is reported as a missing file and not as a bad
    // database.
    EXPECT_EQ(errorOf([&] { open(dir); }), store::err::FileNotFound);

    QFile junk(file("junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // One 4096-byte block without the SQLite header: the file is found and can be read, but it is
    // no database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_EQ(errorOf([&] { open(junk.fileName()); }), store::err::NotADatabase);

    // SQLite itself accepts a file of no bytes as a new, empty database, so the engine has to
    // refuse it on its own; otherwise the error would come only later, as a missing table.
    QFile empty(file("empty.mdb"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(errorOf([&] { open(empty.fileName()); }), store::err::NotADatabase);

    // errorOf keeps only the number, so the text is caught by hand here. That this open fails at
    // all is checked at the start of the test.
    try {
        open(file("absent.mdb"));
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удается найти файл"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("absent.mdb")));
    }
}

TEST_F(Engine, ReadOnlyOpenRefusesWrites) {
    auto db = open(test32(), true);
    EXPECT_TRUE(db->readOnly());
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (1, 'a')")); }),
              store::err::ReadOnly);
    // Reading still works on the same handle after the refused write. The five rows are those
    // numbered 0 to 4 that creating the data files puts into prertext.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("select count (*) as n from prertext"))->Fields("n").toInt(), 5);
}

TEST_F(Engine, FileThatMayNotBeWrittenRefusesWrites) {
    // a file the user may not write opens, and a write is refused as on a read-only open
    QFile::setPermissions(otveti(), QFile::ReadOwner | QFile::ReadGroup);
    if (QFileInfo(otveti()).isWritable()) GTEST_SKIP() << "running as root: permissions do not bind";
    auto ro = open(otveti());
    EXPECT_EQ(
        errorOf([&] { ro->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 2, 2)")); }),
        store::err::ReadOnly);
}

TEST_F(Engine, ErrorsOfStatements) {
    auto db = open(test32());
    struct Case {
        const char* sql;
        int error;
    };
    // An unknown column in a select gives 3061, the number an unbound ? gives further down,
    // because Jet takes a name it does not know for a parameter. A date literal that is no date is
    // a syntax error and not a type mismatch, and so is a second statement after a semicolon: the
    // text is refused as a whole, and the delete does not run.
    const Case cases[] = {
        {"select groupi.nosuch from groupi", 3061},
        {"select * from nosuch", 3078},
        {"select groupname from groupi where", store::err::SyntaxError},
        {"select nosuchfunction(1) from groupi", 3085},
        {"select groupname from groupi where groupname = 'open", store::err::SyntaxError},
        {"select groupname from groupi where datesozd = #13/45/2004#", store::err::SyntaxError},
        {"select groupname from groupi; delete from groupi", store::err::SyntaxError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { db->OpenRecordset(QString::fromUtf8(c.sql)); }), c.error) << c.sql;
    // Action statements have numbers of their own: a malformed insert gives 3134, a malformed
    // update 3144, and an unknown column in an insert 3127 where a select gave 3061.
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("insert into groupi (groupid, groupname values (1, 'a')")); }),
              3134);
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update groupi set where groupid=1")); }), 3144);
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("insert into groupi (groupid, nosuch) values (1, 'a')")); }),
              3127);
    // Execute is for statements that change something; a select is refused with 3065 even though
    // its text is valid.
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("select * from groupi")); }), 3065);
    EXPECT_EQ(errorOf([&] { db->OpenRecordset(QStringLiteral("select * from groupi where groupid=?")); }), 3061);
    // prertext already has a row with prerivan 1, so this is a duplicate key, reported as 3022.
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("insert into prertext (prerivan, text) values (1, 'x')")); }),
              3022);
    // the statement that failed changed nothing, the next one works
    EXPECT_EQ(db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (1, 'a')")), 1);
}

// The engine lifts literals out of a statement and binds them as values, so texts that differ only
// in literals share one prepared statement, called a shape here. The counter belongs to the
// connection, and a kept connection brings its old count along, which is why differences are
// compared and not totals.
TEST_F(Engine, StatementsOfOneShapeArePreparedOnce) {
    auto db = open(test32());
    const int before = db->statementsPrepared();
    for (int i = 1; i <= 200; ++i)  // more shapes' worth of texts than the cache holds
        db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (%1, 'группа %1')").arg(i));
    EXPECT_EQ(db->statementsPrepared(), before + 1);
    // lifted literals and the caller's values bind in their places, with the typed conversion
    db->Execute(QStringLiteral("update groupi set groupname=? where groupid=7 or groupid=?"), 0,
                {QStringLiteral("семь"), 9});
    // The same shape as the update before, so both together add one to the count. Caller's values
    // and lifted literals are bound in the order of their places: 12 goes to groupname, the lifted
    // 8 to the first groupid and 10 to the second. With the two kinds bound one after the other,
    // the wrong rows would be renamed.
    db->Execute(QStringLiteral("update groupi set groupname=? where groupid=8 or groupid=?"), 0, {12, 10});
    EXPECT_EQ(db->statementsPrepared(), before + 2);
    auto rs = db->OpenRecordset(
        QStringLiteral("select groupid, groupname from groupi where groupid in (7, 8, 9, 10) order by 1"));
    QStringList got;
    for (; !rs->atEOF(); rs->MoveNext()) got << rs->Fields(0).toString() + QLatin1Char('=') + rs->Fields(1).toString();
    EXPECT_EQ(got.join(QLatin1Char(' ')), QStringLiteral("7=семь 8=12 9=семь 10=12"));
    // The caller gave the number 12, but the column is text, so the conversion that applies to
    // plain statements must apply to lifted ones too.
    EXPECT_EQ(stored(test32(), "select groupname from groupi where groupid=8"), QStringLiteral("text|12"));
    // ORDER BY a position and a literal in the select list keep their meaning
    rs = db->OpenRecordset(QStringLiteral("select 'x' as k, groupid from groupi where groupid < 4 order by 2 desc"));
    EXPECT_EQ(rs->Fields("k").toString(), QStringLiteral("x"));
    // Rows 3, 2 and 1 match, and descending by the second column puts 3 first. Had the 2 after
    // ORDER BY been lifted, it would be a bound constant and no longer a column position, and the
    // order would be left to chance.
    EXPECT_EQ(rs->Fields(1).toInt(), 3);
    // a caller's value missing from a lifted statement is the usual error; a bad literal too
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update groupi set groupname=? where groupid=1")); }), 3061);
    // A value too many gets the same number as one too few. The lifted 'a' and 1 must not be
    // counted as places for the caller's value.
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update groupi set groupname='a' where groupid=1"), 0, {1}); }),
              3061);
    EXPECT_EQ(
        errorOf([&] { db->Execute(QStringLiteral("insert into oprosi (oprosid, timeend) values (5, 'полдень')")); }),
        store::err::TypeMismatch);
    // a function that wants a literal argument: the statement runs as it was written
    rs = db->OpenRecordset(QStringLiteral("select groupid from groupi where likelihood(groupid = 3, 0.5)"));
    EXPECT_EQ(rs->Fields(0).toInt(), 3);
    // run again, such a text is found prepared as it stands; and a shape's own text with the
    // caller's values is the statement its literal texts share
    const int once = db->statementsPrepared();
    rs = db->OpenRecordset(QStringLiteral("select groupid from groupi where likelihood(groupid = 3, 0.5)"));
    EXPECT_EQ(rs->Fields(0).toInt(), 3);
    EXPECT_EQ(db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (?, ?)"), 0,
                          {301, QStringLiteral("x")}),
              1);
    EXPECT_EQ(db->statementsPrepared(), once);
    EXPECT_EQ(stored(test32(), "select groupname from groupi where groupid=301"), QStringLiteral("text|x"));

    // the least recently used shape goes first: the shape used last stays prepared
    const int kept = db->statementsPrepared();
    // Each round runs one text that stays the same and one that is new, since the alias c0, c1 and
    // so on is a name and cannot be lifted like a literal. That makes 1 + 100 = 101 statements
    // prepared. If the cache dropped the oldest shape without regard to use, the repeated one
    // would be prepared again and the count would be higher.
    for (int i = 0; i < 100; ++i) {
        db->OpenRecordset(
            QStringLiteral("select groupid from groupi where groupid = 1 and %1 = %1").arg(QStringLiteral("groupid")));
        db->OpenRecordset(QStringLiteral("select groupid as c%1 from groupi where groupid = 2").arg(i));
    }
    EXPECT_EQ(db->statementsPrepared(), kept + 101);
}

// The statement cache both backends keep: the least recently used entry goes first, an entry a
// call still holds is finalized only when that call ends (a write done again first, or the
// writes deferred before a statement, may prepare many others meanwhile), and a statement that
// cannot be prepared leaves nothing behind.
TEST(StatementCache, LetsTheLeastRecentlyUsedGoButNeverOneInUse) {
    struct Entry : store::CachedStatement {
        int id = 0;
    };
    std::vector<int> finalized;
    store::StatementCache<Entry> cache(2, [&](Entry& e) { finalized.push_back(e.id); });
    int next = 0;
    auto get = [&](const char* key) -> Entry& {
        return cache.get(QString::fromLatin1(key), [&](Entry& e) { e.id = ++next; });
    };
    get("a");
    get("b");
    ASSERT_NE(cache.find(QStringLiteral("a")), nullptr);  // "a" used: "b" is the oldest now
    get("c");
    EXPECT_EQ(finalized, (std::vector<int>{2}));
    EXPECT_EQ(cache.find(QStringLiteral("b")), nullptr);

    {
        using Pin = store::StatementCache<Entry>::Pin;
        Pin inUse(&cache, cache.find(QStringLiteral("a")));  // order: a, c
        get("d");                                            // c goes
        get("e");                                            // a goes from the cache, not yet from the store
        EXPECT_EQ(finalized, (std::vector<int>{2, 3}));
        EXPECT_EQ(cache.find(QStringLiteral("a")), nullptr);
        EXPECT_EQ(inUse.get()->id, 1);
        EXPECT_EQ(cache.size(), 2);
        Pin second(&cache, cache.find(QStringLiteral("d")));
        cache.clear();  // a change of the schema while it runs
        EXPECT_EQ(finalized, (std::vector<int>{2, 3, 5}));
        Pin moved = std::move(second);
    }
    EXPECT_EQ(finalized, (std::vector<int>{2, 3, 5, 4, 1}));

    // a statement that cannot be prepared is not kept and not counted
    const int prepared = cache.prepared();
    EXPECT_THROW(cache.get(QStringLiteral("bad"), [](Entry&) { throw platform::Error(3075, QString()); }),
                 platform::Error);
    EXPECT_EQ(cache.find(QStringLiteral("bad")), nullptr);
    EXPECT_EQ(cache.prepared(), prepared);
    EXPECT_EQ(get("bad").id, 6);
}

// A statement runs as its text reads however the caller holds the text: made afresh at every
// call (two texts of one length in turn, whose buffers the allocator hands out again), kept and
// sent again, copied, or changed after it was sent. Texts sent again are not prepared again.
TEST_F(Engine, AStatementRunsAsItsTextReadsHoweverTheTextIsHeld) {
    auto db = open(test32());
    for (int id = 1; id <= 6; ++id)
        db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (?, '')"), 0, {id});
    const char* const texts[] = {"update groupi set groupname=groupname || ? where groupid=?",
                                 "update groupi set groupname=groupname || ? where groupid<?"};
    for (int i = 0; i < 6; ++i)
        db->Execute(QString::fromLatin1(texts[i % 2]), 0, {QString::number(i), i % 2 == 0 ? 1 : 3});
    auto names = [&] {
        QStringList got;
        auto rs = db->OpenRecordset(QStringLiteral("select groupname from groupi where groupid <= 6 order by groupid"));
        for (; !rs->atEOF(); rs->MoveNext()) got << rs->Fields(0).toString();
        return got.join(QLatin1Char('|'));
    };
    // groupid 1 gets every number, 2 only those of "<3"
    EXPECT_EQ(names(), QStringLiteral("012345|135||||"));
    QString kept = QString::fromLatin1(texts[0]);
    db->Execute(kept, 0, {QStringLiteral("k"), 4});
    const int prepared = db->statementsPrepared();
    db->Execute(kept, 0, {QStringLiteral("k"), 5});
    QString copy = kept;
    copy.detach();
    db->Execute(copy, 0, {QStringLiteral("c"), 5});
    EXPECT_EQ(db->statementsPrepared(), prepared);
    kept.replace(QStringLiteral("groupid=?"), QStringLiteral("groupid>?"));
    db->Execute(kept, 0, {QStringLiteral("x"), 5});
    EXPECT_EQ(names(), QStringLiteral("012345|135||k|kc|x"));
}

// Texts bound together in one statement, one use after another, each keep their own value:
// plain and Cyrillic, empty, and more than the statement's room for short texts holds at once;
// read back through a select that binds texts too.
TEST_F(Engine, TextsBoundTogetherEachKeepTheirOwnValue) {
    auto db = open(test32());
    const QString insert =
        QStringLiteral("insert into polsovateli (polsovatelid, family, name, otche, parol) values (?, ?, ?, ?, ?)");
    const QString a100(100, QLatin1Char('a')), b200(200, QLatin1Char('b'));
    const QStringList rows[] = {
        {"abc", "de", "", "f"},
        {"x", "Иванов", "y", "z"},
        {a100, b200, "short", a100},
        {"1", "22", "333", "4444"},
    };
    for (int r = 0; r < 4; ++r) {
        QVariantList v{700 + r};
        for (const QString& t : rows[r]) v << t;
        db->Execute(insert, 0, v);
    }
    for (int r = 0; r < 4; ++r) {
        auto rs = db->OpenRecordset(QStringLiteral("select family, name, otche, parol from polsovateli "
                                                   "where polsovatelid=? and family=? and otche=?"),
                                    store::dbOpenSnapshot, 0, {700 + r, rows[r][0], rows[r][2]});
        ASSERT_FALSE(rs->atEOF()) << r;
        QStringList got;
        for (int c = 0; c < 4; ++c) got << rs->Fields(c).toString();
        EXPECT_EQ(got, rows[r]);
    }
}

// A value bound alone to a whole-number or a text column is written by the column's type whether
// it has that type already or not: one statement, values of either kind in turn, and a value that
// cannot be converted writing nothing.
TEST_F(Engine, BoundValuesAreWrittenByTheColumnsTypeWhateverTheirOwn) {
    auto db = open(test32());
    const QString insert = QStringLiteral("insert into polsovateli (polsovatelid, family, groupid) values (?, ?, ?)");
    const struct {
        QVariant family, groupid;
        const char *storedFamily, *storedGroup;
    } cases[] = {
        {QStringLiteral("a"), qlonglong(5), "text|a", "integer|5"},
        {12, QStringLiteral("6,5"), "text|12", "integer|6"},
        {QStringLiteral("b"), 7, "text|b", "integer|7"},
        {QVariant(), 7.5, "null|", "integer|8"},
        {QStringLiteral("Иванов"), QVariant(), "text|Иванов", "null|"},
        {qlonglong(-3), true, "text|-3", "integer|1"},
        {QStringLiteral("c"), qlonglong(9), "text|c", "integer|9"},
    };
    int id = 800;
    for (const auto& c : cases) {
        ++id;
        SCOPED_TRACE(id);
        EXPECT_EQ(db->Execute(insert, 0, {id, c.family, c.groupid}), 1);
        EXPECT_EQ(stored(test32(), QStringLiteral("select family from polsovateli where polsovatelid=%1").arg(id)),
                  QString::fromUtf8(c.storedFamily));
        EXPECT_EQ(stored(test32(), QStringLiteral("select groupid from polsovateli where polsovatelid=%1").arg(id)),
                  QString::fromUtf8(c.storedGroup));
    }
    EXPECT_EQ(errorOf([&] {
                  db->Execute(insert, 0, {900, QStringLiteral("d"), QStringLiteral("много")});
              }),
              store::err::TypeMismatch);
    EXPECT_EQ(stored(test32(), QStringLiteral("select count(*) from polsovateli where polsovatelid=900")),
              QStringLiteral("integer|0"));
    // an update of the same kind, after a use of each kind
    const QString update = QStringLiteral("update polsovateli set groupid=?, family=? where polsovatelid=?");
    db->Execute(update, 0, {qlonglong(3), QStringLiteral("e"), 801});
    db->Execute(update, 0, {QStringLiteral("4"), 5, 802});
    EXPECT_EQ(stored(test32(), QStringLiteral("select groupid || family from polsovateli where polsovatelid=801")),
              QStringLiteral("text|3e"));
    EXPECT_EQ(stored(test32(), QStringLiteral("select typeof(groupid) || typeof(family) from polsovateli "
                                              "where polsovatelid=802")),
              QStringLiteral("text|integertext"));
}

TEST_F(Engine, ConnectionIsKeptBeneathClosedHandlesForTheSameFileOnly) {
    raw(test32(), QStringLiteral("insert into groupi values (1, 'первая')"));
    const QString sql = QStringLiteral("select groupname from groupi where groupid = 1");
    auto db = open(test32());
    EXPECT_EQ(db->OpenRecordset(sql)->Fields(0).toString(), QStringLiteral("первая"));
    const int prepared = db->statementsPrepared();
    db->Close();
    // a closed handle's connection holds no lock: another program takes the file whole at once
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(test32().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE groupi SET groupname = 'вторая'; COMMIT", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    // the next handle on the file takes the connection with its prepared statements, and sees
    // what others wrote
    db = open(test32());
    EXPECT_EQ(db->OpenRecordset(sql)->Fields(0).toString(), QStringLiteral("вторая"));
    EXPECT_EQ(db->statementsPrepared(), prepared);
    // two handles at once have a connection each: the second has prepared nothing yet
    auto second = open(test32());
    EXPECT_EQ(second->statementsPrepared(), 0);
    second.reset();
    db.reset();

    // a file replaced under its name is opened anew
    const QString fresh = file("fresh.mdb");
    ASSERT_TRUE(QFile::copy(test32(), fresh));
    raw(fresh, QStringLiteral("update groupi set groupname = 'третья'"));
    for (const char* side : {"", "-wal", "-shm"}) QFile::remove(test32() + QLatin1String(side));
    ASSERT_TRUE(QFile::rename(fresh, test32()));
    db = open(test32());
    EXPECT_EQ(db->statementsPrepared(), 0);
    EXPECT_EQ(db->OpenRecordset(sql)->Fields(0).toString(), QStringLiteral("третья"));
}

// A WAL file's connections hold a shared lock on it for their lifetime; another program that
// closes the file and finds no such lock takes the file for unused, checkpoints and deletes
// the WAL, and whatever this process commits after that is lost. Taking a kept connection again
// must leave that lock in place.
TEST_F(Engine, KeptConnectionTakenAgainKeepsTheLockThatGuardsTheWal) {
    // Whether another process could lock the file exclusively, as a closing program does.
    auto othersCouldDeleteTheWal = [&] {
        const QByteArray path = test32().toUtf8();
        // The question has to be asked from another process. POSIX record locks belong to a
        // process: F_GETLK does not report the caller's own locks, and a forked child does not
        // inherit them. Opening and closing the file here would even drop every lock this process
        // holds on it, the very thing being tested.
        const pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(path.constData(), O_RDWR);
            // F_GETLK takes no lock. It overwrites l with a lock that stands in the way, or sets
            // l_type to F_UNLCK if there is none, so an exit code of 1 means the range could be
            // locked.
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            l.l_start = 0x40000002;  // SQLite's shared lock range, past its pending and reserved bytes
            l.l_len = 510;
            // _exit ends the child without running the destructors and exit handlers copied from
            // the parent, which would otherwise work on the parent's connections and test state.
            _exit(fd >= 0 && fcntl(fd, F_GETLK, &l) == 0 && l.l_type == F_UNLCK ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child that did not end normally counts as "could", so a broken probe fails the test
        // and does not pass for a lock that was seen.
        return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    };
    auto db = open(test32());
    db->Execute(QStringLiteral("insert into groupi values (1, 'первая')"));
    EXPECT_FALSE(othersCouldDeleteTheWal()) << "a fresh connection";
    db->Close();
    db = open(test32());  // the kept connection
    db->Execute(QStringLiteral("insert into groupi values (2, 'вторая')"));
    EXPECT_FALSE(othersCouldDeleteTheWal()) << "a kept connection taken again";
}

TEST_F(Engine, RecordsetMovesAndFields) {
    raw(test32(), QStringLiteral("insert into groupi values (1, 'первая'); insert into groupi values (2, 'вторая');"
                                 "insert into groupi values (3, 'третья')"));
    auto db = open(test32());
    auto rs = db->OpenRecordset(QStringLiteral("select groupi.groupid, groupi.groupname from groupi order by groupid"),
                                store::dbOpenDynaset, store::dbSeeChanges);
    EXPECT_FALSE(rs->atEOF());
    EXPECT_FALSE(rs->atBOF());
    // MoveLast comes before RecordCount as DAO programs do it: there the count of a dynaset is
    // complete only once its last record has been visited.
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3);
    // Field names are found without regard to case, and with or without the table name in front.
    EXPECT_EQ(rs->Fields("GROUPID").toInt(), 3);
    EXPECT_EQ(rs->Fields("groupi.groupname").toString(), QStringLiteral("третья"));
    rs->MoveNext();
    EXPECT_TRUE(rs->atEOF());
    // Stepping past the last row is allowed and sets atEOF. Only what follows is an error: there
    // is no row to read a field from, and no further row to move to.
    EXPECT_EQ(errorOf([&] { rs->Fields("groupid"); }), store::err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), store::err::NoCurrentRecord);
    rs->MoveFirst();
    EXPECT_EQ(errorOf([&] { rs->Fields("nosuch"); }), store::err::ItemNotFound);
    rs->MoveNext();
    // The result is indexed by field first and row second, as in DAO. Five rows were asked for
    // from row 2 of 3, so two come back: rows[0] holds the ids 2 and 3, and rows[1] the names. The
    // recordset is then at the end, as if MoveNext had been called for each row.
    const auto rows = rs->GetRows(5);  // from the second row on
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[0].size(), 2);
    EXPECT_EQ(rows[0][0].toInt(), 2);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("третья"));
    EXPECT_TRUE(rs->atEOF());
    rs->MoveFirst();
    const auto all = rs->GetRows(1000);
    EXPECT_EQ(all[0], (QVector<QVariant>{1, 2, 3}));

    auto none =
        db->OpenRecordset(QStringLiteral("select groupid from groupi where groupid = 99"), store::dbOpenSnapshot);
    // With no rows both ends are reported at once, and MoveFirst is an error. Callers have to test
    // atEOF before they move or read.
    EXPECT_TRUE(none->atEOF() && none->atBOF());
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_EQ(errorOf([&] { none->MoveFirst(); }), store::err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { none->Fields("groupid"); }), store::err::NoCurrentRecord);
}

TEST_F(Engine, RowReaderReadsEachValueAsFieldsReadsIt) {
    // as another program may have written them: -1 for true, a number in a text column, empties
    raw(test32(),
        QStringLiteral("insert into voprosi (voprosid, scenarioid, vopros, numvopr, pometka, tipotvet) values "
                       "(1, 1, 'первый', 10, -1, 3), (2, 1, 42, NULL, 0, NULL), (3, 2, NULL, 7, 1, 1)"));
    auto db = open(test32());
    const QString sql = QStringLiteral(
        "select voprosid, vopros, numvopr, pometka, tipotvet from voprosi where scenarioid = ? order by voprosid");
    QStringList got;
    // ReadRows hands each row to the callback and returns the number of rows, here 2 because the
    // third belongs to another scenario. In the second row 42 is read as text, and the empty
    // numvopr and tipotvet are read as 0; only isNull tells an empty column from a real 0. In the
    // first row -1 counts as true.
    const int n = db->ReadRows(sql, {1}, [&](const store::RowReader& r) {
        got << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(r.integer(0))
                   .arg(r.text(1))
                   .arg(r.integer(2))
                   .arg(r.yesNo(3))
                   .arg(r.isNull(4))
                   .arg(r.integer(4));
    });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(got, (QStringList{QStringLiteral("1 первый 10 1 0 3"), QStringLiteral("2 42 0 0 1 0")}));
    // value() is what a recordset's Fields gives
    auto rs = db->OpenRecordset(sql, store::dbOpenSnapshot, 0, {1});
    db->ReadRows(sql, {1}, [&](const store::RowReader& r) {
        // The recordset runs beside the reader over the same query and moves on once per callback,
        // so both are on the same row at each comparison.
        for (int f = 0; f < r.FieldCount(); ++f) EXPECT_EQ(r.value(f), rs->Fields(f)) << f;
        rs->MoveNext();
    });
    // The query has five columns, numbered 0 to 4. The error is raised inside the callback and
    // must come out of ReadRows unchanged.
    EXPECT_EQ(errorOf([&] { db->ReadRows(sql, {1}, [](const store::RowReader& r) { r.integer(5); }); }),
              store::err::ItemNotFound);
    EXPECT_EQ(
        errorOf([&] { db->ReadRows(QStringLiteral("select * from nosuch"), {}, [](const store::RowReader&) {}); }),
        3078);
    // a reading broken off by its caller keeps no snapshot open: a full checkpoint, which waits
    // for every reader, passes at once
    EXPECT_ANY_THROW(db->ReadRows(sql, {1}, [](const store::RowReader&) { throw std::runtime_error("stop"); }));
    // This write adds to the WAL after the broken-off reading. A statement left open there would
    // hold an older snapshot, and the truncating checkpoint, made without a busy timeout, would
    // answer SQLITE_BUSY.
    raw(test32(), QStringLiteral("update voprosi set numvopr = 11 where voprosid = 1"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(test32().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
}

// SQLite has no types for dates, times or yes/no values, so the file holds them as texts and
// integers. The engine has to go by the type the column was declared with to give back QDate,
// QTime, QDateTime or bool.
TEST_F(Engine, ValuesReadByDeclaredType) {
    raw(test32(),
        QStringLiteral("insert into scenarii (scenarioid, scenario, datesozd, naprav, indik, timescen, tipnum) values "
                       "(7, 'Тест', '2004-12-31', 1, 0, '00:45:00', 3000000000);"
                       "insert into prava_scen values (7, 1, '2026-12-22 09:00:00', NULL);"
                       "insert into oprosi (oprosid, procent) values (1, 66.666671752929688);"));
    raw(voprpici(), QStringLiteral("insert into voprpici values (5, x'00ff10')"));
    auto db = open(test32());
    auto rs = db->OpenRecordset(QStringLiteral(
        "select scenario, datesozd, naprav, indik, timescen, tipnum, scenauthor, scenarioid from scenarii"));
    EXPECT_EQ(rs->Fields("scenario"), QVariant(QStringLiteral("Тест")));
    EXPECT_EQ(rs->Fields("datesozd"), QVariant(QDate(2004, 12, 31)));
    EXPECT_EQ(rs->Fields("naprav"), QVariant(true));
    EXPECT_EQ(rs->Fields("indik"), QVariant(false));
    EXPECT_EQ(rs->Fields("timescen"), QVariant(QTime(0, 45, 0)));
    // 3000000000 is above 2147483647, the largest 32-bit value, so it must not be cut to an int;
    // the small id two checks below still comes as a plain int.
    EXPECT_EQ(rs->Fields("tipnum").toLongLong(), 3000000000LL);
    EXPECT_FALSE(rs->Fields("scenauthor").isValid());  // an empty column is an empty value
    EXPECT_EQ(rs->Fields("scenarioid").typeId(), QMetaType::Int);
    auto pr = db->OpenRecordset(QStringLiteral("select date1, date2 from prava_scen"));
    EXPECT_EQ(pr->Fields("date1"), QVariant(QDateTime(QDate(2026, 12, 22), QTime(9, 0))));
    EXPECT_FALSE(pr->Fields("date2").isValid());
    auto op = db->OpenRecordset(QStringLiteral("select procent, count (*) as n from oprosi"));
    // The stored 66.666671752929688 is 66.66667 as a single-precision number widened to double, so
    // the comparison is exact and needs no tolerance.
    EXPECT_EQ(op->Fields("procent").toDouble(), double(66.66667f));
    EXPECT_EQ(op->Fields("n"), QVariant(1));
    auto pic = open(voprpici(), true)
                   ->OpenRecordset(QStringLiteral("select voprpici.voprpic from voprpici where voprpici.voprosid=5"),
                                   store::dbOpenSnapshot, store::dbReadOnly);
    // The length is given because the first byte is zero; without it QByteArray would stop there
    // and the expected value would be empty.
    EXPECT_EQ(pic->Fields("voprpic"), QVariant(QByteArray("\x00\xff\x10", 3)));
}

// Jet's typed conversion: the value lands with its column's type, or the statement fails 3464.
TEST_F(Engine, ValuesConvertedToTheColumnTypeOnWrite) {
    raw(test32(), QStringLiteral("insert into oprosi (oprosid) values (1)"));
    auto db = open(test32());
    struct Case {
        const char* column;
        const char* value;   // as written in the statement
        const char* stored;  // type|value in the file, or empty for error 3464
    };
    // Times are padded to two digits, and 25 hours is no time. A date literal has the month first,
    // a date in a string the day first, and 31 February is refused. Numbers in strings use a
    // decimal comma, and -2.5 written to a text column gets one too. Halves round to the even
    // number: 2.5 gives 2 and 3.5 gives 4. An empty string is no number and fails; it does not
    // become NULL.
    const Case cases[] = {
        {"timeend", "'0:01:23'", "text|00:01:23"},
        {"timeend", "'9:05:03'", "text|09:05:03"},
        {"timeend", "'25:00:00'", ""},
        {"timeend", "'abc'", ""},
        {"procent", "'75'", "integer|75"},
        {"procent", "csng( '66,66667')", "real|66.6666717529297"},
        {"procent", "'66,66667'", "real|66.6666717529297"},
        {"procent", "12.5", "real|12.5"},
        {"procent", "'много'", ""},
        {"zachet", "12", "text|12"},
        {"zachet", "'Зачет'", "text|Зачет"},
        {"zachet", "-2.5", "text|-2,5"},
        {"datebegin", "#12/31/2004#", "text|2004-12-31"},
        {"datebegin", "'22.12.2026'", "text|2026-12-22"},
        {"datebegin", "'31.02.2026'", ""},
        {"nvopr", "'12'", "integer|12"},
        {"nvopr", "2.5", "integer|2"},
        {"nvopr", "3.5", "integer|4"},
        {"nvopr", "'десять'", ""},
        {"nvopr", "''", ""},
        {"npravil", "True", "integer|1"},
        {"ocenka", "NULL", "null|"},
    };
    for (const Case& c : cases) {
        // The column is emptied before each case, so "null|" after a failed statement proves that
        // nothing was written and is not left over from the case before.
        db->Execute(QStringLiteral("update oprosi set oprosi.%1=NULL where oprosid=1").arg(QLatin1String(c.column)));
        const QString sql = QStringLiteral("update oprosi set oprosi.%1=%2 where oprosi.oprosid=1")
                                .arg(QLatin1String(c.column), QString::fromUtf8(c.value));
        const int e = errorOf([&] { db->Execute(sql); });
        const QString now = stored(test32(), QStringLiteral("select %1 from oprosi").arg(QLatin1String(c.column)));
        if (*c.stored) {
            EXPECT_EQ(e, 0) << sql.toStdString();
            EXPECT_EQ(now, QString::fromUtf8(c.stored)) << sql.toStdString();
        } else {
            EXPECT_EQ(e, store::err::TypeMismatch) << sql.toStdString();
            EXPECT_EQ(now, QStringLiteral("null|")) << sql.toStdString();
        }
    }
    // bound values are converted the same way
    db->Execute(
        QStringLiteral(
            "insert into oprosi (scenarioid, datebegin, timebegin, ncomputer, zachet) values (?, ?, ?, ?, ?)"),
        0, {QStringLiteral("3"), QDate(2026, 12, 22), QStringLiteral("0:00:05"), QStringLiteral("o'hara; drop"), 5});
    // oprosid was not given, so the new row got 2, after the 1 inserted at the start. The checks
    // that follow show each value in its column's type: the string "3" as an integer, the number 5
    // as text, and the quote and semicolon kept as plain characters of a bound value.
    EXPECT_EQ(stored(test32(), "select timebegin from oprosi where oprosid=2"), QStringLiteral("text|00:00:05"));
    EXPECT_EQ(stored(test32(), "select scenarioid from oprosi where oprosid=2"), QStringLiteral("integer|3"));
    EXPECT_EQ(stored(test32(), "select datebegin from oprosi where oprosid=2"), QStringLiteral("text|2026-12-22"));
    EXPECT_EQ(stored(test32(), "select ncomputer from oprosi where oprosid=2"), QStringLiteral("text|o'hara; drop"));
    EXPECT_EQ(stored(test32(), "select zachet from oprosi where oprosid=2"), QStringLiteral("text|5"));
    // bound texts arrive whole, short and long, plain and not
    for (const QString& t : {QString(), QStringLiteral("Зачет"), QStringLiteral("a'b\"c;"), QString(64, u'x'),
                             QString(65, u'y'), QString(63, u'z') + QStringLiteral("ё"), QStringLiteral("РМ-01 ok")}) {
        // An empty QString must arrive as an empty text and not as NULL. The lengths lie around
        // 64, and 63 letters with one ё make 64 characters but 65 bytes in UTF-8, so a count of
        // characters taken for bytes would cut the last letter.
        db->Execute(QStringLiteral("update oprosi set zachet=? where oprosid=2"), 0, {t});
        EXPECT_EQ(stored(test32(), "select zachet from oprosi where oprosid=2"), QStringLiteral("text|") + t);
    }
    EXPECT_EQ(errorOf([&] {
                  db->Execute(QStringLiteral("insert into oprosi (scenarioid, timebegin) values (?, ?)"), 0,
                              {1, QStringLiteral("полдень")});
              }),
              store::err::TypeMismatch);
    // The two rows from before: the insert with the bad time fails as a whole, though its first
    // value was fine.
    EXPECT_EQ(stored(test32(), "select count(*) from oprosi"), QStringLiteral("integer|2"));
}

TEST_F(Engine, WorkspaceTransactionsCoverEveryDatabaseWritten) {
    auto& ws = DBEngine::instance().Workspaces(0);
    auto db = open(test32());
    auto db1 = open(otveti());
    ws.BeginTrans();
    db->Execute(QStringLiteral("insert into oprosi (scenarioid) values (1)"));
    db1->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 1, 2)"));
    // Inside the transaction the connection sees its own uncommitted row. The reads after the
    // rollback go to the files past the engine and find nothing in either.
    EXPECT_EQ(db1->OpenRecordset(QStringLiteral("select count (*) as n from otveti"))->Fields("n").toInt(), 1);
    ws.Rollback();
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|0"));
    EXPECT_EQ(stored(test32(), "select count(*) from oprosi"), QStringLiteral("integer|0"));

    ws.BeginTrans();
    db->Execute(QStringLiteral("insert into oprosi (scenarioid) values (1)"));
    db1->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 1, 2)"));
    ws.CommitTrans(store::dbForceOSFlush);
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|1"));
    EXPECT_EQ(stored(test32(), "select count(*) from oprosi"), QStringLiteral("integer|1"));

    // A failed first write of a transaction does not keep the write lock from others.
    ws.BeginTrans();
    EXPECT_EQ(errorOf([&] { db1->Execute(QStringLiteral("insert into otveti (oprosid, itog) values (1, 'x')")); }),
              store::err::TypeMismatch);
    // Another program writes to the same file while the workspace's transaction is still open.
    // This succeeds only if the failed insert has left no write lock. The count of 3 at the end is
    // the row committed earlier, this one, and the one the transaction then adds.
    raw(otveti(), QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (2, 2, 1)"));
    db1->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 2, 1)"));
    ws.CommitTrans();
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|3"));
}

// The guard: what it began is rolled back unless committed, an error leaving the scope included;
// a transaction it did not begin is left to its owner.
TEST_F(Engine, TransactionGuardRollsBackUnlessCommitted) {
    auto& ws = DBEngine::instance().Workspaces(0);
    auto db = open(test32());
    try {
        // Creating the guard begins nothing; begin() does. When the error leaves the block, the
        // guard's destructor runs before the catch, so the workspace is already out of its
        // transaction when it is checked.
        store::Transaction tr(ws);
        tr.begin();
        db->Execute(QStringLiteral("insert into oprosi (scenarioid) values (1)"));
        throw platform::Error(1, QStringLiteral("прервано"));
    } catch (const platform::Error&) {}
    EXPECT_FALSE(ws.inTransaction());
    EXPECT_EQ(stored(test32(), "select count(*) from oprosi"), QStringLiteral("integer|0"));

    ws.BeginTrans();
    {
        store::Transaction inner(ws);  // begins nothing: the write joins the open transaction
        db->Execute(QStringLiteral("insert into oprosi (scenarioid) values (2)"));
        // commit() on a guard that began nothing does nothing to the workspace, so the outer
        // transaction is still open afterwards and its owner commits it.
        inner.commit();
    }
    EXPECT_TRUE(ws.inTransaction());
    ws.CommitTrans();

    {
        store::Transaction tr(ws);
        tr.begin();
        db->Execute(QStringLiteral("insert into oprosi (scenarioid) values (3)"));
        tr.commit();
        EXPECT_FALSE(tr.open());
    }
    // The 1 was rolled back with the thrown error; the 2 came in through the outer transaction and
    // the 3 through the guard's own commit.
    EXPECT_EQ(stored(test32(), "select group_concat(scenarioid) from oprosi"), QStringLiteral("text|2,3"));
}

// The one value of a counting or summing query: no row and an empty sum are 0, a sum keeps 64 bits.
TEST_F(Engine, FirstOrZeroReadsTheOneValueOfAQuery) {
    auto db = open(otveti());
    const QString sum = QStringLiteral("select sum (otveti.reserv) as asitog from otveti where otveti.oprosid=?");
    // A sum over no rows still gives one row, holding NULL, while the query after it gives no row
    // at all. Both must come out as 0.
    EXPECT_EQ(store::firstOrZero(*db, sum, QStringLiteral("asitog"), {1}), 0);
    EXPECT_EQ(store::firstOrZero(*db, QStringLiteral("select otveti.itog from otveti where otveti.oprosid=?"),
                                 QStringLiteral("itog"), {1}),
              0);
    db->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog, reserv) values (1, 1, 1, 2147483647)"));
    db->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog, reserv) values (1, 2, 1, 2147483647)"));
    // Twice 2147483647 is 4294967294, which does not fit in 32 signed bits.
    EXPECT_EQ(store::firstOrZero(*db, sum, QStringLiteral("asitog"), {1}), 4294967294LL);
}

// When SQLite gives a transaction up by itself (a failing disk does that; so does a conflict
// clause of ROLLBACK), the writes that had succeeded are done again before the next write and
// the commit: a retried commit never reports success for work it lost.
TEST_F(Engine, TransactionGivenUpBySqliteIsDoneAgain) {
    auto& ws = DBEngine::instance().Workspaces(0);
    auto db = open(test32());
    ws.BeginTrans();
    db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (1, 'первая')"));
    EXPECT_EQ(errorOf([&] {
                  db->Execute(QStringLiteral("insert or rollback into prertext (prerivan, text) values (1, 'x')"));
              }),
              3022);
    EXPECT_EQ(stored(test32(), "select count(*) from groupi"), QStringLiteral("integer|0"));  // given up
    ws.CommitTrans(store::dbForceOSFlush);
    EXPECT_EQ(stored(test32(), "select group_concat(groupname) from groupi"), QStringLiteral("text|первая"));

    ws.BeginTrans();
    db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (2, 'вторая')"));
    EXPECT_NE(errorOf([&] {
                  db->Execute(QStringLiteral("insert or rollback into prertext (prerivan, text) values (1, 'x')"));
              }),
              0);
    db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (3, 'третья')"));
    ws.CommitTrans();
    EXPECT_EQ(stored(test32(), "select group_concat(groupid) from groupi"), QStringLiteral("text|1,2,3"));

    ws.BeginTrans();
    db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (4, 'четвертая')"));
    EXPECT_NE(errorOf([&] {
                  db->Execute(QStringLiteral("insert or rollback into prertext (prerivan, text) values (1, 'x')"));
              }),
              0);
    ws.Rollback();  // and a rollback forgets what was lost
    ws.BeginTrans();
    ws.CommitTrans();
    EXPECT_EQ(stored(test32(), "select count(*) from groupi"), QStringLiteral("integer|3"));

    // a write that fails when it is done again (another workstation took its key meanwhile)
    // fails the commit with nothing of the transaction written; the next try does it all again
    ws.BeginTrans();
    db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (5, 'пятая')"));
    db->Execute(QStringLiteral("insert into groupi (groupid, groupname) values (6, 'шестая')"));
    EXPECT_NE(errorOf([&] {
                  db->Execute(QStringLiteral("insert or rollback into prertext (prerivan, text) values (1, 'x')"));
              }),
              0);
    raw(test32(), QStringLiteral("insert into groupi values (6, 'чужая')"));
    EXPECT_EQ(errorOf([&] { ws.CommitTrans(); }), 3022);
    EXPECT_EQ(stored(test32(), "select count(*) from groupi where groupid = 5"), QStringLiteral("integer|0"));
    raw(test32(), QStringLiteral("delete from groupi where groupid = 6"));
    ws.CommitTrans();
    EXPECT_EQ(stored(test32(), "select group_concat(groupname) from groupi where groupid > 4"),
              QStringLiteral("text|пятая,шестая"));
}

TEST_F(Engine, TableDefsAddMissingColumnsOnce) {
    // The table is made again with two columns only, as a file from before nvoprreal was added
    // would have it.
    raw(test32(),
        QStringLiteral("drop table oprosi; create table oprosi (oprosid INTEGER PRIMARY KEY, scenarioid INTEGER)"));
    auto db = open(test32());
    store::TableDef t = db->TableDefs(QStringLiteral("oprosi"));
    ASSERT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.FieldName(1), QStringLiteral("scenarioid"));
    t.AppendField(QStringLiteral("nvoprreal"), store::dbLong);
    // another workstation added the same column meanwhile: nothing happens, no error
    store::TableDef stale = db->TableDefs(QStringLiteral("oprosi"));
    EXPECT_EQ(stale.FieldCount(), 3);
    // t was read before the first append. Adding the column again must be harmless, since several
    // programs may bring the same file up to date at once.
    t.AppendField(QStringLiteral("nvoprreal"), store::dbLong);
    EXPECT_EQ(db->TableDefs(QStringLiteral("oprosi")).FieldCount(), 3);
    db->Execute(QStringLiteral("update oprosi set oprosi.nvoprreal='4'"));
    db->Execute(QStringLiteral("insert into oprosi (scenarioid, nvoprreal) values (1, '4')"));
    // The handle was open before the column existed, yet it must know the new column's type: the
    // string '4' is stored as an integer.
    EXPECT_EQ(stored(test32(), "select nvoprreal from oprosi"), QStringLiteral("integer|4"));
    EXPECT_EQ(errorOf([&] { db->TableDefs(QStringLiteral("nosuch")); }), store::err::ItemNotFound);
}

// The tables are read once and kept; a column another workstation added since is found when a
// write names it, and the value is converted to its type as for any column.
TEST_F(Engine, ColumnAddedByAnotherWorkstationIsWrittenByItsType) {
    raw(test32(), QStringLiteral("insert into groupi values (1, 'гости')"));
    auto db = open(test32());
    EXPECT_EQ(db->Execute(QStringLiteral("update groupi set groupi.groupname='a' where groupid=1")), 1);
    raw(test32(), QStringLiteral("alter table groupi add column pauza TIME"));
    EXPECT_EQ(db->Execute(QStringLiteral("update groupi set groupi.pauza='0:01:23' where groupid=1")), 1);
    EXPECT_EQ(stored(test32(), "select pauza from groupi"), QStringLiteral("text|00:01:23"));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("select pauza from groupi"))->Fields(0), QVariant(QTime(0, 1, 23)));
}

TEST_F(Engine, ClosedHandleIsAnErrorNotACrash) {
    auto db = open(test32());
    db->Close();
    EXPECT_NE(errorOf([&] { db->OpenRecordset(QStringLiteral("select * from groupi")); }), 0);
    // Closing the workspace does not finish it: the next open through it works again.
    DBEngine::instance().Workspaces(0).Close();
    EXPECT_EQ(errorOf([&] { open(test32()); }), 0);
}

// ---- data directories and accounts --------------------------------------------------------

TEST_F(Engine, DataDirectoryHasTheSchemaAndKeepsWhatIsThere) {
    EXPECT_EQ(stored(test32(), "select group_concat(prerivan || '=' || text, ';') from prertext"),
              QStringLiteral("text|0=в процессе;1=завершен;2=истекло время;3=прерван;4=досрочно завершен"));
    for (const QString& f : {test32(), otveti(), voprpici(), file("velmor32.mdw")})
        EXPECT_EQ(stored(f, "select version from zorvet_meta"), QStringLiteral("integer|1")) << f.toStdString();
    EXPECT_EQ(stored(test32(), "pragma journal_mode"), QStringLiteral("text|wal"));
    EXPECT_EQ(open(test32())->journalMode(), QStringLiteral("wal"));
    // Creation gives otveti one index besides the table itself.
    EXPECT_EQ(stored(otveti(), "select count(*) from pragma_index_list('otveti')"), QStringLiteral("integer|1"));

    raw(test32(), QStringLiteral("insert into groupi values (1, 'гости')"));
    // Creating over existing data files is refused with 3204, and the row just added shows that
    // they were not touched.
    EXPECT_EQ(errorOf([&] { store::createDataFiles(dir, kAccount, kPassword, QStringLiteral("wal")); }), 3204);
    EXPECT_EQ(stored(test32(), "select groupname from groupi"), QStringLiteral("text|гости"));
    // A journal mode that is not accepted has to be refused before the first file is made, so no
    // half-made directory is left.
    EXPECT_NE(
        errorOf([&] { store::createDataFiles(tmp.path() + "/other", kAccount, kPassword, QStringLiteral("memory")); }),
        0);
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/other/test32.mdb"));

    // the attempt identifier is never given twice
    raw(test32(), QStringLiteral("insert into oprosi (scenarioid) values (1); delete from oprosi; insert into oprosi "
                                 "(scenarioid) values (1)"));
    // The first row got 1 and was deleted. A plain SQLite integer key would give 1 again in the
    // emptied table, and a new attempt could then be taken for the old one.
    EXPECT_EQ(stored(test32(), "select oprosid from oprosi"), QStringLiteral("integer|2"));
}

TEST_F(Engine, WorkgroupKeepsHashesNotPasswords) {
    const QString mdw = file("velmor32.mdw");
    EXPECT_EQ(store::accountNames(mdw), QStringList{kAccount});
    EXPECT_TRUE(store::verifyAccount(mdw, kAccount, kPassword));
    // Passwords are compared exactly: a trailing space makes another password, and further down a
    // capital letter does too.
    EXPECT_FALSE(store::verifyAccount(mdw, kAccount, kPassword + QLatin1Char(' ')));
    store::addAccount(mdw, QStringLiteral("второй"), QString());
    EXPECT_TRUE(store::verifyAccount(mdw, QStringLiteral("второй"), QString()));
    // Adding an account that exists sets its password anew. The number of accounts stays 2.
    store::addAccount(mdw, kAccount, QStringLiteral("новый"));
    EXPECT_TRUE(store::verifyAccount(mdw, kAccount, QStringLiteral("новый")));
    EXPECT_EQ(store::accountNames(mdw).size(), 2);
    QFile f(mdw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The raw bytes of the file are searched, so a password left in a freed page would be found
    // too, the replaced one included.
    EXPECT_FALSE(bytes.contains(QStringLiteral("новый").toUtf8()));
    EXPECT_FALSE(bytes.contains(kPassword.toUtf8()));
    EXPECT_TRUE(bytes.contains("$argon2id$"));
    // A missing workgroup file is an error of its own and not a plain "no", so it is not taken for
    // a wrong password.
    EXPECT_EQ(errorOf([&] { store::verifyAccount(file("none.mdw"), kAccount, kPassword); }), 3028);

    const QString h = store::passwordHash(QStringLiteral("пароль"));
    EXPECT_TRUE(store::isPasswordHash(h));
    EXPECT_TRUE(store::passwordMatches(h, QStringLiteral("пароль")));
    EXPECT_FALSE(store::passwordMatches(h, QStringLiteral("Пароль")));
    // Text that is not a hash matches nothing, not even the same text; otherwise a password stored
    // in the clear would work as one.
    EXPECT_FALSE(store::passwordMatches(QStringLiteral("пароль"), QStringLiteral("пароль")));
}

// A network probe that takes each path for a network one, so the refusal can be tested on a local
// disk.
bool alwaysNetwork(const QString&) { return true; }

// WAL needs memory shared between the processes using the file, which works on one machine only.
// On a network filesystem the engine therefore refuses a WAL database, while one with the delete
// journal opens and can be written.
TEST_F(Engine, WalDirectoryOnANetworkFilesystemIsRefused) {
    const QString shared = tmp.path() + QStringLiteral("/shared");
    store::createDataFiles(shared, kAccount, kPassword, QStringLiteral("delete"));
    store::DBEngine::instance().setNetworkProbe(alwaysNetwork);
    // The results are collected first and checked only after the probe is taken off again. The
    // engine instance outlives this test, and a probe left on it would make later tests fail to
    // open their WAL files.
    const int walOpen = errorOf([&] { open(test32()); });
    const int deleteOpen =
        errorOf([&] { open(shared + "/test32.mdb")->Execute(QStringLiteral("insert into groupi values (1, 'a')")); });
    const int walCreate = errorOf([&] {
        store::createDataFiles(tmp.path() + "/net", kAccount, kPassword, QStringLiteral("wal"), alwaysNetwork);
    });
    store::DBEngine::instance().setNetworkProbe(nullptr);
    EXPECT_EQ(walOpen, store::err::NetworkWal);
    EXPECT_EQ(deleteOpen, 0);
    EXPECT_EQ(walCreate, store::err::NetworkWal);
    EXPECT_EQ(stored(shared + "/test32.mdb", "pragma journal_mode"), QStringLiteral("text|delete"));
    EXPECT_EQ(open(shared + "/otveti.mdb")->journalMode(), QStringLiteral("delete"));
    EXPECT_FALSE(store::isNetworkFilesystem(dir));  // the test directory is local
}

TEST_F(Engine, EachEngineKeepsItsOwnClockConnectionsAndProbe) {
    if (server) GTEST_SKIP() << "the data files' connections";
    // The clock is declared before the engine that keeps a pointer to it, so it is destroyed after
    // that engine.
    platform::TestClock otherClock{QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5))};
    store::DBEngine other;
    other.setSystemDB(file("velmor32.mdw"));
    other.setDefaultUser(kAccount);
    other.setDefaultPassword(kPassword);
    other.setClock(&otherClock);
    other.setFormats(&formats);
    const QString now = QStringLiteral("select Now() as n from prertext");
    auto nowOf = [&](store::Database& db) { return db.OpenRecordset(now)->Fields(0).toString(); };

    // The program's engine reads its clock; its connection is kept beneath the closed handle.
    auto mine = open(test32());
    EXPECT_TRUE(nowOf(*mine).startsWith(QStringLiteral("2026-12-22"))) << nowOf(*mine).toStdString();
    // Closing leaves a connection to this file in the program's engine. If kept connections were
    // shared between engines, the next open would get it and Now would read 2026, not 2030.
    mine->Close();
    // Another engine opens the same file on a connection of its own, whose Now is its clock.
    auto theirs = other.Workspaces(0).OpenDatabase(test32());
    EXPECT_EQ(&theirs->engine(), &other);
    EXPECT_EQ(&theirs->workspace(), &other.Workspaces(0));
    EXPECT_TRUE(nowOf(*theirs).startsWith(QStringLiteral("2030-01-02"))) << nowOf(*theirs).toStdString();
    EXPECT_TRUE(nowOf(*open(test32())).startsWith(QStringLiteral("2026-12-22")));
    // A probe set on one engine is that engine's alone.
    other.setNetworkProbe(alwaysNetwork);
    EXPECT_EQ(errorOf([&] { other.Workspaces(0).OpenDatabase(otveti()); }), store::err::NetworkWal);
    EXPECT_EQ(errorOf([&] { open(otveti()); }), 0);
    theirs.reset();
    other.reset();
}

// ---- Russian order ------------------------------------------------------------------------

TEST(RussianOrder, DictionaryOrderCaseInsensitiveWithYoAsYe) {
    // Case is ignored between different words and ё sorts with е, but the order is strict: еж, Еж
    // and Ёж differ only in that and still have fixed places. A word comes before its own
    // extensions, a space before a letter (Иванов Пётр before Иванова), and й is a letter of its
    // own after и. Digits come before Latin letters, and those before Cyrillic.
    const QStringList expected = {
        QStringLiteral(""),       QStringLiteral("12"),          QStringLiteral("Adams"),
        QStringLiteral("baker"),  QStringLiteral("абакумов"),    QStringLiteral("Абрамов"),
        QStringLiteral("Егоров"), QStringLiteral("еж"),          QStringLiteral("Еж"),
        QStringLiteral("Ёж"),     QStringLiteral("Ежов"),        QStringLiteral("Елисеев"),
        QStringLiteral("ёлкин"),  QStringLiteral("Ёлкина"),      QStringLiteral("Жуков"),
        QStringLiteral("Иванов"), QStringLiteral("Иванов Пётр"), QStringLiteral("Иванова"),
        QStringLiteral("Ильин"),  QStringLiteral("Йорк"),        QStringLiteral("Эмин"),
        QStringLiteral("Юрьев"),  QStringLiteral("яковлев"),     QStringLiteral("Якушев"),
    };
    QStringList shuffled = expected;
    // Reversing and turning the list by 7 gives a start that is out of order but the same on each
    // run, so a failure can be repeated.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(),
              [](const QString& a, const QString& b) { return store::compareRussian(a, b) < 0; });
    EXPECT_EQ(shuffled, expected);
    // Each pair of neighbours is compared both ways in UTF-8: the second comparison function must
    // agree with the first and change sign when its arguments are swapped, or a sort built on it
    // could not be trusted to end in this order.
    for (int i = 0; i + 1 < expected.size(); ++i) {
        const QByteArray a = expected[i].toUtf8(), b = expected[i + 1].toUtf8();
        EXPECT_LT(store::compareRussianUtf8(a.constData(), int(a.size()), b.constData(), int(b.size())), 0) << i;
        EXPECT_GT(store::compareRussianUtf8(b.constData(), int(b.size()), a.constData(), int(a.size())), 0) << i;
    }
    EXPECT_EQ(store::compareRussian(u"Ёж", u"Ёж"), 0);
}

// Translating a statement reads the schema (a table's columns, once a connection) of the tables
// it names, not of the names of its columns or its SQL words: the test screen's statements on a
// fresh connection read one table each. A yes/no column named without its table still takes its
// type from the tables the statement names.
TEST_F(Engine, TranslationReadsTheSchemaOfTheTablesNamedOnly) {
    raw(test32(), QStringLiteral("insert into voprosi (voprosid, scenarioid, pometka, numvopr) values "
                                 "(1, 5, -1, 2), (2, 5, 0, 1), (3, 5, 1, 3)"));
    auto db = open(test32());
    QStringList reads;
    db->traceStatements([&](const QString& s) {
        if (s.contains(QLatin1String("pragma_table_info"))) reads << s;
    });
    auto rs = db->OpenRecordset(QStringLiteral(
        "select voprosi.voprosid, voprosi.numvopr from voprosi where voprosi.scenarioID=5 and "
        "voprosi.pometka=True and (voprosi.voprosid=1 or voprosi.voprosid=3)  order by voprosi.numvopr"));
    EXPECT_EQ(reads.size(), 1) << reads.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rs->RecordCount(), 2);
    rs = db->OpenRecordset(QStringLiteral("select voprosid from voprosi where pometka=True order by numvopr"));
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2) << "pometka -1 and 1 are both true";
    db->traceStatements({});
}

}  // namespace

// A directory deleted with the companions of its files left behind, and made again: the new
// files get nothing of the old ones.
TEST(DataDirectory, CreateRemovesLeftoversOfDeletedFilesSoNoOldAnswersComeBack) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/data");
    store::createDataFiles(dir, QStringLiteral("zorvetadmin"), QStringLiteral("p"), QStringLiteral("wal"));
    const QString otveti = dir + QStringLiteral("/otveti.mdb");
    auto exec = [](sqlite3* db, const char* sql) {
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    // Answers committed and still in the WAL (no checkpoint yet), as a running workstation has them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(otveti.toUtf8().constData(), &db), SQLITE_OK);
    // Without automatic checkpoints the three answers stay in the WAL and are not moved into the
    // database file.
    exec(db, "PRAGMA wal_autocheckpoint=0");
    exec(db, "INSERT INTO otveti (oprosid, voprosid, itog) VALUES (7, 1, 1), (7, 2, 0), (7, 3, 1)");
    const QString saved = tmp.path() + QStringLiteral("/wal");
    // The copy is taken while the connection is open. Closing the last connection would checkpoint
    // the WAL and delete it.
    ASSERT_TRUE(QFile::copy(otveti + QStringLiteral("-wal"), saved));
    sqlite3_close(db);
    // The directory deleted, and the WAL (and other companions, in any spelling) left behind.
    for (const char* f : {"test32.mdb", "otveti.mdb", "voprpici.mdb", "velmor32.mdw"}) QFile::remove(dir + "/" + f);
    // The WAL is genuine and holds the three answers. SQLite finds a WAL by its name, so beside a
    // new otveti.mdb it could be taken for that file's own.
    ASSERT_TRUE(QFile::copy(saved, otveti + QStringLiteral("-wal")));
    const QStringList leftovers = {otveti + QStringLiteral("-wal"), dir + QStringLiteral("/TEST32.MDB-journal"),
                                   dir + QStringLiteral("/velmor32.mdw-journal"),
                                   dir + QStringLiteral("/voprpici.mdb-shm")};
    // The first entry is the real WAL already put back; the others get filler, as only their names
    // matter. The upper-case one shows that names are matched without regard to case.
    for (const QString& f : leftovers.mid(1)) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'j'));
    }
    {
        QFile notes(dir + QStringLiteral("/notes.txt-wal"));  // kept: no data file's name
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not ours");
    }

    const QStringList removed =
        store::createDataFiles(dir, QStringLiteral("zorvetadmin"), QStringLiteral("p"), QStringLiteral("wal"));
    // Both lists are sorted because the order in which files are removed does not matter. The
    // comparison is exact, so a file removed beyond the four would show here as well.
    QStringList sortedRemoved = removed, sortedLeftovers = leftovers;
    sortedRemoved.sort();
    sortedLeftovers.sort();
    EXPECT_EQ(sortedRemoved, sortedLeftovers);
    for (const QString& f : leftovers) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/notes.txt-wal")));
    // No old answer came back.
    ASSERT_EQ(sqlite3_open(otveti.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM otveti", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The three old answers would give 3.
    EXPECT_EQ(sqlite3_column_int(st, 0), 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_TRUE(store::verifyAccount(dir + QStringLiteral("/velmor32.mdw"), QStringLiteral("zorvetadmin"),
                                     QStringLiteral("p")));
}

TEST(DataDirectory, ALeftoverThatCannotBeRemovedStopsTheCreation) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/data");
    // A directory in the place of a leftover's name: it cannot be removed as a file.
    QDir().mkpath(dir + QStringLiteral("/otveti.mdb-wal/x"));
    try {
        store::createDataFiles(dir, QStringLiteral("zorvetadmin"), QStringLiteral("p"), QStringLiteral("wal"));
        ADD_FAILURE() << "created beside a leftover";
    } catch (const platform::Error& e) {
        // The message has to name the full path, so that the user can remove the leftover by hand.
        EXPECT_TRUE(e.text().contains(dir + QStringLiteral("/otveti.mdb-wal"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("остался от удаленного файла данных"))) << e.text().toStdString();
    }
    // Creation must stop with none of the four files in place, not only without otveti.mdb, whose
    // leftover stood in the way.
    for (const char* f : {"test32.mdb", "otveti.mdb", "voprpici.mdb", "velmor32.mdw"})
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + f)) << f;
}
