#include "store/lease.h"
#include "store/engine.h"
#include "store/schema.h"
#include "store/transaction.h"
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace store::lease {

QVector<qint64> questionList(const QString& text) {
    QVector<qint64> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) return {};  // not ours: taken as no stored choice
        out << id;
    }
    return out;
}

namespace {

QString joined(const QVector<qint64>& ids) {
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids) parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

QString nz(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

QVector<qint64> split(const QString& text) { return questionList(text); }

}  // namespace

Holder thisWorkstation(const QString& computerName) { return {computerName, qint64(::getpid())}; }

bool processGone(qint64 pid) {
    if (pid <= 0 || pid > 0x7fffffff) return true;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    // A process that has ended but not been reaped yet holds nothing any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        const int close = int(s.lastIndexOf(')'));
        if (close >= 0 && close + 2 < s.size() && (s[close + 2] == 'Z' || s[close + 2] == 'X')) return true;
    }
    return false;
}

namespace {
// The columns added after the table's first form, with their types.
const QList<QPair<QString, int>>& laterColumns() {
    static const QList<QPair<QString, int>> c = {
        {QStringLiteral("shown"), dbLong},    {QStringLiteral("answered"), dbLong},
        {QStringLiteral("timeleft"), dbLong}, {QStringLiteral("renewedat"), dbText},
        {QStringLiteral("extra"), dbLong},    {QStringLiteral("endreq"), dbLong},
    };
    return c;
}
}  // namespace

void ensureTable(Database& db1) {
    State& state = db1.engine().leases();
    if (state.tablesMade.contains(db1.path())) return;
    // What the connection knows of the table already serves when it lists every column (as the
    // server's does from the catalogue's first statement): no statement for it.
    {
        const QStringList known = db1.knownColumns(kTable);
        bool whole = !known.isEmpty();
        for (const auto& c : laterColumns()) whole = whole && known.contains(c.first);
        if (whole) {
            if (known.contains(QStringLiteral("secret")))
                state.withSecret.insert(db1.path());
            else
                state.withSecret.remove(db1.path());
            state.tablesMade.insert(db1.path());
            return;
        }
    }
    QStringList have;
    try {
        TableDef t = db1.TableDefs(kTable);
        for (int i = 0; i < t.FieldCount(); ++i) have << t.FieldName(i).toLower();
        if (have.contains(QStringLiteral("secret")))
            state.withSecret.insert(db1.path());
        else
            state.withSecret.remove(db1.path());
        try {
            for (const auto& c : laterColumns())
                if (!have.contains(c.first)) t.AppendField(c.first, c.second);
        } catch (const platform::Error&) {
            // Not ours to alter (a server's table made before them): the first columns serve.
            state.withoutConsoleColumns.insert(db1.path());
        }
    } catch (const platform::Error& e) {
        if (e.number() != err::ItemNotFound) throw;
        db1.Execute(schema::ownAttemptDdl());
    }
    state.tablesMade.insert(db1.path());
}

bool hasConsoleColumns(Database& db1) { return !db1.engine().leases().withoutConsoleColumns.contains(db1.path()); }

namespace {
// The record keeps the hash of the lease's secret (ensureTable has looked).
bool keepsSecret(Database& db1) {
    ensureTable(db1);
    return db1.engine().leases().withSecret.contains(db1.path());
}

QByteArray newSecret() {
    quint32 w[8];
    QRandomGenerator::system()->fillRange(w);
    return QByteArray(reinterpret_cast<const char*>(w), sizeof w).toHex();
}

// What the record keeps of a secret: the lower-case hexadecimal SHA-256 of its text.
QString secretHash(const QByteArray& secret) {
    return QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
}

void clearSecret(Database& db1, qint64 opros) {
    if (keepsSecret(db1))
        db1.Execute(QStringLiteral("update zorvet_attempt set secret=Null where oprosid=?"), dbSeeChanges, {opros});
}
}  // namespace

Row read(Database& db1, qint64 opros) {
    Row r;
    const bool later = hasConsoleColumns(db1);
    auto rs = db1.OpenRecordset(
        later ? QStringLiteral("select zorvet_attempt.questions, zorvet_attempt.seconds, zorvet_attempt.computer, "
                               "zorvet_attempt.process, zorvet_attempt.renewal, zorvet_attempt.shown, "
                               "zorvet_attempt.answered, zorvet_attempt.timeleft, zorvet_attempt.renewedat, "
                               "zorvet_attempt.extra, zorvet_attempt.endreq from zorvet_attempt "
                               "where zorvet_attempt.oprosid=?")
              : QStringLiteral("select zorvet_attempt.questions, zorvet_attempt.seconds, zorvet_attempt.computer, "
                               "zorvet_attempt.process, zorvet_attempt.renewal from zorvet_attempt "
                               "where zorvet_attempt.oprosid=?"),
        dbOpenSnapshot, 0, {opros});
    if (rs->atEOF()) return r;
    r.exists = true;
    r.questions = split(nz(rs->Fields(0)));
    const QVariant seconds = rs->Fields(1);
    if (seconds.isValid() && !seconds.isNull()) r.seconds = seconds.toLongLong();
    r.holder.computer = nz(rs->Fields(2));
    r.holder.process = rs->Fields(3).toLongLong();
    r.renewal = rs->Fields(4).toLongLong();
    if (later) {
        r.progress.shown = rs->Fields(5).toInt();
        r.progress.answered = rs->Fields(6).toInt();
        const QVariant left = rs->Fields(7);
        if (left.isValid() && !left.isNull()) r.progress.secondsLeft = left.toLongLong();
        r.progress.renewedAt = nz(rs->Fields(8));
        r.extraSeconds = rs->Fields(9).toLongLong();
        const int end = rs->Fields(10).toInt();
        r.endRequest = end == 1 ? EndRequest::Requested : end == 2 ? EndRequest::TakenOver : EndRequest::None;
    }
    return r;
}

