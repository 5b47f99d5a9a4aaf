/*
 * Watches running test attempts and lets a supervisor act on them, working over two databases: the
 * attempts themselves and the answers database with the leases and the action log. A reading fills
 * the entries through readRoom(), and build() turns them into one JSON document, emitted when its
 * content changes or when the last one is old enough. The actions extend, release and end read
 * their attempt afresh, check it, change the lease row and answer with a status and a JSON body,
 * and each outcome passes through logged(). The open databases are shared by all of this through
 * open(); a failed reading drops them so that the next use opens them anew.
 */
#include "proctor/console.h"
#include "exam/rules/bounds.h"
#include "exam/rules/loading.h"
#include "exam/rules/scoring.h"
#include "platform/error.h"
#include "stats/gather.h"
#include "stats/report.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/firstrow.h"
#include "store/schema.h"
#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <unistd.h>

namespace proctor {

namespace {

constexpr qint64 kEveryMs = 15000;  // a document goes out at least this often

QJsonValue orNull(const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); }

// A null or invalid column becomes an empty string, so that columns a left join could not fill can
// be tested with isEmpty().
QString text(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

// An integer in a JSON body: a number without a fraction within [lo, hi].
std::optional<qint64> whole(const QJsonObject& body, const char* key, qint64 lo, qint64 hi) {
    // A missing key and a quoted number are not doubles and give nullopt. The round trip through
    // qint64 then finds fractions: 90.5 becomes 90, which differs, so it is refused, while 90.0
    // passes as 90.
    const QJsonValue v = body.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < double(lo) || d > double(hi)) return std::nullopt;
    return qint64(d);
}

Answer refused(int status, const QString& message) { return {status, QJsonObject{{"error", message}}}; }

// readRoom() reads these columns by position (0 the attempt, 13 the scenario's id), so a column
// added or moved here must be followed there. The left joins keep an attempt whose examinee, group
// or scenario row is gone. The text ends in "where " and the caller supplies the condition.
const QString kRoomSql = QStringLiteral(
    "select oprosi.oprosid, oprosi.prerivan, oprosi.ncomputer, oprosi.datebegin, oprosi.timebegin, "
    "oprosi.timeend, polsovateli.family, polsovateli.name, polsovateli.otche, groupi.groupname, "
    "scenarii.scenario, scenarii.numvop, scenarii.limscen, oprosi.scenarioid from ((oprosi left join polsovateli on "
    "oprosi.polsovatelid=polsovateli.polsovatelid) left join groupi on polsovateli.groupid=groupi.groupid) "
    "left join scenarii on oprosi.scenarioid=scenarii.scenarioid where ");

}  // namespace

// One attempt as it goes into the room's document and as the body of a successful action. Unknown
// values become null instead of 0 or an empty text: no workstation, no question shown yet, no time
// left recorded. build() removes "since" by its key, so that name must stay the same in both
// places.
QJsonObject Entry::json() const {
    return QJsonObject{
        {"attempt", attempt},
        {"examinee", examinee},
        {"group", group},
        {"test", test},
        {"workstation", orNull(workstation)},
        {"question", question > 0 ? QJsonValue(question) : QJsonValue()},
        {"questions", questions},
        {"answered", answered},
        {"seconds_left", secondsLeft ? QJsonValue(qint64(*secondsLeft)) : QJsonValue()},
        {"extra_seconds", extraSeconds},
        {"renewal", renewal},
        {"state", stateName(state)},
        {"since", since},
        {"status", status},
    };
}

// db is opened from the test32 path and holds attempts, examinees and scenarios; db1 is opened
// from the otveti path and holds zorvet_attempt and zorvet_proctor_log.
struct Console::Opened {
    std::shared_ptr<store::Database> db, db1;
};

// self_ joins the console's fixed holder name with the process id. end() takes leases over under
// this identity and scoreTakenOver() lets them go under the same one.
Console::Console(platform::Services& s, Options o, QObject* parent)
    : QObject(parent), s_(s), o_(std::move(o)), self_{kConsoleHolder, qint64(::getpid())} {}

// A platform error while closing is swallowed, because an exception leaving a destructor ends the
// program.
Console::~Console() {
    try {
        if (db_) {
            if (db_->db) db_->db->Close();
            if (db_->db1) db_->db1->Close();
        }
    } catch (const platform::Error&) {}
}

