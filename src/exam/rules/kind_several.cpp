// Kind 2, several answers: check boxes; right when exactly the right options are ticked, with the
// points of those ticked and partial credit under the rating by squares.
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "store/codes.h"

namespace exam {

// Ticks are indexed by the slot on screen, and masalrnd turns each slot into its option number, so
// the rest of the verdict works on numbers and does not depend on the drawn order. Ticks past the
// drawn order are ignored, and with nothing ticked the answer is invalid, not wrong.
Verdict judge2(const QuestionState& q, const QVector<bool>& ticked) {
    Verdict v;
    v.tipotvet = 2;
    const int nslot = qMin(q.nalotvet, q.masalrnd.size());
    for (int k = 1; k <= nslot && k <= ticked.size(); ++k)
        if (ticked[k - 1]) v.masvybalnum.append(q.masalrnd(k));
    if (v.masvybalnum.isEmpty()) return invalidVerdict(2);
    v.valid = true;
    const int nprav = qBound(0, q.nprav, q.maspravalnum.size());
    v.nsovpad = 0;
    for (int i = 1; i <= nprav; ++i)
        if (v.masvybalnum.contains(q.maspravalnum(i))) ++v.nsovpad;
    // Both counts must equal nprav. With options 1 and 3 right and 1, 3 and 4 ticked, nsovpad is 2
    // but three are chosen, so the answer is wrong. A question without right options is never
    // answered right.
    v.nitog = (nprav > 0 && v.masvybalnum.size() == nprav && v.nsovpad == nprav) ? 1 : 0;
    // Wrong ticks count here as well, so the sum does not depend on nitog.
    for (int a : v.masvybalnum) v.nballotvet += optionPoints(q, a);
    squaresCredit(v, v.masvybalnum.size(), nprav);
    return v;
}

namespace {

using automaton::autboundrnd;

void load(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd, const platform::Clock& clock) {
    loadChoiceOptions(c, rows, rnd, clock, [](QuestionState& q, const OptionRow& o) {
        // The increment comes first because the list counts from 1. Right options after the ninth
        // are dropped.
        if (q.nprav < 9) q.maspravalnum(++q.nprav) = o.alnum;
    });
}

// The automaton's answer starts afresh: what the list held before is not kept.
automaton::Answer choose(const QuestionState& q, const QString (&)[8], const QString&, platform::Rnd& rnd) {
    automaton::Answer a;
    a.tipotvet = q.tipotvet;
    const int n = q.nalotvet;
    if (n < 1 || q.masalrnd.size() < n) return a;
    // The number of ticks is drawn first and is at least 1, so the choice is not empty.
    const int c = autboundrnd(1, n, rnd);
    QVector<int> pool(n);
    for (int i = 0; i < n; ++i) pool[i] = i + 1;  // masautvybor = 1, 2, ..., nalotvet
    // Draws without repeats. With n = 4, drawing k = 2 takes slot 2 and leaves 1, 3, 4; a second k
    // = 2 then takes slot 3.
    for (int d = 0; d < c; ++d) {
        const int k = autboundrnd(1, int(pool.size()), rnd);
        const int slot = pool[k - 1];
        pool.removeAt(k - 1);  // later entries move down by one
        a.ticked << slot;
        // The entry holds option numbers while ticked holds slots. Each number goes in front, so
        // drawing options 2 and then 5 gives "5,2,".
        a.entry = QString::number(q.masalrnd(slot)) + QLatin1Char(',') + a.entry;
    }
    return a;
}

}  // namespace

KindRules kindSeveral() {
    KindRules k;
    k.tipotvet = tipotvet::Several;
    k.words = QStringLiteral("несколько ответов");
    k.invalidMessage = kMsgNoAnswer;
    k.choiceOfOptions = true;
    k.points = KindRules::Points::SumOfChosen;
    k.load = load;
    k.judge = [](const QuestionState& c, const AnswerInput& in, const QString(&)[8]) { return judge2(c, in.ticked); };
    k.same = [](const AnswerInput& a, const AnswerInput& b) { return a.ticked == b.ticked; };
    k.itemsGiven = [](const Verdict& v) { return int(v.masvybalnum.size()); };
    k.insert = [](const Verdict& v, qint64 opros, qint64 vopros, const QString& time) {
        return sql::newOtvet2(sql::Form::Bound, v.nballotvet, opros, vopros, time, v.nitog, v.masvybalnum);
    };
    k.insertInTransaction = true;
    k.update = [](const Verdict& v, qint64 opros, qint64 vopros) {
        return sql::updOtvet2(sql::Form::Bound, v.nitog, v.masvybalnum, v.nballotvet, opros, vopros);
    };
    k.recorded = [](const Verdict& v, bool update) {
        RecordedAnswer r = recordWithoutItems(update);
        // Ticking options 2 and 5 sets al2 and al5 to "1"; the others stay "0" on an update and
        // empty on an insert. The range check keeps the index inside al.
        for (int a : v.masvybalnum)
            if (validAlnum(a)) r.al[a] = QStringLiteral("1");
        r.reserv = QString::number(v.nballotvet);
        return r;
    };
    // The pair must have the same form as those from recordedItems, since creditFromRecord looks
    // for one among the other; the second member is a constant 1.
    k.rightItem = [](const OptionRow& o, QPair<int, int>* item) {
        *item = {o.alnum, 1};
        return true;
    };
    k.recordedItems = [](const int(&al)[10]) {
        QVector<QPair<int, int>> gave;
        for (int i = 1; i <= 9; ++i)
            if (al[i] != 0) gave.append({i, 1});
        return gave;
    };
    k.maxRightItems = 9;
    k.choose = choose;
    // Turns the drawn slots into the check boxes' state, still by slot; judge2 does the step to
    // option numbers.
    k.input = [](const automaton::Answer& a, const QuestionState& q, const QString(&)[8]) {
        AnswerInput in;
        in.ticked = QVector<bool>(q.nalotvet, false);
        for (int slot : a.ticked)
            if (slot >= 1 && slot <= in.ticked.size()) in.ticked[slot - 1] = true;
        return in;
    };
    // Goes by option number, so the words come in that order and not in the order shown on screen.
    k.say = [](const RecordedAnswer& r, const OptionTexts& t) {
        QStringList given;
        for (int i = 1; i <= 9; ++i)
            if (r.al[i].toInt() != 0) given << t.options.value(i);
        return given.join(QStringLiteral("; "));
    };
    return k;
}

}  // namespace exam
