#pragma once
// The demonstration data directory of zorvet-db demo.
#include "builder.h"

namespace demo {
// Fills a freshly created data directory; now is the moment the demo is built.
void fill(const builder::DataDir& d, const QDateTime& now);
}
