#pragma once
// The workstation's own record of each attempt, the table zorvet_attempt of OTVETI.MDB beside the
// answer records (made when missing; the administration side never needs it):
//   oprosid    the attempt (oprosi.oprosid)
//   questions  the voprosid of the attempt's questions in the order of their positions, chosen at
//              its first loading ("12,7,30"); empty until then
//   seconds    the time charged to the attempt: every second its test screen was open
//   computer, process, renewal
//              the lease: which running workstation holds the attempt (empty when none) and a
//              counter it raises at every renewal
//   shown, answered, timeleft, renewedat
//              what the holder showed at its last renewal or answer: the position on screen
//              (empty before the first), the answers recorded, the seconds left of the whole test
//              (empty without a limit) and the moment by the holder's own clock (ISO-8601 text,
//              for display only: staleness is judged by the counter)
//   extra      seconds of extra time given by the proctor's console since the start; the
//              attempt's whole-test limit is the test's limit plus these, wherever it runs
//   endreq     the console's end: 1 the holder is asked to end the attempt at its next renewal
//              (as the time-out does), 2 the console took the lease over to end it itself
// Workstations' clocks differ, so a lease is judged by the looking workstation's own monotonic
// clock: it has lapsed when its counter has not changed for kLapseMs of that clock (LeaseWatch),
// and at once when its holder is a process of this same computer that no longer exists. What a
// workstation has watched is kept by its engine (State), one per program.
// The record lives in OTVETI.MDB so that an answer, the time charged and the check that the lease
// is still held commit in one transaction of one file.
#include "platform/error.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <optional>

