// The proctor's console without a browser: the room's document from real data files, the token,
// and the answers to each action and to bad input (the routes called directly, and over a socket
// where the connection itself matters: a body far over the limit, a stream nobody reads).
#include "proctor/console.h"
#include "proctor/http.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "support/fixture.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace proctor;

namespace {

// The right token for the fixture's server and for the listening one in the last test; call()
// sends it unless a test passes another.
const QByteArray kToken = "k7yq0mK3zZ0Jm5c4V2p9cQe3Lr1UuD8aXw6sTn4bH0A";

// A data directory with two tests and one group, and a console and server over it. A test seeds
// rows with attempt(), gives them a lease with record(), lets the console look with read() or
// passSeconds(), then asks through call(), which goes straight into route() with no socket.
class ConsoleTest : public ::testing::Test {
public:
    support::Env env;
    // sid has a whole-test limit of 30 minutes, sidFree has none, so that an extension can be
    // tried on both. gid is the group attempt() puts its examinees in.
    int sid = 0, sidFree = 0, gid = 0;
    std::unique_ptr<Console> console;
    std::unique_ptr<Server> server;

    void SetUp() override {
        env.signOn();
        builder::TestSpec t;
        t.scenario = QStringLiteral("Физика");
        t.limscen = true;
        t.timescen = QTime(0, 30, 0);
        // Three to ask out of three inserted below: the room's "questions" field is expected to
        // say 3.
        t.numvop = 3;
        sid = env.w().test(t);
        for (const auto& q : builder::yesNo(3)) env.w().question(sid, q);
        builder::TestSpec f;
        f.scenario = QStringLiteral("Без ограничения");
        f.numvop = 3;
        sidFree = env.w().test(f);
        for (const auto& q : builder::yesNo(3)) env.w().question(sidFree, q);
        gid = env.w().group(QStringLiteral("ПИ-21"));
        Console::Options o;
        o.test32 = env.data.test32();
        o.otveti = env.data.otveti();
        console = std::make_unique<Console>(env.s, o);
        Server::Options so;
        so.token = kToken;
        // Port 0 leaves the choice to the system. The fixture's server is not told to listen, as
        // its routes are called directly.
        so.port = 0;
        server = std::make_unique<Server>(*console, so);
    }
    void TearDown() override {
        // The server was built on *console, so it goes first, while the console still exists.
        server.reset();
        console.reset();
    }