// Opens both databases on first use and makes the lease and log tables when they are lacking. The
// pair is built in a local and moved into db_ only at the end, so a step that throws leaves db_
// empty and the next call starts over instead of finding a half-prepared pair.
Console::Opened& Console::open() {
    if (!db_) {
        auto d = std::make_unique<Opened>();
        store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
        d->db = ws.OpenDatabase(o_.test32);
        d->db1 = ws.OpenDatabase(o_.otveti);
        store::lease::ensureTable(*d->db1);
        try {
            // Looking the table up serves as the test for it: only ItemNotFound leads to its
            // creation, and any other error goes on to the caller.
            d->db1->TableDefs(kLogTable);
        } catch (const platform::Error& e) {
            if (e.number() != store::err::ItemNotFound) throw;
            d->db1->Execute(store::schema::proctorLogDdl());  // a directory made before the console
        }
        db_ = std::move(d);
    }
    return *db_;
}

// Builds the entries in two passes: first the attempts matching where, then the lease rows, joined
// in memory because they lie in the other database. Throws platform::Error when a database fails;
// the callers turn that into a message.
QVector<Entry> Console::readRoom(const QString& where) {
    Opened& d = open();
    const QDateTime now = s_.clock->now();
    // Stillness is measured on the elapsed clock, so a change of the computer's time does not make
    // a workstation look stalled; the wall clock serves only the comparisons with stored dates.
    const qint64 nowMs = s_.clock->elapsedMs();
    const QDateTime openFrom = now.addSecs(-qint64(o_.sinceHours) * 3600);
    const QDateTime endedFrom = now.addSecs(-30 * 60);
    QVector<Entry> out;
    QHash<qint64, int> at;
    auto rs = d.db->OpenRecordset(kRoomSql + where, store::dbOpenSnapshot, store::dbReadOnly);
    for (; !rs->atEOF(); rs->MoveNext()) {
        Entry e;
        e.attempt = rs->Fields(0).toLongLong();
        e.status = rs->Fields(1).toInt();
        const QDate date = rs->Fields(3).toDate();
        const QTime begin = rs->Fields(4).toTime();
        const QDateTime begun(date, begin.isValid() ? begin : QTime(0, 0));
        const bool ended =
            e.status == prerivan::Finished || e.status == prerivan::TimeOut || e.status == prerivan::EndedEarly;
        // The time window applies only to the room's list, recognised by how the condition begins,
        // so read() must keep that beginning. readOne() asks by id and skips the window: an
        // attempt that ended hours ago is still found, and an action on it answers "already ended"
        // instead of "no such attempt".
        if (where.startsWith(QLatin1String("oprosi.datebegin"))) {
            if (ended) {
                const QTime end = rs->Fields(5).toTime();
                QDateTime finished(date, end.isValid() ? end : begun.time());
                // Only the begin date is stored, so an end earlier than the beginning means that
                // midnight passed: begun 23:50 and ended 00:10 gives 00:10 on the same date, which
                // moves to the next day. Without an end time the beginning stands in for it.
                if (finished < begun) finished = finished.addDays(1);
                if (finished < endedFrom) continue;
            } else if (e.status == prerivan::InProgress || e.status == prerivan::Interrupted) {
                if (begun < openFrom) continue;
            } else {
                continue;
            }
        }
        e.workstation = text(rs->Fields(2));
        QStringList name;
        for (int i : {6, 7, 8})
            if (!text(rs->Fields(i)).trimmed().isEmpty()) name << text(rs->Fields(i)).trimmed();
        e.examinee = name.join(QLatin1Char(' '));
        e.group = text(rs->Fields(9));
        e.test = text(rs->Fields(10));
        e.questions = rs->Fields(11).toInt();
        e.limited = rs->Fields(12).toInt() != 0;
        e.testId = rs->Fields(13).toLongLong();
        // The index is taken before the entry is appended, when size() is still the position it is
        // about to get.
        at.insert(e.attempt, int(out.size()));
        out << e;
    }
    if (out.isEmpty()) return out;
    // The lease table cannot be joined to the room's condition, so the query is narrowed by the
    // lowest attempt id only. With attempts 40 and 57 listed it also returns rows for 41 to 56 and
    // above 57; the lookup in at skips those.
    qint64 lowest = out.first().attempt;
    for (const Entry& e : out) lowest = qMin(lowest, e.attempt);
    // A lease table without the console's columns is read with the first four only; asking for the
    // others would make the query fail. Fields 4 to 7 may therefore be touched only when later is
    // true.
    const bool later = store::lease::hasConsoleColumns(*d.db1);
    auto own = d.db1->OpenRecordset(
        QStringLiteral("select zorvet_attempt.oprosid, zorvet_attempt.questions, zorvet_attempt.computer, "
                       "zorvet_attempt.renewal") +
            (later ? QStringLiteral(", zorvet_attempt.shown, zorvet_attempt.answered, zorvet_attempt.timeleft, "
                                    "zorvet_attempt.extra")
                   : QString()) +
            QStringLiteral(" from zorvet_attempt where zorvet_attempt.oprosid>=") + QString::number(lowest),
        store::dbOpenSnapshot, store::dbReadOnly);
    QSet<qint64> withRecord;
    for (; !own->atEOF(); own->MoveNext()) {
        const auto it = at.constFind(own->Fields(0).toLongLong());
        if (it == at.constEnd()) continue;
        Entry& e = out[*it];
        withRecord.insert(e.attempt);
        const QString questions = text(own->Fields(1));
        // The attempt's own comma-separated list overrides the scenario's number: "5,9,12" has two
        // commas, so three questions.
        if (!questions.isEmpty()) e.questions = int(questions.count(QLatin1Char(',')) + 1);
        const QString holder = text(own->Fields(2));
        e.renewal = own->Fields(3).toLongLong();
        if (later) {
            e.question = own->Fields(4).toInt();
            e.answered = own->Fields(5).toInt();
            const QVariant left = own->Fields(6);
            if (left.isValid() && !left.isNull()) e.secondsLeft = left.toLongLong();
            e.extraSeconds = own->Fields(7).toLongLong();
        }
        const qint64 still = watch_.still(e.attempt, e.renewal, nowMs);
        e.since = still / 1000;
        e.state = stateOf(e.status, !holder.isEmpty(), still);
        // The lease's holder replaces the computer name stored with the attempt, since it tells
        // who has the attempt now.
        if (!holder.isEmpty()) e.workstation = holder;
    }
    // Attempts without a lease row still need a state. They are watched with a constant renewal of
    // 0 and judged as having no holder.
    for (Entry& e : out) {
        if (withRecord.contains(e.attempt)) continue;
        const qint64 still = watch_.still(e.attempt, 0, nowMs);
        e.since = still / 1000;
        e.state = stateOf(e.status, false, still);
    }
    return out;
}

