// The engine on the database server (run with ZV_ENGINE=server against the throwaway server):
// the server's errors as the engine's numbers, the workstations' role and its limits, an answer
// whose COMMIT reply is lost recorded once, and a data directory copied to the server and back.
#include "store/server.h"
#include "store/errors.h"
#include "store/lease.h"
#include "store/passwords.h"
#include "store/serveradmin.h"
#include "store/serverinternal.h"
#include "store/workgroup.h"
#include "store_fixture.h"
#include "support/fixture.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/demo.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace storetest;
using store::DBEngine;

namespace {

class ServerEngine : public StoreTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(servertest::serverEngine()) << "run with ZV_ENGINE=server";
        StoreTest::SetUp();
        raw(test32(),
            QStringLiteral("insert into groupi values (1, 'гости');"
                           "insert into polsovateli values (10, 'Ёлкин', 'Пётр', 'Ильич', 1, 'пароль');"
                           "insert into oprosi (oprosid, scenarioid, polsovatelid, prerivan) values (1, 3, 10, 0)"));
        // The engine's tests write attempt 1 as the road does, under its lease.
        holdLease(1);
    }
    // This session holds the lease of opros as a test screen's take leaves it: the record keeps
    // the hash of the secret that the engine presents. Written by the administrator, so that the
    // engine's connection sends no statement of the take's (the tests count what it sends).
    void holdLease(qint64 opros) {
        store::lease::State& st = DBEngine::instance().leases();
        st.secret = (QByteArray(64, 'a') + QByteArray::number(opros)).right(64);
        st.secretFor = opros;
        raw(otveti(), QStringLiteral("insert into zorvet_attempt (oprosid, computer, process, renewal, secret) values "
                                     "(%1, 'кабинет', 1, 0, '%2') on conflict (oprosid) do update set secret = "
                                     "excluded.secret")
                          .arg(opros)
                          .arg(hashOf(st.secret)));
    }
    static QString hashOf(const QByteArray& secret) {
        return QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
    }
    // A connection of the administrator's, to hold locks while the engine works.
    PGconn* adminConnection() {
        PGconn* c = PQconnectdb(server->admin().toUtf8().constData());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PQclear(PQexec(c, "SET search_path TO test32"));
        return c;
    }
};

TEST_F(ServerEngine, ServerErrorsAreTheEngineNumbers) {
    auto db = open(test32());
    struct Case {
        const char* sql;
        QVariantList params;
        int error;
    };
    const Case cases[] = {
        {"select oprosi.nosuch from oprosi", {}, store::err::ItemNotFound},
        {"select oprosid from oprosi where oprosid = ?", {QStringLiteral("abc")}, store::err::TypeMismatch},
        {"update oprosi set oprosi.timeend='25:00:00' where oprosid=1", {}, store::err::TypeMismatch},
        {"update oprosi set oprosi.procent='много' where oprosid=1", {}, store::err::TypeMismatch},
        {"select * from nosuchtable", {}, 3078},
        {"select from where", {}, store::err::SyntaxError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(errorOf([&] {
                      if (sql.startsWith(QLatin1String("select")))
                          db->OpenRecordset(sql, store::dbOpenDynaset, 0, c.params);
                      else
                          db->Execute(sql, 0, c.params);
                  }),
                  c.error);
    }
    // after an error inside a transaction the earlier writes still commit
    auto& ws = DBEngine::instance().Workspaces(0);
    ws.BeginTrans();
    db->Execute(QStringLiteral("update oprosi set oprosi.nvopr=3 where oprosi.oprosid=1"));
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update oprosi set oprosi.nosuch=1 where oprosid=1")); }),
              store::err::ItemNotFound);
    ws.CommitTrans(store::dbForceOSFlush);
    EXPECT_EQ(stored(test32(), "select nvopr from oprosi where oprosid=1"), QStringLiteral("integer|3"));

    // a refused login, an unreachable server
    signOn(kAccount, QStringLiteral("не тот"));
    EXPECT_EQ(errorOf([&] { open(test32()); }), store::err::BadAccount);
    auto& e = DBEngine::instance();
    e.setServer(QStringLiteral("host=127.0.0.1 port=1 dbname=nowhere"));
    try {
        open(test32());
        ADD_FAILURE() << "opened an unreachable server";
    } catch (const platform::Error& err) {
        EXPECT_EQ(err.number(), store::err::ServerConnection);
        EXPECT_TRUE(err.text().contains(QStringLiteral("127.0.0.1:1"))) << err.text().toStdString();
    }
    signOn(kAccount, kPassword);
    EXPECT_EQ(errorOf([&] { open(dir + QStringLiteral("/nosuch.mdb")); }), store::err::FileNotFound);
}

TEST_F(ServerEngine, AnotherWorkstationsLockIsTheConflictNumber) {
    DBEngine::instance().setBusyTimeoutMs(100);
    auto db = open(test32());
    PGconn* other = adminConnection();
    PQclear(PQexec(other, "BEGIN; UPDATE oprosi SET nvopr = 1 WHERE oprosid = 1"));
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update oprosi set oprosi.nvopr=2 where oprosi.oprosid=1")); }),
              store::err::Locked);
    PQclear(PQexec(other, "COMMIT"));
    PQfinish(other);
    EXPECT_EQ(db->Execute(QStringLiteral("update oprosi set oprosi.nvopr=2 where oprosi.oprosid=1")), 1);
    EXPECT_EQ(stored(test32(), "select nvopr from oprosi where oprosid=1"), QStringLiteral("integer|2"));
}

