#pragma once
// The test automaton's rules without a window: the random whole number between two bounds, the
// pause before an answer, and the answer it gives to the question on screen with the entry of
// its log (variable::varautotvet). The screen's step (frmtest_automaton.cpp) puts the answer into
// the answer controls and presses the recording button.
//
// The log names options by their numbers in the test, not by the shuffled slots on screen:
//   kind 1  "alnum"                        (replaces the entry)
//   kind 2  "alnum,alnum,"  last drawn first (replaces the entry)
//   kind 3  the typed text                 (replaces the entry)
//   kind 4  "alnum" + letter + ","  per left item, the last item first, in front of the entry
//   kind 5  "alnum,"  per place, the last place first, in front of the entry
#include "exam/rules/state.h"
#include "platform/rnd.h"
#include <QString>
#include <QTime>
#include <QVector>

namespace exam::automaton {

// The marker of an automaton test in scenarii.msgzagolovok1 (exact, case-sensitive).
inline const QString kMarker = QStringLiteral("Велта");
// The second candidate of a typed answer; the first is the first accepted text.
inline const QString kWrongTyped = QStringLiteral("абракадабра");

// A random whole number between a and b, both included, each equally likely:
// int(u * (b - a + 1) + a) with u the generator's next value in [0, 1). Bounds given the wrong
// way round are swapped, so the result always lies between them.
int autboundrnd(int a, int b, platform::Rnd& rnd);

// The pause before an answer in whole seconds: autboundrnd over the seconds of the two bounds
// from 0:00:00 (an invalid time counts as 0).
int pauseSeconds(const QTime& auttimevopr1, const QTime& auttimevopr2, platform::Rnd& rnd);

// What the automaton enters for the question on screen.
struct Answer {
    int tipotvet = 0;
    int slot = 0;          // kind 1: the option button of this slot (1-based), 0 none
    QVector<int> ticked;   // kind 2: the slots ticked, in the order drawn
    QString typed;         // kind 3: the text for the answer box
    QVector<int> entries;  // kinds 4, 5: entries[i - 1] is the entry chosen in the list of item i
    QString entry;         // the new log entry (kind 3: the box's text read back replaces it)
};

// Draws the answer for the question q, in the order the step draws: kind 1 one k; kind 2 the
// count c, then c slots from the pool of slots not yet drawn; kind 3 one k of 1..2; kind 4 one k
// of 1..nsootvet per left item; kind 5 one k of 1..nalotvet per place. previous is the log entry
// of the position so far (kinds 4 and 5 put their parts in front of it). A question without
// options to draw from (nalotvet or nsootvet 0) gets no answer and keeps its entry (kinds 4, 5)
// or an empty one (kinds 1, 2); another kind gets nothing and keeps the entry.
Answer choose(const QuestionState& q, const QString (&masbukva)[8], const QString& previous, platform::Rnd& rnd);

}  // namespace exam::automaton
