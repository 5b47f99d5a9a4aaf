// Attempt creation without a window: the date literal, the points bounds of each assessment
// kind, the attempt row and its identifier, and what a cancelled creation leaves.
#include "choice/attempt.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "support/fixture.h"
#include <sqlite3.h>

using support::Env;
using namespace variable;

namespace {

// The time 23:59:59 goes into each case, so a literal that let the time through or rounded to the
// next day would fail. The cases fix the form: month before day, neither padded with a zero, the
// year padded to four digits (987 gives 0987).
TEST(Attempt, AmericanDate) {
    const std::pair<QDate, const char*> cases[] = {
        {QDate(2004, 3, 7), "#3/7/2004#"},
        {QDate(2004, 12, 31), "#12/31/2004#"},
        {QDate(2005, 1, 5), "#1/5/2005#"},
        {QDate(987, 10, 1), "#10/1/0987#"},
    };
    for (auto [d, lit] : cases) EXPECT_EQ(americandate(QDateTime(d, QTime(23, 59, 59))), QString::fromLatin1(lit));
}

// Turns a bare list of points into a question: options are numbered from 1 in list order, and an
// option counts as right when its points are above zero. {-1, 2} gives a wrong first option and a
// right second one; an empty list gives a question without options.
builder::QuestionSpec question(int kind, bool marked, std::initializer_list<int> pts) {
    QVector<builder::OptionSpec> options;
    for (int p : pts)
        options << builder::option(QStringLiteral("вариант %1").arg(options.size() + 1), options.size() + 1, p > 0, p);
    builder::QuestionSpec q = builder::question(kind, QStringLiteral("Вопрос"), options);
    q.pometka = marked;
    return q;
}

// Two marked single-answer questions {0, 1} and {-1, 2}, one unmarked multiple-answer question
// {1, 1, 0, -1}, and noise that must not count: an unmarked single-answer question and a test
// of another scenario.
int ratingTest(Env& env, int tipcon) {
    // The same spec serves both tests, so they share the assessment kind and only the scenario id
    // can keep the second test's points out of the sums.
    builder::TestSpec t;
    t.tipcon = tipcon;
    const int id = env.w().test(t);
    env.w().question(id, question(1, true, {0, 1}));
    env.w().question(id, question(1, true, {-1, 2}));
    env.w().question(id, question(2, false, {1, 1, 0, -1}));
    env.w().question(id, question(1, false, {7, -7}));
    env.w().question(id, question(3, true, {9}));
    const int other = env.w().test(t);
    env.w().question(other, question(2, true, {5, -5}));
    env.w().question(other, question(1, true, {5, -5}));
    return id;
}

// Opens whatever vardsn names at the moment of the call, so a test has to set up its Env first,
// and to call env.install() before this where it uses it.
std::shared_ptr<store::Database> testDb() { return store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn); }

// The bounds are returned through the globals varballmin and varballmax, so each case plants known
// values there first. 99 must be overwritten by the rating kinds; -3 and 8 must survive the mark
// and pass/fail kinds.
TEST(Attempt, PointsBoundsByKind) {
    Env env;
    const int rating = ratingTest(env, tipcon::Rating);
    builder::TestSpec plain;
    const int noOptions = env.w().test(plain);
    env.w().question(noOptions, question(1, true, {}));  // no options: max and min are empty
    env.w().question(noOptions, question(1, true, {3, -1}));
    const int empty = env.w().test(plain);  // no questions at all
    // Options worth the extremes of 32 bits: the bounds add up in 64 bits, never wrapped.
    const int extreme = env.w().test(plain);
    // Highest: one 2147483647 from each single-answer question and two from the multiple-answer
    // one, four in all. Lowest: one -2147483648 from each of the three. Both sums leave the range
    // of int, hence the LL constants in the table. The least int is written as a difference
    // because the literal 2147483648 does not fit int.
    for (int i = 0; i < 2; ++i) env.w().question(extreme, question(1, true, {2147483647, -2147483647 - 1}));
    env.w().question(extreme, question(2, false, {2147483647, 2147483647, -2147483647 - 1}));
    auto db = testDb();

    struct Case {
        int scenario, tipcon, numvop;
        qint64 startMin, startMax, min, max;
    };
    // numvop is 12 in the squares row and 10 elsewhere, so the maximum of 12 there can be traced
    // to the question count and not to the options' points.
    const Case cases[] = {
        {rating, tipcon::Rating, 10, 99, 99, -2, 5},         // 1 + 2 + (1 + 1); 0 + (-1) + (0 + (-1))
        {rating, tipcon::RatingPositive, 10, 99, 99, 0, 5},  // highest only
        {rating, tipcon::RatingSquares, 12, 99, 99, 0, 12},  // squares: 0 and varnumvop
        {rating, tipcon::Mark, 10, -3, 8, -3, 8},            // marks and pass/fail keep what the bounds held
        {rating, tipcon::PassFail, 10, -3, 8, -3, 8},
        {noOptions, tipcon::Rating, 10, 99, 99, -1, 3},  // empty aggregates add nothing
        {empty, tipcon::Rating, 10, 99, 99, 0, 0},
        {empty, tipcon::RatingPositive, 10, 99, 99, 0, 0},
        {extreme, tipcon::Rating, 10, 99, 99, -3 * 2147483648LL, 4 * 2147483647LL},
        {extreme, tipcon::RatingPositive, 10, 99, 99, 0, 4 * 2147483647LL},
    };
    for (const Case& c : cases) {
        // Reset on every pass: without this a case would start from the bounds left by the case
        // before it, and a kind that writes nothing could pass or fail by accident.
        varballmin = c.startMin;
        varballmax = c.startMax;
        attempt::pointsBounds(*db, c.scenario, c.tipcon, c.numvop);
        EXPECT_EQ(varballmin, c.min) << "kind " << c.tipcon << " test " << c.scenario;
        EXPECT_EQ(varballmax, c.max) << "kind " << c.tipcon << " test " << c.scenario;
    }
}

