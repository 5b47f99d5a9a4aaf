// Kind 1, one answer: option buttons, one of which is chosen; right when it is the right option,
// with the points of the option chosen.
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "store/codes.h"

namespace exam {

// Rightness and points are settled separately. Choosing alnum 3 worth 2 points when alnum 1 is
// right gives a wrong verdict with credit 0, yet nballotvet is 2.
Verdict judge1(const QuestionState& q, int chosenSlot) {
    // The slot is checked against the shuffled order's size as well, because it indexes that order
    // below.
    if (chosenSlot < 1 || chosenSlot > q.nalotvet || chosenSlot > q.masalrnd.size()) return invalidVerdict(1);
    Verdict v;
    v.tipotvet = 1;
    v.valid = true;
    v.nvybalnum = q.masalrnd(chosenSlot);
    // npravalnum is 0 when the question has no right option; no choice may then count as right.
    v.nitog = (q.npravalnum != 0 && v.nvybalnum == q.npravalnum) ? itog::Right : itog::Wrong;
    v.nballotvet = optionPoints(q, v.nvybalnum);
    v.credit = v.nitog == itog::Right ? 1 : 0;
    return v;
}

namespace {

using automaton::autboundrnd;

void load(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd, const platform::Clock& clock) {
    // The callback assigns, so if it is called for several options the last one stays as the right
    // one.
    loadChoiceOptions(c, rows, rnd, clock, [](QuestionState& q, const OptionRow& o) { q.npravalnum = o.alnum; });
}

// The automaton's answer starts afresh: what the list held before is not kept.
automaton::Answer choose(const QuestionState& q, const QString (&)[8], const QString&, platform::Rnd& rnd) {
    automaton::Answer a;
    a.tipotvet = q.tipotvet;
    const int n = q.nalotvet;
    // Without options, or with an order shorter than their count, the answer goes back with no
    // slot drawn and no entry text.
    if (n < 1 || q.masalrnd.size() < n) return a;
    a.slot = autboundrnd(1, n, rnd);
    a.entry = QString::number(q.masalrnd(a.slot));
    return a;
}

}  // namespace

KindRules kindOne() {
    KindRules k;
    k.tipotvet = tipotvet::One;
    k.words = QStringLiteral("один ответ");
    k.invalidMessage = kMsgNoAnswer;
    // Makes unanswerable() refuse a question of this kind that has no options, before judge1 is
    // reached.
    k.choiceOfOptions = true;
    k.points = KindRules::Points::OneOption;
    k.load = load;
    k.judge = [](const QuestionState& c, const AnswerInput& in, const QString(&)[8]) {
        return judge1(c, in.chosenSlot);
    };
    k.same = [](const AnswerInput& a, const AnswerInput& b) { return a.chosenSlot == b.chosenSlot; };
    k.itemsGiven = [](const Verdict& v) { return v.nvybalnum != 0 ? 1 : 0; };
    k.insert = [](const Verdict& v, qint64 opros, qint64 vopros, const QString& time) {
        return sql::newOtvet1(sql::Form::Bound, v.nballotvet, opros, vopros, time, v.nitog, v.nvybalnum);
    };
    k.insertInTransaction = true;
    // The values go in another order than in insert: here the alnum comes first and the points
    // follow nitog. They are integers, so a mix-up would be easy to miss.
    k.update = [](const Verdict& v, qint64 opros, qint64 vopros) {
        return sql::updOtvet1(sql::Form::Bound, v.nvybalnum, v.nitog, v.nballotvet, opros, vopros);
    };
    // The chosen alnum is the index and "1" a mere mark; the points go into reserv. Alnum 3 with 2
    // points gives al[3] = "1" and reserv = "2".
    k.recorded = [](const Verdict& v, bool update) {
        RecordedAnswer r = recordWithoutItems(update);
        if (validAlnum(v.nvybalnum)) r.al[v.nvybalnum] = QStringLiteral("1");
        r.reserv = QString::number(v.nballotvet);
        return r;
    };
    k.choose = choose;
    k.input = [](const automaton::Answer& a, const QuestionState&, const QString(&)[8]) {
        AnswerInput in;
        in.chosenSlot = a.slot;
        return in;
    };
    k.say = [](const RecordedAnswer& r, const OptionTexts& t) {
        QStringList given;
        // An empty field converts to 0 and is passed over.
        for (int i = 1; i <= 9; ++i)
            if (r.al[i].toInt() != 0) given << t.options.value(i);
        return given.join(QStringLiteral("; "));
    };
    return k;
}

}  // namespace exam