// The two run with every answer and every renewal: their increment is bound like the rest, so the
// text has no literal and is found prepared as it stands.
QString chargeSql(bool progress) {
    return progress ? QStringLiteral(
                          "update zorvet_attempt set seconds=?, renewal=renewal+?, shown=?, answered=?, "
                          "timeleft=?, renewedat=? where oprosid=? and computer=? and process=?")
                    : QStringLiteral(
                          "update zorvet_attempt set seconds=?, renewal=renewal+? where oprosid=? and "
                          "computer=? and process=?");
}

QString releaseSql(bool progress) {
    return progress ? QStringLiteral(
                          "update zorvet_attempt set seconds=?, computer=Null, process=Null, "
                          "renewal=renewal+?, shown=?, answered=?, timeleft=?, renewedat=? "
                          "where oprosid=? and computer=? and process=?")
                    : QStringLiteral(
                          "update zorvet_attempt set seconds=?, computer=Null, process=Null, "
                          "renewal=renewal+? where oprosid=? and computer=? and process=?");
}

namespace {
void needsLease(Database& db1, bool release, qint64 opros, const Holder& self, qint64 seconds, const Progress& p) {
    const bool later = hasConsoleColumns(db1);
    // It runs with every answer and renewal: the values go into one list made once at its size.
    QVariantList v;
    v.reserve(9);
    v.emplaceBack(qlonglong(seconds));
    v.emplaceBack(qlonglong(1));
    if (later) {
        v.emplaceBack(qlonglong(p.shown));
        v.emplaceBack(qlonglong(p.answered));
        if (p.secondsLeft)
            v.emplaceBack(qlonglong(*p.secondsLeft));
        else
            v.emplaceBack();
        v.emplaceBack(p.renewedAt);
    }
    v.emplaceBack(qlonglong(opros));
    v.emplaceBack(self.computer);
    v.emplaceBack(qlonglong(self.process));
    if (db1.Execute(release ? releaseSql(later) : chargeSql(later), dbSeeChanges, v) == 0) {
        LeaseLost lost;
        try {
            const Row now = read(db1, opros);
            lost.computer = now.holder.computer;
            lost.byConsole = now.endRequest == EndRequest::TakenOver;
        } catch (const platform::Error&) {}
        throw lost;
    }
}
}  // namespace

void charge(Database& db1, qint64 opros, const Holder& self, qint64 seconds, const Progress& p) {
    needsLease(db1, false, opros, self, seconds, p);
}
void release(Database& db1, qint64 opros, const Holder& self, qint64 seconds, const Progress& p) {
    needsLease(db1, true, opros, self, seconds, p);
}

void addExtra(Database& db1, qint64 opros, qint64 seconds) {
    const QString add = QStringLiteral("update zorvet_attempt set extra=coalesce(extra, 0)+? where oprosid=?");
    if (db1.Execute(add, dbSeeChanges, {seconds, opros}) == 1) return;
    // Never shown yet: its record is made with the extra time (a workstation that made it
    // meanwhile makes the insert fail, and the update then finds it).
    try {
        db1.Execute(QStringLiteral("insert into zorvet_attempt (oprosid, renewal, extra) values (?, 0, ?)"),
                    dbSeeChanges, {opros, seconds});
    } catch (const platform::Error&) {
        if (db1.Execute(add, dbSeeChanges, {seconds, opros}) != 1) throw;
    }
}

bool freeStalled(Database& db1, qint64 opros, qint64 renewal) {
    if (db1.Execute(QStringLiteral("update zorvet_attempt set computer=Null, process=Null, renewal=renewal+? "
                                   "where oprosid=? and renewal=? and computer is not null and computer<>''"),
                    dbSeeChanges, {qlonglong(1), opros, renewal}) != 1)
        return false;
    clearSecret(db1, opros);
    return true;
}

bool requestEnd(Database& db1, qint64 opros) {
    return db1.Execute(QStringLiteral("update zorvet_attempt set endreq=? where oprosid=?"), dbSeeChanges,
                       {qlonglong(int(EndRequest::Requested)), opros}) == 1;
}

