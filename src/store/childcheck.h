#pragma once
// A check run in a child process of its own: its memory is mapped, filled and let go in an
// address space apart from the program's, so it holds up none of the program's own work.
#include <functional>
#include <future>

namespace store {

// Runs check in a forked child and gives a future for its outcome: get() waits for the child,
// then returns when the check passed there or throws the platform::Error it threw (the same number
// and text). A child that gives no outcome (it died, or threw something else) has the check run
// again in this process at get(). A fork copies only the calling thread, so this works only while
// the process has one thread: otherwise, or when no child can be made, the future is not valid and
// nothing was started.
std::future<void> checkInChildProcess(const std::function<void()>& check);

// Whether the process has a single thread now (from /proc/self/stat).
bool singleThreaded();

}  // namespace store