// The tests read these columns by index, so a new column belongs at the end. Ordering by oprosid
// puts the newest attempt last.
QVector<QVector<QVariant>> attempts(Env& env) {
    return env.w().select(QStringLiteral("test"),
                          QStringLiteral("SELECT oprosid, scenarioid, polsovatelid, prerivan, datebegin, timebegin, "
                                         "scentipcon, ncomputer, zachet FROM oprosi ORDER BY oprosid"));
}

// The row planted first has the same test, examinee and second as the new attempt and differs in
// computer and status. A lookup by the other columns alone could return its identifier, which the
// comparison of varopros with the second row would reveal.
TEST(Attempt, RecnewoprosWritesTheRowAndFindsItAgain) {
    Env env;
    const int g = env.w().group(QStringLiteral("Группа"));
    const int u = env.w().user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QString());
    const int scen = ratingTest(env, tipcon::Rating);
    // An older attempt of another test and one of another computer at the same second.
    env.w().insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                   {{QStringLiteral("scenarioid"), scen},
                    {QStringLiteral("polsovatelid"), u},
                    {QStringLiteral("prerivan"), prerivan::Finished},
                    {QStringLiteral("datebegin"), QDate(2026, 12, 22)},
                    {QStringLiteral("timebegin"), QTime(10, 0, 5)},
                    {QStringLiteral("ncomputer"), QStringLiteral("ДРУГОЙ'ПК")}});
    // The clock stands at exactly the second of the planted row, so the begin time cannot tell the
    // two attempts apart.
    env.clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 5)));
    varscenarioid = scen;
    varpolsovatelid = u;
    vartipcon = tipcon::Rating;
    // varballmax must reach the zachet column as "5", while varball and varnpravilnepol are
    // leftovers of an earlier attempt that creation must set back to zero.
    varballmax = 5;
    varball = 3.5f;
    varnpravilnepol = 4;
    varcomputername = QStringLiteral("КАБИНЕТ'12");  // an apostrophe cannot change the statement
    env.install();                                   // (on the database server: the rows so far go there)
    auto db = testDb();
    ASSERT_TRUE(recnewopros(env.s, *db));
    const auto rows = attempts(env);
    ASSERT_EQ(rows.size(), 2);
    const auto& r = rows[1];
    EXPECT_EQ(varopros, r[0].toInt());
    EXPECT_EQ(r[1].toInt(), scen);
    EXPECT_EQ(r[2].toInt(), u);
    EXPECT_EQ(r[3].toInt(), 0);
    EXPECT_EQ(r[4].toString(), QStringLiteral("2026-12-22"));
    EXPECT_EQ(r[5].toString(), QStringLiteral("10:00:05"));
    EXPECT_EQ(r[6].toInt(), 2);
    EXPECT_EQ(r[7].toString(), QStringLiteral("КАБИНЕТ'12"));
    EXPECT_EQ(r[8].toString(), QStringLiteral("5"));
    EXPECT_EQ(varball, 0.0f);
    EXPECT_EQ(varnpravilnepol, 0);
    EXPECT_EQ(varnow, env.clock.now());
    EXPECT_FALSE(store::DBEngine::instance().Workspaces(0).inTransaction());
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

