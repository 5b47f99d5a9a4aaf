#pragma once
// The demonstration data directory of zorvet-db demo. fill() runs the parts in order; each part
// is a function of its own, so later parts (in files of their own) add to the same Demo.
#include "zorvet-db/builder.h"
#include <QMap>
#include <QStringList>

namespace demo {

struct Demo {
    builder::Writer& w;
    QDateTime now;              // the moment the demo is built
    QMap<QString, int> groups;  // group name -> groupid
    QVector<int> users;         // polsovatelid of every examinee, in the order made
    QMap<QString, int> tests;   // test title -> scenarioid
    QStringList notes;          // what zorvet-db demo prints about the contents
};

// Fills a freshly created data directory; now is the moment the demo is built. Returns the
// notes on its contents (examinees with their passwords, tests) that zorvet-db demo prints.
// history: examinees of a past exam (fillHistory), 0 none.
QStringList fill(const builder::DataDir& d, const QDateTime& now, int history = 0);

// Parts.
void fillBase(Demo& demo);         // groups (among them "гости") and their examinees
void fillAnswerKinds(Demo& demo);  // one small test of each answer kind, and one with all five
void fillRoad(Demo& demo);         // a group more, a test of every assessment kind, a closed and a doubled test
void fillAutomaton(Demo& demo);    // a test automaton test starting a minute after the demo is built
// An exam held a month before: `examinees` examinees of a group of their own took historyTest()
// once each, every attempt ended with its answers, so that the test's statistics show something.
void fillHistory(Demo& demo, int examinees);
QString historyTest();

// Rights for every group, from a day before the demo was built to a year after it.
void openToAll(Demo& demo, int scenarioid);

}  // namespace demo
