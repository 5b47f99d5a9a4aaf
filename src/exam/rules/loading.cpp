#include "exam/rules/loading.h"
#include "exam/rules/kinds.h"
#include "exam/rules/limits.h"
#include "platform/error.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "store/retry.h"
#include <QHash>
#include <QSet>
#include <iterator>

namespace exam {

void masrnd(int n, Arr1<int>& a, platform::Rnd& rnd, const platform::Clock& clock) {
    masinc(n, a);
    rnd.reseedFromTimer(clock.timerSeconds());
    for (int i = n; i >= 2; --i) {
        int j = int(double(rnd.draw()) * i + 1);
        if (j > i)  // a draw is below 1, so this only guards the arithmetic
            j = i;
        std::swap(a(i), a(j));
    }
}

void masinc(int n, Arr1<int>& a) {
    a.resize(n < 0 ? 0 : n);
    for (int i = 1; i <= a.size(); ++i) a(i) = i;
}

QString sqlMarkedQuestions(qint64 scenarioid) {
    return QStringLiteral("select voprosi.voprosid from voprosi where voprosi.scenarioID=") +
           QString::number(scenarioid) + QStringLiteral(" and voprosi.pometka=") + QStringLiteral("True");
}

QString sqlAttemptQuestions(qint64 scenarioid, const QVector<qint64>& chosenIds) {
    QString s = QStringLiteral(
                    "select voprosi.voprosid, voprosi.vopros, voprosi.tipotvet, voprosi.numvopr, "
                    "voprosi.timevopr, voprosi.tipvopros, voprosi.linkvopros from voprosi where "
                    "voprosi.scenarioID=") +
                QString::number(scenarioid) + QStringLiteral(" and voprosi.pometka=") + QStringLiteral("True") +
                QStringLiteral(" and (voprosi.voprosid=") + QString::number(chosenIds.value(0));
    for (int k = 1; k < chosenIds.size(); ++k)
        s += QStringLiteral(" or voprosi.voprosid=") + QString::number(chosenIds[k]);
    s += QStringLiteral(")  order by voprosi.numvopr");
    return s;
}

QString sqlOptions(qint64 scenarioid) {
    return QStringLiteral(
               "select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, "
               "sootveti.sonum, vopr_alotveti.pornomer, vopr_alotveti.blok, vopr_alotveti.pravilnost "
               "from vopr_alotveti , voprosi , alotveti, sootveti where "
               "alotveti.alotvetid=vopr_alotveti.alotvetid and "
               "sootveti.sootvetid=vopr_alotveti.sootvetid and  "
               "voprosi.voprosid=vopr_alotveti.voprosid  and voprosi.scenarioID=") +
           QString::number(scenarioid) + QStringLiteral(" and voprosi.pometka=") + QStringLiteral("True") +
           QStringLiteral(" order by voprosi.voprosid, alotveti.alnum");
}

QString sqlEarlierAnswers(qint64 opros) {
    return QStringLiteral("select otveti.voprosid, otveti.timeotvet, otveti.itog from otveti  where otveti.oprosid=") +
           QString::number(opros);
}

namespace {

// A time value as the engine returns it (a time, a date-time or its text), in seconds from 0:00:00.
std::optional<QTime> timeValue(const QVariant& v, const platform::SystemFormats* f) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.metaType().id()) {
    case QMetaType::QTime: return v.toTime();
    case QMetaType::QDateTime: return v.toDateTime().time();
    default: break;
    }
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return std::nullopt;
    if (f)
        if (auto t = f->parseTime(s)) return t;
    for (const char* fmt : {"HH:mm:ss", "H:mm:ss", "yyyy-MM-dd HH:mm:ss"}) {
        if (QTime t = QTime::fromString(s, QLatin1String(fmt)); t.isValid()) return t;
        if (QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt)); dt.isValid()) return dt.time();
    }
    return std::nullopt;
}

int intOf(const QVariant& v) { return v.isNull() ? 0 : v.toInt(); }
qint64 idOf(const QVariant& v) { return v.isNull() ? 0 : v.toLongLong(); }