    // An attempt begun `minutesAgo` before the test clock's now, of status st.
    qint64 attempt(const QString& family, int scenario, int st = prerivan::InProgress, int minutesAgo = 5,
                   QTime end = QTime()) {
        // A new examinee for each call, so two attempts do not share a person even on the same
        // test. The returned id is the attempt number used in the routes.
        const int uid = env.w().user(gid, family, QStringLiteral("Иван"), QStringLiteral("Петрович"), QString());
        const QDateTime begun = env.clock.now().addSecs(-60 * minutesAgo);
        // The start is one moment split into a date and a time column, so 25 * 60 minutes back
        // also moves the date. ncomputer is ПК-0, a name record() is not given in these tests: a
        // workstation such as ПК-7 in the room must come from the lease.
        builder::Row row{{QStringLiteral("scenarioid"), scenario},
                         {QStringLiteral("polsovatelid"), uid},
                         {QStringLiteral("prerivan"), st},
                         {QStringLiteral("datebegin"), begun.date()},
                         {QStringLiteral("timebegin"), begun.time()},
                         {QStringLiteral("scentipcon"), tipcon::Mark},
                         {QStringLiteral("ncomputer"), QStringLiteral("ПК-0")}};
        // An open attempt gets no timeend at all, rather than an empty one.
        if (end.isValid()) row.append({QStringLiteral("timeend"), end});
        return env.w().insert(QStringLiteral("test"), QStringLiteral("oprosi"), row);
    }
    // Its record: held by `computer` (empty: nobody) with what it shows.
    void record(qint64 opros, const QString& computer, int shown = 2, int answered = 1) {
        auto db1 = store::DBEngine::instance().Workspaces(0).OpenDatabase(env.data.otveti());
        store::lease::ensureTable(*db1);
        if (!computer.isEmpty()) {
            // The holder is the computer name together with the number. The same pair must be used
            // to renew, and the test of ending uses it again to come back as the old workstation.
            const store::lease::Holder h{computer, 4242};
            // The first call takes the lease; a later one for the same attempt finds it leased and
            // goes on to charge(), which makes it a renewal by the same workstation. That holds
            // for a stalled lease too, since stalling is the console's judgement and leaves the
            // record leased.
            if (!store::lease::read(*db1, opros).leased())
                store::lease::take(*db1, opros, store::lease::read(*db1, opros), h);
            store::lease::Progress p;
            p.shown = shown;
            p.answered = answered;
            // 1500 is the 30-minute limit less the 300 charged below: 1800 - 300. It is a fixed
            // figure, so repeated calls do not lower it.
            p.secondsLeft = 1500;
            store::lease::charge(*db1, opros, h, 300, p);
        } else {
            store::lease::storeQuestions(*db1, opros, {}, std::nullopt);
        }
        db1->Close();
    }
    Response call(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                  const QByteArray& token = kToken) {
        Request r;
        r.method = method;
        r.path = path;
        r.body = body;
        // The action log is expected to repeat this address as the client.
        r.client = QStringLiteral("127.0.0.1");
        // An empty token sends no header at all, which is a different case from a header with a
        // wrong one.
        if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token);
        return server->route(r);
    }
    // A body that is not a JSON object gives an empty object here, so a later lookup yields an
    // empty string or 0 instead of stopping the test.
    static QJsonObject obj(const Response& r) { return QJsonDocument::fromJson(r.body).object(); }
    // The attempt as the proctor's page would get it, through the route and not from the console's
    // insides. One that is not in the room comes back as an empty object, whose renewal reads as
    // 0.
    QJsonObject entry(qint64 opros) {
        const QJsonArray a =
            QJsonDocument::fromJson(call("GET", "/api/room").body).object()[QStringLiteral("attempts")].toArray();
        for (const QJsonValue& v : a)
            if (v.toObject()[QStringLiteral("attempt")].toInteger() == opros) return v.toObject();
        return {};
    }
    // Moves the test clock (in milliseconds, hence the 1000) without really waiting, then has the
    // console read. The reading is needed: a lapse shows when the console looks again and finds
    // the same renewal.
    void passSeconds(int s) {
        env.clock.advance(s * 1000);
        console->read();
    }
    // Read from the data file, past the console, to check what was really written. The row must
    // exist, as the first one is taken unchecked.
    int status(qint64 opros) {
        return env.w()
            .select(QStringLiteral("test"), QStringLiteral("SELECT prerivan FROM oprosi WHERE oprosid = ?"),
                    {opros})[0][0]
            .toInt();
    }
};