// Takes one reading and always ends in build(), so a failure reaches the page as well. entries_ is
// assigned only after readRoom() has returned, which is what keeps the last rows when it throws.
void Console::read() {
    ++reads_;
    // The query can only cut by whole days, and readRoom() then cuts to the hour. At 05:00 with
    // sinceHours 12, from is yesterday's date; unfinished attempts begun yesterday before 17:00
    // are fetched and then dropped.
    const QDate from = s_.clock->now().addSecs(-qint64(o_.sinceHours) * 3600).date();
    try {
        entries_ =
            readRoom(QStringLiteral("oprosi.datebegin>=#%1/%2/%3#").arg(from.month()).arg(from.day()).arg(from.year()));
        error_.clear();
    } catch (const platform::Error& e) {
        // The database gone: the last rows stay, the page says so, the next reading tries again.
        error_ = kMsgNoDatabase;
        if (db_) {
            // Closing a database that has failed may throw again; this is swallowed so that db_ is
            // reset in any case. The actions do not reset db_ on an error, so recovery depends on
            // this reading.
            try {
                if (db_->db) db_->db->Close();
                if (db_->db1) db_->db1->Close();
            } catch (const platform::Error&) {}
            db_.reset();
        }
    }
    build();
}

void Console::build() {
    // The document's content without the running seconds: what makes a change worth sending.
    QJsonArray attempts, still, tests;
    QSet<qint64> testsSeen;
    // Each entry goes out twice: in full for the page, and without "since" for the comparison.
    // That count grows by itself, and left in it would make nearly every reading look like a
    // change. A test is listed once, at its first attempt; id 0 means no scenario and is left out.
    for (const Entry& e : entries_) {
        if (e.testId != 0 && !testsSeen.contains(e.testId)) {
            testsSeen.insert(e.testId);
            tests.append(QJsonObject{{"id", e.testId}, {"name", e.test}});
        }
        QJsonObject j = e.json();
        attempts.append(j);
        j.remove(QStringLiteral("since"));
        still.append(j);
    }
    // The error text is part of the comparison, so losing the database and getting it back are
    // both sent at once, even though the rows are the same.
    const QByteArray content = QJsonDocument(still).toJson(QJsonDocument::Compact) + error_.toUtf8();
    const qint64 nowMs = s_.clock->elapsedMs();
    const QDateTime now = s_.clock->now();
    // Beside the attempts, the tests they are of (the page's link to each test's statistics).
    QJsonObject doc{{"now", now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)},
                    {"attempts", attempts},
                    {"tests", tests}};
    if (!error_.isEmpty()) doc.insert(QStringLiteral("error"), error_);
    // doc_ is renewed on each reading, also when nothing is emitted, so it carries the current
    // time and seconds.
    doc_ = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    if (content != attemptsJson_ || sentMs_ < 0 || nowMs - sentMs_ >= kEveryMs) {
        attemptsJson_ = content;
        sentMs_ = nowMs;
        emit changed(doc_);
    }
}

