// Recording of judged answers on a real OTVETI.MDB: inserts, updates, time-outs, the tally of
// wrong answers, and the retry rule (a lock held by another workstation, Cancel).
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "exam/rules/recording.h"
#include "rules_common.h"
#include "store/codes.h"
#include "store/translator.h"
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace exam;
using rules::alPattern;

TEST(RecordingStatements, TextsAsSent) {
    // For kinds 1 and 2 the option's number picks the al column and the value is 1. The pairs of
    // kinds 4 and 5 read in opposite directions: for newOtvet4 {1, 3} gives al1 = 3, while for
    // newOtvet5 {4, 1} gives al1 = 4, the second number being the column.
    const struct {
        QString got, want;
    } cases[] = {
        {sql::clearAl(12, 34),
         "update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0 "
         "where otveti.oprosid=12 and otveti.voprosid=34"},
        {sql::newOtvet1(-2, 12, 34, "0:01:23", 1, 3),
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al3) "
         "values (-2, 12, 34, '0:01:23' , 1 , 1)"},
        {sql::newOtvet2(5, 12, 34, "0:00:07", 0, {2, 5, 7}),
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog, al2 ,al5 ,al7) "
         "values (5, 12, 34, '0:00:07' , 0 , 1 , 1 , 1 )"},
        {sql::newOtvet4(12, 34, "0:00:07", 0, {}),
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog) values (0, 12, 34, '0:00:07' , 0 )"},
        {sql::newOtvet4(12, 34, "0:00:07", 1, {{1, 3}, {2, 1}}),
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog ,al1 ,al2) "
         "values (0, 12, 34, '0:00:07' , 1 , 3 , 1 )"},
        {sql::newOtvet5(12, 34, "0:00:07", 0, {{4, 1}, {2, 2}}),
         "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog ,al1 ,al2) "
         "values (0, 12, 34, '0:00:07' , 0 , 4 , 2 )"},
        {sql::updOtvet1(3, 1, 2, 12, 34),
         "update otveti set al3=1, itog=1, reserv=2 where otveti.oprosid=12 and otveti.voprosid=34"},
        {sql::updOtvet2(0, {2, 5}, -1, 12, 34),
         "update otveti set itog=0, al2=1 ,al5=1, reserv=-1 where otveti.oprosid=12 and otveti.voprosid=34"},
        {sql::updOtvet4(0, {}, 12, 34), "update otveti set itog=0 where otveti.oprosid=12 and otveti.voprosid=34"},
        {sql::updOtvet4(1, {{1, 3}, {2, 1}}, 12, 34),
         "update otveti set itog=1, al1=3 ,al2=1 where otveti.oprosid=12 and otveti.voprosid=34"},
        {sql::updOtvet5(1, {{4, 1}, {2, 2}}, 12, 34),
         "update otveti set itog=1, al1=4 ,al2=2 where otveti.oprosid=12 and otveti.voprosid=34"},
        {sql::newLimVopr(12, 34), "insert into otveti (oprosid, voprosid, itog) values (12, 34, 2)"},
        {sql::updLimVopr(12, 34),
         "update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0, "
         "itog=2 where otveti.oprosid=12 and otveti.voprosid=34"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // The typed text is never part of a statement.
    EXPECT_EQ(sql::newOtvet3(12, 34, "0:00:07", 1).count('?'), 1);
    // One placeholder in the update as in the insert: the text travels as a bound value, whatever
    // quotes it holds.
    EXPECT_EQ(sql::updOtvet3(1, 12, 34).count('?'), 1);
}

namespace {
// The lifting takes a negative number as a minus before the number; bound, the value carries its
// sign: "-?" with 2 becomes "?" with -2.
std::pair<QString, QVariantList> signsJoined(const store::Shape& shape, const QVariantList& params) {
    QString text;
    QVariantList values = shape.values(params);
    // k is the index of the value that belongs to the next "?". It moves on only when a "?" is
    // copied.
    int k = 0;
    for (int i = 0; i < shape.text.size(); ++i) {
        const QChar c = shape.text[i];
        if (c == '-' && i + 1 < shape.text.size() && shape.text[i + 1] == '?') {
            // The minus is dropped and its value negated, but k stays, because the "?" itself is
            // handled on the next pass. "(-?, ?" with 2 and 12 becomes "(?, ?" with -2 and 12.
            values[k] = -values[k].toLongLong();
            continue;
        }
        if (c == '?') ++k;
        text += c;
    }
    return {text, values};
}
}  // namespace

