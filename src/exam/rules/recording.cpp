#include "exam/rules/recording.h"
#include "exam/rules/kinds.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/retry.h"
#include "store/transaction.h"
#include <charconv>

namespace exam {

namespace {
// A statement written into one buffer: each answer builds one, and the pieces and numbers go
// straight into it instead of into a string each. A value is written as its literal (the text as
// sent) or, bound, as a "?" with the value kept in order: every statement of one shape is then
// the same text, which the engine translates and prepares once.
//
// A bound statement may be given the place where the text of its shape is kept (memo): the first
// statement of the shape writes its text there, and every later one takes that text as it is and
// only gathers its values. The engine then gets the very same text at every answer.
class Text {
public:
    explicit Text(sql::Form f, QString* memo = nullptr)
        : bound_(f == sql::Form::Bound), memo_(bound_ ? memo : nullptr), known_(memo_ && !memo_->isEmpty()) {
        if (!known_) s_.reserve(200);
        if (bound_) values_.reserve(16);
    }
    // A piece of the statement, or a number that is part of a name (al3).
    Text& operator<<(const char* t) {
        if (!known_) s_.append(QLatin1String(t));
        return *this;
    }
    Text& operator<<(qint64 v) {
        if (known_) return *this;
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        s_.append(QLatin1String(b, int(r.ptr - b)));
        return *this;
    }
    Text& operator<<(int v) { return *this << qint64(v); }
    // A number written to or compared with a column.
    Text& val(qint64 v) {
        if (!bound_) return *this << v;
        values_.emplaceBack(qlonglong(v));
        return *this << "?";
    }
    // A text value between apostrophes.
    Text& quoted(const QString& t) {
        if (!bound_) {
            s_.append(QLatin1Char('\''));
            s_.append(t);
            s_.append(QLatin1Char('\''));
            return *this;
        }
        values_.emplaceBack(t);
        return *this << "?";
    }
    // A value that is bound in either form (the typed text of kind 3).
    Text& param(const QString& v) {
        values_.emplaceBack(v);
        return *this << "?";
    }
    sql::Statement done() {
        if (known_) return {*memo_, std::move(values_)};
        if (memo_) *memo_ = s_;
        return {std::move(s_), std::move(values_)};
    }

private:
    bool bound_;
    QString* memo_;
    bool known_;
    QString s_;
    QVariantList values_;
};

// The kept bound texts of one builder (Tag), by a number that tells its shape (0 <= key < N):
// null for a key out of range, whose statement is written in full. Each thread keeps its own.
template <class Tag, int N = 1>
QString* memo(int key = 0) {
    thread_local QString texts[N];
    return key >= 0 && key < N ? &texts[key] : nullptr;
}
// The shape of a list of columns al1..al9 named in rising order, as one bit for each (-1, no
// shape kept, for any other list).
int risingColumns(const QVector<int>& cols) {
    int mask = 0, last = 0;
    for (int c : cols) {
        if (c <= last || c > 9) return -1;
        mask |= 1 << c;
        last = c;
    }
    return mask;
}
int risingColumns(const QVector<QPair<int, int>>& colValue) {
    QVector<int> cols;
    cols.reserve(colValue.size());
    for (const auto& p : colValue) cols.append(p.first);
    return risingColumns(cols);
}
constexpr int kMasks = 1 << 10;
struct ClearAlTag {};
struct NewOtvet1Tag {};
struct NewOtvet2Tag {};
struct NewOtvet3Tag {};
struct NewPairsTag {};
struct UpdOtvet1Tag {};
struct UpdOtvet2Tag {};
struct UpdOtvet3Tag {};
struct UpdPairsTag {};
struct NewLimTag {};
struct UpdLimTag {};

Text& whereRecord(Text& t, qint64 opros, qint64 vopros) {
    t << " where otveti.oprosid=";
    t.val(opros) << " and otveti.voprosid=";
    return t.val(vopros);
}
// "update otveti set al1=0, ..., al9=0": every entry of the record back to 0.
Text& allAlZero(Text& t) {
    t << "update otveti set ";
    for (int k = 1; k <= 9; ++k) {
        t << (k == 1 ? "al" : ", al") << k << "=";
        t.val(0);
    }
    return t;
}
const char* const kInsertHead = "insert into otveti (reserv, oprosid, voprosid, timeotvet, itog";
Text& valuesHead(Text& t, qint64 reserv, qint64 opros, qint64 vopros, const QString& timeText, int nitog) {
    t << ") values (";
    t.val(reserv) << ", ";
    t.val(opros) << ", ";
    t.val(vopros) << ", ";
    t.quoted(timeText) << " , ";
    return t.val(nitog);
}
}  // namespace

namespace sql {

Statement clearAl(Form f, qint64 opros, qint64 vopros) {
    Text t(f, memo<ClearAlTag>());
    allAlZero(t);
    return whereRecord(t, opros, vopros).done();
}

Statement newOtvet1(Form f, qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    int nvybalnum) {
    Text t(f, memo<NewOtvet1Tag, 16>(nvybalnum));
    t << kInsertHead << ", al" << nvybalnum;
    valuesHead(t, nballotvet, opros, vopros, timeText, nitog) << " , ";
    t.val(1) << ")";
    return t.done();
}

Statement newOtvet2(Form f, qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    const QVector<int>& masvybalnum) {
    Text t(f, memo<NewOtvet2Tag, kMasks>(risingColumns(masvybalnum)));
    t << kInsertHead << ", al" << masvybalnum.value(0);
    for (int j = 1; j < masvybalnum.size(); ++j) t << " ,al" << masvybalnum[j];
    valuesHead(t, nballotvet, opros, vopros, timeText, nitog) << " , ";
    t.val(1);
    for (int j = 1; j < masvybalnum.size(); ++j) {
        t << " , ";
        t.val(1);
    }
    t << " )";
    return t.done();
}

Statement newOtvet3(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog, const QString& textotvet) {
    Text t(f, memo<NewOtvet3Tag>());
    t << "insert into otveti (reserv, oprosid, voprosid, timeotvet, textotvet, itog) values (";
    t.val(0) << ", ";
    t.val(opros) << ", ";
    t.val(vopros) << ", ";
    t.quoted(timeText) << " , ";
    t.param(textotvet) << " , ";
    t.val(nitog) << ")";
    return t.done();
}

namespace {
// Kinds 4 and 5: column al<col> gets value for each pair.
Statement newPairs(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                   const QVector<QPair<int, int>>& colValue) {
    Text t(f, memo<NewPairsTag, kMasks>(risingColumns(colValue)));
    t << kInsertHead;
    for (const auto& p : colValue) t << " ,al" << p.first;
    valuesHead(t, 0, opros, vopros, timeText, nitog);
    for (const auto& p : colValue) {
        t << " , ";
        t.val(p.second);
    }
    t << " )";
    return t.done();
}
Statement updPairs(Form f, int nitog, const QVector<QPair<int, int>>& colValue, qint64 opros, qint64 vopros) {
    Text t(f, memo<UpdPairsTag, kMasks>(risingColumns(colValue)));
    t << "update otveti set itog=";
    t.val(nitog);
    for (int j = 0; j < colValue.size(); ++j) {
        t << (j == 0 ? ", al" : " ,al") << colValue[j].first << "=";
        t.val(colValue[j].second);
    }
    return whereRecord(t, opros, vopros).done();
}
QVector<QPair<int, int>> placeFirst(const QVector<QPair<int, int>>& masvybpor) {
    QVector<QPair<int, int>> out;
    for (const auto& p : masvybpor) out.append({p.second, p.first});
    return out;
}
}  // namespace

Statement newOtvet4(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    const QVector<QPair<int, int>>& masvybpara) {
    return newPairs(f, opros, vopros, timeText, nitog, masvybpara);
}

Statement newOtvet5(Form f, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                    const QVector<QPair<int, int>>& masvybpor) {
    return newPairs(f, opros, vopros, timeText, nitog, placeFirst(masvybpor));
}

Statement updOtvet1(Form f, int nvybalnum, int nitog, qint64 nballotvet, qint64 opros, qint64 vopros) {
    Text t(f, memo<UpdOtvet1Tag, 16>(nvybalnum));
    t << "update otveti set al" << nvybalnum << "=";
    t.val(1) << ", itog=";
    t.val(nitog) << ", reserv=";
    t.val(nballotvet);
    return whereRecord(t, opros, vopros).done();
}

Statement updOtvet2(Form f, int nitog, const QVector<int>& masvybalnum, qint64 nballotvet, qint64 opros,
                    qint64 vopros) {
    Text t(f, memo<UpdOtvet2Tag, kMasks>(risingColumns(masvybalnum)));
    t << "update otveti set itog=";
    t.val(nitog) << ", al" << masvybalnum.value(0) << "=";
    t.val(1);
    for (int j = 1; j < masvybalnum.size(); ++j) {
        t << " ,al" << masvybalnum[j] << "=";
        t.val(1);
    }
    t << ", reserv=";
    t.val(nballotvet);
    return whereRecord(t, opros, vopros).done();
}

Statement updOtvet3(Form f, int nitog, qint64 opros, qint64 vopros, const QString& textotvet) {
    Text t(f, memo<UpdOtvet3Tag>());
    t << "update otveti set textotvet=";
    t.param(textotvet) << ", itog=";
    t.val(nitog);
    return whereRecord(t, opros, vopros).done();
}

Statement updOtvet4(Form f, int nitog, const QVector<QPair<int, int>>& masvybpara, qint64 opros, qint64 vopros) {
    return updPairs(f, nitog, masvybpara, opros, vopros);
}

Statement updOtvet5(Form f, int nitog, const QVector<QPair<int, int>>& masvybpor, qint64 opros, qint64 vopros) {
    return updPairs(f, nitog, placeFirst(masvybpor), opros, vopros);
}

Statement newLimVopr(Form f, qint64 opros, qint64 vopros) {
    Text t(f, memo<NewLimTag>());
    t << "insert into otveti (oprosid, voprosid, itog) values (";
    t.val(opros) << ", ";
    t.val(vopros) << ", ";
    t.val(2) << ")";
    return t.done();
}

Statement updLimVopr(Form f, qint64 opros, qint64 vopros) {
    Text t(f, memo<UpdLimTag>());
    allAlZero(t);
    t << ", itog=";
    t.val(2) << " where otveti.oprosid=";
    t.val(opros) << " and otveti.voprosid=";
    t.val(vopros);
    return t.done();
}

QString clearAl(qint64 opros, qint64 vopros) { return clearAl(Form::Literal, opros, vopros).text; }
QString newOtvet1(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog, int nvybalnum) {
    return newOtvet1(Form::Literal, nballotvet, opros, vopros, timeText, nitog, nvybalnum).text;
}
QString newOtvet2(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<int>& masvybalnum) {
    return newOtvet2(Form::Literal, nballotvet, opros, vopros, timeText, nitog, masvybalnum).text;
}
QString newOtvet3(qint64 opros, qint64 vopros, const QString& timeText, int nitog) {
    return newOtvet3(Form::Literal, opros, vopros, timeText, nitog, QString()).text;
}
QString newOtvet4(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<QPair<int, int>>& masvybpara) {
    return newOtvet4(Form::Literal, opros, vopros, timeText, nitog, masvybpara).text;
}
QString newOtvet5(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<QPair<int, int>>& masvybpor) {
    return newOtvet5(Form::Literal, opros, vopros, timeText, nitog, masvybpor).text;
}
QString updOtvet1(int nvybalnum, int nitog, qint64 nballotvet, qint64 opros, qint64 vopros) {
    return updOtvet1(Form::Literal, nvybalnum, nitog, nballotvet, opros, vopros).text;
}
QString updOtvet2(int nitog, const QVector<int>& masvybalnum, qint64 nballotvet, qint64 opros, qint64 vopros) {
    return updOtvet2(Form::Literal, nitog, masvybalnum, nballotvet, opros, vopros).text;
}
QString updOtvet3(int nitog, qint64 opros, qint64 vopros) {
    return updOtvet3(Form::Literal, nitog, opros, vopros, QString()).text;
}
QString updOtvet4(int nitog, const QVector<QPair<int, int>>& masvybpara, qint64 opros, qint64 vopros) {
    return updOtvet4(Form::Literal, nitog, masvybpara, opros, vopros).text;
}
QString updOtvet5(int nitog, const QVector<QPair<int, int>>& masvybpor, qint64 opros, qint64 vopros) {
    return updOtvet5(Form::Literal, nitog, masvybpor, opros, vopros).text;
}
QString newLimVopr(qint64 opros, qint64 vopros) { return newLimVopr(Form::Literal, opros, vopros).text; }
QString updLimVopr(qint64 opros, qint64 vopros) { return updLimVopr(Form::Literal, opros, vopros).text; }

}  // namespace sql

namespace {
constexpr sql::Form kBound = sql::Form::Bound;
}

Recorder::Recorder(platform::Services& s, store::Workspace& ws, store::Database& db1, const AttemptParams& p,
                   AttemptState& st)
    : s_(s), ws_(ws), db1_(db1), p_(p), st_(st) {}

bool Recorder::record(const Verdict& v, qint64 timedlit) {
    const bool exists = st_.nindex >= 1 && st_.nindex <= st_.masotvet.size() && st_.masotvet(st_.nindex) != 0;
    if (v.unanswerable) {
        // Nothing given: a record of the time and the verdict only, as an empty matching answer.
        if (exists)
            return clearThenUpdate(sql::updOtvet4(kBound, v.nitog, {}, p_.opros, st_.cur.nvoprosid), true, v.nitog);
        return insertNew(
            sql::newOtvet4(kBound, p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit), v.nitog, {}), false,
            v.nitog);
    }
    const KindRules* k = kindRules(v.tipotvet);
    if (!k) return false;
    if (exists) return clearThenUpdate(k->update(v, p_.opros, st_.cur.nvoprosid), k->clearBeforeUpdate, v.nitog);
    return insertNew(k->insert(v, p_.opros, st_.cur.nvoprosid, timeText(*s_.formats, timedlit)), k->insertInTransaction,
                     v.nitog);
}

