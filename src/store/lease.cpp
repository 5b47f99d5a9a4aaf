#include "store/lease.h"
#include "store/engine.h"
#include "store/schema.h"
#include "store/transaction.h"
#include <QFile>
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

void ensureTable(Database& db1) {
    QSet<QString>& made = db1.engine().leases().tablesMade;
    if (made.contains(db1.path())) return;
    try {
        db1.TableDefs(kTable);
    } catch (const platform::Error& e) {
        if (e.number() != err::ItemNotFound) throw;
        db1.Execute(schema::ownAttemptDdl());
    }
    made.insert(db1.path());
}

Row read(Database& db1, qint64 opros) {
    Row r;
    auto rs = db1.OpenRecordset(
        QStringLiteral("select zorvet_attempt.questions, zorvet_attempt.seconds, zorvet_attempt.computer, "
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
    return r;
}

// The two run with every answer and every renewal: their increment is bound like the rest, so the
// text has no literal and is found prepared as it stands.
QString chargeSql() {
    return QStringLiteral(
        "update zorvet_attempt set seconds=?, renewal=renewal+? where oprosid=? and computer=? and process=?");
}

QString releaseSql() {
    return QStringLiteral(
        "update zorvet_attempt set seconds=?, computer=Null, process=Null, renewal=renewal+? "
        "where oprosid=? and computer=? and process=?");
}

namespace {
void needsLease(Database& db1, const QString& sql, qint64 opros, const Holder& self, qint64 seconds) {
    if (db1.Execute(sql, dbSeeChanges, {seconds, qlonglong(1), opros, self.computer, self.process}) == 0) {
        LeaseLost lost;
        try {
            lost.computer = read(db1, opros).holder.computer;
        } catch (const platform::Error&) {}
        throw lost;
    }
}
}  // namespace

void charge(Database& db1, qint64 opros, const Holder& self, qint64 seconds) {
    needsLease(db1, chargeSql(), opros, self, seconds);
}
void release(Database& db1, qint64 opros, const Holder& self, qint64 seconds) {
    needsLease(db1, releaseSql(), opros, self, seconds);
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
    if (seconds)
        db1.Execute(QStringLiteral("update zorvet_attempt set seconds=? where oprosid=? and seconds is null"),
                    dbSeeChanges, {*seconds, opros});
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
    tr.commit();
    return true;
}

LeaseState judge(Database& db1, qint64 opros, const Row& r, const Holder& self, qint64 nowMs) {
    return db1.engine().leases().leases.judge(opros, r, self, nowMs);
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
