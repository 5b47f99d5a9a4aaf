#include "engine/rules/recording.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/retry.h"
#include "store/transaction.h"

namespace engine {

namespace {
QString n(qint64 v) { return QString::number(v); }
QString quoted(const QString& t) { return QStringLiteral("'") + t + QStringLiteral("'"); }
QString whereRecord(qint64 opros, qint64 vopros) {
    return QStringLiteral(" where otveti.oprosid=") + n(opros) + QStringLiteral(" and otveti.voprosid=") + n(vopros);
}
const QString kInsertHead = QStringLiteral("insert into otveti (reserv, oprosid, voprosid, timeotvet, itog");
QString valuesHead(qint64 reserv, qint64 opros, qint64 vopros, const QString& timeText, int nitog) {
    return QStringLiteral(") values (") + n(reserv) + QStringLiteral(", ") + n(opros) + QStringLiteral(", ") +
           n(vopros) + QStringLiteral(", ") + quoted(timeText) + QStringLiteral(" , ") + n(nitog);
}
}  // namespace

namespace sql {

QString clearAl(qint64 opros, qint64 vopros) {
    return QStringLiteral("update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0") +
           whereRecord(opros, vopros);
}

QString newOtvet1(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog, int nvybalnum) {
    return kInsertHead + QStringLiteral(", al") + n(nvybalnum) +
           valuesHead(nballotvet, opros, vopros, timeText, nitog) + QStringLiteral(" , ") + n(1) + QStringLiteral(")");
}

QString newOtvet2(qint64 nballotvet, qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                  const QVector<int>& masvybalnum) {
    QString s = kInsertHead + QStringLiteral(", al") + n(masvybalnum.value(0));
    for (int j = 1; j < masvybalnum.size(); ++j) s += QStringLiteral(" ,al") + n(masvybalnum[j]);
    s += valuesHead(nballotvet, opros, vopros, timeText, nitog) + QStringLiteral(" , ") + n(1);
    for (int j = 1; j < masvybalnum.size(); ++j) s += QStringLiteral(" , ") + n(1);
    return s + QStringLiteral(" )");
}

QString newOtvet3(qint64 opros, qint64 vopros, const QString& timeText, int nitog) {
    return QStringLiteral("insert into otveti (reserv, oprosid, voprosid, timeotvet, textotvet, itog) values (") +
           n(0) + QStringLiteral(", ") + n(opros) + QStringLiteral(", ") + n(vopros) + QStringLiteral(", ") +
           quoted(timeText) + QStringLiteral(" , ? , ") + n(nitog) + QStringLiteral(")");
}

namespace {
// Kinds 4 and 5: column al<col> gets value for each pair.
QString newPairs(qint64 opros, qint64 vopros, const QString& timeText, int nitog,
                 const QVector<QPair<int, int>>& colValue) {
    QString s = kInsertHead;
    for (const auto& p : colValue) s += QStringLiteral(" ,al") + n(p.first);
    s += valuesHead(0, opros, vopros, timeText, nitog);
    for (const auto& p : colValue) s += QStringLiteral(" , ") + n(p.second);
    return s + QStringLiteral(" )");
}
QString updPairs(int nitog, const QVector<QPair<int, int>>& colValue, qint64 opros, qint64 vopros) {
    QString s = QStringLiteral("update otveti set itog=") + n(nitog);
    for (int j = 0; j < colValue.size(); ++j)
        s += (j == 0 ? QStringLiteral(", al") : QStringLiteral(" ,al")) + n(colValue[j].first) + QStringLiteral("=") +
             n(colValue[j].second);
    return s + whereRecord(opros, vopros);
}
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

QString updOtvet1(int nvybalnum, int nitog, qint64 nballotvet, qint64 opros, qint64 vopros) {
    return QStringLiteral("update otveti set al") + n(nvybalnum) + QStringLiteral("=1, itog=") + n(nitog) +
           QStringLiteral(", reserv=") + n(nballotvet) + whereRecord(opros, vopros);
}

QString updOtvet2(int nitog, const QVector<int>& masvybalnum, qint64 nballotvet, qint64 opros, qint64 vopros) {
    QString s = QStringLiteral("update otveti set itog=") + n(nitog) + QStringLiteral(", al") +
                n(masvybalnum.value(0)) + QStringLiteral("=1");
    for (int j = 1; j < masvybalnum.size(); ++j) s += QStringLiteral(" ,al") + n(masvybalnum[j]) + QStringLiteral("=1");
    return s + QStringLiteral(", reserv=") + n(nballotvet) + whereRecord(opros, vopros);
}

QString updOtvet3(int nitog, qint64 opros, qint64 vopros) {
    return QStringLiteral("update otveti set textotvet=?, itog=") + n(nitog) + whereRecord(opros, vopros);
}

QString updOtvet4(int nitog, const QVector<QPair<int, int>>& masvybpara, qint64 opros, qint64 vopros) {
    return updPairs(nitog, masvybpara, opros, vopros);
}

QString updOtvet5(int nitog, const QVector<QPair<int, int>>& masvybpor, qint64 opros, qint64 vopros) {
    return updPairs(nitog, placeFirst(masvybpor), opros, vopros);
}

QString newLimVopr(qint64 opros, qint64 vopros) {
    return QStringLiteral("insert into otveti (oprosid, voprosid, itog) values (") + n(opros) + QStringLiteral(", ") +
           n(vopros) + QStringLiteral(", ") + n(2) + QStringLiteral(")");
}

QString updLimVopr(qint64 opros, qint64 vopros) {
    return QStringLiteral("update otveti set al1=0, al2=0, al3=0, al4=0, al5=0, al6=0, al7=0, al8=0, al9=0, itog=2 ") +
           QStringLiteral("where otveti.oprosid=") + n(opros) + QStringLiteral(" and otveti.voprosid=") + n(vopros);
}

}  // namespace sql

Recorder::Recorder(platform::Services& s, store::Workspace& ws, store::Database& db1, const AttemptParams& p,
                   AttemptState& st)
    : s_(s), ws_(ws), db1_(db1), p_(p), st_(st) {}

bool Recorder::record(const Verdict& v, qint64 timedlit) {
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
    const bool transaction = clear || inTransaction;
    if (transaction) {
        if (!g.step([&] { tr.begin(); })) return false;
    }
    if (inTransaction && !g.step(inTransaction)) return false;
    if (clear && !g.step([&] { db1_.Execute(sql::clearAl(opros, vopros), store::dbSeeChanges); })) return false;
    if (!g.step([&] { db1_.Execute(update, store::dbSeeChanges, params); })) return false;
    if (transaction) {
        if (!g.step([&] { tr.commit(); })) return false;
    }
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
    return clearThenUpdate(sql::updOtvet3(v.nitog, p_.opros, st_.cur.nvoprosid), {QVariant(v.textotvet)}, false,
                           v.nitog);
}

bool Recorder::recupdotvet4(const Verdict& v) {
    return clearThenUpdate(sql::updOtvet4(v.nitog, v.masvybpara, p_.opros, st_.cur.nvoprosid), {}, true, v.nitog);
}

bool Recorder::recupdotvet5(const Verdict& v) {
    return clearThenUpdate(sql::updOtvet5(v.nitog, v.masvybpor, p_.opros, st_.cur.nvoprosid), {}, true, v.nitog);
}

void Recorder::recnewlimvoprotvet() {
    store::Transaction tr(ws_);
    tr.begin();
    if (inTransaction) inTransaction();
    db1_.Execute(sql::newLimVopr(p_.opros, st_.cur.nvoprosid), store::dbSeeChanges);
    tr.commit();
}

bool Recorder::recupdlimvoprotvet() {
    store::RetryGuard g(store::RetryKind::Reporting, s_);
    store::Transaction tr(ws_);
    if (!g.step([&] { tr.begin(); })) return false;
    if (inTransaction && !g.step(inTransaction)) return false;
    if (!g.step([&] { db1_.Execute(sql::updLimVopr(p_.opros, st_.cur.nvoprosid), store::dbSeeChanges); })) return false;
    if (!g.step([&] { tr.commit(); })) return false;
    return true;
}

void Recorder::kolneprav(int nitog) {
    if ((p_.tipcon == tipcon::Mark || p_.tipcon == tipcon::PassFail) && st_.nindex >= 1 &&
        st_.nindex <= st_.maspravil.size())
        st_.maspravil(st_.nindex) = nitog == itog::Right;
    st_.recountWrong();
}

}  // namespace engine