TEST_F(ConsoleTest, TheRoomAsData) {
    const qint64 running = attempt(QStringLiteral("Иванов"), sid);
    const qint64 never = attempt(QStringLiteral("Петров"), sid);
    // 25 hours ago, one hour beyond the 24 for which an open attempt is shown.
    const qint64 oldOpen = attempt(QStringLiteral("Сидоров"), sid, prerivan::Interrupted, 25 * 60);
    // Ended 600 s ago, inside the 30 minutes for which an ended attempt stays in the room.
    const qint64 endedNow =
        attempt(QStringLiteral("Орлов"), sid, prerivan::Finished, 20, env.clock.now().time().addSecs(-600));
    // Ended 3600 s ago, outside those 30 minutes.
    const qint64 endedLong =
        attempt(QStringLiteral("Белов"), sid, prerivan::TimeOut, 120, env.clock.now().time().addSecs(-3600));
    // The other attempts get no record, which is what makes "never" unheld, with nulls, further
    // down.
    record(running, QStringLiteral("ПК-7"), 2, 1);
    console->read();
    const QJsonObject doc = QJsonDocument::fromJson(console->document()).object();
    EXPECT_TRUE(doc.contains(QStringLiteral("now")));
    // Compared as a set, so the order of attempts in the document is left open.
    QSet<qint64> ids;
    for (const QJsonValue& v : doc[QStringLiteral("attempts")].toArray())
        ids.insert(v[QStringLiteral("attempt")].toInteger());
    EXPECT_EQ(ids, (QSet<qint64>{running, never, endedNow})) << "open in 24 h, ended in 30 min";
    Q_UNUSED(oldOpen);
    Q_UNUSED(endedLong);

    const QJsonObject e = entry(running);
    // The exact list of fields is pinned: one added, dropped or renamed fails here, and the page
    // that reads the document has to follow.
    QStringList keys = e.keys();
    keys.sort();
    EXPECT_EQ(keys.join(QLatin1Char(',')),
              QStringLiteral("answered,attempt,examinee,extra_seconds,group,question,questions,renewal,seconds_left,"
                             "since,state,status,test,workstation"));
    EXPECT_EQ(e[QStringLiteral("examinee")].toString(), QStringLiteral("Иванов Иван Петрович"));
    EXPECT_EQ(e[QStringLiteral("group")].toString(), QStringLiteral("ПИ-21"));
    EXPECT_EQ(e[QStringLiteral("test")].toString(), QStringLiteral("Физика"));
    EXPECT_EQ(e[QStringLiteral("workstation")].toString(), QStringLiteral("ПК-7"));
    // Shown 2 and answered 1 are what record() was given above.
    EXPECT_EQ(e[QStringLiteral("question")].toInt(), 2);
    EXPECT_EQ(e[QStringLiteral("questions")].toInt(), 3);
    EXPECT_EQ(e[QStringLiteral("answered")].toInt(), 1);
    EXPECT_EQ(e[QStringLiteral("seconds_left")].toInt(), 1500);
    EXPECT_EQ(e[QStringLiteral("state")].toString(), QStringLiteral("running"));
    // Without a record the values must be JSON null. A 0 would read as a real figure, and a field
    // left out would fail as well, since isNull() is false for a missing one.
    const QJsonObject n = entry(never);
    EXPECT_TRUE(n[QStringLiteral("question")].isNull());
    EXPECT_TRUE(n[QStringLiteral("seconds_left")].isNull());
    EXPECT_EQ(n[QStringLiteral("state")].toString(), QStringLiteral("unheld"));
    EXPECT_EQ(entry(endedNow)[QStringLiteral("state")].toString(), QStringLiteral("ended"));

    // 30 s of the console's clock without a renewal: stalled, with the seconds since.
    passSeconds(31);
    // The count runs from the reading that first saw the present renewal: read once above, then 31
    // s later with nothing new, so since is 31.
    EXPECT_EQ(entry(running)[QStringLiteral("state")].toString(), QStringLiteral("stalled"));
    EXPECT_EQ(entry(running)[QStringLiteral("since")].toInt(), 31);
    // A fresh renewal, with question 3 on show, ends the stall at the next reading.
    record(running, QStringLiteral("ПК-7"), 3, 2);
    passSeconds(1);
    EXPECT_EQ(entry(running)[QStringLiteral("state")].toString(), QStringLiteral("running"));
    EXPECT_EQ(entry(running)[QStringLiteral("question")].toInt(), 3);
}

