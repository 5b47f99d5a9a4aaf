// The table of the answer kinds: one row per kind, made by the kind's own file.
#include "exam/rules/kinds.h"
#include "store/codes.h"

namespace exam {

const QVector<KindRules>& kinds() {
    static const QVector<KindRules> table{kindOne(), kindSeveral(), kindTyped(), kindMatching(), kindOrdering()};
    static_assert(tipotvet::Count == 5, "a row for every kind");
    return table;
}

const KindRules* kindRules(int tipotvet) {
    const QVector<KindRules>& t = kinds();
    return tipotvet >= 1 && tipotvet <= t.size() ? &t[tipotvet - 1] : nullptr;
}

void keepOptionText(QuestionState& c, const OptionRow& o) {
    c.masaltext(o.alnum) = o.alotvet;
    c.nalotvet = qMax(c.nalotvet, o.alnum);
}

}  // namespace exam