// The squares credit of every placed record from what it says was given; the running points and
// partly-right count become their totals.
void rebuildSquares(store::Database& db1, qint64 opros, Running& run, AttemptState& st,
                    const QVector<QPair<int, qint64>>& placedAt) {
    struct Given {
        int itog = itog::Wrong;
        int al[10] = {};
    };
    QHash<qint64, Given> given;
    {
        auto rs = db1.OpenRecordset(sqlEarlierGiven(opros), store::dbOpenSnapshot);
        while (!rs->atEOF() && !rs->atBOF()) {
            Given g;
            g.itog = intOf(rs->Fields(1));
            for (int i = 1; i <= 9; ++i) g.al[i] = intOf(rs->Fields(1 + i));
            given.insert(idOf(rs->Fields(0)), g);  // one record per question
            rs->MoveNext();
        }
        rs->Close();
    }
    float ball = 0;
    int partly = 0;
    for (const auto& [position, voprosid] : placedAt) {
        const Given g = given.value(voprosid);
        const RecordedCredit c = creditFromRecord(st, st.questionAt(position), g.itog, g.al);
        st.mascredit(position) = c.credit;
        st.maspartly(position) = c.partly;
        ball = float(double(ball) + c.credit);
        if (c.partly) ++partly;
    }
    run.ball = ball;
    run.partly = partly;
}

}  // namespace

QString sqlEarlierGiven(qint64 opros) {
    return QStringLiteral(
               "select otveti.voprosid, otveti.itog, otveti.al1, otveti.al2, otveti.al3, otveti.al4, "
               "otveti.al5, otveti.al6, otveti.al7, otveti.al8, otveti.al9 from otveti  where otveti.oprosid=") +
           QString::number(opros);
}

RecordedCredit creditFromRecord(const AttemptState& st, const Question& q, int itog, const int (&al)[10]) {
    RecordedCredit c;
    if (itog == ::itog::Right) {
        c.credit = 1;
        return c;
    }
    const KindRules* k = kindRules(q.tipotvet);
    if (itog != ::itog::Wrong || !k || !k->rightItem) return c;
    // The right items and the given items, as judging counts them.
    QVector<QPair<int, int>> right;
    for (const OptionRow& o : st.masalotvet) {
        if (o.voprosid != q.voprosid || !o.pravilnost || !validAlnum(o.alnum)) continue;
        QPair<int, int> item;
        if (right.size() < k->maxRightItems && k->rightItem(o, &item)) right.append(item);
    }
    const QVector<QPair<int, int>> gave = k->recordedItems(al);
    const int nprav = right.size();
    if (nprav == 0 || gave.isEmpty()) return c;
    int nsovpad = 0;
    for (const auto& r : right)
        if (gave.contains(r)) ++nsovpad;
    // Every item given is right, but not every right item is given.
    if (nsovpad == gave.size() && nsovpad < nprav) {
        c.credit = double(nsovpad * nsovpad) / double(nprav * nprav);
        c.partly = true;
    }
    return c;
}

QVector<int> chooseSubset(const QVector<qint64>& masvoprid, const Arr1<int>& masvybor, int varnumvop,
                          const QVector<qint64>& answeredIds) {
    const int total = masvoprid.size();
    const QSet<qint64> answered(answeredIds.begin(), answeredIds.end());
    QVector<int> first, rest;
    for (int i = 1; i <= masvybor.size(); ++i) {
        const int idx = masvybor(i);
        if (idx < 1 || idx > total) continue;
        (answered.contains(masvoprid[idx - 1]) ? first : rest).append(idx);
    }
    const int want = qMin(total, qMax(qMax(1, varnumvop), int(first.size())));
    QVector<int> out = first;
    for (int i = 0; out.size() < want && i < rest.size(); ++i) out.append(rest[i]);
    return out;
}

namespace {
// Reads rows of the test's questions or options: a value the engine cannot read as its column's
// type is damaged question data, and the test cannot be given.
template <class F>
void readTestRows(store::Database& db, const QString& sql, F&& onRow) {
    try {
        db.ReadRows(sql, {}, std::forward<F>(onRow));
    } catch (const Unusable&) {
        throw;
    } catch (const platform::Error& e) {
        if (e.number() == store::err::TypeMismatch) throw Unusable(e.number(), e.text());
        throw;
    }
}
}  // namespace