// The role reads everything but the passwords and the lease secrets, and writes only what a
// workstation writes: a new attempt unscored, its own attempt and answers under the lease, never a
// finished attempt; no DDL. A refusal of the row security is the engine's 3033 with the server's
// reason, a missing right 3027.
TEST_F(ServerEngine, WorkstationRoleHasOnlyWhatItNeeds) {
    // Attempt 2 is another workstation's (its record keeps another secret's hash); attempt 3 is
    // finished with mark 2, though this session holds its lease.
    raw(test32(),
        QStringLiteral("insert into oprosi (oprosid, scenarioid, polsovatelid, prerivan) values (2, 3, 10, 0);"
                       "insert into oprosi (oprosid, scenarioid, polsovatelid, prerivan, npravil, ocenka) "
                       "values (3, 3, 10, 1, 1, 2)"));
    raw(otveti(), QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (2, 100, 0), (3, 100, 0);"
                                 "insert into zorvet_attempt (oprosid, computer, process, renewal, secret) values "
                                 "(2, 'кабинет 7', 7, 0, '%1'), (3, 'кабинет', 1, 0, '%2')")
                      .arg(hashOf(QByteArray(64, 'b')), hashOf(DBEngine::instance().leases().secret)));
    auto db = open(test32());
    auto answers = open(otveti());
    constexpr int kRefused = store::err::Refused, kDenied = store::err::ReadOnly;
    struct Case {
        store::Database* db;
        const char* sql;
        int error;
        const char* reason = "";  // in the refusal's text
    };
    const Case cases[] = {
        // a new attempt, unscored only
        {db.get(), "insert into oprosi (scenarioid, polsovatelid, prerivan) values (3, 10, 0)", 0},
        {db.get(), "insert into oprosi (scenarioid, polsovatelid, prerivan, npravil, ocenka) values (3, 10, 1, 9, 5)",
         kRefused, "без результата"},
        {db.get(), "insert into oprosi (scenarioid, polsovatelid, prerivan, ocenka) values (3, 10, 0, 5)", kRefused},
        {db.get(), "insert into oprosi (scenarioid, polsovatelid, prerivan, timeend) values (3, 10, 0, '9:00:00')",
         kRefused},
        // its own attempt, under its lease
        {db.get(), "update oprosi set oprosi.nvopr=4 where oprosi.oprosid=1", 0},
        {answers.get(), "insert into otveti (oprosid, voprosid, itog) values (1, 100, 1)", 0},
        {answers.get(), "update otveti set itog=0 where otveti.oprosid=1 and otveti.voprosid=100", 0},
        {answers.get(), "insert into zorvet_attempt (oprosid, questions, renewal) values (4, '100', 0)", 0},
        {answers.get(), "update zorvet_attempt set seconds=5 where oprosid=1", 0},
        // another workstation's attempt
        {db.get(), "update oprosi set oprosi.ocenka=5 where oprosi.oprosid=2", kRefused, "другое рабочее место"},
        {answers.get(), "update otveti set itog=1 where otveti.oprosid=2", kRefused, "не держит ее аренду"},
        {answers.get(), "insert into otveti (oprosid, voprosid, itog) values (2, 101, 1)", kRefused},
        // a finished attempt: its grade, its status and its answers stay
        {db.get(), "update oprosi set oprosi.ocenka=5 where oprosi.oprosid=3", kRefused, "попытка 3 завершена"},
        {db.get(), "update oprosi set oprosi.prerivan=0 where oprosi.oprosid=3", kRefused, "завершена"},
        {answers.get(), "update otveti set itog=1 where otveti.oprosid=3", kRefused, "завершена"},
        {answers.get(), "insert into otveti (oprosid, voprosid, itog) values (3, 101, 1)", kRefused},
        {answers.get(), "insert into otveti (oprosid, voprosid, itog) values (9, 101, 1)", kRefused, "попытки 9 нет"},
        // no record moves to another attempt, question or examinee
        {answers.get(), "update otveti set oprosid=1 where otveti.oprosid=3", kDenied},
        {answers.get(), "update otveti set voprosid=101 where otveti.oprosid=1", kDenied},
        {db.get(), "update oprosi set oprosi.polsovatelid=11 where oprosi.oprosid=1", kDenied},
        // the password only through the server's functions; nothing else
        {db.get(), "update polsovateli set polsovateli.parol='новый' where polsovateli.polsovatelid=10", kDenied},
        {db.get(), "update polsovateli set polsovateli.family='Другой' where polsovateli.polsovatelid=10", kDenied},
        {db.get(), "insert into groupi values (2, 'чужая')", kDenied},
        {db.get(), "delete from oprosi", kDenied},
        {answers.get(), "delete from otveti", kDenied},
        {db.get(), "create table zlo (x integer)", kDenied},
        {db.get(), "drop table prertext", kDenied},
        {db.get(), "update prertext set text='x'", kDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        int e = 0;
        try {
            c.db->Execute(QString::fromUtf8(c.sql));
        } catch (const platform::Error& err) {
            e = err.number();
            EXPECT_TRUE(err.text().contains(QString::fromUtf8(c.reason))) << err.text().toStdString();
        }
        EXPECT_EQ(e, c.error);
    }
    EXPECT_EQ(stored(test32(), "select family || '/' || parol from polsovateli"), QStringLiteral("text|Ёлкин/пароль"));
    EXPECT_EQ(stored(test32(), "select prerivan || '/' || npravil || '/' || ocenka from oprosi where oprosid=3"),
              QStringLiteral("text|1/1/2"));
    EXPECT_EQ(stored(test32(), "select count(*) from oprosi where oprosid=2 and ocenka is null"),
              QStringLiteral("integer|1"));
    EXPECT_EQ(stored(otveti(),
                     "select string_agg(oprosid || ':' || voprosid || '=' || itog, ' ' order by oprosid) "
                     "from otveti"),
              QStringLiteral("text|1:100=0 2:100=0 3:100=0"));
    EXPECT_EQ(stored(test32(), "select count(*) from oprosi"), QStringLiteral("integer|4"));

    // The ending writes the status and then the results in one transaction; once it has
    // committed, the grade is the attempt's for good.
    auto& ws = DBEngine::instance().Workspaces(0);
    ws.BeginTrans();
    db->Execute(QStringLiteral("update oprosi set oprosi.prerivan=1 where oprosi.oprosid=1"));
    db->Execute(QStringLiteral("update oprosi set oprosi.npravil=0, oprosi.ocenka=2 where oprosi.oprosid=1"));
    ws.CommitTrans(store::dbForceOSFlush);
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update oprosi set oprosi.ocenka=5 where oprosi.oprosid=1")); }),
              kRefused);
    EXPECT_EQ(errorOf([&] { answers->Execute(QStringLiteral("update otveti set itog=1 where otveti.oprosid=1")); }),
              kRefused);
    EXPECT_EQ(stored(test32(), "select prerivan || '/' || ocenka from oprosi where oprosid=1"),
              QStringLiteral("text|1/2"));

    // No password is read, nor the log of the checks, nor a lease's secret; the rest is.
    for (const char* sql : {"select polsovateli.parol from polsovateli", "select * from polsovateli",
                            "select count(*) from zorvet_password_log"})
        EXPECT_EQ(errorOf([&] { db->OpenRecordset(QString::fromUtf8(sql)); }), kDenied) << sql;
    for (const char* sql : {"select secret from zorvet_attempt", "select * from zorvet_attempt"})
        EXPECT_EQ(errorOf([&] { answers->OpenRecordset(QString::fromUtf8(sql)); }), kDenied) << sql;
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("select family, name, groupid from polsovateli"))->Fields(0).toString(),
              QStringLiteral("Ёлкин"));
    EXPECT_EQ(answers->OpenRecordset(QStringLiteral("select computer, renewal from zorvet_attempt where oprosid=2"))
                  ->Fields(0)
                  .toString(),
              QStringLiteral("кабинет 7"));
    // one answer record per attempt and question
    raw(test32(), QStringLiteral("update oprosi set prerivan=0 where oprosid=1"));
    EXPECT_EQ(errorOf([&] {
                  answers->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 100, 0)"));
              }),
              3022);
}

