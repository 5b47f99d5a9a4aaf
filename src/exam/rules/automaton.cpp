#include "exam/rules/automaton.h"
#include <utility>

namespace engine::automaton {

int autboundrnd(int a, int b, platform::Rnd& rnd) {
    if (a > b) std::swap(a, b);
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
    Answer a;
    a.tipotvet = q.tipotvet;
    a.entry = previous;
    const int n = q.nalotvet;
    switch (q.tipotvet) {
    case 1: {
        a.entry.clear();
        if (n < 1 || q.masalrnd.size() < n) break;
        a.slot = autboundrnd(1, n, rnd);
        a.entry = QString::number(q.masalrnd(a.slot));
        break;
    }
    case 2: {
        a.entry.clear();
        if (n < 1 || q.masalrnd.size() < n) break;
        const int c = autboundrnd(1, n, rnd);
        QVector<int> pool(n);
        for (int i = 0; i < n; ++i) pool[i] = i + 1;  // masautvybor = 1, 2, ..., nalotvet
        for (int d = 0; d < c; ++d) {
            const int k = autboundrnd(1, int(pool.size()), rnd);
            const int slot = pool[k - 1];
            pool.removeAt(k - 1);  // later entries move down by one
            a.ticked << slot;
            a.entry = QString::number(q.masalrnd(slot)) + QLatin1Char(',') + a.entry;
        }
        break;
    }
    case 3: {
        const QString masauttext[2] = {q.maspravtext.size() >= 1 ? q.maspravtext(1) : QString(), kWrongTyped};
        const int k = autboundrnd(1, 2, rnd);
        a.typed = masauttext[k - 1];
        a.entry = a.typed;
        break;
    }
    case 4: {
        const int m = q.nsootvet;
        if (n < 1 || m < 1 || q.masalrnd.size() < n || q.massootrnd.size() < m) break;
        for (int i = 1; i <= n; ++i) {
            const int k = autboundrnd(1, m, rnd);
            a.entries << k;
            const int sonum = q.massootrnd(k);
            const QString letter = sonum >= 0 && sonum < 8 ? masbukva[sonum] : QString();
            a.entry = QString::number(q.masalrnd(i)) + letter + QLatin1Char(',') + a.entry;
        }
        break;
    }
    case 5: {
        if (n < 1 || q.masalrnd.size() < n) break;
        for (int i = 1; i <= n; ++i) {
            const int k = autboundrnd(1, n, rnd);
            a.entries << k;
            a.entry = QString::number(q.masalrnd(k)) + QLatin1Char(',') + a.entry;
        }
        break;
    }
    default: break;
    }
    return a;
}

}  // namespace engine::automaton
