#pragma once
// What the running workstation does with the proctor's console: at every renewal of its lease it
// stores what it shows (store::lease::Progress) and reads back what the console left in the
// attempt's record: extra time given since it last looked, and a request to end the attempt. The
// test screen and the load kit's workstation both renew through renew() below.
#include "store/lease.h"
#include <QString>

namespace store {
class Database;
}

namespace exam::proctoring {

// The ending a console asks for: as the time-out (status 2, answers so far scored).
inline const QString kMsgEndedByProctor = QStringLiteral("Тест завершён организатором. Ваши ответы учтены.");
// How long the line about an extension stays on the test screen.
constexpr qint64 kExtendedLineMs = 10000;

// «Время на тест продлено на N мин.»: seconds as whole minutes, at least one.
QString extendedLine(qint64 seconds);

// What the record asks of its holder, given the extra time this workstation has applied so far.
struct Command {
    qint64 addSeconds = 0;  // the whole-test countdown grows by this much
    bool end = false;       // end the attempt now, as the time-out does
};
Command fromRecord(const store::lease::Row& r, qint64 extraApplied);

// The renewal: the time charged and the progress stored with the lease (store::lease::charge,
// which throws LeaseLost), then the record read back and judged by fromRecord. Engine errors
// pass through (the renewal is retried at the next tick). A file without the console's columns
// is renewed alone and asks nothing.
Command renew(store::Database& db1, qint64 opros, const store::lease::Holder& self, qint64 seconds,
              const store::lease::Progress& p, qint64 extraApplied);

}  // namespace exam::proctoring
