#include "platform/processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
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

base::Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // Everything the child needs is made before fork: only async-signal-safe
    // calls happen between fork and exec.
    std::vector<const char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(program.c_str());
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // A failed exec reports its errno through this pipe; a successful one
    // closes it (close-on-exec) and the read below sees its end.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return base::fail_errno(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return base::fail_errno(error);
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // Descriptors that libraries opened without close-on-exec stay here.
            const unsigned keep = static_cast<unsigned>(report[1]);
            if (keep > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, keep - 1, 0);
            ::close_range(keep + 1, ~0U, 0);
            ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
            const int error = errno;
            [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int exec_error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return base::fail("Could not start " + program.string());
    if (got == static_cast<ssize_t>(sizeof exec_error))
        return base::fail("Could not start " + program.string() + ": " + ::strerror(exec_error));
    return {};
}

}  // namespace platform