std::optional<Entry> Console::readOne(qint64 opros) {
    const QVector<Entry> one = readRoom(QStringLiteral("oprosi.oprosid=") + QString::number(opros));
    if (one.isEmpty()) return std::nullopt;
    return one.first();
}

// Writes the log line for an action already decided and hands its answer back unchanged. open() is
// inside the try, so a database that cannot be opened does not turn a refusal into an exception.
// The client's text and value are bound as parameters and never become part of the SQL.
Answer Console::logged(const QString& action, qint64 opros, const QString& value, const QString& client, Answer a) {
    try {
        Opened& d = open();
        d.db1->Execute(QStringLiteral("insert into zorvet_proctor_log (at, action, oprosid, value, client, status) "
                                      "values (?, ?, ?, ?, ?, ?)"),
                       store::dbSeeChanges,
                       {s_.clock->now().toString(Qt::ISODate), action, opros, value, client, a.status});
    } catch (const platform::Error&) {
        // The action's answer stands; the log lacks this line.
    }
    return a;
}

// The body is checked before the database is touched, then the attempt: it must exist, not be over
// and have a time limit. The raw value is logged even when refused, so a request for 90.5 seconds
// leaves "90.5" beside its 400. After the change the attempt is read again, so the answer shows
// the stored state.
Answer Console::extend(qint64 opros, const QJsonObject& body, const QString& client) {
    const std::optional<qint64> seconds = whole(body, "seconds", 1, 86400);
    const QString value = body.value(QStringLiteral("seconds")).toVariant().toString();
    if (!seconds)
        return logged(QStringLiteral("extend"), opros, value, client,
                      refused(400, QStringLiteral("Продление — целое число секунд от 1 до 86400.")));
    try {
        const std::optional<Entry> e = readOne(opros);
        if (!e)
            return logged(QStringLiteral("extend"), opros, value, client,
                          refused(404, QStringLiteral("Нет такой попытки.")));
        if (e->state == State::Ended)
            return logged(QStringLiteral("extend"), opros, value, client,
                          refused(409, QStringLiteral("Тест уже завершён.")));
        if (!e->limited)
            return logged(QStringLiteral("extend"), opros, value, client,
                          refused(409, QStringLiteral("У теста нет ограничения времени: продлевать нечего.")));
        store::lease::addExtra(*open().db1, opros, *seconds);
        const std::optional<Entry> now = readOne(opros);
        return logged(QStringLiteral("extend"), opros, value, client, {200, now ? now->json() : QJsonObject()});
    } catch (const platform::Error& err) {
        return logged(QStringLiteral("extend"), opros, value, client,
                      refused(503, kMsgNoDatabase + QStringLiteral(": ") + err.message()));
    }
}

