#pragma once
// Starting other programs. A program gets an argument vector, never a command
// text for a shell, reads /dev/null as its input and inherits no descriptor but
// its three standard streams. Both output streams are captured, each up to
// 64 MiB; the capture ends when the program has exited, even while a
// background grandchild still holds the pipes.
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/error.hpp"

namespace thelib {

// Runs `program` (a path, or a bare name looked up on PATH) with `args` and
// waits for it. Exit code 0: its standard output, decoded as UTF-8 (invalid
// sequences become U+FFFD) and trimmed of Unicode white space. Any other end
// (an exit code other than 0, death by a signal): a failure whose message is its
// trimmed standard error. A program that cannot be started, or a NUL character
// in the program or an argument, fails with the system's reason. A stream
// past 64 MiB stops the program and fails with "Output too large: the program
// wrote more than 64 MiB to its standard output" (or "standard error").
Result<std::string> exec_command(const std::string& program, std::vector<std::string> args);

// The processes started here that have not been waited for yet, so that the
// exit listener knows which children are ours.
std::vector<pid_t> running_children();

}  // namespace thelib
