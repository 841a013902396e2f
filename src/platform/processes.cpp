#include "platform/processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>

namespace platform {
namespace {

// A small file whole, opened close-on-exec so that no child started meanwhile
// inherits it; "" when it cannot be read.
std::string read_small_file(const std::filesystem::path& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// /proc/<pid>/stat is "pid (comm) state ppid ..."; comm may hold blanks and
// parentheses, so the parent id is read after the last ')'.
bool read_stat(const std::filesystem::path& stat_file, pid_t& parent, std::string& name) {
    std::string text = read_small_file(stat_file);
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long ppid = 0;
    if (!(rest >> state >> ppid)) return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

}  // namespace

std::vector<ProcessEntry> list_direct_children(pid_t parent) {
    std::vector<ProcessEntry> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc{} || end != name.data() + name.size()) continue;
        pid_t ppid = 0;
        std::string comm;
        if (read_stat(entry.path() / "stat", ppid, comm) && ppid == parent) children.push_back({pid, comm});
    }
    return children;
}

std::optional<std::filesystem::path> process_exe_path(pid_t pid) {
    std::error_code ec;
    auto path = std::filesystem::read_symlink(std::filesystem::path("/proc") / std::to_string(pid) / "exe", ec);
    if (ec) return std::nullopt;
    return path;
}

bool kill_process(pid_t pid) { return ::kill(pid, SIGKILL) == 0; }

}  // namespace platform