LoadReport loadAttempt(platform::Services& s, store::Database& db, store::Database& db1, const AttemptParams& ap,
                       Running& run, AttemptState& st, const store::lease::Row* known) {
    LoadReport report;
    const qint64 id = ap.scenarioid;
    const platform::SystemFormats* formats = s.formats;

    // The marked questions of the test, read straight into the screen's tables (as are the
    // rows below).
    st.masvoprid.clear();
    db.ReadRows(sqlMarkedQuestions(id), {}, [&](const store::RowReader& r) { st.masvoprid.append(r.integer(0)); });
    st.nvoprvsego = st.masvoprid.size();
    if (st.nvoprvsego == 0) throw Unusable(0, QStringLiteral("В тесте нет ни одного отмеченного вопроса."));
    masrnd(st.nvoprvsego, st.masvybor, *s.rnd, *s.clock);

    // Earlier answer records of this attempt (a resumed attempt). Read before the choice, so the
    // questions they belong to are always among the chosen ones.
    db1.ReadRows(sqlEarlierAnswers(ap.opros), {}, [&](const store::RowReader& r) {
        EarlierAnswer a;
        a.voprosid = r.integer(0);
        if (auto t = timeValue(r.value(1), formats)) a.timeotvetSeconds = QTime(0, 0).secsTo(*t);
        a.itog = int(r.integer(2));
        report.records.append(a);
    });
    QVector<qint64> answeredIds;
    for (const auto& a : report.records) answeredIds.append(a.voprosid);

    // The questions and their order chosen at the attempt's first loading, kept in its record;
    // those no longer marked drop out.
    if (!known) store::lease::ensureTable(db1);
    const store::lease::Row own = known ? *known : store::lease::read(db1, ap.opros);
    QVector<qint64> stored;
    {
        const QSet<qint64> marked(st.masvoprid.begin(), st.masvoprid.end());
        for (qint64 v : own.questions)
            if (marked.contains(v) && !stored.contains(v)) stored << v;
    }
    report.storedChoice = !stored.isEmpty();

    // The attempt's questions, ordered by numvopr: the stored ones, or (an attempt without a
    // stored choice: its first loading, or one made elsewhere) a fresh draw.
    const QVector<int> chosen =
        report.storedChoice ? QVector<int>() : chooseSubset(st.masvoprid, st.masvybor, ap.numvop, answeredIds);
    if (!report.storedChoice) {
        // masvybor now lists the chosen questions first.
        QSet<int> inChosen(chosen.begin(), chosen.end());
        Arr1<int> reordered(st.masvybor.size());
        int n = 0;
        for (int idx : chosen) reordered(++n) = idx;
        for (int i = 1; i <= st.masvybor.size(); ++i)
            if (!inChosen.contains(st.masvybor(i))) reordered(++n) = st.masvybor(i);
        st.masvybor = reordered;
    }
    QVector<qint64> chosenIds = stored;
    for (int idx : chosen) chosenIds.append(st.masvoprid[idx - 1]);
    st.masvopr.clear();
    readTestRows(db, sqlAttemptQuestions(id, chosenIds), [&](const store::RowReader& r) {
        Question q;
        q.voprosid = r.integer(0);
        q.vopros = r.text(1);
        q.tipotvet = int(r.integer(2));
        q.numvopr = int(r.integer(3));
        if (auto t = timeValue(r.value(4), formats)) q.timevopr = *t;
        q.tipvopros = int(r.integer(5));
        q.linkvopros = r.text(6);
        st.masvopr.append(q);
    });
    st.nvopr = st.masvopr.size();

    // Every option row of every marked question of the test is read and its points checked;
    // only the rows of the attempt's own questions are kept (a test of thousands of questions
    // of which an attempt asks a hundred would otherwise hold every option text in memory).
    // nalotvetvsego still counts every row read.
    st.masalotvet.clear();
    st.nalotvetvsego = 0;
    QSet<qint64> asked;
    asked.reserve(st.masvopr.size());
    for (const Question& q : st.masvopr) asked.insert(q.voprosid);
    readTestRows(db, sqlOptions(id), [&](const store::RowReader& r) {
        ++st.nalotvetvsego;
        const qint64 points = r.integer(5);
        if (points < kPointsMin || points > kPointsMax) throw Unusable(0, kMsgPointsTooLarge);
        OptionRow o;
        o.voprosid = r.integer(0);
        if (!asked.contains(o.voprosid)) return;
        o.alotvet = r.text(1);
        o.sootvet = r.text(2);
        o.alnum = int(r.integer(3));
        o.sonum = int(r.integer(4));
        o.pornomer = int(points);
        o.blok = int(r.integer(6));
        o.pravilnost = r.yesNo(7);  // an empty cell reads as false
        st.masalotvet.append(o);
    });

    // Presentation order and per-position status. A stored choice keeps its order: position p
    // shows the p-th stored question.
    if (report.storedChoice) {
        QVector<int> order;
        for (qint64 v : stored)
            for (int r = 0; r < st.masvopr.size(); ++r)
                if (st.masvopr[r].voprosid == v) {
                    order << r + 1;
                    break;
                }
        st.masporyadok.resize(int(order.size()));
        for (int p = 1; p <= order.size(); ++p) st.masporyadok(p) = order[p - 1];
    } else if (ap.porvoprosov == 1) {
        masrnd(st.nvopr, st.masporyadok, *s.rnd, *s.clock);
    } else {
        masinc(st.nvopr, st.masporyadok);
    }
    st.masotvet.resize(st.nvopr, 0);
    st.maspravil.resize(st.nvopr, false);
    st.mascredit.resize(st.nvopr, 0.0);
    st.maspartly.resize(st.nvopr, false);
    st.notvet = 0;
    st.nindex = 1;

    // The answered questions move to positions 1..n, in the order of their records.
    int k = 0;
    QVector<QPair<int, qint64>> placedAt;  // (position, voprosid) of every placed record
    for (auto& a : report.records) {
        report.secondsSpent += a.timeotvetSeconds;
        int q = 0;
        for (int r = 0; r < st.masvopr.size(); ++r)
            if (st.masvopr[r].voprosid == a.voprosid) {
                q = r + 1;
                break;
            }
        int p = 0;
        if (q > 0)
            for (int i = 1; i <= st.nvopr; ++i)
                if (st.masporyadok(i) == q) {
                    p = i;
                    break;
                }
        if (report.storedChoice) {
            // The answered questions stay where the stored order puts them.
            if (p == 0 || st.masotvet(p) == 1) {
                ++report.orphans;
                continue;
            }
            ++k;
            a.placed = true;
            st.maspravil(p) = a.itog == itog::Right;
            st.masotvet(p) = 1;
            placedAt.append({p, a.voprosid});
            continue;
        }
        // Not loaded (no longer marked), or a second record of a question already placed.
        if (p == 0 || p <= k) {
            ++report.orphans;
            continue;
        }
        ++k;
        a.placed = true;
        if (a.itog == itog::Right) st.maspravil(k) = true;
        std::swap(st.masporyadok(k), st.masporyadok(p));
        st.masotvet(k) = 1;
        placedAt.append({k, a.voprosid});
    }
    st.notvet = k;
    if (ap.tipcon == tipcon::RatingSquares) rebuildSquares(db1, ap.opros, run, st, placedAt);
    st.recountWrong();
    // The time charged so far: what the record keeps, or (none kept yet) the recorded answers' times.
    report.chargedSeconds = own.seconds ? *own.seconds : report.secondsSpent;

    // A fresh draw is kept, so every later loading shows these questions in this order; so is the
    // time charged when the record has none. Under the quiet retry rule: after a Cancel the
    // attempt runs on, and its next loading draws again.
    if (!report.storedChoice || !own.seconds) {
        QVector<qint64> ids = own.questions;
        if (!report.storedChoice) {
            ids.clear();
            for (int p = 1; p <= st.nvopr; ++p) ids << st.questionAt(p).voprosid;
        }
        store::RetryGuard g(store::RetryKind::Quiet, s);
        g.step([&] {
            store::lease::storeQuestions(db1, ap.opros, ids,
                                         own.seconds ? std::nullopt : std::optional<qint64>(report.chargedSeconds));
        });
    }

    // Points whose sums the answer records or the attempt row could not hold: refused.
    if (!pointsFit(st, ap.tipcon)) throw Unusable(0, kMsgPointsTooLarge);

    const int first = firstOpenPosition(st, 1);
    st.nindex = first == 0 ? 1 : first;
    return report;
}

