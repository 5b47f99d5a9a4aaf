// Kind 4, matching: a letter of the right column chosen for each left item; right when every
// right pair is given and nothing else, with partial credit under the rating by squares.
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "exam/rules/pattern.h"
#include "store/codes.h"

namespace exam {

// Works in two passes: the first checks the boxes and rejects the whole answer at one unknown
// letter, the second turns letters into pairs. No verdict is thus built from a half-valid answer.
Verdict judge4(const QuestionState& q, const QStringList& boxes, const QString (&masbukva)[8]) {
    const int nsootvet = qBound(0, q.nsootvet, 6);
    const int nslot = qMin(q.nalotvet, q.masalrnd.size());
    QStringList texts;
    for (int k = 1; k <= nslot; ++k) {
        // A box missing from the list reads as an empty text, which counts as left blank.
        const QString t = trimBlanks(lowerRu(boxes.value(k - 1)));
        if (!t.isEmpty()) {
            bool ok = false;
            for (int j = 1; j <= nsootvet; ++j)
                if (t == masbukva[j]) {
                    ok = true;
                    break;
                }
            if (!ok) return invalidVerdict(4);
        }
        texts.append(t);
    }
    Verdict v;
    v.tipotvet = 4;
    v.valid = true;
    for (int k = 1; k <= nslot; ++k) {
        // 0 stands for no choice, so a blank box adds no pair and lowers the number of items
        // given.
        int j = 0;
        for (int i = 0; i <= nsootvet; ++i)
            if (masbukva[i] == texts[k - 1]) {
                j = i;
                break;
            }
        // A letter names a position in the shuffled right column, and massootrnd turns it into a
        // sonum. If massootrnd holds 3, 1, 2 and the first slot shows alnum 4, the second letter
        // there gives the pair (4, 1).
        if (j >= 1 && j <= q.massootrnd.size()) v.masvybpara.append({q.masalrnd(k), q.massootrnd(j)});
    }
    QVector<QPair<int, int>> right;
    for (int k = 1; k <= qBound(0, q.nprav, 6); ++k) right.append({q.maspravpara[0][k], q.maspravpara[1][k]});
    judgePairs(v, v.masvybpara, right);
    return v;
}

namespace {

using automaton::autboundrnd;

void load(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd, const platform::Clock& clock) {
    for (const OptionRow* o : rows) {
        // sonum indexes the right column's texts and is limited to 6, the bound judge4 and
        // rightItem use as well; other rows are left out of the question.
        if (!validAlnum(o->alnum) || o->sonum < 1 || o->sonum > 6) continue;
        keepOptionText(c, *o);
        c.massoottext(o->sonum) = o->sootvet;
        // The highest sonum is kept, not a count of rows, because several left items may share one
        // right item.
        c.nsootvet = qMax(c.nsootvet, o->sonum);
        if (o->pravilnost) addRightPair(c, c.maspravpara, o->alnum, o->sonum);
    }
    // The two columns get their orders separately, and after the loop, when both counts are final.
    masrnd(c.nalotvet, c.masalrnd, rnd, clock);
    masrnd(c.nsootvet, c.massootrnd, rnd, clock);
}

automaton::Answer choose(const QuestionState& q, const QString (&masbukva)[8], const QString& previous,
                         platform::Rnd& rnd) {
    automaton::Answer a;
    a.tipotvet = q.tipotvet;
    a.entry = previous;
    const int n = q.nalotvet;
    const int m = q.nsootvet;
    if (n < 1 || m < 1 || q.masalrnd.size() < n || q.massootrnd.size() < m) return a;
    for (int i = 1; i <= n; ++i) {
        const int k = autboundrnd(1, m, rnd);
        a.entries << k;
        // entries keeps the drawn position k, while the text shows the letter indexed by the sonum
        // behind it. With k = 2, massootrnd(2) = 3 and alnum 1, entries gets 2 and the text gets
        // "1", masbukva[3] and a comma.
        const int sonum = q.massootrnd(k);
        const QString letter = sonum >= 0 && sonum < 8 ? masbukva[sonum] : QString();
        // New pieces go in front, so the last slot stands first and the previous entry ends the
        // text.
        a.entry = QString::number(q.masalrnd(i)) + letter + QLatin1Char(',') + a.entry;
    }
    return a;
}

}  // namespace

KindRules kindMatching() {
    KindRules k;
    k.tipotvet = tipotvet::Matching;
    k.words = QStringLiteral("соответствие");
    k.invalidMessage = kMsgMalformed;
    k.load = load;
    k.judge = [](const QuestionState& c, const AnswerInput& in, const QString(&masbukva)[8]) {
        return judge4(c, in.boxes, masbukva);
    };
    // Compares the raw texts, so a letter in the other case counts as a changed answer although it
    // is judged the same.
    k.same = [](const AnswerInput& a, const AnswerInput& b) { return a.boxes == b.boxes; };
    k.itemsGiven = [](const Verdict& v) { return int(v.masvybpara.size()); };
    k.insert = [](const Verdict& v, qint64 opros, qint64 vopros, const QString& time) {
        return sql::newOtvet4(sql::Form::Bound, opros, vopros, time, v.nitog, v.masvybpara);
    };
    k.update = [](const Verdict& v, qint64 opros, qint64 vopros) {
        return sql::updOtvet4(sql::Form::Bound, v.nitog, v.masvybpara, opros, vopros);
    };
    k.recorded = [](const Verdict& v, bool update) {
        RecordedAnswer r = recordWithoutItems(update);
        for (const auto& p : v.masvybpara)
            if (validAlnum(p.first)) r.al[p.first] = QString::number(p.second);  // al<alnum> = sonum
        r.reserv = QStringLiteral("0");
        return r;
    };
    // The item is filled in even when the result is false, so the caller has to look at the result
    // before using it.
    k.rightItem = [](const OptionRow& o, QPair<int, int>* item) {
        *item = {o.alnum, o.sonum};
        return o.sonum >= 1 && o.sonum <= 6;
    };
    // Reverses what recorded stores: the index is the alnum and the value the sonum, giving pairs
    // in the order judgePairs compares. 0 means nothing was matched.
    k.recordedItems = [](const int(&al)[10]) {
        QVector<QPair<int, int>> gave;
        for (int i = 1; i <= 9; ++i)
            if (al[i] != 0) gave.append({i, al[i]});
        return gave;
    };
    k.maxRightItems = 6;
    k.choose = choose;
    k.input = [](const automaton::Answer& a, const QuestionState&, const QString(&masbukva)[8]) {
        AnswerInput in;
        // An entry outside the letter table becomes a blank box instead of an index past its end.
        for (int e : a.entries) in.boxes << (e >= 0 && e < 8 ? masbukva[e] : QString());
        return in;
    };
    k.say = [](const RecordedAnswer& r, const OptionTexts& t) {
        QStringList given;
        for (int i = 1; i <= 9; ++i)
            if (const int v = r.al[i].toInt(); v != 0)
                given << t.options.value(i) + QStringLiteral(" → ") + t.rights.value(v);
        return given.join(QStringLiteral("; "));
    };
    return k;
}

}  // namespace exam