TEST_F(ConsoleTest, TheTokenAndTheRoutes) {
    EXPECT_EQ(call("GET", "/", {}, {}).status, 200) << "the page needs no token";
    EXPECT_TRUE(call("GET", "/", {}, {}).body.contains("<html"));
    // No token, a wrong one, the right one a character short and a character long: a match on the
    // beginning alone must not do.
    for (const QByteArray& t : {QByteArray(), QByteArray("wrong"), kToken.left(kToken.size() - 1), kToken + "x"}) {
        EXPECT_EQ(call("GET", "/api/room", {}, t).status, 401) << t.constData();
        EXPECT_EQ(call("GET", "/api/events", {}, t).status, 401);
        // The token is judged first: this test makes no attempt, yet the answer is 401 and not
        // 404.
        EXPECT_EQ(call("POST", "/api/attempts/1/extend", "{\"seconds\":60}", t).status, 401);
        EXPECT_EQ(call("GET", "/api/log", {}, t).status, 401);
    }
    EXPECT_EQ(call("GET", "/api/room").status, 200);
    const Response events = call("GET", "/api/events");
    EXPECT_TRUE(events.stream);
    // The first event is already in the opening answer, so a new reader has the room at once and
    // need not wait for a change.
    EXPECT_TRUE(events.body.contains("event: room\ndata: {"));
    EXPECT_EQ(call("GET", "/api/nothing").status, 404);
    // The statistics of a test: with the token, its number checked.
    auto stats = [&](const QByteArray& query, const QByteArray& t = kToken) {
        // call() has no place for a query string, so the request is put together here.
        Request r;
        r.method = "GET";
        r.path = "/stats";
        r.query = query;
        if (!t.isEmpty()) r.headers.insert("authorization", "Bearer " + t);
        return server->route(r);
    };
    EXPECT_EQ(stats("test=" + QByteArray::number(sid), {}).status, 401);
    // A number missing or unreadable is a bad request, 400; a well-formed one that no test has is
    // 404.
    EXPECT_EQ(stats("").status, 400);
    EXPECT_EQ(stats("test=abc").status, 400);
    EXPECT_EQ(stats("test=99999").status, 404);
    const Response report = stats("test=" + QByteArray::number(sid));
    EXPECT_EQ(report.status, 200);
    // Only the beginning is compared, as a charset may follow.
    EXPECT_TRUE(report.type.startsWith("text/html"));
    EXPECT_TRUE(QString::fromUtf8(report.body).contains(QStringLiteral("Физика")));
    // A bad attempt number or an unknown action is no route at all: 404, although the empty object
    // would be refused with 400 as the body of an extension.
    EXPECT_EQ(call("POST", "/api/attempts/abc/extend", "{}").status, 404);
    EXPECT_EQ(call("POST", "/api/attempts/-1/extend", "{}").status, 404);
    EXPECT_EQ(call("POST", "/api/attempts/5/explode", "{}").status, 404);
}

