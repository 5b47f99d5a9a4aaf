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
#include <optional>
#include <vector>

namespace store {
class Database;
}

namespace exam::limits {

// The test is finished by its time limit, not broken off: the results follow.
inline const QString kMsgScenExpired =
    QStringLiteral("Время, отведённое на тест, истекло. Тест завершён, Ваши ответы учтены.");
inline const QString kMsgVoprExpired = QStringLiteral(
    "К сожалению, истек лимит времени для ответа на этот вопрос. Он будет засчитан как неверный. "
    "Вам будет предложен следующий вопрос.");

// The planned extra time of an examinee: a limit multiplied by 1 + percent / 100 (rounded to
// the second); a question's limit stays below a day (23:59:59 at most), as its column holds it.
qint64 planned(qint64 seconds, int percent);
QTime planned(const QTime& limit, int percent);
// The examinee's planned extra time in per cent, from zorvet_examinee of TEST32.MDB (0 for none,
// and for a directory made before that table). Engine errors pass through.
int plannedPercent(store::Database& test32, qint64 polsovatelid);

// Whole seconds from startMs to nowMs on the elapsed clock; never negative.
qint64 elapsedSeconds(qint64 startMs, qint64 nowMs);
// Seconds of a limit left: limitSeconds minus the whole seconds elapsed since startMs.
qint64 secondsLeft(qint64 limitSeconds, qint64 startMs, qint64 nowMs);

// "до конца теста: " + the time left as H:mm:ss in the system's time format; nothing negative is
// shown (0:00:00), and a rest of 24 hours or more keeps its hours (26:00:00).
QString scenCaption(const platform::SystemFormats& f, qint64 secondsLeft);
// "осталось: " + the seconds left + " с.".
QString voprCaption(qint64 secondsLeft);

// ---- time warnings and the time on demand -----------------------------------------------------
// While the screen is open, when a countdown's time left crosses one of its marks (the whole
// test: 10 and 5 minutes; a question's own limit: 30 seconds) the examinee is told, on the screen
// and through the screen reader; a key tells the time left and the question's position at any
// moment. Installation setting TIMEWARNINGS=0 turns the warnings off.
inline constexpr qint64 kScenMarks[] = {600, 300};
inline constexpr qint64 kVoprMarks[] = {30};

// The marks one countdown has crossed. start() is the countdown's time left when the screen
// begins to watch it: a mark it is already at or below is never warned (a limit shorter than a
// mark, a resumed attempt with less left); look() takes each later time left and returns the mark
// crossed since the look before (the lowest when it crossed several at once), 0 when none. Time
// that grows again (an extension) lifts the countdown above its marks, which may then be crossed
// again.
class MarkWatch {
public:
    template <std::size_t N>
    explicit MarkWatch(const qint64 (&marks)[N]) : marks_(marks, marks + N) {}
    void start(qint64 left) { last_ = left; }
    void stop() { last_.reset(); }
    qint64 look(qint64 left);

private:
    std::vector<qint64> marks_;
    std::optional<qint64> last_;
};

// The warning at a mark: "Осталось 10 минут" (the whole test), "На вопрос осталось 30 секунд".
QString scenWarning(qint64 mark);
QString voprWarning(qint64 mark);

// A length of time in words: "1 час 2 минуты 5 секунд", "0 секунд"; nothing negative.
QString spokenDuration(qint64 seconds);
// What the key for the time says: the time left of the whole test and of the question (each
// when limited), then the position: "До конца теста осталось 9 минут 57 секунд. На вопрос
// осталось 25 секунд. Вопрос 3 из 10."; "Время не ограничено. Вопрос 3 из 10." with neither.
QString timeNow(std::optional<qint64> scenLeft, std::optional<qint64> voprLeft, int position, int count);

// The statement of the whole-test expiry's count of right answers, as sent (the close handler
// uses it too). The expiry itself is scored by Scorer::recresultatlimit (scoring.h): the status
// 2 and the results in one transaction, graded as at a normal end.
namespace sql {
QString countRight(qint64 opros);  // "select count (*) as asitog from otveti  where ..."
}  // namespace sql

}  // namespace exam::limits
