#pragma once
// The test screen's reading of the global context: the attempt's fixed parameters, once, when the
// screen opens, and the running values where the context keeps them.
#include "exam/rules/attempt.h"

namespace exam {

// The attempt, the test, the examinee, the test's switches, kinds, limits and criteria as the
// global context holds them now.
AttemptParams paramsFromContext();
// The points, the partly-right count and the status, bound to the global context.
Running runningInContext();

}  // namespace exam
