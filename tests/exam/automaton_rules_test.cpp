// The test automaton's rules without a window: the random whole number between two bounds (also
// given the wrong way round), the pause, and the answer and log entry of each answer kind.
#include "exam/rules/automaton.h"
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace exam;
using namespace exam::automaton;

namespace {

// Indexed from 1, so index 0 is empty. Matching rows 1, 2 and 3 give а, б and в.
const QString kBukva[8] = {QString(),           QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"),
                           QStringLiteral("г"), QStringLiteral("д"), QStringLiteral("е"), QString()};

// A question on screen whose slot k shows option number shown[k - 1] (and, for matching, whose
// row k shows right-column number rows[k - 1]).
QuestionState onScreen(int kind, const QVector<int>& shown, const QVector<int>& rows = {}) {
    // The vectors passed in count from 0, while the question's own arrays are read from 1 with
    // parentheses, hence the k - 1 in both loops.
    QuestionState q;
    q.tipotvet = kind;
    q.nalotvet = int(shown.size());
    q.masalrnd.resize(int(shown.size()));
    for (int k = 1; k <= shown.size(); ++k) q.masalrnd(k) = shown[k - 1];
    q.nsootvet = int(rows.size());
    q.massootrnd.resize(int(rows.size()));
    for (int k = 1; k <= rows.size(); ++k) q.massootrnd(k) = rows[k - 1];
    return q;
}

// A fixed state makes every run draw the same sequence, so the frequency checks below cannot pass
// on one run and fail on the next.
platform::Rnd seeded(uint32_t state) {
    platform::Rnd r;
    r.setState(state);
    return r;
}

TEST(AutomatonBounds, EveryWholeNumberBetweenTheBoundsEquallyLikely) {
    struct Case {
        int a, b, lo, hi;
    };
    // Bounds the wrong way round are swapped: the draws still lie between them.
    for (const Case c : {Case{1, 6, 1, 6}, Case{5, 2, 2, 5}, Case{3, 3, 3, 3}, Case{0, 1, 0, 1}, Case{9, 0, 0, 9}}) {
        // Each pair of bounds starts from the same state, so no case depends on how many draws the
        // earlier ones took.
        platform::Rnd rnd = seeded(12345);
        QMap<int, int> seen;
        const int draws = 30000;
        for (int i = 0; i < draws; ++i) ++seen[autboundrnd(c.a, c.b, rnd)];
        // QMap keeps its keys sorted, so the first and last keys are the smallest and largest
        // values drawn.
        EXPECT_EQ(seen.firstKey(), c.lo) << c.a << "," << c.b;
        EXPECT_EQ(seen.lastKey(), c.hi) << c.a << "," << c.b;
        // With both ends already checked, this count proves there is no gap between them.
        EXPECT_EQ(seen.size(), c.hi - c.lo + 1) << c.a << "," << c.b;
        // Bounds 1 and 6 give 30000 / 6 = 5000 expected draws per value, and the 6 per cent
        // tolerance allows 300 either way.
        const double expected = double(draws) / (c.hi - c.lo + 1);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            EXPECT_NEAR(it.value(), expected, expected * 0.06) << c.a << "," << c.b << " value " << it.key();
    }
}

TEST(AutomatonBounds, PauseFromTheTwoTimeTexts) {
    platform::Rnd rnd = seeded(777);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(pauseSeconds(QTime(0, 0, 3), QTime(0, 0, 3), rnd), 3);
    QSet<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The bounds are 65 and 58 seconds. They lie on either side of a full minute, so comparing
        // only the seconds fields would give 5 and 58 and fail the checks below.
        const int p = pauseSeconds(QTime(0, 1, 5), QTime(0, 0, 58), rnd);  // the wrong way round
        EXPECT_GE(p, 58);
        EXPECT_LE(p, 65);
        seen << p;
    }
    // 58 to 65 with both ends included is eight different pauses.
    EXPECT_EQ(seen.size(), 8);
    // Unreadable bounds count as no pause.
    EXPECT_EQ(pauseSeconds(QTime(), QTime(), rnd), 0);
}

