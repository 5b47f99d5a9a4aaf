// The table of the answer kinds: one row per kind, made by the kind's own file.
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "store/codes.h"

namespace exam {

// Built once, on the first call. The order must follow the kind numbers, because kindRules takes
// row tipotvet - 1.
const QVector<KindRules>& kinds() {
    static const QVector<KindRules> table{kindOne(), kindSeveral(), kindTyped(), kindMatching(), kindOrdering()};
    static_assert(tipotvet::Count == 5, "a row for every kind");
    return table;
}

// The pointer leads into the static table, so callers may keep it and must not delete it.
const KindRules* kindRules(int tipotvet) {
    const QVector<KindRules>& t = kinds();
    return tipotvet >= 1 && tipotvet <= t.size() ? &t[tipotvet - 1] : nullptr;
}

void keepOptionText(QuestionState& c, const OptionRow& o) {
    c.masaltext(o.alnum) = o.alotvet;
    c.nalotvet = qMax(c.nalotvet, o.alnum);
}

void loadChoiceOptions(QuestionState& c, const QVector<const OptionRow*>& rows, platform::Rnd& rnd,
                       const platform::Clock& clock, void (*rightOption)(QuestionState&, const OptionRow&)) {
    int k = 0;
    for (const OptionRow* o : rows) {
        // Rows numbered outside 1 to 9 leave no trace, not even as a right option.
        if (!validAlnum(o->alnum)) continue;
        keepOptionText(c, *o);
        if (o->pravilnost) rightOption(c, *o);
        if (k < 9) {
            ++k;
            c.masalinfo[k][0] = o->alnum;
            c.masalinfo[k][1] = o->pornomer;
        }
    }
    // Must follow the loop: the order is drawn over 1..nalotvet, and nalotvet is final only when
    // every row has been seen.
    masrnd(c.nalotvet, c.masalrnd, rnd, clock);
}

RecordedAnswer recordWithoutItems(bool update) {
    RecordedAnswer r;
    for (int i = 1; i <= 9; ++i) r.al[i] = update ? QStringLiteral("0") : QString();
    return r;
}

}  // namespace exam
