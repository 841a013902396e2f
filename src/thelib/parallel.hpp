#pragma once
// Data-parallel loops for the compute-heavy image steps. The work is cut into
// chunks that a process-wide set of compute threads and the calling thread
// take in turn; the caller always takes part, so a loop started from inside
// another one (or while every compute thread is busy) still finishes.
#include <cstddef>
#include <functional>

namespace thelib {

// Calls body(begin, end) for consecutive ranges that cover [0, count) exactly
// once, each at least `grain` long (but the last), and returns when all are done.
// Ranges may run concurrently: the body must not share unguarded state across
// ranges. An exception thrown by the body is rethrown here after the others end.
void parallel_for(size_t count, size_t grain, const std::function<void(size_t begin, size_t end)>& body);

// The number of threads a loop can use at most, the caller included.
unsigned parallel_width();

}  // namespace thelib