// Another workstation holds the write lock of TEST32.MDB while it lives.
class Lock {
public:
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so a
    // writer on another connection meets a busy database as soon as the constructor returns.
    explicit Lock(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db_);
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~Lock() { release(); }
    // May be called more than once: db_ becomes null after the first release, and the destructor
    // then does nothing.
    void release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// With a busy timeout of 0 a locked write fails immediately, so the quiet retries take no real
// waiting in SQLite. The timeout is set on the shared engine instance, which is why the test ends
// by setting it to 3000 for those that follow.
TEST(Attempt, CancelledCreationLeavesNoStaleIdentifier) {
    Env env;
    store::DBEngine::instance().setBusyTimeoutMs(0);
    const int g = env.w().group(QStringLiteral("Группа"));
    const int u = env.w().user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QString());
    builder::TestSpec t;
    const int scen = env.w().test(t);
    auto db = testDb();
    varopros = 77;  // an earlier attempt of this run
    varscenarioid = scen;
    varpolsovatelid = u;
    {
        // The lock lives in this inner block, so its destructor frees the database before the
        // second creation below.
        Lock lock(env.data.test32());
        env.messages.defaultChoice = platform::Choice::Cancel;
        EXPECT_FALSE(recnewopros(env.s, *db));
        // Five quiet retries, then the one Retry/Cancel box.
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_TRUE(env.messages.shown[0].startsWith(QStringLiteral("retry: ")));
        EXPECT_EQ(env.pump.waits, 5);
    }
    // The planted 77 must be gone: left in place, it would let later code write answers into an
    // earlier attempt.
    EXPECT_EQ(varopros, 0);
    EXPECT_FALSE(store::DBEngine::instance().Workspaces(0).inTransaction());
    EXPECT_TRUE(attempts(env).isEmpty());
    // The lock gone, a new start succeeds and later writes are not caught in a stale transaction.
    env.messages.clear();
    ASSERT_TRUE(recnewopros(env.s, *db));
    EXPECT_EQ(attempts(env).size(), 1);
    EXPECT_GT(varopros, 0);
    store::DBEngine::instance().setBusyTimeoutMs(3000);
}

// Both tests come from one spec with the question limit on, and differ in their limiti rows: 0
// lifts the limit for this examinee, 5 leaves it on.
TEST(Attempt, StartReadsTheSwitchesAndKeepsTheExemption) {
    Env env;
    const int g = env.w().group(QStringLiteral("Группа"));
    const int u = env.w().user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QString());
    builder::TestSpec t;
    t.tipcon = tipcon::RatingSquares;
    t.limvopr = true;
    t.limscen = true;
    t.naprav = true;
    t.porvoprosov = 1;
    const int exempt = env.w().test(t);
    const int timed = env.w().test(t);
    for (int i = 0; i < 3; ++i) {
        env.w().question(exempt, question(1, true, {1, 0}));
        env.w().question(timed, question(1, true, {1, 0}));
    }
    env.w().limit(exempt, u, 0);
    env.w().limit(timed, u, 5);  // another value does not exempt
    auto db = testDb();
    varpolsovatelid = u;
    // start() is called here without the catalogue screen, so the test supplies the question count
    // itself. The squares kind takes its maximum from it, and the new row's zachet is then "12".
    varnumvop = 12;

    varscenarioid = exempt;
    ASSERT_EQ(attempt::start(env.s, *db), attempt::StartResult::Started);
    EXPECT_FALSE(varlimvopr);
    EXPECT_TRUE(varlimscen);
    EXPECT_TRUE(varnaprav);
    EXPECT_EQ(varporvoprosov, 1);
    EXPECT_EQ(vartipcon, tipcon::RatingSquares);
    EXPECT_EQ(varscennvopros, 3);
    EXPECT_EQ(varballmin, 0);
    EXPECT_EQ(varballmax, 12);
    EXPECT_EQ(varprerivan, prerivan::InProgress);
    EXPECT_EQ(attempts(env).last()[8].toString(), QStringLiteral("12"));

    env.clock.advance(1000);
    varscenarioid = timed;
    ASSERT_EQ(attempt::start(env.s, *db), attempt::StartResult::Started);
    EXPECT_TRUE(varlimvopr);

    // No scenario has this id. The row count is taken just before the call, after the two
    // successful starts, so it shows that a vanished test adds no attempt.
    varscenarioid = 999;  // vanished: nothing written
    const int before = int(attempts(env).size());
    EXPECT_EQ(attempt::start(env.s, *db), attempt::StartResult::Vanished);
    EXPECT_EQ(attempts(env).size(), before);
}

}  // namespace
