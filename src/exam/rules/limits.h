#pragma once
// Time limits of an attempt: the arithmetic of the whole-test and per-question countdowns, their
// captions, and the database steps of the whole-test expiry. No widget is touched here.
//
// Both countdowns count elapsed time on the monotonic clock (Clock::elapsedMs), never the time
// of day: a limit that spans midnight, or a change of the computer's clock, neither ends an
// attempt early nor lets it run long. The whole-test limit is kept in seconds
// (AttemptParams::timescenSeconds), so limits of 9:06:08 and more, and of a day and more, hold.
#include "exam/rules/scoring.h"
#include "exam/rules/state.h"
#include "platform/formats.h"
#include "platform/services.h"
#include <QString>

namespace store {
class Database;
}

namespace engine::limits {

// The test is finished by its time limit, not broken off: the results follow.
inline const QString kMsgScenExpired =
    QStringLiteral("Время, отведённое на тест, истекло. Тест завершён, Ваши ответы учтены.");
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

// The statement of the whole-test expiry's count of right answers, as sent (the close handler
// uses it too). The expiry itself is scored by Scorer::recresultatlimit (scoring.h): the status
// 2 and the results in one transaction, graded as at a normal end.
namespace sql {
QString countRight(qint64 opros);  // "select count (*) as asitog from otveti  where ..."
}  // namespace sql

}  // namespace engine::limits