bool takeOver(Database& db1, qint64 opros, qint64 renewal, const Holder& console) {
    if (db1.Execute(QStringLiteral("update zorvet_attempt set computer=?, process=?, renewal=renewal+?, endreq=? "
                                   "where oprosid=? and renewal=?"),
                    dbSeeChanges,
                    {console.computer, console.process, qlonglong(1), qlonglong(int(EndRequest::TakenOver)), opros,
                     renewal}) != 1)
        return false;
    clearSecret(db1, opros);
    return true;
}

void letGo(Database& db1, qint64 opros, const Holder& self) {
    if (db1.Execute(QStringLiteral("update zorvet_attempt set computer=Null, process=Null, renewal=renewal+1 "
                                   "where oprosid=? and computer=? and process=?"),
                    dbSeeChanges, {opros, self.computer, self.process}) == 0)
        throw LeaseLost{};
}

void storeQuestions(Database& db1, qint64 opros, const QVector<qint64>& ids, std::optional<qint64> seconds) {
    const QString text = joined(ids);
    // One transaction for the two or three writes (one commit, one flush, instead of one each), as
    // the take's: inside a caller's transaction they are part of it.
    Workspace& ws = db1.workspace();
    Transaction tr(ws);
    if (!ws.inTransaction()) tr.begin();
    if (db1.Execute(QStringLiteral("update zorvet_attempt set questions=? where oprosid=?"), dbSeeChanges,
                    {text, opros}) == 0)
        db1.Execute(QStringLiteral("insert into zorvet_attempt (oprosid, questions, renewal) values (?, ?, 0)"),
                    dbSeeChanges, {opros, text});
    // No count is needed: on the server it goes out with the COMMIT, in the same round trip.
    if (seconds)
        db1.Execute(QStringLiteral("update zorvet_attempt set seconds=? where oprosid=? and seconds is null"),
                    dbSeeChanges | dbDeferred, {*seconds, opros});
    tr.commit();
}

bool take(Database& db1, qint64 opros, const Row& seen, const Holder& self) {
    // Inside a caller's transaction the take is part of it; otherwise it is a transaction of its own.
    Workspace& ws = db1.workspace();
    Transaction tr(ws);
    if (!ws.inTransaction()) tr.begin();
    if (!seen.exists) {
        // Under the write lock the insert takes: a record made meanwhile by another
        // workstation makes it fail, and the lease is not taken.
        try {
            db1.Execute(
                QStringLiteral("insert into zorvet_attempt (oprosid, computer, process, renewal) values (?, ?, ?, 0)"),
                dbSeeChanges, {opros, self.computer, self.process});
        } catch (const platform::Error&) {
            tr.rollback();
            if (read(db1, opros).exists) return false;
            throw;
        }
    } else {
        int n = 0;
        if (!seen.leased())
            n = db1.Execute(QStringLiteral("update zorvet_attempt set computer=?, process=?, renewal=renewal+1 "
                                           "where oprosid=? and (computer is null or computer='')"),
                            dbSeeChanges, {self.computer, self.process, opros});
        else
            n = db1.Execute(
                QStringLiteral("update zorvet_attempt set computer=?, process=?, renewal=renewal+1 "
                               "where oprosid=? and computer=? and process=? and renewal=?"),
                dbSeeChanges,
                {self.computer, self.process, opros, seen.holder.computer, seen.holder.process, seen.renewal});
        if (n == 0) return false;
    }
    // The lease's own secret: the holder before, whose hash is gone from the record, writes
    // nothing more to the attempt. The engine presents the new one from the next statement on.
    QByteArray secret;
    if (keepsSecret(db1)) {
        secret = newSecret();
        db1.Execute(QStringLiteral("update zorvet_attempt set secret=? where oprosid=?"), dbSeeChanges,
                    {secretHash(secret), opros});
    }
    tr.commit();
    if (!secret.isEmpty()) {
        State& state = db1.engine().leases();
        state.secret = secret;
        state.secretFor = opros;
    }
    return true;
}

LeaseState judge(Database& db1, qint64 opros, const Row& r, const Holder& self, qint64 nowMs) {
    State& state = db1.engine().leases();
    const LeaseState j = state.leases.judge(opros, r, self, nowMs);
    if (j == LeaseState::Mine && state.secretFor != opros && keepsSecret(db1)) return LeaseState::Free;
    return j;
}

LeaseState LeaseWatch::judge(qint64 opros, const Row& r, const Holder& self, qint64 nowMs) {
    if (!r.leased()) {
        forget(opros);
        return LeaseState::Free;
    }
    if (r.holder == self) {
        forget(opros);
        return LeaseState::Mine;
    }
    // A workstation of this computer that is gone holds nothing.
    if (r.holder.computer == self.computer && processGone(r.holder.process)) {
        forget(opros);
        return LeaseState::Free;
    }
    auto it = seen_.find(opros);
    if (it == seen_.end() || !(it->holder == r.holder) || it->renewal != r.renewal) {
        seen_.insert(opros, Seen{r.holder, r.renewal, nowMs});
        return LeaseState::Held;
    }
    return nowMs - it->sinceMs >= kLapseMs ? LeaseState::Free : LeaseState::Held;
}

}  // namespace store::lease