namespace store {

class Database;

namespace lease {

inline const QString kTable = QStringLiteral("zorvet_attempt");
constexpr qint64 kLapseMs = 30000;  // a lease whose counter stood still this long has lapsed
constexpr int kRenewMs = 5000;      // how often the test screen renews its lease

// A workstation: its computer name and its process.
struct Holder {
    QString computer;
    qint64 process = 0;
    bool operator==(const Holder& o) const { return computer == o.computer && process == o.process; }
};
// This workstation: the computer name given and this process.
Holder thisWorkstation(const QString& computerName);
// True when process pid does not exist on this computer (or has ended and waits to be reaped).
bool processGone(qint64 pid);

// The console's end request (the column endreq).
enum class EndRequest {
    None = 0,
    Requested = 1,  // the holder ends the attempt at its next renewal
    TakenOver = 2   // the console holds the lease and ends the attempt itself
};

// What the holder shows, stored with every renewal and answer.
struct Progress {
    int shown = 0;                      // the position on screen, 1-based; 0 before the first
    int answered = 0;                   // answers recorded
    std::optional<qint64> secondsLeft;  // of the whole test; none without a limit
    QString renewedAt;                  // the holder's clock, ISO-8601
};

struct Row {
    bool exists = false;
    QVector<qint64> questions;      // empty: none stored
    std::optional<qint64> seconds;  // none stored
    Holder holder;                  // computer empty: nobody holds it
    qint64 renewal = 0;
    Progress progress;  // shown 0: none stored
    qint64 extraSeconds = 0;
    EndRequest endRequest = EndRequest::None;
    bool leased() const { return !holder.computer.isEmpty(); }
};

// Makes the table when it is missing, and its later columns when a file made before them lacks
// them (once per file and run; another workstation may make it at the same time). A file whose
// columns cannot be added (a server whose owner has not added them) keeps working without
// the progress and the console's columns.
void ensureTable(Database& db1);
// False when db1's table lacks the later columns (ensureTable has been called for it).
bool hasConsoleColumns(Database& db1);
// The attempt's record (exists false when it has none).
Row read(Database& db1, qint64 opros);
// The questions column as stored ("12,7,30"); empty for an empty text or one that is not ours.
QVector<qint64> questionList(const QString& text);

// Thrown by the writes below that need the lease when this workstation no longer holds it (a
// lapse let another workstation take the attempt over). Not an engine error: no retry rule
// retries it, and the transaction it was thrown in is rolled back by its owner.
struct LeaseLost {
    QString computer;        // the holder now, when known
    bool byConsole = false;  // the proctor's console took the attempt over to end it
};

// The statements, for a caller's own transaction. Each needs the lease: 0 rows changed means it
// is lost. Values bound in order as listed.
//   charge:  seconds, 1, [shown, answered, timeleft, renewedat,] opros, computer, process
//            (the time charged, the counter raised, what is shown)
//   release: seconds, 1, [shown, answered, timeleft, renewedat,] opros, computer, process
//            (the time charged, the lease let go)
// progress false: the statements of a file without the later columns.
QString chargeSql(bool progress = true);
QString releaseSql(bool progress = true);
// Runs charge/release on db1 (in the open transaction, or as one of its own) and throws
// LeaseLost when the lease is not this workstation's. The progress is stored with them.
void charge(Database& db1, qint64 opros, const Holder& self, qint64 seconds, const Progress& p = {});
void release(Database& db1, qint64 opros, const Holder& self, qint64 seconds, const Progress& p = {});
// Lets the lease go and leaves the time charged as it is (a loading that failed before it knew
// that time; the console after it scored an attempt it took over); LeaseLost as above.
void letGo(Database& db1, qint64 opros, const Holder& self);

// The console's writes, each one statement of its own, none needing a lease of the console's:
//  addExtra: the attempt's extra time grows by `seconds` (its record made when it has none).
//  freeStalled: the lease is let go only when its counter is still `renewal` and somebody holds
//    it (a holder that renewed meanwhile keeps it). True when it was let go.
//  requestEnd: asks the holder to end the attempt at its next renewal. False when no record.
//  takeOver: as freeStalled (the counter still `renewal`, or nobody holding it and the counter
//    still `renewal`), but the lease goes to `console` with the end request TakenOver.
// Where the record keeps a secret's hash, freeStalled and takeOver clear it: the workstation
// that held the lease writes nothing more to the attempt.
void addExtra(Database& db1, qint64 opros, qint64 seconds);
bool freeStalled(Database& db1, qint64 opros, qint64 renewal);
bool requestEnd(Database& db1, qint64 opros);
bool takeOver(Database& db1, qint64 opros, qint64 renewal, const Holder& console);

// Stores the chosen questions of an attempt (its record made when it has none). When `seconds`
// is given and the record holds none, that figure is stored too.
void storeQuestions(Database& db1, qint64 opros, const QVector<qint64>& ids, std::optional<qint64> seconds);

// Takes the lease for self, in one transaction, only when the record still shows `seen` (what
// the lease was judged on): no record, nobody, a lapsed holder, or self. False when another
// workstation changed it meanwhile. Engine errors pass through (nothing is left open). Where the
// record keeps a secret's hash (the server), a new random secret goes with the lease: its hash
// into the record (so that the holder before stops writing), the secret into State.
bool take(Database& db1, qint64 opros, const Row& seen, const Holder& self);

// The examinee's messages: an attempt another running workstation holds, and an attempt that
// another workstation took over after this one's lease had lapsed.
inline QString msgHeldElsewhere(const QString& computer) {
    return QStringLiteral(
               "Этот тест сейчас выполняется на рабочем месте \"%1\". Продолжить его здесь можно, "
               "когда он будет прерван там.")
        .arg(computer);
}
inline QString msgLeaseLost(const QString& computer) {
    return QStringLiteral(
               "Этот тест продолжен на рабочем месте \"%1\". Здесь он закрыт; ответы, записанные "
               "до этого, сохранены.")
        .arg(computer);
}

// The attempt was ended by the proctor's console while this workstation was away from it.
inline QString msgEndedByConsole() {
    return QStringLiteral(
        "Этот тест завершён организатором, пока рабочее место было без связи. Здесь он закрыт; "
        "ответы, записанные до этого, учтены.");
}

// What this workstation makes of a lease. Held: another running workstation holds it.
enum class LeaseState {
    Free,
    Mine,
    Held
};

// The lease as this workstation has watched it: for each attempt the holder and counter seen last
// and when (monotonic ms of this workstation's clock) they were first seen so.
class LeaseWatch {
public:
    LeaseState judge(qint64 opros, const Row& r, const Holder& self, qint64 nowMs);
    void forget(qint64 opros) { seen_.remove(opros); }
    void clear() { seen_.clear(); }

private:
    struct Seen {
        Holder holder;
        qint64 renewal = 0;
        qint64 sinceMs = 0;
    };
    QHash<qint64, Seen> seen_;
};

// What the program knows of its own records, kept by its engine (DBEngine::leases()): the leases
// it has watched, and the answer files whose table it has made or found.
struct State {
    LeaseWatch leases;
    QSet<QString> tablesMade;
    QSet<QString> withoutConsoleColumns;  // files whose table lacks the later columns
    // On the database server, whose record of an attempt keeps the hash of its lease's secret
    // (the column secret; made by the server's administrator, absent from the data files): the
    // secret of the lease this workstation took last (64 hexadecimal digits; empty before any)
    // and its attempt. The engine presents it as the session's setting zorvet.lease on every
    // connection and again whenever it changes; the server's row security lets the session write
    // an attempt and its answer records only while the hashes match.
    QSet<QString> withSecret;  // files whose table has the column
    QByteArray secret;
    qint64 secretFor = 0;
};

// The lease of opros as this workstation judges it, with the watch of db1's engine. A lease of
// this workstation's whose secret it no longer has (it took another since) is Free: taken again,
// from itself, it gets a new one.
LeaseState judge(Database& db1, qint64 opros, const Row& r, const Holder& self, qint64 nowMs);

}  // namespace lease
}  // namespace store
