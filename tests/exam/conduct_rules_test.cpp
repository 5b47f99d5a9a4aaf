// The plain rules behind the countdowns and the resumption: elapsed seconds and captions, the
// count of the close handler, and the squares credit rebuilt from an
// answer record.
#include "exam/rules/limits.h"
#include "exam/rules/loading.h"
#include "support/printers.h"
#include <gtest/gtest.h>

namespace {

using namespace exam;

TEST(Countdown, ElapsedSecondsAndCaptions) {
    // Both times are in milliseconds and an unfinished second is dropped: 5999 - 1000 = 4999 ms
    // counts as 4, one millisecond more as 5.
    EXPECT_EQ(limits::elapsedSeconds(1000, 5999), 4);
    EXPECT_EQ(limits::elapsedSeconds(1000, 6000), 5);
    EXPECT_EQ(limits::elapsedSeconds(5000, 1000), 0) << "never negative";
    EXPECT_EQ(limits::secondsLeft(60, 0, 60000), 0);
    // A negative limit passes through unclamped: -30 less 5 elapsed seconds is -35. How that is
    // shown is decided by the captions below.
    EXPECT_EQ(limits::secondsLeft(-30, 0, 5000), -35);

    const platform::SystemFormats f;
    // Hours do not wrap at a day (93600 s is 26:00:00) and a value below zero reads 0:00:00. 32767
    // = 9·3600 + 6·60 + 7; 32768 is the first value past a signed 16-bit number.
    const std::pair<qint64, const char*> scen[] = {
        {2700, "до конца теста: 0:45:00"},   {32767, "до конца теста: 9:06:07"},  {32768, "до конца теста: 9:06:08"},
        {86399, "до конца теста: 23:59:59"}, {93600, "до конца теста: 26:00:00"}, {0, "до конца теста: 0:00:00"},
        {-35, "до конца теста: 0:00:00"},
    };
    for (auto [secs, text] : scen) EXPECT_EQ(limits::scenCaption(f, secs), QString::fromUtf8(text)) << secs;
    EXPECT_EQ(limits::voprCaption(10), QStringLiteral("осталось: 10 с."));
    // Unlike the whole-test caption, the question's caption lets a negative count through.
    EXPECT_EQ(limits::voprCaption(-1), QStringLiteral("осталось: -1 с."));
}

// The marks a countdown crosses: each once on the way down, none it started at or below, the
// lowest of several crossed at once, again after time was added above a mark.
TEST(TimeWarnings, MarksCrossedWhileWatched) {
    // `crossed` holds one entry for each entry of `looks`, 0 meaning that no mark was passed. A
    // fall from 603 to 250 passes 600 and 300 together: 300 is returned, and 600 is not made up
    // for at the next look.
    struct Case {
        const char* what;
        qint64 start;
        std::vector<qint64> looks;
        std::vector<qint64> crossed;  // per look
    } cases[] = {
        {"down through both", 603, {598, 400, 301, 300, 120, 0}, {600, 0, 0, 300, 0, 0}},
        {"exactly at a mark", 605, {600, 595}, {600, 0}},
        {"a limit shorter than 10 minutes", 420, {415, 299, 10}, {0, 300, 0}},
        {"started at a mark", 600, {595, 300}, {0, 300}},
        {"both at once (a long pause)", 603, {250, 100}, {300, 0}},
        {"an extension lifts it above 10 minutes again", 603, {598, 900, 601, 599}, {600, 0, 0, 600}},
        {"an extension while below 5 minutes", 290, {280, 400, 299}, {0, 0, 300}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        limits::MarkWatch w(limits::kScenMarks);
        w.start(k.start);
        std::vector<qint64> got;
        // look() moves the watch's state on, so the looks have to be made once each and in order.
        for (qint64 left : k.looks) got.push_back(w.look(left));
        EXPECT_EQ(got, k.crossed);
    }
    limits::MarkWatch q(limits::kVoprMarks);
    EXPECT_EQ(q.look(10), 0) << "not started: nothing";
    // Outside start() and stop() the watch stays silent: 10 before the start and 5 after the stop
    // both lie below the mark of 30, yet both give 0.
    q.start(45);
    EXPECT_EQ(q.look(31), 0);
    EXPECT_EQ(q.look(30), 30);
    q.stop();
    EXPECT_EQ(q.look(5), 0);
}

TEST(TimeWarnings, WhatIsSaid) {
    EXPECT_EQ(limits::scenWarning(600), QStringLiteral("Осталось 10 минут"));
    EXPECT_EQ(limits::scenWarning(300), QStringLiteral("Осталось 5 минут"));
    EXPECT_EQ(limits::voprWarning(30), QStringLiteral("На вопрос осталось 30 секунд"));
    // Zero parts are left out unless the whole duration is zero, as in 3600 against 7384 = 2·3600
    // + 3·60 + 4. The noun takes its Russian count form: 21 goes with 1, but 11 goes with 5.
    const std::pair<qint64, const char*> spoken[] = {
        {0, "0 секунд"},
        {1, "1 секунда"},
        {2, "2 секунды"},
        {5, "5 секунд"},
        {11, "11 секунд"},
        {21, "21 секунда"},
        {60, "1 минута"},
        {603, "10 минут 3 секунды"},
        {3600, "1 час"},
        {7384, "2 часа 3 минуты 4 секунды"},
        {18000, "5 часов"},
        {-4, "0 секунд"},
        {112 * 60, "1 час 52 минуты"},
    };
    for (auto [secs, text] : spoken) EXPECT_EQ(limits::spokenDuration(secs), QString::fromUtf8(text)) << secs;
    // An empty optional drops that limit's sentence; with both empty a sentence saying there is no
    // limit takes their place.
    EXPECT_EQ(limits::timeNow(603, std::nullopt, 2, 3),
              QStringLiteral("До конца теста осталось 10 минут 3 секунды. Вопрос 2 из 3."));
    EXPECT_EQ(limits::timeNow(603, 24, 1, 10), QStringLiteral("До конца теста осталось 10 минут 3 секунды. На вопрос "
                                                              "осталось 24 секунды. Вопрос 1 из 10."));
    EXPECT_EQ(limits::timeNow(std::nullopt, std::nullopt, 4, 4), QStringLiteral("Время не ограничено. Вопрос 4 из 4."));
}

TEST(Countdown, WholeTestExpiryStatements) {
    // The statement is compared character by character, so even the two spaces before "where"
    // count.
    EXPECT_EQ(limits::sql::countRight(7),
              "select count (*) as asitog from otveti  where otveti.oprosid=7 and otveti.itog=1");
}

// A question of the given kind with voprosid 1 and its option rows (alnum, sonum, pornomer, right).
AttemptState withQuestion(int kind, QVector<OptionRow> rows) {
    AttemptState st;
    Question q;
    q.voprosid = 1;
    q.tipotvet = kind;
    st.masvopr = {q};
    // `rows` is the function's own copy, so the ids set here do not reach the caller's list.
    for (OptionRow& o : rows) o.voprosid = 1;
    OptionRow stranger;  // another question's right option never counts
    stranger.voprosid = 2;
    stranger.alnum = 4;
    stranger.pravilnost = true;
    rows << stranger;
    st.masalotvet = rows;
    return st;
}
OptionRow row(int alnum, bool right, int sonum = 0, int pornomer = 0) {
    OptionRow o;
    o.alnum = alnum;
    o.pravilnost = right;
    o.sonum = sonum;
    o.pornomer = pornomer;
    return o;
}

TEST(Resumption, SquaresCreditFromTheRecord) {
    // Several answers: 1, 3 and 5 right of five.
    const AttemptState several =
        withQuestion(2, {row(1, true), row(2, false), row(3, true), row(4, false), row(5, true)});
    // Matching: (1,1), (2,2), (3,3) right; (1,4) wrong.
    const AttemptState matching =
        withQuestion(4, {row(1, true, 1), row(1, false, 4), row(2, true, 2), row(3, true, 3)});
    // Ordering: alnum 1 at place 3, 2 at 1, 3 at 2.
    const AttemptState ordering = withQuestion(5, {row(1, true, 0, 3), row(2, true, 0, 1), row(3, true, 0, 2)});
    const AttemptState typed = withQuestion(3, {row(1, true)});
    struct Case {
        const char* name;
        const AttemptState* st;
        int itog;
        // What a slot means depends on the kind. Several answers: slot n is 1 when option n was
        // ticked. Matching: slot n holds the sonum chosen for alnum n. Ordering: slot n holds the
        // alnum put at place n, so {2, 3} is right at places 1 and 2.
        QVector<int> al;  // al1..al9
        // Partial credit is the square of the share found: two of three give (2/3)² = 4/9. One
        // wrong element brings it to 0, however many right ones stand beside it.
        double credit;
        bool partly;
    } cases[] = {
        {"several, two of three right", &several, 0, {1, 0, 1}, 4.0 / 9.0, true},
        {"several, a wrong one ticked too", &several, 0, {1, 1, 1}, 0, false},
        {"several, only wrong", &several, 0, {0, 1}, 0, false},
        {"several, right", &several, 1, {1, 0, 1, 0, 1}, 1, false},
        {"several, time ran out", &several, 2, {}, 0, false},
        {"matching, one of three", &matching, 0, {1}, 1.0 / 9.0, true},
        {"matching, a wrong pair", &matching, 0, {4, 2}, 0, false},
        {"matching, nothing given", &matching, 0, {}, 0, false},
        {"ordering, two places right", &ordering, 0, {2, 3}, 4.0 / 9.0, true},
        {"ordering, a wrong place", &ordering, 0, {1, 3}, 0, false},
        {"typed, wrong", &typed, 0, {}, 0, false},
        {"typed, right", &typed, 1, {}, 1, false},
    };
    for (const Case& k : cases) {
        // Index 0 stays unused so that al[n] matches column al n; slots the case does not list
        // remain 0, which reads as not given.
        int al[10] = {};
        for (int i = 0; i < k.al.size(); ++i) al[i + 1] = k.al[i];
        const RecordedCredit c = creditFromRecord(*k.st, k.st->masvopr[0], k.itog, al);
        EXPECT_DOUBLE_EQ(c.credit, k.credit) << k.name;
        EXPECT_EQ(c.partly, k.partly) << k.name;
    }
}

}  // namespace