// The bound form the recorder runs is the shape the engine would make of the text as sent:
// the same statement, the same values in the same places, and nothing left to lift.
TEST(RecordingStatements, BoundFormIsTheShapeOfTheTextAsSent) {
    using F = sql::Form;
    // Each builder takes the form as its argument, so one set of values yields both the text as
    // sent and its bound counterpart. A new statement builder needs an entry here to be held to
    // the same rule.
    const std::function<sql::Statement(F)> builders[] = {
        [](F f) { return sql::clearAl(f, 12, 34); },
        [](F f) { return sql::newOtvet1(f, -2, 12, 34, "0:01:23", 1, 3); },
        [](F f) {
            return sql::newOtvet2(f, 5, 12, 34, "0:00:07", 0, {2, 5, 7});
        },
        [](F f) { return sql::newOtvet3(f, 12, 34, "0:00:07", 1, "О'Брайен, 12 ? 'x'"); },
        [](F f) { return sql::newOtvet4(f, 12, 34, "0:00:07", 0, {}); },
        [](F f) {
            return sql::newOtvet4(f, 12, 34, "0:00:07", 1, {{1, 3}, {2, 1}});
        },
        [](F f) {
            return sql::newOtvet5(f, 12, 34, "0:00:07", 0, {{4, 1}, {2, 2}});
        },
        [](F f) { return sql::updOtvet1(f, 3, 1, 2, 12, 34); },
        [](F f) {
            return sql::updOtvet2(f, 0, {2, 5}, -1, 12, 34);
        },
        [](F f) { return sql::updOtvet3(f, 1, 12, 34, "ответ"); },
        [](F f) { return sql::updOtvet4(f, 0, {}, 12, 34); },
        [](F f) {
            return sql::updOtvet5(f, 1, {{4, 1}, {2, 2}}, 12, 34);
        },
        [](F f) { return sql::newLimVopr(f, 12, 34); },
        [](F f) { return sql::updLimVopr(f, 12, 34); },
    };
    for (const auto& build : builders) {
        // The literal form serves as the reference: its numbers and strings are lifted into
        // placeholders, and the result must equal what the builder writes directly in bound form.
        const sql::Statement sent = build(F::Literal), bound = build(F::Bound);
        SCOPED_TRACE(sent.text.toStdString());
        const auto [text, values] = signsJoined(store::liftLiterals(sent.text), sent.values);
        EXPECT_EQ(text, bound.text);
        EXPECT_EQ(values, bound.values);
        // A literal left in the bound text would be lifted here, which means a value was written
        // into the statement instead of being bound.
        EXPECT_FALSE(store::liftLiterals(bound.text).lifted());
    }
}

