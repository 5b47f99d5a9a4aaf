/*
 * Turns the values of the answer controls into a Verdict and carries its credit into the attempt's
 * totals. judge() screens out unanswerable questions, then hands over to the function that the
 * kind's table entry holds; the kinds of several items come back here through judgePairs and
 * squaresCredit. Once an answer is recorded, setSquaresCredit updates the running sum, from which
 * earlyTermination tells whether the criterion can still be reached.
 */
#include "exam/rules/judging.h"
#include "exam/rules/kinds.h"
#include "store/codes.h"

namespace exam {

QString invalidMessage(int tipotvet) {
    const KindRules* k = kindRules(tipotvet);
    return k ? k->invalidMessage : kMsgMalformed;
}

int Verdict::nvybor() const {
    const KindRules* k = kindRules(tipotvet);
    return k ? k->itemsGiven(*this) : 0;
}

Verdict invalidVerdict(int kind) {
    Verdict v;
    v.tipotvet = kind;
    v.valid = false;
    v.message = invalidMessage(kind);
    return v;
}

// Row k of masalinfo holds an alnum and its points. An alnum of 0 means no option, so it must not
// match an unfilled row; an unknown alnum is worth 0.
int optionPoints(const QuestionState& q, int alnum) {
    for (int k = 1; k <= 9; ++k)
        if (q.masalinfo[k][0] == alnum && alnum != 0) return q.masalinfo[k][1];
    return 0;
}

// Needs nitog and nsovpad set beforehand. With 4 right items, giving 2 that are both right earns
// 4/16 = 0.25 and is partly right; giving 3 of which 2 are right earns 0.
void squaresCredit(Verdict& v, int nvybor, int nprav) {
    if (nprav <= 0) {
        v.credit = 0;
        v.partly = false;
        return;
    }
    if (v.nitog == itog::Right) {
        v.credit = 1;
        return;
    }
    if (v.nsovpad == nvybor) {
        v.credit = double(v.nsovpad * v.nsovpad) / double(nprav * nprav);
        v.partly = v.nsovpad > 0 && v.nsovpad < nprav;
    } else {
        v.credit = 0;
    }
}

void judgePairs(Verdict& v, const QVector<QPair<int, int>>& given, const QVector<QPair<int, int>>& right) {
    const int nprav = right.size();
    v.nsovpad = 0;
    for (const auto& r : right)
        if (given.contains(r)) ++v.nsovpad;
    // The equal sizes rule out extra pairs beside the right ones. nitog has to be set before
    // squaresCredit, which reads it.
    v.nitog = (nprav > 0 && given.size() == nprav && v.nsovpad == nprav) ? 1 : 0;
    squaresCredit(v, given.size(), nprav);
}

QString unanswerable(const QuestionState& q) {
    const KindRules* k = kindRules(q.tipotvet);
    if (!k) return QStringLiteral("вид ответа %1 неизвестен").arg(q.tipotvet);
    if (k->choiceOfOptions && (q.nalotvet < 1 || q.masalrnd.size() < 1))
        return QStringLiteral("у вопроса нет вариантов ответа");
    return QString();
}

Verdict judge(const AttemptState& st, const AnswerInput& in) {
    const QuestionState& q = st.cur;
    if (!unanswerable(q).isEmpty()) {
        Verdict v;
        v.tipotvet = q.tipotvet;
        v.valid = true;
        v.unanswerable = true;
        return v;
    }
    // The table entry exists here, since unanswerable() gives a reason for a kind without one.
    return kindRules(q.tipotvet)->judge(q, in, st.masbukva);
}

void addSquaresCredit(const Verdict& v, float& varball, int& varnpravilnepol) {
    varball = float(double(varball) + v.credit);
    if (v.partly) ++varnpravilnepol;
}

void setSquaresCredit(AttemptState& st, int position, const Verdict& v, float& varball, int& varnpravilnepol) {
    if (st.mascredit.size() < st.nvopr) st.mascredit.resize(st.nvopr, 0.0);
    if (st.maspartly.size() < st.nvopr) st.maspartly.resize(st.nvopr, false);
    // A position outside the attempt has no earlier credit to take back, so the new one is simply
    // added.
    if (position < 1 || position > st.mascredit.size()) {
        addSquaresCredit(v, varball, varnpravilnepol);
        return;
    }
    // If the position had 0.25 and partly right, and is now fully right, a varball of 3.25 becomes
    // 4 and the partly-right count drops by one.
    varball = float(double(varball) - st.mascredit(position) + v.credit);
    varnpravilnepol += (v.partly ? 1 : 0) - (st.maspartly(position) ? 1 : 0);
    st.mascredit(position) = v.credit;
    st.maspartly(position) = v.partly;
}

qint64 secondsSpent(qint64 shownElapsedMs, qint64 nowElapsedMs) {
    const qint64 d = nowElapsedMs - shownElapsedMs;
    return d > 0 ? d / 1000 : 0;
}

QString timeText(const platform::SystemFormats& f, qint64 seconds) {
    return f.timeFromSeconds(seconds < 0 ? 0 : seconds);
}

// Counts the open questions as if they will be right. 20 questions with 3 wrong give 85; by
// squares, 10 questions with 4 answered for 2.5 points give (10 + 2.5 - 4) / 10 * 100 = 85.
double varprevmax(int vartipcon, int nvopr, int nneprav, int notvet, double varball) {
    if (nvopr <= 0) return 0;
    if (vartipcon == tipcon::Mark || vartipcon == tipcon::PassFail)
        return double(nvopr - nneprav) * 100.0 / double(nvopr);
    if (vartipcon == tipcon::RatingSquares) return (double(nvopr) + varball - double(notvet)) / double(nvopr) * 100.0;
    return 0;
}

EarlyDecision earlyTermination(int vartipcon, int nvopr, int nneprav, int notvet, double varball, int varcriteria) {
    EarlyDecision d;
    if (vartipcon != tipcon::Mark && vartipcon != tipcon::PassFail && vartipcon != tipcon::RatingSquares) return d;
    d.checked = true;
    d.varprevmax = varprevmax(vartipcon, nvopr, nneprav, notvet, varball);
    // The comparison is strict: an attempt that can still reach exactly the criterion goes on.
    d.end = d.varprevmax < double(varcriteria);
    if (d.end) d.message = vartipcon == tipcon::PassFail ? kMsgEarlyPass : kMsgEarlyMark;
    return d;
}

}  // namespace exam