TEST_F(ConsoleTest, ExtendAndItsBadInput) {
    const qint64 a = attempt(QStringLiteral("Иванов"), sid);
    const qint64 free = attempt(QStringLiteral("Петров"), sidFree);
    record(a, QStringLiteral("ПК-1"));
    record(free, QStringLiteral("ПК-2"));
    console->read();
    struct Case {
        const char* body;
        int status;
    };
    // Whole numbers from 1 to 86400, a day, are the range these cases mark off: 0 and 86401 lie
    // just outside it. The rest are of the wrong shape or type, and 1e300 would not fit an integer
    // if converted unchecked.
    const Case bad[] = {
        {"", 400},
        {"not json", 400},
        {"[600]", 400},
        {"600", 400},
        {"{}", 400},
        {"{\"seconds\":0}", 400},
        {"{\"seconds\":-60}", 400},
        {"{\"seconds\":86401}", 400},
        {"{\"seconds\":1.5}", 400},
        {"{\"seconds\":\"600\"}", 400},
        {"{\"seconds\":1e300}", 400},
    };
    for (const Case& c : bad) {
        // The attempt is one that can be extended, so the body alone is the cause of the refusal.
        const Response r = call("POST", "/api/attempts/" + QByteArray::number(a) + "/extend", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_FALSE(obj(r)[QStringLiteral("error")].toString().isEmpty()) << "a Russian message: " << c.body;
    }
    EXPECT_EQ(call("POST", "/api/attempts/99999/extend", "{\"seconds\":60}").status, 404);
    EXPECT_EQ(call("POST", "/api/attempts/" + QByteArray::number(free) + "/extend", "{\"seconds\":60}").status, 409)
        << "a test without a whole-test limit";
    const Response ok = call("POST", "/api/attempts/" + QByteArray::number(a) + "/extend", "{\"seconds\":600}");
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    EXPECT_EQ(obj(ok)[QStringLiteral("extra_seconds")].toInt(), 600);
    // The limit of a day is for one request, not for the sum: 600 + 86400 = 87000 is accepted and
    // shown.
    EXPECT_EQ(call("POST", "/api/attempts/" + QByteArray::number(a) + "/extend", "{\"seconds\":86400}").status, 200);
    EXPECT_EQ(entry(a)[QStringLiteral("extra_seconds")].toInt(), 87000);

    const QJsonArray log = obj(call("GET", "/api/log"))[QStringLiteral("log")].toArray();
    // Refused requests are logged like successful ones: 11 bad bodies, the unknown attempt, the
    // test without a limit and two extensions make 15. The reading done by entry() adds nothing.
    ASSERT_EQ(log.size(), int(std::size(bad)) + 4);
    // The newest entry stands last, and its value is kept as text.
    const QJsonObject last = log.last().toObject();
    EXPECT_EQ(last[QStringLiteral("action")].toString(), QStringLiteral("extend"));
    EXPECT_EQ(last[QStringLiteral("attempt")].toInteger(), a);
    EXPECT_EQ(last[QStringLiteral("value")].toString(), QStringLiteral("86400"));
    EXPECT_EQ(last[QStringLiteral("client")].toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(last[QStringLiteral("status")].toInt(), 200);
}

TEST_F(ConsoleTest, ReleaseOnlyAStalledLeaseAsItWasSeen) {
    const qint64 a = attempt(QStringLiteral("Иванов"), sid);
    record(a, QStringLiteral("ПК-1"));
    console->read();
    const QByteArray path = "/api/attempts/" + QByteArray::number(a) + "/release";
    auto body = [](qint64 r) { return "{\"renewal\":" + QByteArray::number(r) + "}"; };
    // The renewal number says which state of the lease the proctor was looking at. A release
    // carries it back, so that a press made on an old view can be told apart.
    const qint64 seen = entry(a)[QStringLiteral("renewal")].toInteger();
    EXPECT_EQ(call("POST", path, body(seen)).status, 409) << "a running lease is not released";
    // Without the number it is 400 even while the lease is running, so the body is checked before
    // the state.
    EXPECT_EQ(call("POST", path, "{}").status, 400);
    // Exactly 30 s is already enough to count as stalled.
    passSeconds(30);
    ASSERT_EQ(entry(a)[QStringLiteral("state")].toString(), QStringLiteral("stalled"));
    EXPECT_EQ(call("POST", path, body(seen - 1)).status, 409) << "a stale renewal";
    // The workstation came back between the proctor's look and the click: it keeps the lease.
    record(a, QStringLiteral("ПК-1"));
    // Nothing has made the console read since that renewal, so the refusal has to take in the
    // record as it stands at the press, not just the last look.
    EXPECT_EQ(call("POST", path, body(seen)).status, 409);
    // The renewed lease must lapse in its turn, and its new number is fetched for the press.
    passSeconds(30);
    const qint64 now = entry(a)[QStringLiteral("renewal")].toInteger();
    // Two releases of one lapse: exactly one succeeds.
    const Response first = call("POST", path, body(now));
    // The same number again: the first release has already let the lease go, so there is nothing
    // left to release.
    const Response second = call("POST", path, body(now));
    EXPECT_EQ(first.status, 200) << first.body.constData();
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(obj(first)[QStringLiteral("state")].toString(), QStringLiteral("unheld"));
    EXPECT_TRUE(obj(first)[QStringLiteral("workstation")].toString() != QStringLiteral("ПК-1") ||
                obj(first)[QStringLiteral("state")].toString() == QStringLiteral("unheld"));
}

TEST_F(ConsoleTest, EndARunningOneByRequestAStalledOneByTakingItOver) {
    const qint64 run = attempt(QStringLiteral("Иванов"), sid);
    const qint64 stalled = attempt(QStringLiteral("Петров"), sid);
    const qint64 never = attempt(QStringLiteral("Сидоров"), sid);
    record(run, QStringLiteral("ПК-1"));
    record(stalled, QStringLiteral("ПК-2"));
    // One right answer of the stalled attempt.
    auto db1 = store::DBEngine::instance().Workspaces(0).OpenDatabase(env.data.otveti());
    // The ids of the test's three questions, in order, to serve as the attempt's drawn questions.
    const QVector<QVector<QVariant>> qs =
        env.w().select(QStringLiteral("test"),
                       QStringLiteral("SELECT voprosid FROM voprosi WHERE scenarioid = ? ORDER BY numvopr"), {sid});
    store::lease::storeQuestions(*db1, stalled, {qs[0][0].toLongLong(), qs[1][0].toLongLong(), qs[2][0].toLongLong()},
                                 std::nullopt);
    // One right answer on file, so the result the console works out on ending can be told from an
    // empty one: npravil must come to 1.
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{"oprosid", stalled}, {"voprosid", qs[0][0].toLongLong()}, {"itog", itog::Right}});
    db1->Close();
    console->read();
    // Takes the renewal from the room at the moment of the call, so a body made later carries the
    // newer number.
    auto body = [&](qint64 opros) {
        return "{\"renewal\":" + QByteArray::number(entry(opros)[QStringLiteral("renewal")].toInteger()) + "}";
    };
    auto path = [](qint64 opros) { return "/api/attempts/" + QByteArray::number(opros) + "/end"; };

    // A running attempt belongs to its workstation, so the console leaves a request in the record
    // and does not touch the status.
    const Response asked = call("POST", path(run), body(run));
    ASSERT_EQ(asked.status, 200) << asked.body.constData();
    EXPECT_EQ(status(run), prerivan::InProgress) << "the workstation ends it at its next renewal";
    // Opens the file anew for each look, to see what is stored now.
    auto rec = [&](qint64 opros) {
        auto d = store::DBEngine::instance().Workspaces(0).OpenDatabase(env.data.otveti());
        const store::lease::Row r = store::lease::read(*d, opros);
        d->Close();
        return r;
    };
    EXPECT_EQ(rec(run).endRequest, store::lease::EndRequest::Requested);

    passSeconds(31);
    // One less than the present number: a stalled attempt, too, is ended only as it was seen.
    const QByteArray stale =
        "{\"renewal\":" + QByteArray::number(entry(stalled)[QStringLiteral("renewal")].toInteger() - 1) + "}";
    EXPECT_EQ(call("POST", path(stalled), stale).status, 409);
    // Nobody holds a stalled attempt to any purpose, so the console takes the lease over, writes
    // the result and the status itself, and lets the lease go.
    const Response ended = call("POST", path(stalled), body(stalled));
    ASSERT_EQ(ended.status, 200) << ended.body.constData();
    EXPECT_EQ(obj(ended)[QStringLiteral("state")].toString(), QStringLiteral("ended"));
    EXPECT_EQ(status(stalled), prerivan::TimeOut);
    EXPECT_EQ(env.w()
                  .select(QStringLiteral("test"), QStringLiteral("SELECT npravil, nvopr FROM oprosi WHERE oprosid = ?"),
                          {stalled})[0][0]
                  .toInt(),
              1);
    EXPECT_FALSE(rec(stalled).leased()) << "the console let its lease go";
    // The workstation that comes back finds the attempt taken; a second end is refused.
    EXPECT_EQ(call("POST", path(stalled), body(stalled)).status, 409);
    {
        auto d = store::DBEngine::instance().Workspaces(0).OpenDatabase(env.data.otveti());
        // The same name and number that record() used, so it is the loss of the lease that throws
        // and not a stranger's identity.
        EXPECT_THROW(store::lease::charge(*d, stalled, {QStringLiteral("ПК-2"), 4242}, 400), store::lease::LeaseLost);
        d->Close();
    }
    // Never shown: ended at once, nothing answered.
    const Response none = call("POST", path(never), body(never));
    // With no lease there is no workstation to ask and no lapse to wait for.
    ASSERT_EQ(none.status, 200) << none.body.constData();
    EXPECT_EQ(status(never), prerivan::TimeOut);
}

