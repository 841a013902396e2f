#include "thelib/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/unicode_text.hpp"

extern char** environ;

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::shell";

struct ProcessOutput {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code, or the signal's number
    std::string out;
    std::string err;
};

std::mutex& children_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<pid_t>& children() {
    static std::set<pid_t> pids;
    return pids;
}

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        // Worker threads may block signals; the child starts with none blocked
        // and with SIGPIPE back at its default.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() { close_both(); }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    void close_both() {
        close_read();
        close_write();
    }
};

Status open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error(errno));
    pipe.read = fds[0];
    pipe.write = fds[1];
    return {};
}

int wait_child(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// What one captured stream may hold; a program that writes more is stopped.
constexpr size_t kStreamLimit = size_t{64} << 20;

// Becomes readable when the child has exited; -1 where the kernel has no
// process descriptors (the loop then looks every 20 ms instead).
int open_exit_watch(pid_t pid) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return fd;
}

bool has_exited(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT: the child stays to be reaped with its status afterwards.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Takes what a pipe holds now, without waiting for more.
Status read_available(int fd, std::string& sink, size_t limit, bool& over) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (sink.size() + static_cast<size_t>(n) > limit) return over = true, Status{};
            sink.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN) return {};
        return fail(os_error(errno));
    }
}

// Reads both pipes until each reports its end, or until the child has exited:
// a background grandchild may keep a pipe open for as long as it runs, so what
// is in the pipes then is the output. poll keeps a child that fills one pipe
// from stalling on it while we wait on the other. A stream past the limit
// stops the child; `over` names it.
Status drain(pid_t pid, Pipe& out, Pipe& err, ProcessOutput& output, const char*& over) {
    int exit_watch = open_exit_watch(pid);
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {exit_watch, POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    const char* names[2] = {"standard output", "standard error"};
    char buffer[65536];
    Status status;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int ready = ::poll(fds, 3, exit_watch >= 0 ? -1 : 20);
        if (ready < 0) {
            if (errno == EINTR) continue;
            status = fail(os_error(errno));
            break;
        }
        if (exit_watch >= 0 ? (fds[2].revents != 0) : (ready == 0 && has_exited(pid))) {
            for (int i = 0; i < 2 && status && !over; ++i) {
                bool too_much = false;
                if (fds[i].fd >= 0) status = read_available(fds[i].fd, *sinks[i], kStreamLimit, too_much);
                if (too_much) over = names[i];
            }
            break;
        }
        for (int i = 0; i < 2 && !over; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                if (sinks[i]->size() + static_cast<size_t>(n) > kStreamLimit) {
                    over = names[i];
                    break;
                }
                sinks[i]->append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) {
                status = fail(os_error(errno));
                break;
            }
            fds[i].fd = -1;
        }
        if (over || !status) break;
    }
    if (over) ::kill(pid, SIGKILL);
    if (exit_watch >= 0) ::close(exit_watch);
    return status;
}

Result<ProcessOutput> run_captured(const std::string& program, const std::vector<std::string>& args) {
    // The system would cut such a text short and run something else.
    bool has_nul = program.find('\0') != std::string::npos;
    for (const auto& arg : args) has_nul = has_nul || arg.find('\0') != std::string::npos;
    if (has_nul) return fail("Invalid argument: the program name or an argument holds a NUL character");

    Pipe out;
    Pipe err;
    TRY_STATUS(open_pipe(out));
    TRY_STATUS(open_pipe(err));
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write, STDERR_FILENO);
    // Whatever a library opened without close-on-exec stays ours: the child
    // gets its three standard streams and nothing else.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    SpawnAttributes attributes;

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    {
        // Recorded under the same lock as the start, so no child exists unrecorded.
        std::lock_guard lock(children_mutex());
        int rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
        if (rc != 0) return fail(os_error(rc));
        children().insert(pid);
    }
    out.close_write();
    err.close_write();

    ProcessOutput output;
    const char* over = nullptr;
    Status drained = drain(pid, out, err, output, over);
    // The child is reaped whatever happened to the pipes, so none is left behind.
    out.close_read();
    err.close_read();
    int status = 0;
    int wait_error = wait_child(pid, status);
    {
        std::lock_guard lock(children_mutex());
        children().erase(pid);
    }
    if (!drained) return std::unexpected(drained.error());
    if (over)
        return fail(
            fmt::format("Output too large: the program wrote more than {} MiB to its {}", kStreamLimit >> 20, over));
    if (wait_error != 0) return fail(os_error(wait_error));
    if (WIFEXITED(status)) {
        output.exited = true;
        output.code = WEXITSTATUS(status);
    } else {
        output.code = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    return output;
}

std::string render_stream(const std::string& bytes) {
    if (is_valid_utf8(bytes)) return debug_quote(bytes);
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return out + "]";
}

std::string render_output(const ProcessOutput& output) {
    std::string status = output.exited ? fmt::format("exit status: {}", output.code)
                                       : fmt::format("signal: {}", output.code);
    return fmt::format("Output {{ status: {}, stdout: {}, stderr: {} }}", status, render_stream(output.out),
                       render_stream(output.err));
}

std::string render_args(const std::vector<std::string>& args) {
    std::string out = "[";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += debug_quote(args[i]);
    }
    return out + "]";
}

}  // namespace

Result<std::string> exec_command(const std::string& program, std::vector<std::string> args) {
    LOG_DEBUG(kTarget, "exec command: {}, args: {}", program, render_args(args));
    ProcessOutput output = TRY(run_captured(program, args));
    LOG_DEBUG(kTarget, "exec command output: {}", render_output(output));
    if (output.exited && output.code == 0) {
        std::string text = trim_unicode_whitespace(to_utf8_lossy(output.out));
        LOG_DEBUG(kTarget, "exec command success: {}", text);
        return text;
    }
    std::string text = trim_unicode_whitespace(to_utf8_lossy(output.err));
    // A child killed by a signal may leave nothing on its error stream; say why.
    if (!output.exited && text.empty()) text = fmt::format("terminated by signal {}", output.code);
    LOG_ERROR(kTarget, "exec command failed: {}", text);
    return fail(text);
}

std::vector<pid_t> running_children() {
    std::lock_guard lock(children_mutex());
    return {children().begin(), children().end()};
}

}  // namespace thelib