bool Recorder::insertNew(const sql::Statement& stmt, bool transaction, int nitog) {
    store::RetryGuard g(store::RetryKind::Quiet, s_);
    store::Transaction tr(ws_);
    transaction = transaction || inTransaction;
    if (transaction) {
        if (!g.step([&] { tr.begin(); })) return false;
    }
    if (inTransaction && !g.step(inTransaction)) return false;
    // No count is needed: on the server the answer goes out with its COMMIT, in one round trip.
    if (!g.step([&] { db1_.Execute(stmt.text, store::dbSeeChanges | store::dbDeferred, stmt.values); })) return false;
    if (transaction) {
        if (!g.step([&] { tr.commit(); })) return false;
    }
    st_.masotvet(st_.nindex) = 1;
    st_.notvet += 1;
    kolneprav(nitog);
    if (onAnswered) onAnswered(st_.nindex);
    return true;
}

bool Recorder::clearThenUpdate(const sql::Statement& update, bool clear, int nitog) {
    store::RetryGuard g(store::RetryKind::Reporting, s_);
    const qint64 opros = p_.opros, vopros = st_.cur.nvoprosid;
    // The clearing and the update commit together: a workstation killed, or a Cancel, between
    // them must not leave the record with every al column 0 and the earlier verdict.
    store::Transaction tr(ws_);
    const bool transaction = clear || inTransaction;
    if (transaction) {
        if (!g.step([&] { tr.begin(); })) return false;
    }
    if (inTransaction && !g.step(inTransaction)) return false;
    if (clear) {
        const sql::Statement c = sql::clearAl(kBound, opros, vopros);
        if (!g.step([&] { db1_.Execute(c.text, store::dbSeeChanges | store::dbDeferred, c.values); })) return false;
    }
    if (!g.step([&] { db1_.Execute(update.text, store::dbSeeChanges | store::dbDeferred, update.values); }))
        return false;
    if (transaction) {
        if (!g.step([&] { tr.commit(); })) return false;
    }
    kolneprav(nitog);
    return true;
}