TEST_F(ConsoleTest, TheDatabaseGoneIsSaidAndNothingEnds) {
    const qint64 a = attempt(QStringLiteral("Иванов"), sid);
    record(a, QStringLiteral("ПК-1"));
    console->read();
    Console::Options o;
    o.test32 = env.data.dir + QStringLiteral("/missing.mdb");
    o.otveti = env.data.otveti();
    // A second console on the same environment, with one path leading nowhere. Neither building it
    // nor reading may throw; the failure is told in the document instead.
    Console gone(env.s, o);
    gone.read();
    EXPECT_EQ(QJsonDocument::fromJson(gone.document()).object()[QStringLiteral("error")].toString(), kMsgNoDatabase);
    // Asked of the real file: a database out of reach must not be taken for attempts that are
    // over.
    EXPECT_EQ(status(a), prerivan::InProgress);
}

TEST(ConsoleToken, MadeOnceReadableByItsOwnerOnly) {
    QTemporaryDir d;
    const QString path = d.path() + QStringLiteral("/token");
    bool made = false;
    QString why;
    const QByteArray t = loadOrMakeToken(path, &made, &why);
    EXPECT_TRUE(made) << why.toStdString();
    // 32 bytes once decoded, which is 43 characters of base64 without padding.
    EXPECT_EQ(QByteArray::fromBase64(t, QByteArray::Base64UrlEncoding).size(), 32);
    // The URL alphabet, unpadded: '+', '/' and '=' would have to be escaped in an address.
    EXPECT_FALSE(t.contains('=') || t.contains('+') || t.contains('/'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The nine permission bits exactly: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second call finds the file and returns the same token. made is still true from the first
    // call, so the function has to set it to false itself.
    EXPECT_EQ(loadOrMakeToken(path, &made, &why), t);
    EXPECT_FALSE(made);
}

// Over a socket: a body of 10 MB is refused without being read whole; a stream whose reader
// never reads is dropped after its backlog while another one goes on.
TEST_F(ConsoleTest, ABigBodyAndAReaderThatNeverReads) {
    // Forty held attempts make each room event large, so that an unread stream reaches its backlog
    // sooner.
    for (int i = 0; i < 40; ++i)
        record(attempt(QStringLiteral("Иванов%1").arg(i), sid), QStringLiteral("ПК-%1").arg(i));
    Server::Options so;
    so.token = kToken;
    so.port = 0;
    // 64 KiB of unsent data for one stream before it is dropped, set low to keep the test short.
    so.backlogBytes = 64 * 1024;
    Server live(*console, so);
    QString why;
    ASSERT_TRUE(live.listen(&why)) << why.toStdString();
    // Server and clients live in this one thread, so waiting means running the event loop; a plain
    // sleep would stop the server as well. Gives up after 20 s, and the condition is asked once
    // more for the result.
    auto wait = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    {
        QTcpSocket c;
        c.connectToHost(QHostAddress::LocalHost, live.port());
        ASSERT_TRUE(c.waitForConnected(5000));
        // Announces 10 MiB and sends 1 MiB below. The answer has to come while the other 9 are
        // outstanding, which shows that the body is not awaited whole.
        c.write("POST /api/attempts/1/extend HTTP/1.1\r\nAuthorization: Bearer " + kToken +
                "\r\nContent-Length: 10485760\r\n\r\n");
        c.write(QByteArray(1 << 20, 'x'));
        QByteArray got;
        ASSERT_TRUE(wait([&] {
            got += c.readAll();
            return got.contains("\r\n\r\n");
        }));
        EXPECT_TRUE(got.startsWith("HTTP/1.1 400")) << got.left(100).constData();
    }
    QTcpSocket reader, sleeper;
    for (QTcpSocket* c : {&reader, &sleeper}) {
        c->connectToHost(QHostAddress::LocalHost, live.port());
        ASSERT_TRUE(c->waitForConnected(5000));
        c->write("GET /api/events HTTP/1.1\r\nAuthorization: Bearer " + kToken + "\r\n\r\n");
    }
    // Without the limit Qt would go on emptying the socket while the event loop runs, even with
    // nobody calling read. Held to one byte, the data stays with the system until its buffers fill
    // and the server's own queue starts to grow.
    sleeper.setReadBufferSize(1);
    // Both must be counted as streams before the changes begin, or the figures after the loop
    // would mean nothing.
    ASSERT_TRUE(wait([&] { return live.streams() == 2; }));
    QByteArray readerGot;
    int frames = 0;
    // Every reading changes the room; the reader reads, the sleeper does not.
    for (int i = 0; i < 4000 && live.dropped() == 0; ++i) {
        passSeconds(16);
        // Lets the server write out the new event and the reader's socket take it in.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        readerGot += reader.readAll();
        // Counted over all that was received so far, so an event split between two reads is not
        // missed.
        frames = int(readerGot.count("event: room"));
    }
    EXPECT_EQ(live.dropped(), 1);
    EXPECT_EQ(live.streams(), 1) << "the reader goes on";
    // One more change after the drop: the reader must get an event beyond those already counted,
    // which proves its stream is alive and not merely still on the list.
    passSeconds(16);
    ASSERT_TRUE(wait([&] {
        readerGot += reader.readAll();
        return int(readerGot.count("event: room")) > frames;
    }));
}

}  // namespace
