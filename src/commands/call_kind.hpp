#pragma once
// How a command's work is scheduled. Instant commands answer from memory (no
// file, program, network or lock that anyone holds for long): they run on the
// caller's thread, which spares a call two thread hand-offs. Quick commands
// share a small fixed pool of worker threads; long-running ones (they run a
// program, download, unpack, work on images or walk whole trees) each get a
// thread of an elastic pool, so that however many of them are under way, a
// quick call never waits behind them.
namespace commands {

enum class CallKind { instant, quick, long_running };

}  // namespace commands
