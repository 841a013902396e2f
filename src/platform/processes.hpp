#pragma once
// Process list and termination, read from /proc.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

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

}  // namespace platform