Answer Console::release(qint64 opros, const QJsonObject& body, const QString& client) {
    // JSON numbers are doubles, which hold every whole number up to 2^53 exactly; the bound of
    // 2^52 keeps the comparison with the stored renewal exact.
    const std::optional<qint64> renewal = whole(body, "renewal", 0, qint64(1) << 52);
    const QString value = body.value(QStringLiteral("renewal")).toVariant().toString();
    if (!renewal)
        return logged(QStringLiteral("release"), opros, value, client,
                      refused(400, QStringLiteral("Нужен номер продления аренды (renewal), который вы видели.")));
    try {
        const std::optional<Entry> e = readOne(opros);
        if (!e)
            return logged(QStringLiteral("release"), opros, value, client,
                          refused(404, QStringLiteral("Нет такой попытки.")));
        if (e->state != State::Stalled)
            return logged(QStringLiteral("release"), opros, value, client,
                          refused(409, QStringLiteral("Освободить можно только рабочее место без связи.")));
        // The renewal is compared with the fresh reading first and then handed to freeStalled(),
        // which may still decline. A workstation that renewed since the person looked therefore
        // keeps its attempt, and the answer is 409.
        if (e->renewal != *renewal || !store::lease::freeStalled(*open().db1, opros, *renewal))
            return logged(QStringLiteral("release"), opros, value, client,
                          refused(409, QStringLiteral("Рабочее место снова на связи: оно продолжает тест.")));
        const std::optional<Entry> now = readOne(opros);
        return logged(QStringLiteral("release"), opros, value, client, {200, now ? now->json() : QJsonObject()});
    } catch (const platform::Error& err) {
        return logged(QStringLiteral("release"), opros, value, client,
                      refused(503, kMsgNoDatabase + QStringLiteral(": ") + err.message()));
    }
}

// Ends an attempt in one of two ways. A running one only gets a request, and its workstation does
// the ending; the renewal must be given there too, but is not compared. Otherwise the console
// takes the lease over and scores the attempt itself, and this order matters: scoring without the
// lease could collide with a workstation that comes back.
Answer Console::end(qint64 opros, const QJsonObject& body, const QString& client) {
    const std::optional<qint64> renewal = whole(body, "renewal", 0, qint64(1) << 52);
    const QString value = body.value(QStringLiteral("renewal")).toVariant().toString();
    const QString action = QStringLiteral("end");
    if (!renewal)
        return logged(action, opros, value, client,
                      refused(400, QStringLiteral("Нужен номер продления аренды (renewal), который вы видели.")));
    try {
        const std::optional<Entry> e = readOne(opros);
        if (!e) return logged(action, opros, value, client, refused(404, QStringLiteral("Нет такой попытки.")));
        if (e->state == State::Ended)
            return logged(action, opros, value, client, refused(409, QStringLiteral("Тест уже завершён.")));
        Opened& d = open();
        if (e->state == State::Running) {
            // The workstation ends it at its next renewal, as the time-out does.
            store::lease::requestEnd(*d.db1, opros);
            const std::optional<Entry> now = readOne(opros);
            return logged(action, opros, value, client, {200, now ? now->json() : QJsonObject()});
        }
        // Stalled or unheld: the console takes the lease over, as it was seen, and scores it.
        const store::lease::Row seen = store::lease::read(*d.db1, opros);
        bool taken = false;
        if (e->renewal == *renewal) {
            // Without a lease row there is nothing to take over, so take() claims the attempt
            // first and takeOver() then uses the renewal read back from the new row, not the one
            // from the request. With a row, the renewal the person saw is passed on.
            if (!seen.exists) {
                taken = store::lease::take(*d.db1, opros, seen, self_) &&
                        store::lease::takeOver(*d.db1, opros, store::lease::read(*d.db1, opros).renewal, self_);
            } else {
                taken = store::lease::takeOver(*d.db1, opros, *renewal, self_);
            }
        }
        if (!taken)
            return logged(action, opros, value, client,
                          refused(409, QStringLiteral("Рабочее место снова на связи: оно продолжает тест.")));
        if (!scoreTakenOver(opros))
            return logged(action, opros, value, client,
                          refused(503, QStringLiteral("Не удалось записать результат; завершите тест ещё раз.")));
        const std::optional<Entry> now = readOne(opros);
        return logged(action, opros, value, client, {200, now ? now->json() : QJsonObject()});
    } catch (const platform::Error& err) {
        return logged(action, opros, value, client,
                      refused(503, kMsgNoDatabase + QStringLiteral(": ") + err.message()));
    } catch (const store::lease::LeaseLost&) {
        // The lease went to another holder while the console was working, so the answer is the
        // same 409 as for a takeover that did not succeed.
        return logged(action, opros, value, client,
                      refused(409, QStringLiteral("Рабочее место снова на связи: оно продолжает тест.")));
    }
}

