#pragma once

#include <cstddef>

namespace shell {

// Hands memory that calls freed back to the system. glibc keeps what its
// thread heaps free until it is asked, and the back end's workers free a lot:
// the JSON and text of an answer of megabytes (a selection of thousands of
// paths), or the small blocks of a task's thousands of calls. It is asked
// after each such large answer, and once a burst of calls has gone quiet.
// Main thread only: called for every answer the page receives.
void note_answer_delivered(std::size_t bytes);

}  // namespace shell
