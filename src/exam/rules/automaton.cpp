/*
 * Draws the automaton's pause from the caller's generator and hands the choice of an answer to the
 * rules of the question's kind.
 */
#include "exam/rules/automaton.h"
#include "exam/rules/kinds.h"
#include <utility>

namespace exam::automaton {

int autboundrnd(int a, int b, platform::Rnd& rnd) {
    if (a > b) std::swap(a, b);
    // With bounds 1 and 4, a draw of 0.99 gives 0.99 * 4 + 1 = 4.96, cut to 4.
    const double u = rnd.draw();
    // u < 1 and the product is formed in double precision, so the result never passes b.
    return int(u * (double(b) - double(a) + 1.0) + double(a));
}

int pauseSeconds(const QTime& auttimevopr1, const QTime& auttimevopr2, platform::Rnd& rnd) {
    const QTime zero(0, 0, 0);
    const int lo = auttimevopr1.isValid() ? zero.secsTo(auttimevopr1) : 0;
    const int hi = auttimevopr2.isValid() ? zero.secsTo(auttimevopr2) : 0;
    return autboundrnd(lo, hi, rnd);
}

Answer choose(const QuestionState& q, const QString (&masbukva)[8], const QString& previous, platform::Rnd& rnd) {
    // A kind without rules falls through and carries the previous entry on.
    if (const KindRules* k = kindRules(q.tipotvet)) return k->choose(q, masbukva, previous, rnd);
    Answer a;
    a.tipotvet = q.tipotvet;
    a.entry = previous;
    return a;
}

}  // namespace exam::automaton
