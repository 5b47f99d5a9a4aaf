/*
 * Stores the examinee's answer to the current question in otveti and keeps the attempt's state in
 * step with it. record() chooses between insert and update from st_.masotvet, and the method for
 * the question's kind builds its statement with the sql functions and passes it to insertNew() or
 * clearThenUpdate(). Those two run the steps under a retry guard and change st_ after the last
 * step has succeeded, so an abandoned write leaves the state as it was. The two methods for limits
 * write itog 2 with no option marked and do not touch st_ themselves.
 */
#include "engine/rules/recording.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/retry.h"
#include "store/transaction.h"
#include <charconv>

namespace engine {

namespace {
// A statement's text written into one buffer: each answer builds one, and the pieces and numbers
// go straight into it instead of into a string each.
class Text {
public:
    Text() { s_.reserve(200); }
    Text& operator<<(const char* t) {
        s_.append(QLatin1String(t));
        return *this;
    }
    Text& operator<<(const QString& t) {
        s_.append(t);
        return *this;
    }
    // The longest qint64, with its sign, takes 20 characters, so 24 bytes are enough and the
    // result needs no error check. No terminating zero is written; the length comes from r.ptr.
    Text& operator<<(qint64 v) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        s_.append(QLatin1String(b, int(r.ptr - b)));
        return *this;
    }
    // The exact match for int is needed for a literal 0, as in newOtvet3(): without it the
    // compiler could not choose between qint64 and a null const char*.
    Text& operator<<(int v) { return *this << qint64(v); }
    // Apostrophes inside the text are not doubled, so it must contain none. Time texts go through
    // here; the examinee's typed answer travels as a statement parameter.
    Text& quoted(const QString& t) { return *this << "'" << t << "'"; }
    // Moves the buffer out, so a Text may be converted once, as the last step of a builder.
    operator QString() { return std::move(s_); }

private:
    QString s_;
};

// The attempt and the question together name the record; both conditions are needed, as an attempt
// has records for many questions.
Text& whereRecord(Text& t, qint64 opros, qint64 vopros) {
    return t << " where otveti.oprosid=" << opros << " and otveti.voprosid=" << vopros;
}
// The column list is left open so that the al columns of the answer can follow; valuesHead()
// closes it.
const char* const kInsertHead = "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog";
// The five values stand in the order of the columns in kInsertHead. The caller then adds the al
// values in the order in which it named their columns, and the closing bracket.
Text& valuesHead(Text& t, qint64 reserv, qint64 opros, qint64 vopros, const QString& timeText, int nitog) {
    return (t << ") values (" << reserv << ", " << opros << ", " << vopros << ", ").quoted(timeText) << " , " << nitog;
}
}  // namespace

