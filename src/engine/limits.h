#pragma once
// Time limits of an attempt: the arithmetic of the whole-test and per-question countdowns, their
// captions, and the database steps of the whole-test expiry. No widget is touched here.
//
// Both countdowns count elapsed time on the monotonic clock (Clock::elapsedMs), never the time
// of day: a limit that spans midnight, or a change of the computer's clock, neither ends an
// attempt early nor lets it run long. The whole-test limit is kept in seconds
// (variable::vartimescensec), so limits of 9:06:08 and more, and of a day and more, hold.
#include "engine/scoring.h"
#include "engine/state.h"
#include "platform/formats.h"
#include "platform/services.h"
#include <QString>

namespace store { class Database; }

namespace engine::limits {

inline const QString kMsgScenExpired = QStringLiteral(
    "К сожалению, истек лимит времени для всего теста. Опрос прерван. Сообщите об этом преподавателю.");
inline const QString kMsgVoprExpired = QStringLiteral(
    "К сожалению, истек лимит времени для ответа на этот вопрос. Он будет засчитан как неверный. "
    "Вам будет предложен следующий вопрос.");

// Whole seconds from startMs to nowMs on the elapsed clock; never negative.
qint64 elapsedSeconds(qint64 startMs, qint64 nowMs);
// Seconds of a limit left: limitSeconds minus the whole seconds elapsed since startMs.
qint64 secondsLeft(qint64 limitSeconds, qint64 startMs, qint64 nowMs);

// "до конца теста: " + the time left as H:mm:ss in the system's time format; nothing negative is
// shown (0:00:00), and a rest of 24 hours or more keeps its hours (26:00:00).
QString scenCaption(const platform::SystemFormats& f, qint64 secondsLeft);
// "осталось: " + the seconds left + " с.".
QString voprCaption(qint64 secondsLeft);

// The statements of the whole-test expiry, as sent.
namespace sql {
QString expiryStatus(int opros);                 // prerivan=2
QString countRight(int opros);                   // "select count (*) as asitog from otveti  where ..."
QString criteria(int scenarioid);                // the four thresholds
} // namespace sql

// What the whole-test expiry works out (the fields a normal end fills as well).
struct Expiry {
    int np = 0;
    float varprocent = 0;
    int varocenka = 0;
    QString varzachet;
};

// The grading of the whole-test expiry by assessment kind, from the count of right answers np:
// kinds 0-3 take np / nvopr x 100 (the share among all questions of the attempt); kind 4 takes
// varball / varballmax x 100. Kinds 0 and 4 get a mark 2-5, kind 1 the pass word, kinds 2 and 3
// the rating 1-5 (from the share of right answers, not from points).
Expiry grade(int tipcon, int np, int nvopr, float varball, int varballmax, const Thresholds& t);

// The final statement of the whole-test expiry; endTime is the time of day without apostrophes.
// notvet goes into nvoprreal (kind 4). An unknown kind gives an empty text.
QString finalStatement(int tipcon, const QString& endTime, int nvopr, int notvet, int npravilnepol,
                       const Expiry& e, const platform::SystemFormats& f, int opros);

// Steps 1 to 6 of the whole-test expiry over the attempt variable::varopros: the status 2 on db
// (TEST32.MDB), the count of right answers on db1 (OTVETI.MDB) unless st.notvet is 0, nowupdate,
// the thresholds, the grading and the final statement on db. Each step runs under the reporting
// retry rule ("Ошибка N : text" at every failure, the Retry/Cancel box after the fifth in a
// row); the failure counter starts at 0 and is set back to 0 before the final statement.
// False when the examinee chose Cancel: the remaining steps are not done.
bool expireWholeTest(platform::Services& s, store::Database& db, store::Database& db1, const AttemptState& st,
                     Expiry& out);

} // namespace engine::limits