// Two workstations, each an engine of its own: the one that takes over a lapsed lease makes a
// secret of its own, so the holder before is refused at its next answer (a clear error, not a
// count of 0 nor a wait) and its renewal finds the lease lost, also after it has connected anew;
// the taker writes on, also after a reconnect of its own (its session presents the secret again).
TEST_F(ServerEngine, ALeaseTakenOverStopsTheWritesOfTheHolderBefore) {
    const QString answer = QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, %1, 1)");
    auto mine = open(otveti());
    mine->Execute(answer.arg(100));
    store::DBEngine other;
    other.setServer(server->server());
    other.setDefaultUser(server->account());
    other.setDefaultPassword(server->password());
    other.setClock(&clock);
    other.setFormats(&formats);
    auto theirs = other.Workspaces(0).OpenDatabase(otveti());
    store::lease::ensureTable(*theirs);
    const store::lease::Holder taker{QStringLiteral("кабинет 7"), 4242};
    ASSERT_TRUE(store::lease::take(*theirs, 1, store::lease::read(*theirs, 1), taker));
    EXPECT_EQ(other.leases().secretFor, 1);
    EXPECT_EQ(other.leases().secret.size(), 64);
    EXPECT_NE(other.leases().secret, DBEngine::instance().leases().secret);
    EXPECT_EQ(stored(otveti(), "select length(secret) from zorvet_attempt where oprosid=1"),
              QStringLiteral("integer|64"));
    EXPECT_NE(stored(otveti(), "select secret from zorvet_attempt where oprosid=1"),
              QStringLiteral("text|") + QString::fromLatin1(other.leases().secret))
        << "the secret itself stored";

    auto reconnect = [&](store::Database& d) {
        servertest::adminExec(server->admin(),
                              QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(d.server()->backendPid()));
    };
    const store::lease::Holder before{QStringLiteral("кабинет"), 1};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        try {
            mine->Execute(answer.arg(101));
            ADD_FAILURE() << "the holder before wrote an answer";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), store::err::Refused);
            EXPECT_TRUE(e.text().contains(QStringLiteral("не держит ее аренду"))) << e.text().toStdString();
        }
        EXPECT_THROW(store::lease::charge(*mine, 1, before, 30), store::lease::LeaseLost);
        theirs->Execute(answer.arg(102 + round));
        reconnect(*mine);
        reconnect(*theirs);
    }
    EXPECT_EQ(stored(otveti(), "select string_agg(voprosid::text, ',' order by voprosid) from otveti"),
              QStringLiteral("text|100,102,103"));
    theirs.reset();
    other.reset();
}

// The proctor's console's login: it reads the attempts and the names (not the passwords nor the
// lease secrets), writes the console's columns and the lease of the attempt's record and its log,
// and the results of an attempt only once it has taken it over, and never of a finished one.
TEST_F(ServerEngine, ProctorRoleHasOnlyWhatItNeeds) {
    raw(otveti(), QStringLiteral("update zorvet_attempt set questions='100', renewal=3 where oprosid=1"));
    auto& e = DBEngine::instance();
    e.reset();
    e.setServer(server->server());
    e.setDefaultUser(store::proctorAccount(server->account()));
    e.setDefaultPassword(server->password());
    e.setClock(&clock);
    e.setFormats(&formats);
    auto db = open(test32());
    auto answers = open(otveti());
    constexpr int kRefused = store::err::Refused, kDenied = store::err::ReadOnly;
    struct Case {
        store::Database* db;
        const char* sql;
        int error;
    };
    const char* result =
        "update oprosi set oprosi.prerivan=2, oprosi.npravil=1, oprosi.procent=50 where "
        "oprosi.oprosid=1";
    const Case cases[] = {
        {db.get(), result, kRefused},  // not taken over
        {answers.get(), "update zorvet_attempt set extra=600, endreq=1 where oprosid=1", 0},
        {answers.get(),
         "update zorvet_attempt set computer='организатор', process=1, renewal=4, endreq=2, secret=Null where "
         "oprosid=1",
         0},
        {db.get(), result, 0},
        {db.get(), "update oprosi set oprosi.npravil=3 where oprosi.oprosid=1", kRefused},  // finished
        {answers.get(), "insert into zorvet_attempt (oprosid, renewal, extra) values (2, 0, 60)", 0},
        {answers.get(),
         "insert into zorvet_proctor_log (at, action, oprosid, value, client, status) values ('t', 'extend', 1, '60', "
         "'127.0.0.1', 200)",
         0},
        {db.get(), "update oprosi set oprosi.polsovatelid=11 where oprosi.oprosid=1", kDenied},
        {db.get(), "insert into oprosi (scenarioid, polsovatelid, prerivan) values (3, 10, 0)", kDenied},
        {db.get(), "update polsovateli set polsovateli.parol='x' where polsovateli.polsovatelid=10", kDenied},
        {answers.get(), "insert into otveti (oprosid, voprosid, itog) values (1, 100, 1)", kDenied},
        {answers.get(), "delete from zorvet_proctor_log", kDenied},
        {answers.get(), "delete from zorvet_attempt", kDenied},
        {db.get(), "create table zlo (x integer)", kDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf([&] { c.db->Execute(QString::fromUtf8(c.sql)); }), c.error);
    }
    EXPECT_EQ(stored(test32(), "select prerivan || '/' || npravil from oprosi where oprosid=1"),
              QStringLiteral("text|2/1"));
    EXPECT_EQ(errorOf([&] { db->OpenRecordset(QStringLiteral("select family, name, otche from polsovateli")); }), 0);
    EXPECT_EQ(errorOf([&] { answers->OpenRecordset(QStringLiteral("select count (*) as n from otveti")); }), 0);
    for (const char* sql : {"select parol from polsovateli", "select count(*) from zorvet_password_log"})
        EXPECT_EQ(errorOf([&] { db->OpenRecordset(QString::fromUtf8(sql)); }), kDenied) << sql;
    EXPECT_EQ(errorOf([&] { answers->OpenRecordset(QStringLiteral("select secret from zorvet_attempt")); }), kDenied);
}

// The console's own road on the server, as its login: an attempt whose workstation has stalled is
// taken over (the workstation's secret goes with it, so that workstation writes no more) and ended
// in one transaction that lets the lease go and writes the status and the results; an attempt
// never shown gets its record as the console takes its lease, is taken over and ended the same
// way. Extra time is given before; a finished attempt's grade stays.
TEST_F(ServerEngine, TheConsoleTakesOverAndEndsAsItsOwnLogin) {
    raw(test32(),
        QStringLiteral("insert into oprosi (oprosid, scenarioid, polsovatelid, prerivan) values (2, 3, 10, 0)"));
    auto& e = DBEngine::instance();
    e.reset();
    e.setServer(server->server());
    e.setDefaultUser(store::proctorAccount(server->account()));
    e.setDefaultPassword(server->password());
    e.setClock(&clock);
    e.setFormats(&formats);
    auto db = open(test32());
    auto db1 = open(otveti());
    store::lease::ensureTable(*db1);
    auto& ws = e.Workspaces(0);
    const store::lease::Holder console{QStringLiteral("организатор"), 77};
    auto end = [&](qint64 opros) {
        ws.BeginTrans();
        store::lease::letGo(*db1, opros, console);
        db->Execute(QStringLiteral("update oprosi set oprosi.prerivan=2 where oprosi.oprosid=%1").arg(opros));
        db->Execute(QStringLiteral("update oprosi set  oprosi.timeend='9:30:00' ,oprosi.nvopr=3 ,oprosi.npravil=1 "
                                   ", oprosi.procent=csng( '33,3') , oprosi.ocenka=2 where oprosi.oprosid=%1")
                        .arg(opros));
        ws.CommitTrans(store::dbForceOSFlush);
    };
    store::lease::addExtra(*db1, 1, 300);
    EXPECT_EQ(
        errorOf([&] { db->Execute(QStringLiteral("update oprosi set oprosi.prerivan=2 where oprosi.oprosid=1")); }),
        store::err::Refused)
        << "ended before it was taken over";
    ASSERT_TRUE(store::lease::takeOver(*db1, 1, 0, console));
    EXPECT_EQ(stored(otveti(), "select count(*) from zorvet_attempt where oprosid=1 and secret is null"),
              QStringLiteral("integer|1"));
    end(1);
    // never shown: the console makes its record as it takes the lease, then takes it over
    ASSERT_TRUE(store::lease::take(*db1, 2, store::lease::read(*db1, 2), console));
    ASSERT_TRUE(store::lease::takeOver(*db1, 2, store::lease::read(*db1, 2).renewal, console));
    end(2);
    EXPECT_EQ(stored(test32(),
                     "select string_agg(oprosid || ':' || prerivan || '/' || ocenka, ' ' order by oprosid) "
                     "from oprosi"),
              QStringLiteral("text|1:2/2 2:2/2"));
    EXPECT_EQ(stored(otveti(),
                     "select string_agg(oprosid || ':' || coalesce(extra, 0) || '/' || endreq || '/' || "
                     "coalesce(computer, '-') || '/' || coalesce(secret, '-'), ' ' order by oprosid) from "
                     "zorvet_attempt"),
              QStringLiteral("text|1:300/2/-/- 2:0/2/-/-"));
    EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("update oprosi set oprosi.ocenka=5 where oprosi.oprosid=1")); }),
              store::err::Refused);
}