namespace sql {

QString clearAl(qint64 opros, qint64 vopros) {
    Text t;
    return whereRecord(t << "update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0", opros,
                       vopros);
}

// Option 3 gives the column al3 with the value 1; the other al columns are not named in the
// insert.
QString newOtvet1(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog, int nvybalnum) {
    Text t;
    t << kInsertHead << ", al" << nvybalnum;
    return valuesHead(t, nballotvet, opros, vopros, timeText, nitog) << " , " << 1 << ")";
}

QString newOtvet2(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<int>& masvybalnum) {
    // Options 2 and 5 give the columns al2, al5 and the values 1, 1. The list must not be empty:
    // value(0) would then yield 0 and name a column al0, outside al1 to al9.
    Text t;
    t << kInsertHead << ", al" << masvybalnum.value(0);
    for (int j = 1; j < masvybalnum.size(); ++j) t << " ,al" << masvybalnum[j];
    valuesHead(t, nballotvet, opros, vopros, timeText, nitog) << " , " << 1;
    for (int j = 1; j < masvybalnum.size(); ++j) t << " , " << 1;
    return t << " )";
}

QString newOtvet3(qint64 opros, qint64 vopros, const QString& timeText, int nitog) {
    Text t;
    (t << "insert into otveti (reserv, oprosid, voprosid, timeotvet, textotvet, itog) values (" << 0 << ", " << opros
       << ", " << vopros << ", ")
        .quoted(timeText);
    // The question mark takes the typed text as the single parameter, so apostrophes in an answer
    // cannot end the literal.
    return t << " , ? , " << nitog << ")";
}

namespace {
// Kinds 4 and 5: column al<col> gets value for each pair.
QString newPairs(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                 const QVector<QPair<int, int>>& colValue) {
    Text t;
    t << kInsertHead;
    // Both loops walk the list in the same order, which is what pairs a value with its column:
    // {1,3}, {2,1} give al1, al2 and 3, 1. An empty list still gives a complete statement, and
    // record() uses that for an unanswerable question.
    for (const auto& p : colValue) t << " ,al" << p.first;
    valuesHead(t, 0, opros, vopros, timeText, nitog);
    for (const auto& p : colValue) t << " , " << p.second;
    return t << " )";
}
QString updPairs(int nitog, const QVector<QPair<int, int>>& colValue, qint64 opros, qint64 vopros) {
    Text t;
    // itog comes first so that the statement stays complete with an empty list of pairs.
    t << "update otveti set itog=" << nitog;
    for (int j = 0; j < colValue.size(); ++j)
        t << (j == 0 ? ", al" : " ,al") << colValue[j].first << "=" << colValue[j].second;
    return whereRecord(t, opros, vopros);
}
// Turns each pair round because newPairs() and updPairs() expect the column number first: {4, 1}
// becomes {1, 4}, so al1 gets 4.
QVector<QPair<int, int>> placeFirst(const QVector<QPair<int, int>>& masvybpor) {
    QVector<QPair<int, int>> out;
    for (const auto& p : masvybpor) out.append({p.second, p.first});
    return out;
}
}  // namespace

QString newOtvet4(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<QPair<int, int>>& masvybpara) {
    return newPairs(opros, vopros, timeText, nitog, masvybpara);
}

QString newOtvet5(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<QPair<int, int>>& masvybpor) {
    return newPairs(opros, vopros, timeText, nitog, placeFirst(masvybpor));
}

// Sets the newly chosen column and no other; an earlier choice disappears because
// clearThenUpdate() runs clearAl() before this statement.
QString updOtvet1(int nvybalnum, int nitog, qint64 nballotvet, qint64 opros, qint64 vopros) {
    Text t;
    t << "update otveti set al" << nvybalnum << "=1, itog=" << nitog << ", reserv=" << nballotvet;
    return whereRecord(t, opros, vopros);
}

QString updOtvet2(int nitog, const QVector<int>& masvybalnum, qint64 nballotvet, qint64 opros, qint64 vopros) {
    Text t;
    t << "update otveti set itog=" << nitog << ", al" << masvybalnum.value(0) << "=1";
    for (int j = 1; j < masvybalnum.size(); ++j) t << " ,al" << masvybalnum[j] << "=1";
    t << ", reserv=" << nballotvet;
    return whereRecord(t, opros, vopros);
}

QString updOtvet3(int nitog, qint64 opros, qint64 vopros) {
    Text t;
    t << "update otveti set textotvet=?, itog=" << nitog;
    return whereRecord(t, opros, vopros);
}

QString updOtvet4(int nitog, const QVector<QPair<int, int>>& masvybpara, qint64 opros, qint64 vopros) {
    return updPairs(nitog, masvybpara, opros, vopros);
}

QString updOtvet5(int nitog, const QVector<QPair<int, int>>& masvybpor, qint64 opros, qint64 vopros) {
    return updPairs(nitog, placeFirst(masvybpor), opros, vopros);
}

// timeotvet and reserv are not named, so the table's own defaults apply to them.
QString newLimVopr(qint64 opros, qint64 vopros) {
    Text t;
    return t << "insert into otveti (oprosid, voprosid, itog) values (" << opros << ", " << vopros << ", " << 2 << ")";
}

// The clearing and the verdict are one statement here, so no state between the two can be stored.
// textotvet, timeotvet and reserv keep their values.
QString updLimVopr(qint64 opros, qint64 vopros) {
    Text t;
    return t << "update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0, itog=2 "
             << "where otveti.oprosid=" << opros << " and otveti.voprosid=" << vopros;
}

}  // namespace sql

