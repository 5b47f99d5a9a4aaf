#pragma once
// The test-engine part of the demonstration: a test of every assessment kind with questions of
// every answer kind, a picture question, a document question and a medium question.
#include "zorvet-db/demo.h"

namespace demo {
// Adds the tests, opens them to every group of the demo, and writes the document and the medium
// into the data directory d (the questions' linkvopros name them).
void fillEngine(Demo& demo, const builder::DataDir& d);
}
