// The state of an attempt as the proctor's console judges it: from its status, whether a holder
// is named, and how long its counter has stood still by the console's own monotonic clock.
#include "proctor/room.h"
#include "platform/clock.h"
#include "store/codes.h"
#include <gtest/gtest.h>

using proctor::State;

namespace {

TEST(RoomState, FromTheRecordAndTheConsolesClock) {
    platform::TestClock clock;
    proctor::RenewalWatch watch;
    struct Case {
        const char* what;
        qint64 advanceMs;  // the console's clock moves this much before the reading
        int prerivan;
        bool held;
        qint64 renewal;
        qint64 still;  // what the watch says
        State state;
    };
    const Case cases[] = {
        {"first reading: counted from now", 0, prerivan::InProgress, true, 7, 0, State::Running},
        {"the counter stood still 29.999 s", 29999, prerivan::InProgress, true, 7, 29999, State::Running},
        {"30 s: stalled", 1, prerivan::InProgress, true, 7, 30000, State::Stalled},
        {"the holder came back", 5000, prerivan::InProgress, true, 8, 0, State::Running},
        {"released: nobody holds it", 1000, prerivan::InProgress, false, 9, 0, State::Unheld},
        {"long unheld stays unheld", 60000, prerivan::InProgress, false, 9, 60000, State::Unheld},
        {"interrupted, held by nobody", 0, prerivan::Interrupted, false, 9, 60000, State::Unheld},
        {"finished", 0, prerivan::Finished, false, 10, 0, State::Ended},
        {"timed out, a holder still named", 40000, prerivan::TimeOut, true, 10, 40000, State::Ended},
        {"ended early", 0, prerivan::EndedEarly, false, 10, 40000, State::Ended},
    };
    for (const Case& c : cases) {
        clock.advance(c.advanceMs);
        const qint64 still = watch.still(1, c.renewal, clock.elapsedMs());
        EXPECT_EQ(still, c.still) << c.what;
        EXPECT_EQ(proctor::stateOf(c.prerivan, c.held, still), c.state) << c.what;
    }
    // Each attempt is watched on its own; a forgotten one counts afresh.
    EXPECT_EQ(watch.still(2, 10, clock.elapsedMs()), 0);
    watch.forget(1);
    clock.advance(31000);
    EXPECT_EQ(watch.still(1, 10, clock.elapsedMs()), 0);
    EXPECT_EQ(watch.still(2, 10, clock.elapsedMs()), 31000);
    EXPECT_EQ(proctor::stateName(State::Stalled), QStringLiteral("stalled"));
}

}  // namespace
