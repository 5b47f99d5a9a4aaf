#pragma once
// Interruption of an attempt by the examinee ("Прервать тест" or closing the test window): the
// attempt row is marked interrupted (prerivan 3) with its end time and the counts reached so far,
// so it can be continued later. Nothing is done when the attempt already ended another way
// (its status prerivan is not 0). No widget is touched here.
#include "exam/rules/attempt.h"
#include "exam/rules/state.h"
#include "platform/services.h"
#include <QString>
#include <functional>

namespace store {
class Database;
}

namespace exam::interruption {

// The statement by assessment kind, as sent; endTime and procent without apostrophes (the
// statement puts them). Kinds 0 and 1 write the answered questions into nvopr with the count and
// share of right ones; 2 and 3 only the answered questions; 4 keeps every question in nvopr and
// puts the answered ones into nvoprreal. An unknown kind gives an empty text.
QString statement(int tipcon, const QString& endTime, int nvopr, int notvet, int np, const QString& procent,
                  qint64 opros);

// The message when the row could not be marked; the attempt keeps its status 0 and stays in the
// list of interrupted tests. The engine's "Ошибка N : text" follows it.
inline const QString kMsgNotRecorded = QStringLiteral(
    "Прерывание теста не записано. Тест можно будет продолжить: пункт меню \"Продолжить прерванный тест ...\".");

// The questions asked before the examinee leaves a running test (Да/Нет).
inline const QString kAskCloseWindow = QStringLiteral("Прервать тест и выйти из программы?");
inline const QString kAskInterrupt = QStringLiteral("Прервать тест? Его можно будет продолжить позже.");

struct Outcome {
    bool skipped = false;  // the attempt had already ended (prerivan != 0): nothing done
    bool written = false;  // the row is marked interrupted
    int np = 0;            // right answers among the answered ones
    float varprocent = 0;  // np / notvet x 100 (0 when nothing is answered)
    QString statement;     // what was executed
    QString error;         // "Ошибка N : text" when a step failed
};

// The close handler's work over the attempt p.opros whose status is prerivan: the time of day on
// the services' clock, the count of right answers on db1 (OTVETI.MDB) unless st.notvet is 0, the
// statement of p.tipcon on db (TEST32.MDB). An engine error is caught and returned in Outcome::error (written false): the
// caller reports it with kMsgNotRecorded and the close goes on.
// alongside, when set, runs in one transaction with the statement, before it (the test screen
// charges the attempt's time and lets its lease go there); it may throw store::lease::LeaseLost,
// which passes to the caller with nothing written.
Outcome queryUnload(platform::Services& s, store::Database& db, store::Database& db1, const AttemptParams& p,
                    int prerivan, const AttemptState& st, const std::function<void()>& alongside = {});

}  // namespace exam::interruption