PointsRange pointsRange(int tipotvet, const QVector<int>& pornomer) {
    PointsRange r;
    const KindRules* k = kindRules(tipotvet);
    if (k && k->points == KindRules::Points::OneOption) {
        for (int i = 0; i < pornomer.size(); ++i) {
            r.lowest = i == 0 ? pornomer[i] : qMin<qint64>(r.lowest, pornomer[i]);
            r.highest = i == 0 ? pornomer[i] : qMax<qint64>(r.highest, pornomer[i]);
        }
    } else if (k && k->points == KindRules::Points::SumOfChosen) {
        for (int p : pornomer) (p > 0 ? r.highest : r.lowest) += p;
    }
    return r;
}

bool pointsFit(const AttemptState& st, int tipcon) {
    QHash<qint64, int> kind;
    for (const Question& q : st.masvopr) kind.insert(q.voprosid, q.tipotvet);
    QHash<qint64, QVector<int>> points;  // voprosid -> the points of its options
    for (const OptionRow& o : st.masalotvet) {
        const KindRules* k = kindRules(kind.value(o.voprosid, 0));
        if (k && k->points != KindRules::Points::None) points[o.voprosid].append(o.pornomer);
    }
    qint64 lowest = 0, highest = 0;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        const PointsRange r = pointsRange(kind.value(it.key()), it.value());
        // otveti.reserv holds one answer's points.
        if (r.lowest < kPointsMin || r.highest > kPointsMax) return false;
        lowest += r.lowest;
        highest += r.highest;
    }
    // Under the plain ratings oprosi.npravil holds the attempt's sum of points.
    if ((tipcon == ::tipcon::Rating || tipcon == ::tipcon::RatingPositive) &&
        (lowest < kPointsMin || highest > kPointsMax))
        return false;
    return true;
}