Recorder::Recorder(platform::Services& s, store::Workspace& ws, store::Database& db1, const AttemptParams& p,
                   AttemptState& st)
    : s_(s), ws_(ws), db1_(db1), p_(p), st_(st) {}

// timedlit is used by the inserts alone: a changed answer keeps the time stored with the first
// one. False means that a step was given up or that the kind is not 1 to 5.
bool Recorder::record(const Verdict& v, qint64 timedlit) {
    // masotvet counts from 1, so the range is tested before the element is read.
    const bool exists = st_.nindex >= 1 && st_.nindex <= st_.masotvet.size() && st_.masotvet(st_.nindex) != 0;
    if (v.unanswerable) {
        // Nothing given: a record of the time and the verdict only, as an empty matching answer.
        if (exists) return clearThenUpdate(sql::updOtvet4(v.nitog, {}, p_.opros, st_.cur.nvoprosid), {}, true, v.nitog);
        return insertNew(sql::newOtvet4(p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog, {}), {},
                         false, v.nitog);
    }
    switch (v.tipotvet) {
    case 1: return exists ? recupdotvet1(v) : recnewotvet1(v, timedlit);
    case 2: return exists ? recupdotvet2(v) : recnewotvet2(v, timedlit);
    case 3: return exists ? recupdotvet3(v) : recnewotvet3(v, timedlit);
    case 4: return exists ? recupdotvet4(v) : recnewotvet4(v, timedlit);
    case 5: return exists ? recupdotvet5(v) : recnewotvet5(v, timedlit);
    default: return false;
    }
}

// A hook in inTransaction forces a transaction even if the caller asked for none, so that its work
// and the insert are committed together. When a step is given up the method returns before
// commit() and before the state changes.
bool Recorder::insertNew(const QString& stmt, const QVariantList& params, bool transaction, int nitog) {
    store::RetryGuard g(store::RetryKind::Quiet, s_);
    store::Transaction tr(ws_);
    transaction = transaction || inTransaction;
    if (transaction) {
        if (!g.step([&] { tr.begin(); })) return false;
    }
    if (inTransaction && !g.step(inTransaction)) return false;
    if (!g.step([&] { db1_.Execute(stmt, store::dbSeeChanges, params); })) return false;
    if (transaction) {
        if (!g.step([&] { tr.commit(); })) return false;
    }
    // From here on the next record() for this question takes the update path. notvet grows here
    // and not in clearThenUpdate(), so a corrected answer is not counted twice. The hook
    // onAnswered comes last and finds the state already up to date.
    st_.masotvet(st_.nindex) = 1;
    st_.notvet += 1;
    kolneprav(nitog);
    if (onAnswered) onAnswered(st_.nindex);
    return true;
}

bool Recorder::clearThenUpdate(const QString& update, const QVariantList& params, bool clear, int nitog) {
    store::RetryGuard g(store::RetryKind::Reporting, s_);
    const qint64 opros = p_.opros, vopros = st_.cur.nvoprosid;
    // The clearing and the update commit together: a workstation killed, or a Cancel, between
    // them must not leave the record with every al column 0 and the earlier verdict.
    store::Transaction tr(ws_);
    // A lone update needs no transaction of its own, so a text answer opens one just for the hook.
    const bool transaction = clear || inTransaction;
    if (transaction) {
        if (!g.step([&] { tr.begin(); })) return false;
    }
    if (inTransaction && !g.step(inTransaction)) return false;
    // The clearing has to precede the update; the other way round it would wipe the options just
    // set.
    if (clear && !g.step([&] { db1_.Execute(sql::clearAl(opros, vopros), store::dbSeeChanges); })) return false;
    if (!g.step([&] { db1_.Execute(update, store::dbSeeChanges, params); })) return false;
    if (transaction) {
        if (!g.step([&] { tr.commit(); })) return false;
    }
    // The verdict may have changed, but the number of answered questions has not, so notvet stays
    // and onAnswered is not called.
    kolneprav(nitog);
    return true;
}