TEST(AutomatonAnswer, OneAnswerNamesTheOptionShownInTheDrawnSlot) {
    // Slot 1 shows option 3 and slot 2 shows option 1, so drawing slot 2 must log "1": the entry
    // holds option numbers, not screen positions.
    const QuestionState q = onScreen(1, {3, 1, 4, 2});
    platform::Rnd rnd = seeded(1);
    QSet<int> drawn;
    for (int i = 0; i < 400; ++i) {
        const Answer a = choose(q, kBukva, QStringLiteral("прежний"), rnd);
        ASSERT_GE(a.slot, 1);
        ASSERT_LE(a.slot, 4);
        drawn << a.slot;
        EXPECT_EQ(a.entry, QString::number(q.masalrnd(a.slot)));  // replaces what the entry held
    }
    EXPECT_EQ(drawn.size(), 4);
}

TEST(AutomatonAnswer, SeveralAnswersTickDifferentSlotsLastDrawnFirstInTheLog) {
    // Nine options, shown in a shuffled order.
    const QuestionState q = onScreen(2, {5, 9, 1, 7, 3, 8, 2, 6, 4});
    platform::Rnd rnd = seeded(4242);
    QSet<int> counts;
    for (int i = 0; i < 3000; ++i) {
        // The earlier entry "9," must vanish, because the expected text below is built from the
        // ticked slots alone.
        const Answer a = choose(q, kBukva, QStringLiteral("9,"), rnd);
        ASSERT_GE(a.ticked.size(), 1);
        ASSERT_LE(a.ticked.size(), 9);
        counts << int(a.ticked.size());
        EXPECT_EQ(QSet<int>(a.ticked.begin(), a.ticked.end()).size(), a.ticked.size()) << "a slot ticked twice";
        QString expected;
        for (int slot : a.ticked) {
            ASSERT_GE(slot, 1);
            ASSERT_LE(slot, 9);
            // Each number goes in front of the text so far. Slots 2 and then 5 show options 9 and
            // 3, which gives "9," and then "3,9,".
            expected = QString::number(q.masalrnd(slot)) + QLatin1Char(',') + expected;
        }
        EXPECT_EQ(a.entry, expected);
    }
    EXPECT_EQ(counts.size(), 9) << "every count from 1 to 9 occurs";
}

TEST(AutomatonAnswer, TypedAnswerIsTheFirstAcceptedTextOrNonsenseAboutHalfTheTime) {
    // A typed answer needs no slots; its candidates come from maspravtext. The second accepted
    // text is there to show that it is never chosen.
    QuestionState q = onScreen(3, {});
    q.nprav = 2;
    q.maspravtext(1) = QStringLiteral("Москва");
    q.maspravtext(2) = QStringLiteral("г. Москва");
    platform::Rnd rnd = seeded(99);
    int nonsense = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const Answer a = choose(q, kBukva, QString(), rnd);
        ASSERT_TRUE(a.typed == QStringLiteral("Москва") || a.typed == kWrongTyped) << a.typed.toStdString();
        EXPECT_EQ(a.entry, a.typed);
        // Comparing with the literal rather than the constant also pins the constant's wording: if
        // it changed, this count would stay at 0 and the check below would fail.
        if (a.typed == QStringLiteral("абракадабра")) ++nonsense;
    }
    // Half of 4000 is 2000, give or take 160.
    EXPECT_NEAR(nonsense, n / 2, n * 0.04);
    // Without an accepted text the first candidate is empty (the recording button refuses it).
    QuestionState none = onScreen(3, {});
    bool emptySeen = false;
    for (int i = 0; i < 50; ++i) emptySeen |= choose(none, kBukva, QString(), rnd).typed.isEmpty();
    EXPECT_TRUE(emptySeen);
}

