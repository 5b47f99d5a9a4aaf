#pragma once
// The room as the proctor's console sees it: the state of each attempt from its oprosi row and
// the workstation's own record of it (store/lease.h), judged by the console's own monotonic
// clock, as a workstation judges a lease:
//   running  a holder is named and its counter changed in the last kLapseMs
//   stalled  a holder is named but its counter stood still kLapseMs or more
//   unheld   nobody holds it (interrupted, released, or never shown)
//   ended    prerivan 1, 2 or 4
#include <QHash>
#include <QString>

namespace proctor {

enum class State {
    Running,
    Stalled,
    Unheld,
    Ended
};
// "running", "stalled", "unheld", "ended": the names the console's documents use.
QString stateName(State s);

// The attempt's state from its status, whether a holder is named, and how long its counter has
// stood still by the console's clock.
State stateOf(int prerivan, bool held, qint64 stillMs);

// For each attempt, the counter last read and when it was first read so (ms of the console's
// monotonic clock). The first reading of an attempt counts from then: the console cannot know
// how long the counter stood still before it looked.
class RenewalWatch {
public:
    // The ms the counter of opros has stood still at nowMs, the reading noted.
    qint64 still(qint64 opros, qint64 renewal, qint64 nowMs);
    void forget(qint64 opros) { seen_.remove(opros); }

private:
    struct Seen {
        qint64 renewal = 0;
        qint64 sinceMs = 0;
    };
    QHash<qint64, Seen> seen_;
};

}  // namespace proctor