// A server made by the version before (no row security, no lease secret, the attempts' columns
// all writable): the administrator's zorvet-db account --server --rights gives it this version's
// rights, and may do so again.
TEST_F(ServerEngine, RightsGivenAgainToAServerMadeBeforeThem) {
    const QString role = server->account();
    raw(test32(),
        QStringLiteral("drop function otveti.zorvet_may_write(bigint), otveti.zorvet_proctor_may_end(bigint), "
                       "test32.zorvet_attempt_open(bigint), test32.zorvet_begins_unscored(bigint, time, "
                       "bigint, bigint, real, bigint, bigint, bigint) cascade;"
                       "alter table test32.oprosi disable row level security;"
                       "alter table otveti.otveti disable row level security;"
                       "alter table otveti.zorvet_attempt drop column secret;"
                       "grant select on otveti.zorvet_attempt to %1;"
                       "grant update on test32.oprosi, otveti.otveti to %1")
            .arg(role));
    raw(test32(),
        QStringLiteral("insert into oprosi (oprosid, scenarioid, polsovatelid, prerivan, ocenka) values (2, 3, "
                       "10, 1, 2)"));
    const QString grade = QStringLiteral("update oprosi set oprosi.ocenka=5 where oprosi.oprosid=2");
    {
        auto db = open(test32());
        EXPECT_EQ(db->Execute(grade), 1) << "the version before let the role change a finished attempt";
        raw(test32(), QStringLiteral("update oprosi set ocenka=2 where oprosid=2"));
    }
    DBEngine::instance().reset();
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(store::applyServerRights(server->admin(), role), store::proctorAccount(role)) << run;
    server->signOn();
    holdLease(1);
    auto db = open(test32());
    auto answers = open(otveti());
    EXPECT_EQ(errorOf([&] { db->Execute(grade); }), store::err::Refused);
    EXPECT_EQ(errorOf([&] { answers->OpenRecordset(QStringLiteral("select secret from zorvet_attempt")); }),
              store::err::ReadOnly);
    EXPECT_EQ(db->Execute(QStringLiteral("update oprosi set oprosi.nvopr=2 where oprosi.oprosid=1")), 1);
    EXPECT_EQ(answers->Execute(QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (1, 100, 1)")), 1);
    EXPECT_EQ(stored(test32(), "select ocenka from oprosi where oprosid=2"), QStringLiteral("integer|2"));
    // a login that is not there, a database without the schemas
    EXPECT_EQ(errorOf([&] { store::applyServerRights(server->admin(), QStringLiteral("nosuchlogin")); }),
              store::err::BadAccount);
    EXPECT_EQ(errorOf([&] { store::applyServerRights(servertest::adminConninfo(), role); }), store::err::FileNotFound);
}

// A loopback proxy between the engine and the server that can lose the reply to a COMMIT:
// forward the COMMIT and drop the connection before its reply (the commit lands), or drop it
// before the COMMIT reaches the server (it does not).
class Proxy {
public:
    enum class Cut {
        None,
        AfterCommitSent,
        BeforeCommit
    };
    explicit Proxy(int serverPort) : target_(serverPort) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_, 8);
        socklen_t n = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~Proxy() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : served_) t.join();  // each ends within a poll of stop_
        close(listen_);
    }
    int port() const { return port_; }
    void cutNext(Cut c) { cut_ = c; }
    // The next n connections are refused as a server with no free connection slot refuses them.
    void refuseNext(int n) { refuse_ = n; }
    int cuts() const { return cuts_; }
    // What the clients sent, counted in the pieces they came in: one for each round trip.
    int sends() const { return sends_; }

private:
    void loop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(listen_, nullptr, nullptr);
            if (client < 0) continue;
            served_.emplace_back([this, client] { serve(client); });
        }
    }
    void serve(int client) {
        if (refuse_ > 0) {
            --refuse_;
            ++cuts_;
            char first[512];
            if (read(client, first, sizeof first) > 0) {
                QByteArray fields;
                for (const char* f : {"SFATAL", "VFATAL", "C53300", "Msorry, too many clients already"})
                    fields += QByteArray(f) + '\0';
                fields += '\0';
                QByteArray reply("E");
                const quint32 length = htonl(quint32(4 + fields.size()));
                reply += QByteArray(reinterpret_cast<const char*>(&length), 4) + fields;
                (void)!write(client, reply.constData(), size_t(reply.size()));
            }
            close(client);
            return;
        }
        const int up = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(target_));
        if (connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(client);
            close(up);
            return;
        }
        char buf[65536];
        bool dropReply = false;
        for (int idle = 0; !stop_ && idle < 600;) {  // ends by itself within a minute of silence
            pollfd p[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0) {
                ++idle;
                continue;
            }
            idle = 0;
            if (p[0].revents) {
                const ssize_t n = read(client, buf, sizeof buf);
                if (n <= 0) break;
                ++sends_;
                const bool commit = cut_ != Cut::None && memmem(buf, size_t(n), "COMMIT", 6) != nullptr;
                if (commit && cut_ == Cut::BeforeCommit) {
                    cut_ = Cut::None;
                    ++cuts_;
                    break;
                }
                if (write(up, buf, size_t(n)) != n) break;
                if (commit) {
                    cut_ = Cut::None;
                    dropReply = true;
                }
            }
            if (p[1].revents) {
                const ssize_t n = read(up, buf, sizeof buf);
                if (n <= 0) break;
                if (dropReply) {  // the COMMIT's reply: lost on the way
                    ++cuts_;
                    break;
                }
                if (write(client, buf, size_t(n)) != n) break;
            }
        }
        close(client);
        close(up);
    }
    int target_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Cut> cut_{Cut::None};
    std::atomic<int> refuse_{0};
    std::atomic<int> cuts_{0};
    std::atomic<int> sends_{0};
    std::thread thread_;
    std::vector<std::thread> served_;  // the connections' threads (only the accepting thread adds)
};