void Recorder::recnewlimvoprotvet() {
    store::Transaction tr(ws_);
    tr.begin();
    if (inTransaction) inTransaction();
    const sql::Statement s = sql::newLimVopr(kBound, p_.opros, st_.cur.nvoprosid);
    db1_.Execute(s.text, store::dbSeeChanges, s.values);
    tr.commit();
}

bool Recorder::recupdlimvoprotvet() {
    store::RetryGuard g(store::RetryKind::Reporting, s_);
    store::Transaction tr(ws_);
    const sql::Statement s = sql::updLimVopr(kBound, p_.opros, st_.cur.nvoprosid);
    if (!g.step([&] { tr.begin(); })) return false;
    if (inTransaction && !g.step(inTransaction)) return false;
    if (!g.step([&] { db1_.Execute(s.text, store::dbSeeChanges, s.values); })) return false;
    if (!g.step([&] { tr.commit(); })) return false;
    return true;
}

void Recorder::kolneprav(int nitog) {
    if ((p_.tipcon == tipcon::Mark || p_.tipcon == tipcon::PassFail) && st_.nindex >= 1 &&
        st_.nindex <= st_.maspravil.size())
        st_.maspravil(st_.nindex) = nitog == itog::Right;
    st_.recountWrong();
}

}  // namespace exam
