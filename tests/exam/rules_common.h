#pragma once
// Shared by the rules tests that work on a real data directory: the handles of the test screen
// on the directory of a support::Env, an attempt row, and the answer records read back raw.
#include "exam/screen/attemptcontext.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "support/fixture.h"
#include <QVariant>
#include <QVector>

namespace rules {

// How long the engine waits for another workstation's lock, for the handles opened while this
// lives (set before rules::open); the previous value comes back after.
struct BusyTimeout {
    int old = store::DBEngine::instance().busyTimeoutMs();
    explicit BusyTimeout(int ms) { store::DBEngine::instance().setBusyTimeoutMs(ms); }
    ~BusyTimeout() { store::DBEngine::instance().setBusyTimeoutMs(old); }
};

struct Handles {
    store::Workspace& ws;
    std::shared_ptr<store::Database> db;   // TEST32.MDB
    std::shared_ptr<store::Database> db1;  // OTVETI.MDB
};

inline Handles open(support::Env& env) {
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    return {ws, ws.OpenDatabase(env.data.test32()), ws.OpenDatabase(env.data.otveti())};
}

// The attempt's parameters and running values as the test screen takes them from the global
// context (the tests set the context, as the screens before the test screen do).
inline exam::AttemptParams params() { return exam::paramsFromContext(); }
inline exam::Running running() { return exam::runningInContext(); }

// An attempt row in progress of the test; also sets varopros and varscenarioid.
inline int newAttempt(support::Env& env, int scenarioid, int tipcon) {
    const int id = int(env.w().insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                      {{QStringLiteral("scenarioid"), scenarioid},
                                       {QStringLiteral("polsovatelid"), 1},
                                       {QStringLiteral("scentipcon"), tipcon},
                                       {QStringLiteral("ncomputer"), QStringLiteral("ТЕСТПК")},
                                       {QStringLiteral("datebegin"), QStringLiteral("2026-12-22")},
                                       {QStringLiteral("timebegin"), QStringLiteral("10:00:00")},
                                       {QStringLiteral("prerivan"), prerivan::InProgress}}));
    variable::varopros = id;
    variable::varscenarioid = scenarioid;
    variable::vartipcon = tipcon;
    return id;
}

// An answer record written as the administration side or an earlier session would have.
inline void answerRow(support::Env& env, int opros, int vopros, const QVariant& itog, const QVariant& reserv = {},
                      const QString& timeotvet = QStringLiteral("00:00:10")) {
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{QStringLiteral("oprosid"), opros},
                    {QStringLiteral("voprosid"), vopros},
                    {QStringLiteral("itog"), itog},
                    {QStringLiteral("reserv"), reserv},
                    {QStringLiteral("timeotvet"), timeotvet}});
}

// The answer record of (opros, vopros) as stored: itog, reserv, timeotvet, textotvet, al1..al9.
struct Record {
    bool found = false;
    QVariant itog, reserv, timeotvet, textotvet;
    QVariant al[10];  // al[1]..al[9]
};

inline Record record(support::Env& env, int opros, int vopros) {
    const auto rows =
        env.w().select(QStringLiteral("otveti"),
                       QStringLiteral("SELECT itog, reserv, timeotvet, textotvet, al1, al2, al3, al4, al5, "
                                      "al6, al7, al8, al9 FROM otveti WHERE oprosid = ? AND voprosid = ?"),
                       {opros, vopros});
    Record r;
    if (rows.isEmpty()) return r;
    r.found = true;
    const auto& x = rows[0];
    r.itog = x[0];
    r.reserv = x[1];
    r.timeotvet = x[2];
    r.textotvet = x[3];
    for (int i = 1; i <= 9; ++i) r.al[i] = x[3 + i];
    return r;
}

inline int recordCount(support::Env& env, int opros) {
    return env.w()
        .select(QStringLiteral("otveti"), QStringLiteral("SELECT count(*) FROM otveti WHERE oprosid = ?"),
                {opros})[0][0]
        .toInt();
}

// "1", "0" or "-" (empty) for each al column, e.g. "--1------".
inline QString alPattern(const Record& r) {
    QString s;
    for (int i = 1; i <= 9; ++i) s += r.al[i].isNull() ? QStringLiteral("-") : r.al[i].toString();
    return s;
}

}  // namespace rules