int tcpPort() {
    const QString tcp = QString::fromLocal8Bit(qgetenv("ZV_TEST_SERVER_TCP"));
    const int i = int(tcp.indexOf(QStringLiteral("port=")));
    return i < 0 ? 0 : tcp.mid(i + 5).section(QLatin1Char(' '), 0, 0).toInt();
}

// The engine reaches the test's server through `proxy`: the same database and login, over the
// proxy's loopback port (`options` before them).
void reachThrough(const Proxy& proxy, const servertest::ServerDb& server, const QString& options = QString()) {
    DBEngine::instance().setServer(QStringLiteral("host=127.0.0.1 port=%1 %2%3")
                                       .arg(proxy.port())
                                       .arg(options, server.server().section(QLatin1Char(' '), -1)));
}

TEST_F(ServerEngine, AnswerWhoseCommitReplyIsLostIsRecordedOnce) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    reachThrough(proxy, *server);
    auto answers = open(otveti());
    auto& ws = DBEngine::instance().Workspaces(0);
    const char* record =
        "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al2) values (1, 1, %1, '0:01:23' , 1 , 1)";
    int q = 100;
    for (Proxy::Cut cut : {Proxy::Cut::AfterCommitSent, Proxy::Cut::BeforeCommit}) {
        for (bool inWorkspace : {true, false}) {
            SCOPED_TRACE(q);
            proxy.cutNext(cut);
            const int before = proxy.cuts();
            if (inWorkspace) ws.BeginTrans();
            answers->Execute(QString::fromLatin1(record).arg(q));
            if (inWorkspace) ws.CommitTrans(store::dbForceOSFlush);
            EXPECT_EQ(proxy.cuts(), before + 1);
            EXPECT_EQ(stored(otveti(), QStringLiteral("select count(*) from otveti where voprosid=%1").arg(q)),
                      QStringLiteral("integer|1"));
            ++q;
        }
    }
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|4"));
    // the connection serves on
    EXPECT_EQ(answers->OpenRecordset(QStringLiteral("select count (*) as n from otveti"))->Fields("n"), QVariant(4));
}

// Statements that differ only in their literals share one prepared statement, and a closed
// handle's connection serves the next open of its database with what it has prepared.
TEST_F(ServerEngine, StatementsOfOneShapeShareOnePreparedStatementAndClosedHandlesKeepTheirConnection) {
    auto answers = open(otveti());
    for (int q = 1; q <= 3; ++q) {
        answers->Execute(QStringLiteral("insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al1) values "
                                        "(%1, 1, %2, '0:00:%3', 1, 1)")
                             .arg(q)
                             .arg(200 + q)
                             .arg(10 + q));
        EXPECT_EQ(answers->OpenRecordset(QStringLiteral("select itog from otveti where voprosid=%1").arg(200 + q))
                      ->RecordCount(),
                  1);
    }
    const QString prepared = QStringLiteral("select count (*) as n from pg_prepared_statements");
    EXPECT_EQ(answers->OpenRecordset(prepared)->Fields("n"), QVariant(3));  // the insert, the read, this count
    const QString pid = QStringLiteral("select pg_backend_pid() as p");
    const QVariant backend = answers->OpenRecordset(pid)->Fields("p");
    answers->Close();
    answers = open(otveti());
    EXPECT_EQ(answers->OpenRecordset(pid)->Fields("p"), backend);
    answers->Execute(
        QStringLiteral("insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al1) values "
                       "(4, 1, 204, '0:00:14', 1, 1)"));
    // the insert's statement prepared before the close serves again; the pid's read is the fourth
    EXPECT_EQ(answers->OpenRecordset(prepared)->Fields("n"), QVariant(4));
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti where voprosid between 201 and 204"),
              QStringLiteral("integer|4"));
    // each transaction deletes the token of the one before it, which is known to have landed
    EXPECT_EQ(stored(otveti(), "select count(*) from zorvet_commit"), QStringLiteral("integer|1"));
    // the other databases of the same login are schemas on the same connection
    EXPECT_EQ(open(test32())->OpenRecordset(pid)->Fields("p"), backend);
    EXPECT_EQ(open(voprpici(), true)->OpenRecordset(pid)->Fields("p"), backend);
}

// The connection keeps as many prepared statements as its bound holds, the least recently used
// going first, from the server too: a statement used between each of more new ones than the
// bound holds is prepared once, and the server never holds more than the bound.
TEST_F(ServerEngine, PreparedStatementsAreKeptUpToTheBoundLeastRecentlyUsedFirst) {
    auto db = open(test32());
    const QString often = QStringLiteral("select oprosid from oprosi where prerivan = 0");
    const QString onServer = QStringLiteral("select count (*) as n from pg_prepared_statements");
    const int before = db->statementsPrepared();
    const int more = store::kServerStatements + 20;
    int most = 0;
    for (int i = 0; i < more; ++i) {
        EXPECT_EQ(db->OpenRecordset(often)->RecordCount(), 1);
        // the select list is not lifted: every one of these is a statement of its own
        db->OpenRecordset(QStringLiteral("select oprosid as c%1 from oprosi").arg(i));
        if (i % 50 == 0) most = std::max(most, db->OpenRecordset(onServer)->Fields("n").toInt());
    }
    EXPECT_EQ(db->statementsPrepared(), before + 2 + more);
    most = std::max(most, db->OpenRecordset(onServer)->Fields("n").toInt());
    EXPECT_LE(most, store::kServerStatements);
    EXPECT_GT(most, store::kServerStatements - 10);
}

// A server too busy to take a connection (no free slot, as when a room's workstations all
// connect at once) is tried again after a pause, within the reconnect window; past the window
// the error names the server's cause.
TEST_F(ServerEngine, BusyServerIsTriedAgainWithinTheReconnectWindow) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    DBEngine& engine = DBEngine::instance();
    reachThrough(proxy, *server, QStringLiteral("sslmode=disable "));
    proxy.refuseNext(3);
    auto answers = open(otveti());
    EXPECT_EQ(proxy.cuts(), 3);
    EXPECT_EQ(answers->OpenRecordset(QStringLiteral("select count (*) as n from otveti"))->Fields("n"), QVariant(0));

    // the next open connects anew: the workstation's one connection is ended first
    answers.reset();
    engine.closeKeptConnections();
    const int window = engine.reconnectWindowMs();
    engine.setReconnectWindowMs(400);
    proxy.refuseNext(1000);
    try {
        open(test32());
        ADD_FAILURE() << "opened through a server that refuses every connection";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), store::err::ServerConnection);
        EXPECT_TRUE(e.text().contains(QStringLiteral("too many clients"))) << e.text().toStdString();
    }
    engine.setReconnectWindowMs(window);
    EXPECT_GT(proxy.cuts(), 4);  // tried more than once before giving up
    proxy.refuseNext(0);
}