// Each shape's bound text is written once and then taken as it is: statements of different
// shapes from one builder (other columns, other lists, lists out of order, values out of the
// columns' range) never get each other's text, whichever comes first.
TEST(RecordingStatements, EachShapeKeepsItsOwnBoundText) {
    using F = sql::Form;
    // Neighbouring entries differ in just one respect that a kept text might miss: the column (3,
    // 5, then 12 and 40, beyond the nine al columns), the length of a list, its order ({2, 5} and
    // {5, 2}), a repeated entry or an empty list.
    const std::function<sql::Statement(F)> builders[] = {
        [](F f) { return sql::newOtvet1(f, 1, 12, 34, "0:01:23", 1, 3); },
        [](F f) { return sql::newOtvet1(f, 0, 12, 35, "0:00:02", 0, 5); },
        [](F f) { return sql::newOtvet1(f, 0, 12, 35, "0:00:02", 0, 12); },
        [](F f) { return sql::newOtvet1(f, 0, 12, 35, "0:00:02", 0, 40); },
        [](F f) {
            return sql::newOtvet2(f, 5, 12, 34, "0:00:07", 0, {2, 5, 7});
        },
        [](F f) {
            return sql::newOtvet2(f, 5, 12, 34, "0:00:07", 0, {2, 5});
        },
        [](F f) {
            return sql::newOtvet2(f, 5, 12, 34, "0:00:07", 0, {5, 2});
        },
        [](F f) {
            return sql::newOtvet2(f, 5, 12, 34, "0:00:07", 0, {5, 5});
        },
        [](F f) { return sql::newOtvet2(f, 5, 12, 34, "0:00:07", 0, {}); },
        [](F f) {
            return sql::newOtvet4(f, 12, 34, "0:00:07", 1, {{1, 3}, {2, 1}});
        },
        [](F f) {
            return sql::newOtvet4(f, 12, 34, "0:00:07", 1, {{2, 1}, {1, 3}});
        },
        [](F f) {
            return sql::newOtvet5(f, 12, 34, "0:00:07", 0, {{4, 1}, {2, 2}, {1, 3}});
        },
        [](F f) { return sql::updOtvet1(f, 3, 1, 2, 12, 34); },
        [](F f) { return sql::updOtvet1(f, 9, 0, 0, 12, 34); },
        [](F f) {
            return sql::updOtvet2(f, 0, {2, 5}, -1, 12, 34);
        },
        [](F f) {
            return sql::updOtvet2(f, 0, {1, 9}, -1, 12, 34);
        },
        [](F f) {
            return sql::updOtvet4(f, 1, {{1, 3}, {2, 1}}, 12, 34);
        },
        [](F f) {
            return sql::updOtvet4(f, 1, {{3, 1}}, 12, 34);
        },
        [](F f) {
            return sql::updOtvet5(f, 1, {{4, 2}, {2, 1}}, 12, 34);
        },
    };
    const int n = int(std::size(builders));
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < n; ++k) {
            // The first round runs the list forwards, the second backwards from n - 1 to 0. Each
            // shape is thus built once more after all the others have been, and with different
            // shapes before it.
            const auto& build = builders[round == 0 ? k : n - 1 - k];
            const sql::Statement sent = build(F::Literal), bound = build(F::Bound);
            SCOPED_TRACE(sent.text.toStdString());
            const auto [text, values] = signsJoined(store::liftLiterals(sent.text), sent.values);
            EXPECT_EQ(bound.text, text);
            EXPECT_EQ(bound.values, values);
        }
    }
}

namespace {

// An attempt of nvopr questions (voprosid 100 + position) with none answered yet.
struct Fixture {
    // Members are built in the order declared, whatever the constructor's list says. env comes
    // first because the handles open its files, busy is in place before they are opened, and h and
    // st must exist before rec, which is given both. Moving rec up would hand it members not yet
    // built.
    support::Env env;
    rules::BusyTimeout busy;
    rules::Handles h = rules::open(env);
    AttemptState st;
    // Positions reported through onAnswered, in order of arrival; a repeated call for one position
    // would show up as a duplicate.
    QVector<int> greened;
    int opros;
    Recorder rec;

    // The state is filled by hand instead of by loadAttempt, so these tests depend on recording
    // alone. busyMs is shortened by the tests that hold a lock, where the default of 3000 would
    // make each retry slow.
    explicit Fixture(int tipcon = tipcon::Mark, int nvopr = 5, int busyMs = 3000)
        : busy(busyMs), opros(rules::newAttempt(env, 1, tipcon)), rec(env.s, h.ws, *h.db1, rules::params(), st) {
        st.nvopr = nvopr;
        // The order is plain ascending, so position p is masvopr[p - 1] with voprosid 100 + p, and
        // at() and row() can work out the id from the position.
        masinc(nvopr, st.masporyadok);
        st.masotvet.resize(nvopr, 0);
        st.maspravil.resize(nvopr, false);
        for (int p = 1; p <= nvopr; ++p) {
            Question q;
            q.voprosid = 100 + p;
            st.masvopr.append(q);
        }
        rec.onAnswered = [this](int p) { greened.append(p); };
    }
    // Both fields must name the same question: the record is written under the voprosid, while the
    // marks in st go by the position.
    void at(int position) {
        st.nindex = position;
        st.cur.nvoprosid = 100 + position;
    }
    rules::Record row(int position) { return rules::record(env, opros, 100 + position); }
};

// The three values land in different places: alnum selects the al column, points go to reserv and
// nitog to itog.
Verdict kind1(int alnum, int points, int nitog) {
    Verdict v;
    v.valid = true;
    v.tipotvet = 1;
    v.nvybalnum = alnum;
    v.nballotvet = points;
    v.nitog = nitog;
    return v;
}

}  // namespace

