/*
 * Names an attempt's state and derives it from its status, its lease and how long the lease's
 * renewal value has stood still.
 */
#include "proctor/room.h"
#include "store/codes.h"
#include "store/lease.h"

namespace proctor {

QString stateName(State s) {
    switch (s) {
    case State::Running: return QStringLiteral("running");
    case State::Stalled: return QStringLiteral("stalled");
    case State::Unheld: return QStringLiteral("unheld");
    case State::Ended: return QStringLiteral("ended");
    }
    return {};
}

State stateOf(int prerivan, bool held, qint64 stillMs) {
    // An ended status wins even while a lease is held.
    if (prerivan == prerivan::Finished || prerivan == prerivan::TimeOut || prerivan == prerivan::EndedEarly)
        return State::Ended;
    if (!held) return State::Unheld;
    return stillMs >= store::lease::kLapseMs ? State::Stalled : State::Running;
}

qint64 RenewalWatch::still(qint64 opros, qint64 renewal, qint64 nowMs) {
    auto it = seen_.find(opros);
    // A new or changed renewal restarts the count: first seen at 1000 ms and unchanged at 4000, it
    // gives 3000.
    if (it == seen_.end() || it->renewal != renewal) {
        seen_.insert(opros, Seen{renewal, nowMs});
        return 0;
    }
    return nowMs - it->sinceMs;
}

}  // namespace proctor
