#pragma once
// Attempt creation: the start of a test from the catalogue, without any window, so the catalogue
// screen, the automaton and benchmarks share it. Everything reads and writes the global context
// (startup/variable.h) as the catalogue left it.
#include "platform/services.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace store {
class Database;
}

// The date literal for SQL texts: "#month/day/yyyy#" without leading zeros (#3/7/2004#).
QString americandate(const QDateTime& indate);

// Writes the new attempt row (under the quiet retry rule) and sets varopros to its identifier,
// the id of this handle's own insert (never found again by its values, which other workstations
// of one computer may share to the second); varball and varnpravilnepol to 0. False when the examinee chose Cancel in the retry box: then
// varopros is 0, not a stale identifier, and no transaction is left open.
bool recnewopros(platform::Services& s, store::Database& db);
// The same on a handle of its own on vardsn.
bool recnewopros(platform::Services& s);

namespace attempt {

// Reads the test's switches (tipcon, porvoprosov, naprav, indik, limscen, limvopr) into the
// context. False when the test's row no longer exists.
bool readSwitches(store::Database& db, qint64 scenarioid);

// True when a limiti row with limitvopros 0 exempts the examinee from per-question limits.
bool exemptFromQuestionLimits(store::Database& db, qint64 scenarioid, qint64 polsovatelid);
// varlimvopr = limvopr, cleared by the exemption. The catalogue panel and the start both use it,
// so what "Лимит на вопросы:" shows is what the attempt gets.
void applyQuestionLimitExemption(store::Database& db, qint64 scenarioid, qint64 polsovatelid);

// Number of marked questions of the test.
int markedQuestions(store::Database& db, qint64 scenarioid);

// The points bounds into varballmin and varballmax for assessment kind tipcon: kind 2 both from
// the single-answer loop and the multiple-answer sums, kind 3 the highest only (lowest 0),
// kind 4 0 and numvop; kinds 0 and 1 keep their previous values.
void pointsBounds(store::Database& db, qint64 scenarioid, int tipcon, int numvop);

enum class StartResult {
    Started,      // the attempt row is written, varopros names it, varprerivan is 0
    Vanished,     // the test's row is gone: nothing written
    NoQuestions,  // the test has no marked question: nothing to ask, nothing written
    Cancelled     // the examinee cancelled the retry box: no test window
};

// Steps of the start after the selection (varscenarioid, varscenario, varnumvop as the catalogue
// set them): switches, count, bounds, recnewopros, varprerivan. A test without a marked question
// writes no attempt row (its test screen would have nothing to show).
inline const QString kMsgNoMarkedQuestions =
    QStringLiteral("В тесте нет ни одного отмеченного вопроса, его нельзя начать. Сообщите об этом преподавателю.");
StartResult start(platform::Services& s, store::Database& db);

// The test screen's answer and picture databases (vardsn1, vardsn2) opened and let go at once,
// while the catalogue is shown: the store keeps a closed handle's connection for the next handle
// on its file, so the start does not open them while the examinee waits for the first question.
// An error here is left to the test screen, which meets it again when it opens them.
void keepTestScreenConnections();

// A time column used as a duration, in seconds ("H:MM:SS" may pass 24 hours); 0 when empty.
qint64 durationSeconds(const platform::SystemFormats& f, const QVariant& v);

}  // namespace attempt