// The databases are schemas on the workstation's one connection: a workspace transaction that
// writes two of them commits both or neither, and a handle closed inside it takes back only its
// own writes, as a data file's handle does.
TEST_F(ServerEngine, TransactionAcrossSchemasCommitsBothOrNeither) {
    auto attempts = open(test32());
    auto answers = open(otveti());
    ASSERT_EQ(attempts->server()->backendPid(), answers->server()->backendPid());
    auto& ws = DBEngine::instance().Workspaces(0);
    // a deferred key refuses only the COMMIT, when the attempt's update is already written
    raw(otveti(), "alter table otveti add constraint one_reserv unique (reserv) deferrable initially deferred");
    const QString answer = QStringLiteral(
        "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al1) values (%1, 1, %2, '0:00:10', 1, 1)");
    const QString prerivan = QStringLiteral("select prerivan from oprosi where oprosid=1");
    ws.BeginTrans();
    attempts->Execute(QStringLiteral("update oprosi set prerivan=1 where oprosid=1"));
    answers->Execute(answer.arg(7).arg(301));
    answers->Execute(answer.arg(7).arg(302));
    try {
        ws.CommitTrans();
        ADD_FAILURE() << "committed two answers with one key";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), store::err::DuplicateKey);
    }
    ws.Rollback();
    EXPECT_EQ(stored(test32(), prerivan), QStringLiteral("integer|0"));
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|0"));

    // (interrupted and in progress again: the attempt stays open for the next transaction)
    ws.BeginTrans();
    attempts->Execute(QStringLiteral("update oprosi set prerivan=3 where oprosid=1"));
    answers->Execute(answer.arg(7).arg(301));
    EXPECT_EQ(stored(test32(), prerivan), QStringLiteral("integer|0"));  // another session sees nothing yet
    ws.CommitTrans();
    EXPECT_EQ(stored(test32(), prerivan), QStringLiteral("integer|3"));
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti where voprosid=301"), QStringLiteral("integer|1"));

    ws.BeginTrans();
    answers->Execute(answer.arg(8).arg(303));
    attempts->Execute(QStringLiteral("update oprosi set prerivan=0 where oprosid=1"));
    answers->Close();  // its answer goes back; the attempt's update, written after it, stays
    ws.CommitTrans();
    EXPECT_EQ(stored(test32(), prerivan), QStringLiteral("integer|0"));
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti where voprosid=303"), QStringLiteral("integer|0"));
}

// A transaction across two schemas whose connection is cut (the backend ended between its
// writes, the COMMIT never reaching the server, or its reply lost) is done again or found
// landed: each write lands once (the attempt's count goes up by exactly one each time), the
// answer written at once or deferred to the COMMIT.
TEST_F(ServerEngine, TransactionAcrossSchemasCutLandsOnce) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    reachThrough(proxy, *server);
    raw(test32(), "update oprosi set npravil=0");
    auto attempts = open(test32());
    auto answers = open(otveti());
    auto& ws = DBEngine::instance().Workspaces(0);
    enum class Cut {
        BetweenWrites,
        BeforeCommit,
        AfterCommitSent
    };
    int q = 400;
    for (bool deferred : {false, true}) {
        for (Cut cut : {Cut::BetweenWrites, Cut::BeforeCommit, Cut::AfterCommitSent}) {
            SCOPED_TRACE(q);
            if (cut == Cut::BeforeCommit) proxy.cutNext(Proxy::Cut::BeforeCommit);
            if (cut == Cut::AfterCommitSent) proxy.cutNext(Proxy::Cut::AfterCommitSent);
            const int before = proxy.cuts();
            ws.BeginTrans();
            attempts->Execute(QStringLiteral("update oprosi set npravil=npravil+1 where oprosid=1"));
            if (cut == Cut::BetweenWrites)
                servertest::adminExec(
                    server->admin(),
                    QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(attempts->server()->backendPid()));
            answers->Execute(
                QStringLiteral("insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al1) values "
                               "(1, 1, %1, '0:00:12', 1, 1)")
                    .arg(q),
                deferred ? store::dbDeferred : 0);
            ws.CommitTrans();
            if (cut != Cut::BetweenWrites) EXPECT_EQ(proxy.cuts(), before + 1);
            ++q;
            EXPECT_EQ(stored(test32(), "select npravil from oprosi where oprosid=1"),
                      QStringLiteral("integer|%1").arg(q - 400));
            EXPECT_EQ(stored(otveti(), QStringLiteral("select count(*) from otveti where voprosid=%1").arg(q - 1)),
                      QStringLiteral("integer|1"));
        }
    }
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|6"));
}

// A write whose count the caller does not need goes out with what comes next: an answer and
// its COMMIT in one round trip (its statement prepared in it the first time), a read after it sees it, a rollback takes it back unsent, and
// its error is the error of the commit that sent it, with nothing of the transaction written.
TEST_F(ServerEngine, DeferredWriteGoesOutWithTheNextStatement) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    reachThrough(proxy, *server);
    auto attempts = open(test32());
    auto answers = open(otveti());
    auto& ws = DBEngine::instance().Workspaces(0);
    // every value bound, as the recorder writes: the statement is prepared in the pipeline that
    // first runs it
    const QString answer = QStringLiteral(
        "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al1) values (?, ?, ?, ?, ?, ?)");
    auto values = [](int q) { return QVariantList{1, 1, q, QStringLiteral("0:00:12"), 1, 1}; };
    const QString count = QStringLiteral("select count(*) from otveti where voprosid=%1");
    answers->OpenRecordset(QStringLiteral("select count (*) as n from otveti"));  // the schema is read
    for (int q : {500, 501}) {
        const int before = proxy.sends();
        ws.BeginTrans();
        EXPECT_EQ(answers->Execute(answer, store::dbDeferred, values(q)), 0);
        EXPECT_EQ(stored(otveti(), count.arg(q)), QStringLiteral("integer|0"));  // not sent yet
        ws.CommitTrans();
        EXPECT_EQ(proxy.sends(), before + 1);
        EXPECT_EQ(stored(otveti(), count.arg(q)), QStringLiteral("integer|1"));
    }

    ws.BeginTrans();
    answers->Execute(answer, store::dbDeferred, values(502));
    EXPECT_EQ(
        answers->OpenRecordset(QStringLiteral("select count (*) as n from otveti where voprosid=502"))->Fields("n"),
        QVariant(1));
    answers->Execute(answer, store::dbDeferred, values(503));
    ws.Rollback();
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti where voprosid > 501"), QStringLiteral("integer|0"));

    ws.BeginTrans();
    attempts->Execute(QStringLiteral("update oprosi set npravil=7 where oprosid=1"), store::dbDeferred);
    answers->Execute(answer, store::dbDeferred, values(500));  // recorded already: the unique key refuses it
    try {
        ws.CommitTrans();
        ADD_FAILURE() << "an answer recorded twice";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), store::err::DuplicateKey);
    }
    ws.Rollback();
    EXPECT_EQ(stored(test32(), "select npravil from oprosi where oprosid=1"), QStringLiteral("null|"));
    EXPECT_EQ(stored(otveti(), "select count(*) from otveti"), QStringLiteral("integer|2"));
}