TEST(Recording, OneAnswerFirstThenAgain) {
    Fixture f;
    f.at(2);
    // 83 seconds are stored as 00:01:23.
    ASSERT_TRUE(f.rec.record(kind1(3, 2, 1), 83));
    rules::Record r = f.row(2);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.reserv.toInt(), 2);
    EXPECT_EQ(r.itog.toInt(), 1);
    // In the pattern "-" is a column that was never written and a digit is its value. The insert
    // names only al3, so the other eight stay null.
    EXPECT_EQ(alPattern(r), QString("--1------"));
    EXPECT_EQ(r.timeotvet.toString(), QString("00:01:23"));
    EXPECT_EQ(f.st.masotvet(2), 1);
    EXPECT_EQ(f.st.notvet, 1);
    EXPECT_EQ(f.greened, QVector<int>{2});

    // Answered again: every al column cleared, then the new one set; the time of the first stays.
    ASSERT_TRUE(f.rec.record(kind1(1, -1, 0), 5));
    r = f.row(2);
    // Zeros in place of the dashes show that the clearing ran before al1 was set; without it al3
    // would still hold its 1 and the record would show two options chosen.
    EXPECT_EQ(alPattern(r), QString("100000000"));
    EXPECT_EQ(r.itog.toInt(), 0);
    EXPECT_EQ(r.reserv.toInt(), -1);
    EXPECT_EQ(r.timeotvet.toString(), QString("00:01:23"));
    // Answering again changes the record but neither the count of answered questions nor the
    // reported positions, and no second row is added.
    EXPECT_EQ(f.st.notvet, 1);
    EXPECT_EQ(f.greened, QVector<int>{2});
    EXPECT_EQ(rules::recordCount(f.env, f.opros), 1);
}

