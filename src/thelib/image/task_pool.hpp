#pragma once
// The worker threads the image work shares across all calls of the process.
#include <cstddef>
#include <functional>

namespace thelib::image {

// Runs job(0) ... job(count - 1) on the shared pool and waits for them all.
// The calling thread takes jobs as well, so a busy pool slows the work down
// but never stalls it. Jobs must not throw.
void run_parallel(size_t count, const std::function<void(size_t)>& job);

}  // namespace thelib::image
