// Kind 3, a typed answer: right when the text, upper-cased and without blanks at its ends, matches
// one of the accepted texts (pattern.h).
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "exam/rules/pattern.h"
#include "store/codes.h"

namespace exam {

// A blank answer is invalid, not wrong. The verdict keeps the trimmed text in the case it was
// typed in; the upper-cased copy serves only the comparison.
Verdict judge3(const QuestionState& q, const QString& typed) {
    const QString text = trimBlanks(typed);
    if (text.isEmpty()) return invalidVerdict(3);
    Verdict v;
    v.tipotvet = 3;
    v.valid = true;
    v.textotvet = text;
    const QString strotvetup = upperRu(text);
    const int nprav = qBound(0, q.nprav, q.maspravtext.size());
    for (int i = 1; i <= nprav; ++i) {
        // The accepted text gets the same upper-casing and trimming as the answer, otherwise case
        // or outer blanks in the question data would prevent a match.
        const QString strobrazec = trimBlanks(upperRu(q.maspravtext(i)));
        if (likeMatch(strotvetup, strobrazec)) {
            v.nitog = itog::Right;
            break;
        }
    }
    v.credit = v.nitog == itog::Right ? 1 : 0;
    return v;
}

namespace {

using automaton::autboundrnd;

// Keeps the accepted texts only, and does not check option numbers, as nothing here is indexed by
// them.
void load(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd&, const platform::Clock&) {
    for (const OptionRow* o : rows) {
        if (!o->pravilnost) continue;
        ++c.nprav;
        // Grows the list by one when needed, so nprav never exceeds its size and there is no limit
        // of nine as for ticked options.
        if (c.nprav > c.maspravtext.size()) c.maspravtext.vec().append(QString());
        c.maspravtext(c.nprav) = o->alotvet;
    }
}

automaton::Answer choose(const QuestionState& q, const QString (&)[8], const QString&, platform::Rnd& rnd) {
    automaton::Answer a;
    a.tipotvet = q.tipotvet;
    // An even choice between the first accepted text and a fixed wrong one. Without an accepted
    // text the first candidate is empty, which judge3 reports as invalid.
    const QString masauttext[2] = {q.maspravtext.size() >= 1 ? q.maspravtext(1) : QString(), automaton::kWrongTyped};
    const int k = autboundrnd(1, 2, rnd);
    a.typed = masauttext[k - 1];
    a.entry = a.typed;
    return a;
}

}  // namespace

// Points, rightItem and recordedItems keep their defaults, so the kind brings no points, and
// creditFromRecord gives a recorded answer full credit or none.
KindRules kindTyped() {
    KindRules k;
    k.tipotvet = tipotvet::Typed;
    k.words = QStringLiteral("ввод ответа");
    k.invalidMessage = kMsgNotTyped;
    k.load = load;
    k.judge = [](const QuestionState& c, const AnswerInput& in, const QString(&)[8]) { return judge3(c, in.typed); };
    // Compares the raw text, so a change of case or an added blank makes a different answer even
    // where judge3 would give the same result.
    k.same = [](const AnswerInput& a, const AnswerInput& b) { return a.typed == b.typed; };
    k.itemsGiven = [](const Verdict&) { return 0; };
    k.insert = [](const Verdict& v, qint64 opros, qint64 vopros, const QString& time) {
        return sql::newOtvet3(sql::Form::Bound, opros, vopros, time, v.nitog, v.textotvet);
    };
    k.update = [](const Verdict& v, qint64 opros, qint64 vopros) {
        return sql::updOtvet3(sql::Form::Bound, v.nitog, opros, vopros, v.textotvet);
    };
    // An update sets the text and the verdict only; the insert leaves the al columns empty.
    k.clearBeforeUpdate = false;
    // The same for insert and update, since neither touches the al columns; they stay empty in the
    // record.
    k.recorded = [](const Verdict& v, bool) {
        RecordedAnswer r;
        r.reserv = QStringLiteral("0");
        r.hasText = true;
        r.textotvet = v.textotvet;
        return r;
    };
    k.choose = choose;
    k.input = [](const automaton::Answer& a, const QuestionState&, const QString(&)[8]) {
        AnswerInput in;
        in.typed = a.typed;
        return in;
    };
    k.say = [](const RecordedAnswer& r, const OptionTexts&) { return r.textotvet; };
    return k;
}

}  // namespace exam