TEST(Recording, EachKindInsertsAndUpdates) {
    Fixture f;
    // Kind 2: options 2, 5 and 7 ticked in one statement.
    Verdict v2;
    v2.valid = true;
    v2.tipotvet = 2;
    // Deliberately out of order: the numbers name columns, so the record is the same in whatever
    // order the options were ticked.
    v2.masvybalnum = {5, 2, 7};
    v2.nballotvet = 4;
    f.at(1);
    ASSERT_TRUE(f.rec.record(v2, 10));
    EXPECT_EQ(alPattern(f.row(1)), QString("-1--1-1--"));
    EXPECT_EQ(f.row(1).reserv.toInt(), 4);
    v2.masvybalnum = {1};
    v2.nitog = itog::Right;
    v2.nballotvet = 1;
    ASSERT_TRUE(f.rec.record(v2, 10));
    EXPECT_EQ(alPattern(f.row(1)), QString("100000000"));
    EXPECT_EQ(f.row(1).itog.toInt(), 1);

    // Kind 4 with nothing given: reserv 0, the time and itog only; an update sets only itog.
    Verdict v4;
    v4.valid = true;
    v4.tipotvet = 4;
    f.at(2);
    ASSERT_TRUE(f.rec.record(v4, 61));
    rules::Record r = f.row(2);
    EXPECT_EQ(alPattern(r), QString("---------"));
    EXPECT_EQ(r.reserv.toInt(), 0);
    EXPECT_FALSE(r.reserv.isNull());
    EXPECT_EQ(r.timeotvet.toString(), QString("00:01:01"));
    // Here the first number of a pair is the column: al1 = 3 and al3 = 2. al2 shows 0 because the
    // update clears all nine first, hence "302000000".
    v4.masvybpara = {{1, 3}, {3, 2}};
    v4.nitog = itog::Right;
    ASSERT_TRUE(f.rec.record(v4, 1));
    EXPECT_EQ(alPattern(f.row(2)), QString("302000000"));
    v4.masvybpara.clear();
    v4.nitog = itog::Wrong;
    ASSERT_TRUE(f.rec.record(v4, 1));
    // Even with no pairs the update clears the earlier ones. The insert with no pairs left dashes
    // instead, so the two cases can be told apart in the record.
    EXPECT_EQ(alPattern(f.row(2)), QString("000000000"));
    EXPECT_EQ(f.row(2).itog.toInt(), 0);

    // Kind 5: option 4 at place 1, option 2 at place 2.
    Verdict v5;
    v5.valid = true;
    v5.tipotvet = 5;
    // The other way round from kind 4: the second number is the column, so option 4 goes to al1
    // and option 2 to al2.
    v5.masvybpor = {{4, 1}, {2, 2}};
    f.at(3);
    ASSERT_TRUE(f.rec.record(v5, 2));
    EXPECT_EQ(alPattern(f.row(3)), QString("42-------"));

    // Kind 3: the typed text with an apostrophe is stored exactly; an update keeps the rest.
    Verdict v3;
    v3.valid = true;
    v3.tipotvet = 3;
    v3.nitog = itog::Right;
    // Pasted into a statement, this text would end the string and start a second command. It must
    // come back unchanged, and the count of four records at the end shows that nothing was
    // deleted.
    v3.textotvet = QStringLiteral("О'Брайен'); delete from otveti; --");
    f.at(4);
    ASSERT_TRUE(f.rec.record(v3, 30));
    r = f.row(4);
    EXPECT_EQ(r.textotvet.toString(), v3.textotvet);
    EXPECT_EQ(r.reserv.toInt(), 0);
    EXPECT_EQ(r.itog.toInt(), 1);
    v3.textotvet = QStringLiteral("д'Артаньян");
    v3.nitog = itog::Wrong;
    ASSERT_TRUE(f.rec.record(v3, 99));
    r = f.row(4);
    EXPECT_EQ(r.textotvet.toString(), v3.textotvet);
    EXPECT_EQ(r.itog.toInt(), 0);
    EXPECT_EQ(r.timeotvet.toString(), QString("00:00:30"));
    // Still dashes after an update: a typed answer has no options, so unlike the other kinds its
    // update does not clear the al columns.
    EXPECT_EQ(alPattern(r), QString("---------"));

    // Four questions were answered, each of them recorded at least once, and only the first
    // recording of each counts.
    EXPECT_EQ(f.st.notvet, 4);
    EXPECT_EQ(f.greened, (QVector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rules::recordCount(f.env, f.opros), 4);
}

// What each kind's rules say a record holds after its insert and its update (the load kit checks
// the database against it) is what the statements write.
TEST(Recording, EachKindsRecordIsWhatItsRulesSay) {
    Fixture f;
    // Sets only the fields that belong to the kind; the rest keep the values a new Verdict has.
    auto verdict = [](int kind) {
        Verdict v;
        v.valid = true;
        v.tipotvet = kind;
        v.nitog = itog::Wrong;
        switch (kind) {
        case tipotvet::One: v.nvybalnum = 3, v.nballotvet = -2; break;
        case tipotvet::Several: v.masvybalnum = {4, 1}, v.nballotvet = 5; break;
        case tipotvet::Typed: v.textotvet = QStringLiteral("д'Артаньян"); break;
        case tipotvet::Matching: v.masvybpara = {{1, 3}, {2, 1}}; break;
        case tipotvet::Ordering: v.masvybpor = {{3, 1}, {1, 2}}; break;
        }
        return v;
    };
    auto expect = [](const rules::Record& r, const RecordedAnswer& want) {
        QString pattern;
        // al is read from index 1 to 9 like the columns. An empty entry stands for a column the
        // rules expect to be null, shown as "-" to match alPattern.
        for (int i = 1; i <= 9; ++i) pattern += want.al[i].isEmpty() ? QStringLiteral("-") : want.al[i];
        EXPECT_EQ(alPattern(r), pattern);
        // A null reads as an empty string, so rules that expect no reserv are compared the same
        // way as those that expect a number.
        EXPECT_EQ(r.reserv.toString(), want.reserv);
        if (want.hasText) EXPECT_EQ(r.textotvet.toString(), want.textotvet);
    };
    for (const KindRules& k : kinds()) {
        SCOPED_TRACE(k.tipotvet);
        // The kind's number serves as the position too, so each kind gets a question of its own
        // and its first recording is an insert. The fixture's five positions cover the five kinds.
        f.at(k.tipotvet);
        Verdict v = verdict(k.tipotvet);
        ASSERT_TRUE(f.rec.record(v, 7));
        expect(f.row(k.tipotvet), k.recorded(v, false));
        // The second verdict differs from the first in itog, so a record left unchanged by the
        // update would fail the last check of the loop.
        v = verdict(k.tipotvet);
        v.nitog = itog::Right;
        if (k.tipotvet == tipotvet::One) v.nvybalnum = 1;
        if (k.tipotvet == tipotvet::Typed) v.textotvet = QStringLiteral("Москва");
        if (k.tipotvet == tipotvet::Matching || k.tipotvet == tipotvet::Ordering)
            v.masvybpara.removeLast(), v.masvybpor.removeLast();
        ASSERT_TRUE(f.rec.record(v, 8));
        // The flag tells the rules whether an update is meant. They have to differ: columns not
        // named are null after an insert but 0 after an update that clears them.
        expect(f.row(k.tipotvet), k.recorded(v, true));
        EXPECT_EQ(f.row(k.tipotvet).itog.toInt(), itog::Right);
    }
    // Kinds are numbered from 1 to Count; a number on either side gives a null pointer, so callers
    // must check before using the result.
    EXPECT_EQ(kindRules(0), nullptr);
    EXPECT_EQ(kindRules(tipotvet::Count + 1), nullptr);
}

TEST(Recording, QuestionTimeOut) {
    Fixture f;
    // No record yet: oprosid, voprosid and itog 2 only; nothing is marked (the caller does it).
    f.at(1);
    f.rec.recnewlimvoprotvet();
    rules::Record r = f.row(1);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.itog.toInt(), 2);
    EXPECT_TRUE(r.reserv.isNull());
    EXPECT_TRUE(r.timeotvet.isNull());
    EXPECT_EQ(alPattern(r), QString("---------"));
    EXPECT_EQ(f.st.notvet, 0);
    // The write must be finished on return, since an open transaction would keep other
    // workstations from writing.
    EXPECT_FALSE(f.h.ws.inTransaction());

    // A record exists: itog 2, every al 0, the earlier points, text and time stay.
    f.at(2);
    // Recorded normally first, because the time-out update needs a record to change; its points
    // and time are the values checked below.
    Verdict v = kind1(3, 2, 1);
    ASSERT_TRUE(f.rec.record(v, 40));
    ASSERT_TRUE(f.rec.recupdlimvoprotvet());
    r = f.row(2);
    EXPECT_EQ(r.itog.toInt(), 2);
    EXPECT_EQ(alPattern(r), QString("000000000"));
    EXPECT_EQ(r.reserv.toInt(), 2);
    EXPECT_EQ(r.timeotvet.toString(), QString("00:00:40"));
    EXPECT_FALSE(f.h.ws.inTransaction());
}