// The tables of a schema are read once a connection: a handle opened again, with a statement of
// a new shape, asks the server for its statement only (prepared in the round trip that runs it).
TEST_F(ServerEngine, SchemaIsReadOnceAConnection) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    reachThrough(proxy, *server);
    auto answers = open(otveti());
    EXPECT_EQ(answers->OpenRecordset(QStringLiteral("select count (*) as n from otveti"))->Fields("n"), QVariant(0));
    answers->Close();
    answers = open(otveti());
    const int before = proxy.sends();
    EXPECT_EQ(answers
                  ->OpenRecordset(QStringLiteral("select voprosid, itog from otveti where oprosid=1 and itog=? "
                                                 "order by voprosid"),
                                  store::dbOpenSnapshot, 0, {1})
                  ->RecordCount(),
              0);
    EXPECT_EQ(proxy.sends(), before + 1);
}

// The store's schemas are looked for, and their tables read, together: once the catalogue's
// handle has run a statement, the test screen's handles of the other two schemas open without a
// round trip, and their first statement asks the server for that statement only (as in a schema
// read before): the switch of the search path, its preparing and its run in one round trip. A
// schema that is not there is still refused.
TEST_F(ServerEngine, TheOtherSchemasAreFoundAndReadWithTheFirst) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    reachThrough(proxy, *server);
    auto test = open(test32());
    EXPECT_EQ(test->OpenRecordset(QStringLiteral("select count (*) as n from scenarii"))->Fields("n"), QVariant(0));
    const int before = proxy.sends();
    auto answers = open(otveti());
    auto pictures = open(voprpici(), true);
    EXPECT_EQ(proxy.sends(), before) << "opening the other schemas asked the server";
    EXPECT_EQ(answers
                  ->OpenRecordset(QStringLiteral("select voprosid, itog from otveti where oprosid=1 and itog=? "
                                                 "order by voprosid"),
                                  store::dbOpenSnapshot, 0, {1})
                  ->RecordCount(),
              0);
    EXPECT_EQ(proxy.sends(), before + 1) << "more than one round trip for its search path, preparing and run";
    EXPECT_EQ(errorOf([&] { open(dir + QStringLiteral("/nosuch.mdb")); }), store::err::FileNotFound);
}

// A statement of a new shape is prepared in the round trip that first runs it. A shape the server
// refuses there (a value whose type only its literal tells) runs as the statement stands: a read
// inside a transaction keeps the transaction's earlier write, a write on its own lands once, and
// the refusal is remembered (the statement then runs in one round trip as it stands).
TEST_F(ServerEngine, NewShapeIsPreparedInTheRoundTripThatRunsIt) {
    ASSERT_GT(tcpPort(), 0) << "ZV_TEST_SERVER_TCP names no port";
    Proxy proxy(tcpPort());
    reachThrough(proxy, *server);
    auto db = open(test32());
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("select count (*) as n from groupi"))->Fields("n"), QVariant(1));
    int before = proxy.sends();
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("select groupname from groupi where groupid=1"))->Fields(0),
              QVariant(QStringLiteral("гости")));
    EXPECT_EQ(proxy.sends(), before + 1);

    const QString refused = QStringLiteral("select groupid from groupi where 'x' is null or groupid=1");
    auto& ws = DBEngine::instance().Workspaces(0);
    ws.BeginTrans();
    db->Execute(QStringLiteral("update oprosi set oprosi.nvopr=4 where oprosi.oprosid=1"));
    EXPECT_EQ(db->OpenRecordset(refused)->Fields(0), QVariant(1));
    ws.CommitTrans(store::dbForceOSFlush);
    EXPECT_EQ(stored(test32(), "select nvopr from oprosi where oprosid=1"), QStringLiteral("integer|4"));
    before = proxy.sends();
    EXPECT_EQ(db->OpenRecordset(refused)->Fields(0), QVariant(1));
    EXPECT_EQ(proxy.sends(), before + 1);

    EXPECT_EQ(db->Execute(QStringLiteral("update oprosi set oprosi.nvopr=5 where 'x' is null or oprosi.oprosid=1")), 1);
    EXPECT_EQ(stored(test32(), "select nvopr from oprosi where oprosid=1"), QStringLiteral("integer|5"));
}

TEST_F(ServerEngine, NewAttemptGetsTheKeyOfItsOwnInsert) {
    auto db = open(test32());
    db->Execute(QStringLiteral("insert into oprosi (scenarioid, polsovatelid, prerivan, datebegin, timebegin) values "
                               "(3, 10, 0, #12/22/2026#, ?)"),
                0, {QStringLiteral("9:05:03")});
    EXPECT_EQ(db->LastInsertId(), 2);
}

