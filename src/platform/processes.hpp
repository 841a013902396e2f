#pragma once
// Process list and termination, read from /proc.
#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace platform {

struct ProcessEntry {
    pid_t pid;
    std::string name;
};

// A fresh list of the processes whose parent is `parent` (direct children only).
std::vector<ProcessEntry> list_direct_children(pid_t parent);

// The program file a process runs (/proc/<pid>/exe), when it can be read.
std::optional<std::filesystem::path> process_exe_path(pid_t pid);

// SIGKILL; true when the signal was delivered.
bool kill_process(pid_t pid);

// Starts `program` with `args` as a detached process (double fork, a session of
// its own): it is not our child, so nothing that ends our children ends it. It
// gets only the standard streams of ours. Fails when the start cannot be made.
base::Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args = {});

}  // namespace platform
