#include "exam/rules/judging.h"
#include "exam/rules/pattern.h"
#include "store/codes.h"

namespace engine {

QString invalidMessage(int tipotvet) {
    switch (tipotvet) {
    case 1:
    case 2: return kMsgNoAnswer;
    case 3: return kMsgNotTyped;
    default: return kMsgMalformed;
    }
}

int Verdict::nvybor() const {
    switch (tipotvet) {
    case 1: return nvybalnum != 0 ? 1 : 0;
    case 2: return masvybalnum.size();
    case 4: return masvybpara.size();
    case 5: return masvybpor.size();
    default: return 0;
    }
}

namespace {

Verdict invalid(int kind) {
    Verdict v;
    v.tipotvet = kind;
    v.valid = false;
    v.message = invalidMessage(kind);
    return v;
}

// The points of the option with this alnum (its pornomer), looked up among the option rows.
int pointsOf(const QuestionState& q, int alnum) {
    for (int k = 1; k <= 9; ++k)
        if (q.masalinfo[k][0] == alnum && alnum != 0) return q.masalinfo[k][1];
    return 0;
}

// Credit of the rating by squares for kinds 2, 4, 5 and the partly-right mark.
void squares(Verdict& v, int nvybor, int nprav) {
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

// Kinds 4 and 5: right pairs against the given pairs.
void judgePairs(Verdict& v, const QVector<QPair<int, int>>& given, const QVector<QPair<int, int>>& right) {
    const int nprav = right.size();
    v.nsovpad = 0;
    for (const auto& r : right)
        if (given.contains(r)) ++v.nsovpad;
    v.nitog = (nprav > 0 && given.size() == nprav && v.nsovpad == nprav) ? 1 : 0;
    squares(v, given.size(), nprav);
}

bool isPlaceNumber(const QString& s, int max) {
    if (s.isEmpty() || s.size() > 2 || s[0] == QChar(u'0')) return false;
    int n = 0;
    for (QChar c : s) {
        if (c < QChar(u'0') || c > QChar(u'9')) return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n >= 1 && n <= max;
}

}  // namespace

Verdict judge1(const QuestionState& q, int chosenSlot) {
    if (chosenSlot < 1 || chosenSlot > q.nalotvet || chosenSlot > q.masalrnd.size()) return invalid(1);
    Verdict v;
    v.tipotvet = 1;
    v.valid = true;
    v.nvybalnum = q.masalrnd(chosenSlot);
    v.nitog = (q.npravalnum != 0 && v.nvybalnum == q.npravalnum) ? itog::Right : itog::Wrong;
    v.nballotvet = pointsOf(q, v.nvybalnum);
    v.credit = v.nitog == itog::Right ? 1 : 0;
    return v;
}

Verdict judge2(const QuestionState& q, const QVector<bool>& ticked) {
    Verdict v;
    v.tipotvet = 2;
    const int nslot = qMin(q.nalotvet, q.masalrnd.size());
    for (int k = 1; k <= nslot && k <= ticked.size(); ++k)
        if (ticked[k - 1]) v.masvybalnum.append(q.masalrnd(k));
    if (v.masvybalnum.isEmpty()) return invalid(2);
    v.valid = true;
    const int nprav = qBound(0, q.nprav, q.maspravalnum.size());
    v.nsovpad = 0;
    for (int i = 1; i <= nprav; ++i)
        if (v.masvybalnum.contains(q.maspravalnum(i))) ++v.nsovpad;
    v.nitog = (nprav > 0 && v.masvybalnum.size() == nprav && v.nsovpad == nprav) ? 1 : 0;
    for (int a : v.masvybalnum) v.nballotvet += pointsOf(q, a);
    squares(v, v.masvybalnum.size(), nprav);
    return v;
}

Verdict judge3(const QuestionState& q, const QString& typed) {
    const QString text = trimBlanks(typed);
    if (text.isEmpty()) return invalid(3);
    Verdict v;
    v.tipotvet = 3;
    v.valid = true;
    v.textotvet = text;
    const QString strotvetup = upperRu(text);
    const int nprav = qBound(0, q.nprav, q.maspravtext.size());
    for (int i = 1; i <= nprav; ++i) {
        const QString strobrazec = trimBlanks(upperRu(q.maspravtext(i)));
        if (likeMatch(strotvetup, strobrazec)) {
            v.nitog = itog::Right;
            break;
        }
    }
    v.credit = v.nitog == itog::Right ? 1 : 0;
    return v;
}

Verdict judge4(const QuestionState& q, const QStringList& boxes, const QString (&masbukva)[8]) {
    const int nsootvet = qBound(0, q.nsootvet, 6);
    const int nslot = qMin(q.nalotvet, q.masalrnd.size());
    QStringList texts;
    for (int k = 1; k <= nslot; ++k) {
        const QString t = trimBlanks(lowerRu(boxes.value(k - 1)));
        if (!t.isEmpty()) {
            bool ok = false;
            for (int j = 1; j <= nsootvet; ++j)
                if (t == masbukva[j]) {
                    ok = true;
                    break;
                }
            if (!ok) return invalid(4);
        }
        texts.append(t);
    }
    Verdict v;
    v.tipotvet = 4;
    v.valid = true;
    for (int k = 1; k <= nslot; ++k) {
        int j = 0;
        for (int i = 0; i <= nsootvet; ++i)
            if (masbukva[i] == texts[k - 1]) {
                j = i;
                break;
            }
        if (j >= 1 && j <= q.massootrnd.size()) v.masvybpara.append({q.masalrnd(k), q.massootrnd(j)});
    }
    QVector<QPair<int, int>> right;
    for (int k = 1; k <= qBound(0, q.nprav, 6); ++k) right.append({q.maspravpara[0][k], q.maspravpara[1][k]});
    judgePairs(v, v.masvybpara, right);
    return v;
}

Verdict judge5(const QuestionState& q, const QStringList& boxes) {
    const int nslot = qMin(q.nalotvet, q.masalrnd.size());
    QVector<int> numbers;
    for (int k = 1; k <= nslot; ++k) {
        const QString t = trimBlanks(boxes.value(k - 1));
        if (t.isEmpty()) {
            numbers.append(0);
            continue;
        }
        if (!isPlaceNumber(t, nslot)) return invalid(5);
        numbers.append(t.toInt());
    }
    Verdict v;
    v.tipotvet = 5;
    v.valid = true;
    for (int k = 1; k <= nslot; ++k)
        if (numbers[k - 1] != 0) v.masvybpor.append({q.masalrnd(numbers[k - 1]), k});
    QVector<QPair<int, int>> right;
    for (int k = 1; k <= qBound(0, q.nprav, 9); ++k) right.append({q.maspravpor[0][k], q.maspravpor[1][k]});
    judgePairs(v, v.masvybpor, right);
    return v;
}

QString unanswerable(const QuestionState& q) {
    if (q.tipotvet < 1 || q.tipotvet > 5) return QStringLiteral("вид ответа %1 неизвестен").arg(q.tipotvet);
    if ((q.tipotvet == 1 || q.tipotvet == 2) && (q.nalotvet < 1 || q.masalrnd.size() < 1))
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
    switch (q.tipotvet) {
    case 1: return judge1(q, in.chosenSlot);
    case 2: return judge2(q, in.ticked);
    case 3: return judge3(q, in.typed);
    case 4: return judge4(q, in.boxes, st.masbukva);
    case 5: return judge5(q, in.boxes);
    default: {
        Verdict v;
        v.tipotvet = q.tipotvet;
        v.valid = true;
        return v;
    }
    }
}

void addSquaresCredit(const Verdict& v, float& varball, int& varnpravilnepol) {
    varball = float(double(varball) + v.credit);
    if (v.partly) ++varnpravilnepol;
}

void setSquaresCredit(AttemptState& st, int position, const Verdict& v, float& varball, int& varnpravilnepol) {
    if (st.mascredit.size() < st.nvopr) st.mascredit.resize(st.nvopr, 0.0);
    if (st.maspartly.size() < st.nvopr) st.maspartly.resize(st.nvopr, false);
    if (position < 1 || position > st.mascredit.size()) {
        addSquaresCredit(v, varball, varnpravilnepol);
        return;
    }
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
    d.end = d.varprevmax < double(varcriteria);
    if (d.end) d.message = vartipcon == tipcon::PassFail ? kMsgEarlyPass : kMsgEarlyMark;
    return d;
}

}  // namespace engine