// Every table row for row to the server and back, pictures included.
TEST_F(ServerEngine, DataDirectoryCopiedToTheServerAndBack) {
    const QString from = tmp.path() + QStringLiteral("/demo");
    const builder::DataDir d = builder::create(from, QStringLiteral("demoadmin"), QStringLiteral("пароль"));
    demo::fill(d, QDateTime(QDate(2026, 12, 22), QTime(9, 0)));
    servertest::ServerDb target;
    const qint64 rows = store::copyDirectoryToServer(from, target.admin());
    EXPECT_GT(rows, 50);
    const QString back = tmp.path() + QStringLiteral("/back");
    builder::create(back, QStringLiteral("backadmin"), QStringLiteral("пароль"));
    EXPECT_EQ(store::copyServerToDirectory(target.admin(), back), rows);
    // the same rows in the same storage classes
    for (const char* file : {"test32.mdb", "otveti.mdb", "voprpici.mdb"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((back + QLatin1Char('/') + QLatin1String(file)).toUtf8().constData(), &db,
                                  SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        const QByteArray attach = "ATTACH '" + (from + QLatin1Char('/') + QLatin1String(file)).toUtf8() + "' AS src";
        ASSERT_EQ(sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM main.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' AND "
                           "name <> 'zorvet_meta' INTERSECT SELECT name FROM src.sqlite_master",
                           -1, &st, nullptr);
        QStringList tables;
        while (sqlite3_step(st) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const QString& t : tables) {
            SCOPED_TRACE(t.toStdString());
            for (const char* dirn : {"main", "src"}) {
                const QByteArray sql =
                    QStringLiteral("SELECT count(*) FROM (SELECT * FROM %1.%2 EXCEPT SELECT * FROM %3.%2)")
                        .arg(QLatin1String(dirn), t, QLatin1String(dirn == QByteArray("main") ? "src" : "main"))
                        .toUtf8();
                sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
                ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
                EXPECT_EQ(sqlite3_column_int(st, 0), 0) << sql.constData();
                sqlite3_finalize(st);
            }
        }
        sqlite3_close(db);
    }
    // pictures came along as bytes
    servertest::ServerDb* s = &target;
    EXPECT_TRUE(
        s->stored(QStringLiteral("voprpici"), QStringLiteral("select count(*) from voprpici where length(voprpic) > 0"))
            .startsWith(QStringLiteral("integer|")));
    EXPECT_NE(s->stored(QStringLiteral("voprpici"), QStringLiteral("select count(*) from voprpici")),
              QStringLiteral("integer|0"));
}

// A copy from the server that fails half-way (here the answers' table is read after the test
// database's tables, and a column of it is missing for a moment) writes nothing: into the files
// of a directory made before, and through the tool into a new directory, which does not appear.
// Run again once the server is whole, both copies succeed.
TEST_F(ServerEngine, CopyFromTheServerIsWholeOrNothing) {
    const QString from = tmp.path() + QStringLiteral("/demo");
    const builder::DataDir d = builder::create(from, QStringLiteral("demoadmin"), QStringLiteral("пароль"));
    demo::fill(d, QDateTime(QDate(2026, 12, 22), QTime(9, 0)));
    servertest::ServerDb target;
    const qint64 rows = store::copyDirectoryToServer(from, target.admin());
    const QString back = tmp.path() + QStringLiteral("/back");
    builder::create(back, QStringLiteral("backadmin"), QStringLiteral("пароль"));
    const QString fresh = tmp.path() + QStringLiteral("/fresh");
    auto tool = [&](const QString& dst) {
        QProcess p;
        p.start(support::buildPath(QStringLiteral("zorvet-db")), {QStringLiteral("copy"), target.admin(), dst});
        EXPECT_TRUE(p.waitForFinished(60000));
        return QPair<int, QString>(p.exitCode(),
                                   QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    auto count = [&](const QString& file, const char* table) {  // read from the file itself
        sqlite3* db = nullptr;
        sqlite3_open_v2((back + QLatin1Char('/') + file).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (QByteArray("select count(*) from ") + table).constData(), -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    };

    servertest::adminExec(target.admin(), QStringLiteral("ALTER TABLE otveti.otveti RENAME COLUMN itog TO itog_away"));
    EXPECT_THROW(store::copyServerToDirectory(target.admin(), back), platform::Error);
    EXPECT_EQ(count(QStringLiteral("test32.mdb"), "polsovateli"), 0) << "nothing written";
    EXPECT_EQ(tool(fresh).first, 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral(".fresh*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << "no half-made directory left beside it";

    servertest::adminExec(target.admin(), QStringLiteral("ALTER TABLE otveti.otveti RENAME COLUMN itog_away TO itog"));
    EXPECT_EQ(store::copyServerToDirectory(target.admin(), back), rows);
    EXPECT_GT(count(QStringLiteral("test32.mdb"), "polsovateli"), 0);
    const auto done = tool(fresh);
    EXPECT_EQ(done.first, 0) << done.second.toStdString();
    EXPECT_TRUE(done.second.contains(QStringLiteral("rows\t%1").arg(rows))) << done.second.toStdString();
    EXPECT_TRUE(QFileInfo::exists(fresh + QStringLiteral("/test32.mdb")));
}

// A text with a NUL character cannot go to the server (its text ends at NUL): the copy is refused
// naming the table, the row and the column, and nothing reaches the server; mended, it goes.
TEST_F(ServerEngine, TextWithNulIsRefusedWhereItIs) {
    const QString from = tmp.path() + QStringLiteral("/nul");
    const builder::DataDir d = builder::create(from, QStringLiteral("nuladmin"), QStringLiteral("пароль"));
    builder::Writer w(d);
    const int group = w.group(QStringLiteral("ИС-11"));
    const int user = w.user(group, QStringLiteral("nul") + QChar(0) + QStringLiteral("after"), QStringLiteral("Пётр"),
                            QString(), QString());
    servertest::ServerDb target;
    try {
        store::copyDirectoryToServer(from, target.admin());
        ADD_FAILURE() << "copied";
    } catch (const platform::Error& e) {
        for (const QString& part : {QStringLiteral("polsovateli"), QStringLiteral("polsovatelid = %1").arg(user),
                                    QStringLiteral("столбец family"), QStringLiteral("NUL")})
            EXPECT_TRUE(e.text().contains(part)) << e.text().toStdString() << "\nwanted: " << part.toStdString();
    }
    EXPECT_EQ(target.stored(QStringLiteral("test32"), QStringLiteral("select count(*) from groupi")),
              QStringLiteral("integer|0"));
    w.exec(QStringLiteral("test"), QStringLiteral("UPDATE polsovateli SET family = ? WHERE polsovatelid = ?"),
           {QStringLiteral("Петров"), user});
    EXPECT_GT(store::copyDirectoryToServer(from, target.admin()), 0);
    EXPECT_EQ(target.stored(QStringLiteral("test32"), QStringLiteral("select family from polsovateli")),
              QStringLiteral("text|Петров"));
}

// Sign-in and the password change on the server go through its functions, which answer yes or
// no for both stored forms (as typed, an argon2id hash) without the password ever being read by
// the workstations' login; after 5 failures since the last success each check waits 2 s, and every
// check is logged.
TEST_F(ServerEngine, PasswordsAreCheckedAndChangedByTheServersFunctions) {
    const QString hashed = passwords::storedForm(QStringLiteral("секрет"), passwords::Storage::Argon2id);
    raw(test32(), QStringLiteral("insert into polsovateli values (11, 'Егоров', 'Иван', NULL, 1, '%1'), "
                                 "(12, 'Пустой', 'Пётр', NULL, 1, NULL)")
                      .arg(hashed));
    auto db = open(test32());
    struct Case {
        qint64 examinee;
        QString typed;
        std::optional<bool> right;
    } cases[] = {
        {10, QStringLiteral("пароль"), true},
        {10, QStringLiteral("Пароль"), false},
        {10, QStringLiteral("пароль "), false},
        {11, QStringLiteral("секрет"), true},
        {11, QStringLiteral("Секрет"), false},
        {11, hashed, false},  // the hash itself is no password
        {12, QString(), true},
        {12, QStringLiteral("x"), false},
        {99, QStringLiteral("пароль"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwords::check(*db, c.examinee, c.typed), c.right) << c.examinee << " " << c.typed.toStdString();
    // The hash made here with the stored settings is the stored hash exactly when the password
    // matches.
    const QString settings = hashed.left(hashed.lastIndexOf(QLatin1Char('$')));
    EXPECT_EQ(store::passwordHashWith(settings, QStringLiteral("секрет")), hashed);
    EXPECT_NE(store::passwordHashWith(settings, QStringLiteral("секрет!")), hashed);

    // The change: the old password checked again, the new one stored as it came.
    const QString next = passwords::storedForm(QStringLiteral("новый"), passwords::Storage::Argon2id);
    EXPECT_EQ(passwords::change(*db, 11, QStringLiteral("не тот"), next), false);
    EXPECT_EQ(passwords::check(*db, 11, QStringLiteral("секрет")), true);
    EXPECT_EQ(passwords::change(*db, 11, QStringLiteral("секрет"), next), true);
    EXPECT_EQ(passwords::check(*db, 11, QStringLiteral("новый")), true);
    EXPECT_EQ(passwords::change(*db, 10, QStringLiteral("пароль"), QStringLiteral("просто")), true);
    EXPECT_EQ(passwords::check(*db, 10, QStringLiteral("просто")), true);
    EXPECT_EQ(passwords::change(*db, 99, QStringLiteral("x"), QStringLiteral("y")), std::nullopt);

    // Five failures since the last success: the next check waits 2 s (a lower bound only), and
    // each one is in the log.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(passwords::check(*db, 12, QStringLiteral("не тот")), false);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(passwords::check(*db, 12, QStringLiteral("не тот")), false);
    EXPECT_GE(waited.elapsed(), 1900);
    EXPECT_EQ(stored(test32(), "select count(*) from zorvet_password_log where polsovatelid = 12 and not ok"),
              QStringLiteral("integer|7"));
}

}  // namespace
