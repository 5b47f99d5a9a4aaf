// Kind 5, ordering: a place chosen for each item; right when every item stands at its right place
// and nothing else is given, with partial credit under the rating by squares.
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "exam/rules/pattern.h"
#include "store/codes.h"

namespace exam {

namespace {

// Two characters at most keep n below 100, so it cannot overflow. The range test admits ASCII
// digits and no other Unicode digits. With max 9, "3" passes and "10" fails.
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

// Box k stands for place k and holds the on-screen number of an option, which masalrnd turns into
// its alnum. If masalrnd holds 2, 3, 1, then "3" in the first box gives the pair (1, 1): alnum 1
// at place 1.
Verdict judge5(const QuestionState& q, const QStringList& boxes) {
    const int nslot = qMin(q.nalotvet, q.masalrnd.size());
    QVector<int> numbers;
    for (int k = 1; k <= nslot; ++k) {
        const QString t = trimBlanks(boxes.value(k - 1));
        if (t.isEmpty()) {
            // The zero keeps numbers in step with the places; skipping the blank box would shift
            // the later ones.
            numbers.append(0);
            continue;
        }
        // The upper limit nslot also keeps the later lookup in masalrnd within its size.
        if (!isPlaceNumber(t, nslot)) return invalidVerdict(5);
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

namespace {

using automaton::autboundrnd;

void load(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd, const platform::Clock& clock) {
    for (const OptionRow* o : rows) {
        if (!validAlnum(o->alnum)) continue;
        keepOptionText(c, *o);
        // For this kind pornomer is the right place, not points. An option without pravilnost is
        // still shown but adds no right pair.
        if (o->pravilnost) addRightPair(c, c.maspravpor, o->alnum, o->pornomer);
    }
    masrnd(c.nalotvet, c.masalrnd, rnd, clock);
}

automaton::Answer choose(const QuestionState& q, const QString (&masbukva)[8], const QString& previous,
                         platform::Rnd& rnd) {
    automaton::Answer a;
    a.tipotvet = q.tipotvet;
    a.entry = previous;
    const int n = q.nalotvet;
    (void)masbukva;
    if (n < 1 || q.masalrnd.size() < n) return a;
    for (int i = 1; i <= n; ++i) {
        // The draws do not depend on one another, so an option may come up for several places.
        const int k = autboundrnd(1, n, rnd);
        a.entries << k;
        // The newest piece goes in front: with masalrnd 3, 1 and the draws 2, then 1, the text
        // becomes "1," and then "3,1,", followed by the previous entry.
        a.entry = QString::number(q.masalrnd(k)) + QLatin1Char(',') + a.entry;
    }
    return a;
}

}  // namespace

KindRules kindOrdering() {
    KindRules k;
    k.tipotvet = tipotvet::Ordering;
    k.words = QStringLiteral("упорядочение");
    k.invalidMessage = kMsgMalformed;
    k.load = load;
    k.judge = [](const QuestionState& c, const AnswerInput& in, const QString(&)[8]) { return judge5(c, in.boxes); };
    k.same = [](const AnswerInput& a, const AnswerInput& b) { return a.boxes == b.boxes; };
    k.itemsGiven = [](const Verdict& v) { return int(v.masvybpor.size()); };
    k.insert = [](const Verdict& v, qint64 opros, qint64 vopros, const QString& time) {
        return sql::newOtvet5(sql::Form::Bound, opros, vopros, time, v.nitog, v.masvybpor);
    };
    k.update = [](const Verdict& v, qint64 opros, qint64 vopros) {
        return sql::updOtvet5(sql::Form::Bound, v.nitog, v.masvybpor, opros, vopros);
    };
    // The index is the place and the value the alnum, the reverse of matching. Alnum 4 at place 2
    // is stored as al[2] = "4".
    k.recorded = [](const Verdict& v, bool update) {
        RecordedAnswer r = recordWithoutItems(update);
        for (const auto& p : v.masvybpor)
            if (validAlnum(p.second)) r.al[p.second] = QString::number(p.first);  // al<place> = alnum
        r.reserv = QStringLiteral("0");
        return r;
    };
    k.rightItem = [](const OptionRow& o, QPair<int, int>* item) {
        *item = {o.alnum, o.pornomer};
        return true;
    };
    // Swaps index and value back into (alnum, place), the order in which rightItem gives its
    // pairs, so the two can be compared.
    k.recordedItems = [](const int(&al)[10]) {
        QVector<QPair<int, int>> gave;
        for (int i = 1; i <= 9; ++i)
            if (al[i] != 0) gave.append({al[i], i});
        return gave;
    };
    k.maxRightItems = 9;
    k.choose = choose;
    k.input = [](const automaton::Answer& a, const QuestionState&, const QString(&)[8]) {
        AnswerInput in;
        // Writes the drawn numbers as decimal text, the form that isPlaceNumber accepts from a
        // box.
        for (int e : a.entries) in.boxes << QString::number(e);
        return in;
    };
    k.say = [](const RecordedAnswer& r, const OptionTexts& t) {
        QStringList given;
        for (int i = 1; i <= 9; ++i)
            if (const int v = r.al[i].toInt(); v != 0) given << QStringLiteral("%1. %2").arg(i).arg(t.options.value(v));
        return given.join(QStringLiteral("; "));
    };
    return k;
}

}  // namespace exam