// Rebuilds the attempt's parameters from the stored rows, loads its state and has the scorer
// record the result. The caller must already hold the lease as self_. False means no result was
// recorded, and end() answers 503; errors thrown by the scorer pass through to end().
bool Console::scoreTakenOver(qint64 opros) {
    Opened& d = open();
    auto rs = d.db->OpenRecordset(
        QStringLiteral("select oprosi.scenarioid, oprosi.scentipcon, oprosi.prerivan, scenarii.numvop, "
                       "scenarii.porvoprosov, scenarii.limvopr, scenarii.limscen from oprosi left join scenarii on "
                       "oprosi.scenarioid=scenarii.scenarioid where oprosi.oprosid=") +
            QString::number(opros),
        store::dbOpenSnapshot, store::dbReadOnly);
    if (rs->atEOF()) return false;
    exam::AttemptParams p;
    p.opros = opros;
    p.scenarioid = rs->Fields(0).toLongLong();
    p.tipcon = rs->Fields(1).toInt();
    int status = rs->Fields(2).toInt();
    const int marked =
        int(store::firstOrZero(*d.db,
                               QStringLiteral("select count (*) as nvopr from voprosi  where voprosi.scenarioID=") +
                                   QString::number(p.scenarioid) + QStringLiteral(" and voprosi.pometka=True"),
                               QStringLiteral("nvopr")));
    // A scenario can ask for more questions than are marked for use: with numvop 30 and 25 marked,
    // the attempt is scored over 25.
    p.numvop = qMin(rs->Fields(3).toInt(), marked);
    p.porvoprosov = rs->Fields(4).toInt();
    p.limvopr = rs->Fields(5).toInt() != 0;
    p.limscen = rs->Fields(6).toInt() != 0;
    p.computername = kConsoleHolder;
    if (const auto b = exam::pointsBounds(*d.db, p.scenarioid, p.tipcon, p.numvop)) {
        p.ballmin = b->ballmin;
        p.ballmax = b->ballmax;
    }
    float ball = 0;
    int partly = 0;
    exam::Running run{ball, partly, status};
    exam::AttemptState st;
    try {
        exam::loadAttempt(s_, *d.db, *d.db1, p, run, st);
    } catch (const std::exception&) {
        return false;
    }
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    exam::Scorer sc(s_, ws, *d.db, *d.db1, p, run, st);
    // The lease is let go through the scorer's hook, not after the call, to tie it to the writing
    // of the result. The early returns above leave without letting it go.
    sc.inTransaction = [&] { store::lease::letGo(*d.db1, opros, self_); };
    return sc.recresultatlimit();
}

// nullopt tells the caller that the test does not exist; a real database error, with a number
// other than 0, is passed on as an exception.
std::optional<QByteArray> Console::statsReport(qint64 test) {
    Opened& d = open();
    stats::Filter f;
    f.test = test;
    try {
        return stats::htmlReport(stats::gather(*d.db, *d.db1, f));
    } catch (const platform::Error& e) {
        if (e.number() == 0) return std::nullopt;  // no such test
        throw;
    }
}

// Returns the whole log, refused actions included, since logged() stores them with their status.
// Errors are not caught here and reach the caller.
QJsonArray Console::log() {
    QJsonArray out;
    auto rs = open().db1->OpenRecordset(
        QStringLiteral("select zorvet_proctor_log.at, zorvet_proctor_log.action, zorvet_proctor_log.oprosid, "
                       "zorvet_proctor_log.value, zorvet_proctor_log.client, zorvet_proctor_log.status from "
                       "zorvet_proctor_log"),
        store::dbOpenSnapshot, store::dbReadOnly);
    for (; !rs->atEOF(); rs->MoveNext())
        out.append(QJsonObject{{"at", text(rs->Fields(0))},
                               {"action", text(rs->Fields(1))},
                               {"attempt", rs->Fields(2).toLongLong()},
                               {"value", text(rs->Fields(3))},
                               {"client", text(rs->Fields(4))},
                               {"status", rs->Fields(5).toInt()}});
    return out;
}

}  // namespace proctor