TEST(Recording, TallyOfWrongAnswers) {
    Fixture f(0);
    const int verdicts[] = {1, 0, 1};
    for (int p = 1; p <= 3; ++p) {
        f.at(p);
        ASSERT_TRUE(f.rec.record(kind1(1, 0, verdicts[p - 1]), 1));
    }
    // Only the second of the three verdicts is wrong.
    EXPECT_EQ(f.st.nneprav, 1);
    f.at(1);
    ASSERT_TRUE(f.rec.record(kind1(2, 0, 0), 1));
    // Question 1 turns from right to wrong, so the tally follows the latest verdict, while the
    // count of answered questions stays at 3.
    EXPECT_EQ(f.st.nneprav, 2);
    EXPECT_EQ(f.st.notvet, 3);
}

TEST(Recording, NoTallyOfVerdictsUnderARating) {
    // maspravil stays as loading left it.
    Fixture g(2);
    g.at(1);
    ASSERT_TRUE(g.rec.record(kind1(1, 0, 1), 1));
    // The verdict was right, but maspravil(1) is left false under this setting, and an answered
    // question without that mark counts in nneprav.
    EXPECT_EQ(g.st.nneprav, 1);
    EXPECT_FALSE(g.st.maspravil(1));
}

namespace {

// Another workstation holding the write lock of a file.
struct Locker {
    sqlite3* db = nullptr;
    // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would take none until its first
    // write, and the recorder would meet no obstacle.
    explicit Locker(const QString& path, const char* begin = "BEGIN IMMEDIATE") {
        sqlite3_open(path.toUtf8().constData(), &db);
        EXPECT_EQ(sqlite3_exec(db, begin, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Clearing db makes a second call harmless, so a test may release the lock early and leave the
    // destructor nothing to do. Nothing was written, so the rollback only gives up the lock.
    void release() {
        if (db) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Locker() { release(); }
};

}  // namespace

TEST(Recording, CancelAfterBeginTransRollsBack) {
    // A busy time of 20 keeps the quiet retries short.
    Fixture f(0, 5, 20);
    f.env.messages.answers = {platform::Choice::Cancel};
    f.at(1);
    {
        // The lock lasts only to the end of this block; the checks and the second recording after
        // it need a free file.
        Locker other(f.env.data.otveti());
        EXPECT_FALSE(f.rec.record(kind1(3, 2, 1), 5));
    }
    // The retry box after five quiet retries, with the engine's text only.
    ASSERT_EQ(f.env.messages.shown.size(), 1);
    EXPECT_TRUE(f.env.messages.shown[0].startsWith("retry: "));
    EXPECT_FALSE(f.h.ws.inTransaction());
    // A cancelled recording must leave no trace in the state either. If the question were marked
    // answered here, the next attempt would run an update and find no record to change.
    EXPECT_EQ(f.st.masotvet(1), 0);
    EXPECT_EQ(f.st.notvet, 0);
    EXPECT_TRUE(f.greened.isEmpty());
    EXPECT_FALSE(f.row(1).found);

    // The question is still open; answering it again records and commits it for everyone.
    f.env.messages.clear();
    // The same call now inserts, since position 1 is still open, and it needs no box.
    ASSERT_TRUE(f.rec.record(kind1(3, 2, 1), 5));
    EXPECT_TRUE(f.row(1).found);
    EXPECT_EQ(f.st.notvet, 1);
    EXPECT_TRUE(f.env.messages.shown.isEmpty());
}

TEST(Recording, UpdateReportsEveryFailureThenRetriesAfterTheLockGoes) {
    Fixture f(0, 5, 20);
    f.at(1);
    // The first recording, made before the lock is taken, creates the record, so the one tested
    // below is an update.
    ASSERT_TRUE(f.rec.record(kind1(3, 2, 1), 5));
    // Held by pointer so that the callback can release the lock while record() is still running.
    auto other = std::make_unique<Locker>(f.env.data.otveti());
    int boxes = 0;
    f.env.messages.onBox = [&](const QString&) {
        // The first box leaves the lock in place, so the retry after it fails again; only the one
        // after the second box can succeed.
        if (++boxes == 2) other->release();  // the other workstation finishes while the examinee reads
    };
    ASSERT_TRUE(f.rec.record(kind1(1, 0, 0), 5));
    // At least two boxes, because every failure is shown here, whereas the cancelled insert above
    // was retried quietly before its single box.
    ASSERT_GE(f.env.messages.shown.size(), 2);
    EXPECT_TRUE(f.env.messages.shown[0].startsWith("Ошибка 32")) << f.env.messages.shown[0].toStdString();
    // The clearing and the new value both arrived: a half-done update would show nine zeros or the
    // old al3.
    EXPECT_EQ(alPattern(f.row(1)), QString("100000000"));
    EXPECT_EQ(f.row(1).itog.toInt(), 0);
}