int firstOpenPosition(const AttemptState& st, int from) {
    const int n = st.nvopr;
    if (n <= 0) return 0;
    if (from < 1 || from > n) from = 1;
    for (int i = 0; i < n; ++i) {
        const int p = (from - 1 + i) % n + 1;
        if (st.masotvet(p) != 1) return p;
    }
    return 0;
}

void fillQuestionState(const AttemptParams& ap, AttemptState& st, platform::Rnd& rnd, const platform::Clock& clock) {
    QuestionState fresh;
    fresh.ntopotvet = st.cur.ntopotvet;
    fresh.timepokaz = st.cur.timepokaz;
    fresh.shownElapsedMs = st.cur.shownElapsedMs;
    st.cur = fresh;
    QuestionState& c = st.cur;
    if (st.nindex < 1 || st.nindex > st.nvopr || st.masporyadok.size() < st.nindex) return;
    const Question& qu = st.questionAt(st.nindex);
    c.tipotvet = qu.tipotvet;
    c.nvoprosid = qu.voprosid;
    if (ap.limvopr && qu.timevopr.isValid()) c.timevopr = limits::planned(qu.timevopr.toTime(), ap.plannedPercent);

    // The question's option rows: the run of rows with its voprosid.
    QVector<const OptionRow*> rows;
    int r = 0;
    while (r < st.masalotvet.size() && st.masalotvet[r].voprosid != c.nvoprosid) ++r;
    while (r < st.masalotvet.size() && st.masalotvet[r].voprosid == c.nvoprosid) rows.append(&st.masalotvet[r++]);

    if (const KindRules* k = kindRules(c.tipotvet)) k->load(c, rows, rnd, clock);
}

void noteShown(QuestionState& q, const platform::Clock& clock) {
    const QTime t = clock.timeOfDay();
    q.timepokaz = QTime(t.hour(), t.minute(), t.second());
    q.shownElapsedMs = clock.elapsedMs();
}

}  // namespace exam
