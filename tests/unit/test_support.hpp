#pragma once
// Test helpers every module's tests share: a temporary folder removed with its
// contents, whole-file reads and writes, and scopes that put the environment
// and the working folder back, so that tests also pass when the whole suite
// runs in one process.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace bwtest {

// The whole file as bytes; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `bytes` as the whole file, creating nothing but the file itself.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Where temporary folders go: inside the test process's own folder (removed at
// exit, also when a death test's child ends without cleaning up), else the
// system's temporary folder.
inline std::filesystem::path temp_base() {
    if (const char* process = ::getenv("BW_TESTS_PROCESS_DIR")) return process;
    return std::filesystem::temp_directory_path();
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (temp_base() / "bw-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // The path text of `relative` inside the folder.
    std::string at(const std::string& relative) const { return (path_ / relative).string(); }
    // Writes a file inside the folder, with its missing parent folders; answers its path text.
    std::string write(const std::string& relative, std::string_view bytes) const {
        std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        write_file(file, bytes);
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// Sets an environment variable (nullptr: removes it) until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        set(value);
    }
    ScopedEnv(const char* name, const std::filesystem::path& value) : ScopedEnv(name, value.c_str()) {}
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) const {
        if (value) ::setenv(name_.c_str(), value, 1);
        else ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Sets the time zone (TZ) until the end of the scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : env_(std::in_place, "TZ", zone) { ::tzset(); }
    ~ScopedTimeZone() {
        env_.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> env_;
};

// Makes `folder` the working folder until the end of the scope. A test that
// leaves it inside a temporary folder it deletes would leave every later test
// of the process (and every program it starts) without one.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        entered_ = ::chdir(folder.c_str()) == 0;
    }
    ~ScopedWorkingDir() {
        if (::chdir(old_.c_str()) != 0) std::abort();
    }
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;
    bool entered() const { return entered_; }

private:
    std::filesystem::path old_;
    bool entered_ = false;
};

// Checks inside a death test's child process, where a failed EXPECT does not
// reach the parent: each failed check is written to standard error (the parent
// shows it), and exit() ends the child with 0 only when every check passed.
class ChildChecks {
public:
    void operator()(bool ok, std::string_view what) {
        if (ok) return;
        ++failed_;
        std::cerr << "failed: " << what << "\n";
    }
    template <class Got, class Want>
    void equal(const Got& got, const Want& want, std::string_view what) {
        if (got == want) return;
        ++failed_;
        std::cerr << "failed: " << what << ": got [" << got << "], want [" << want << "]\n";
    }
    [[noreturn]] void exit() const {
        std::cerr.flush();
        std::_Exit(failed_ ? 1 : 0);
    }

private:
    int failed_ = 0;
};

// Where GLib puts trashed files: the test process's own temporary data folder
// (GLib reads XDG_DATA_HOME once per process, so a test's own value is not it).
std::filesystem::path glib_trash_dir();

}  // namespace bwtest