TEST(AutomatonAnswer, MatchingGivesEveryLeftItemALetterLastItemFirstInFrontOfTheEntry) {
    // Four left items and three right-column rows, both shuffled.
    const QuestionState q = onScreen(4, {2, 4, 1, 3}, {3, 1, 2});
    platform::Rnd rnd = seeded(31337);
    // One part is an option number and a letter. The split below removes the comma, so it is put
    // back before matching.
    const QRegularExpression part(QStringLiteral("^([1-4])([абв]),$"));
    for (int i = 0; i < 300; ++i) {
        const Answer a = choose(q, kBukva, QStringLiteral("прежде,"), rnd);
        ASSERT_EQ(a.entries.size(), 4);
        ASSERT_TRUE(a.entry.endsWith(QStringLiteral("прежде,"))) << "the earlier entry stays behind";
        const QString mine = a.entry.chopped(QStringLiteral("прежде,").size());
        const QStringList parts = mine.split(QLatin1Char(','), Qt::SkipEmptyParts);
        ASSERT_EQ(parts.size(), 4) << mine.toStdString();
        for (int slot = 1; slot <= 4; ++slot) {
            // The list runs in slot order from 0 and holds the row drawn for each left slot, not a
            // letter.
            const int k = a.entries[slot - 1];
            ASSERT_GE(k, 1);
            ASSERT_LE(k, 3);
            // The part of the last left slot comes first.
            const QString p = parts[4 - slot] + QLatin1Char(',');
            const auto m = part.match(p);
            ASSERT_TRUE(m.hasMatch()) << p.toStdString();
            EXPECT_EQ(m.captured(1).toInt(), q.masalrnd(slot));
            // The letter belongs to the right-column number shown in the drawn row. Row 1 shows
            // number 3, so left slot 4, which shows option 3, logs "3в," when row 1 is drawn.
            EXPECT_EQ(m.captured(2), kBukva[q.massootrnd(k)]);
        }
    }
}

TEST(AutomatonAnswer, OrderingDrawsANumberPerPlaceRepeatsAllowed) {
    const QuestionState q = onScreen(5, {3, 1, 2});
    platform::Rnd rnd = seeded(2024);
    bool repeat = false;
    for (int i = 0; i < 300; ++i) {
        const Answer a = choose(q, kBukva, QString(), rnd);
        ASSERT_EQ(a.entries.size(), 3);
        QString expected;
        for (int k : a.entries) {
            ASSERT_GE(k, 1);
            ASSERT_LE(k, 3);
            // The drawn k is a slot, translated to the option it shows. Draws 1, 1, 3 stand for
            // options 3, 3, 2 and are logged as "2,3,3,".
            expected = QString::number(q.masalrnd(k)) + QLatin1Char(',') + expected;
        }
        EXPECT_EQ(a.entry, expected);
        // A set drops duplicates, so fewer than three members means some slot was drawn twice.
        repeat |= QSet<int>(a.entries.begin(), a.entries.end()).size() < 3;
    }
    EXPECT_TRUE(repeat);
    // A second answer to the same position goes in front of the first.
    const Answer again = choose(q, kBukva, QStringLiteral("1,2,3,"), rnd);
    EXPECT_TRUE(again.entry.endsWith(QStringLiteral(",1,2,3,")));
    // Three new parts of two characters each, plus the six characters already there.
    EXPECT_EQ(again.entry.size(), 12);
}

TEST(AutomatonAnswer, NothingToDrawFromGivesNoAnswer) {
    platform::Rnd rnd = seeded(5);
    // Slots count from 1, so 0 can stand for no choice.
    EXPECT_EQ(choose(onScreen(1, {}), kBukva, QStringLiteral("x"), rnd).slot, 0);
    EXPECT_TRUE(choose(onScreen(2, {}), kBukva, QStringLiteral("x"), rnd).ticked.isEmpty());
    // Left items without any right-column rows leave nothing to pair, so the earlier entry comes
    // back unchanged.
    const Answer m = choose(onScreen(4, {1, 2}, {}), kBukva, QStringLiteral("1а,"), rnd);
    EXPECT_TRUE(m.entries.isEmpty());
    EXPECT_EQ(m.entry, QStringLiteral("1а,"));
    // A kind outside 1 to 5 also leaves the entry as it was, even with an option on screen.
    EXPECT_EQ(choose(onScreen(7, {1}), kBukva, QStringLiteral("x"), rnd).entry, QStringLiteral("x"));
}

}  // namespace
