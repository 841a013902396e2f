#pragma once
// The program's log output: the line format, and the file sink that begins a
// time-stamped file at every start and whenever the current one has grown past
// its limit, keeps only the newest few, and copies every line to standard error.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "thelib/log.hpp"

namespace thelib::log {

using TimePoint = std::chrono::system_clock::time_point;

// Appends "2024-05-01 14:03:22.123456700 +08:00 INFO project: main start" (local
// time, no line end) to `out`. Control characters of the message are escaped, so
// a text from outside can never begin a line of its own.
void format_log_line(std::string& out, TimePoint when, const Record& record);

struct FileSinkOptions {
    // A record goes to a new file once the current one holds more than this.
    std::uint64_t max_file_size = 5 * 1024 * 1024;
    // Files of the name pattern that remain, the one being written among them.
    std::size_t files_kept = 5;
    std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); };
    bool copy_to_stderr = true;
    // Lines are made at once (with the time of the call) but written by a
    // thread of the sink's own, a few milliseconds' worth at a time, so a
    // caller never waits for the disk or for the reader of standard error.
    // Error records are on disk before their call returns, and the sink
    // writes what is queued before it is destroyed.
    bool write_in_background = false;
};

// Begins the first file in `folder` (which must exist): "app_r<local start
// time>.log", with ".restart-NNNN" before ".log" when that name is taken.
Result<std::shared_ptr<Sink>> open_file_sink(const std::filesystem::path& folder, FileSinkOptions options = {});

// Creates the data folder's "logs" folder, opens the file sink there and
// installs it with the level specification of BRAMBLEWAY_LOG ("info" when
// unset). On failure nothing is installed and records stay dropped.
Status setup_logger(FileSinkOptions options = {});

}  // namespace thelib::log