bool Recorder::recnewotvet1(const Verdict& v, qint64 timedlit) {
    return insertNew(sql::newOtvet1(v.nballotvet, p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog,
                                    v.nvybalnum),
                     {}, true, v.nitog);
}

bool Recorder::recnewotvet2(const Verdict& v, qint64 timedlit) {
    return insertNew(sql::newOtvet2(v.nballotvet, p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog,
                                    v.masvybalnum),
                     {}, true, v.nitog);
}

bool Recorder::recnewotvet3(const Verdict& v, qint64 timedlit) {
    return insertNew(sql::newOtvet3(p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog),
                     {QVariant(v.textotvet)}, false, v.nitog);
}

bool Recorder::recnewotvet4(const Verdict& v, qint64 timedlit) {
    return insertNew(
        sql::newOtvet4(p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog, v.masvybpara), {}, false,
        v.nitog);
}

bool Recorder::recnewotvet5(const Verdict& v, qint64 timedlit) {
    return insertNew(sql::newOtvet5(p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog, v.masvybpor),
                     {}, false, v.nitog);
}

bool Recorder::recupdotvet1(const Verdict& v) {
    return clearThenUpdate(sql::updOtvet1(v.nvybalnum, v.nitog, v.nballotvet, p_.opros, st_.cur.nvoprosid), {}, true,
                           v.nitog);
}

bool Recorder::recupdotvet2(const Verdict& v) {
    return clearThenUpdate(sql::updOtvet2(v.nitog, v.masvybalnum, v.nballotvet, p_.opros, st_.cur.nvoprosid), {}, true,
                           v.nitog);
}

bool Recorder::recupdotvet3(const Verdict& v) {
    // No clearing: a text answer uses no al column, and the update replaces the earlier text
    // whole.
    return clearThenUpdate(sql::updOtvet3(v.nitog, p_.opros, st_.cur.nvoprosid), {QVariant(v.textotvet)}, false,
                           v.nitog);
}

bool Recorder::recupdotvet4(const Verdict& v) {
    return clearThenUpdate(sql::updOtvet4(v.nitog, v.masvybpara, p_.opros, st_.cur.nvoprosid), {}, true, v.nitog);
}

bool Recorder::recupdotvet5(const Verdict& v) {
    return clearThenUpdate(sql::updOtvet5(v.nitog, v.masvybpor, p_.opros, st_.cur.nvoprosid), {}, true, v.nitog);
}

// Works without a retry guard: an exception from any step goes to the caller, and commit() is then
// not reached.
void Recorder::recnewlimvoprotvet() {
    store::Transaction tr(ws_);
    tr.begin();
    if (inTransaction) inTransaction();
    db1_.Execute(sql::newLimVopr(p_.opros, st_.cur.nvoprosid), store::dbSeeChanges);
    tr.commit();
}

// The same steps as for a new record, but each is retried and the outcome is reported as a bool.
// The transaction ties the hook's work to the update.
bool Recorder::recupdlimvoprotvet() {
    store::RetryGuard g(store::RetryKind::Reporting, s_);
    store::Transaction tr(ws_);
    if (!g.step([&] { tr.begin(); })) return false;
    if (inTransaction && !g.step(inTransaction)) return false;
    if (!g.step([&] { db1_.Execute(sql::updLimVopr(p_.opros, st_.cur.nvoprosid), store::dbSeeChanges); })) return false;
    if (!g.step([&] { tr.commit(); })) return false;
    return true;
}

// Any itog other than Right marks the answer as not right. For the other kinds of assessment
// maspravil is left alone, but the recount still runs; it comes after the flag so that it can take
// in the new verdict.
void Recorder::kolneprav(int nitog) {
    if ((p_.tipcon == tipcon::Mark || p_.tipcon == tipcon::PassFail) && st_.nindex >= 1 &&
        st_.nindex <= st_.maspravil.size())
        st_.maspravil(st_.nindex) = nitog == itog::Right;
    st_.recountWrong();
}

}  // namespace engine
