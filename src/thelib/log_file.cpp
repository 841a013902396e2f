/*
 * Turns log records into text lines and writes them to time-stamped files, starting a new file
 * when the current one has grown past its limit and deleting the oldest. The sink works in one of
 * two ways, fixed when begin_first_file runs: either the calling thread formats and writes the
 * line itself, or it queues the finished line for a writer thread that sends out whole batches.
 * Both ways end in write_batch, which decides on file switches. begin_first_file has to succeed
 * before the sink is shared, since it opens the file and starts the thread. Existing files are
 * recognised and ordered by their names alone.
 */
#include "thelib/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "thelib/sys.hpp"

namespace thelib::log {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "app_r";
constexpr std::string_view kRestart = ".restart-";
constexpr std::string_view kSuffix = ".log";
constexpr size_t kStampLength = 19;  // %Y-%m-%d_%H-%M-%S
// How long the background writer lets lines gather before it writes them.
constexpr std::chrono::milliseconds kGatherTime{20};

// A time that cannot be converted gives all-zero fields instead of an error, so a log line is
// still produced.
std::tm local_time(std::time_t seconds) {
    std::tm local{};
    if (!localtime_r(&seconds, &local)) std::memset(&local, 0, sizeof local);
    return local;
}

void append_escaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A log line is UTF-8 text: a byte outside a well-formed sequence
            // (ICU's rules: no overlong forms, surrogates or values past
            // U+10FFFF) is written as an escape.
            const auto available = static_cast<int32_t>(std::min<size_t>(text.size() - i, 4));
            int32_t length = 0;
            UChar32 code_point = 0;
            // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions): ICU's decoding macro
            U8_NEXT(text.data() + i, length, available, code_point);
            // Only the first byte of an ill-formed sequence is escaped and decoding resumes at the
            // next one, so the bytes c3 28 become "\xc3(" and the bracket survives.
            if (code_point < 0) {
                fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
                continue;
            }
            out.append(text.substr(i, static_cast<size_t>(length)));
            // One less than the sequence length, because the loop's own ++i adds the last step:
            // three bytes at 5 move i to 7, then 8.
            i += static_cast<size_t>(length) - 1;
            continue;
        }
        if (byte >= 0x20 && byte != 0x7f) {
            out.push_back(c);
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
        }
    }
}

// Where a log file stands among its siblings: by its start time, then by its
// restart number (the plain name before every restart of the same second).
struct FileKey {
    // Fixed width with the largest unit first, so comparing the strings compares the times. It has
    // to stay declared before restart, as the defaulted comparison goes in declaration order.
    std::string stamp;
    long restart = -1;
    auto operator<=>(const FileKey&) const = default;
};

// Checks the shape only: a '0' in kShape stands for any digit, other characters must match
// exactly. Month 99 would pass.
bool is_stamp(std::string_view text) {
    static constexpr std::string_view kShape = "0000-00-00_00-00-00";
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

// "app_r2024-05-01_14-03-22.restart-0003.log" gives that stamp and restart 3; without the restart
// part, restart stays -1. Names that do not fit give nullopt, which keeps foreign files in the
// folder out of the numbering and the deletion.
std::optional<FileKey> parse_file_name(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    if (name.size() < kStampLength || !is_stamp(name.substr(0, kStampLength))) return std::nullopt;
    FileKey key{std::string(name.substr(0, kStampLength))};
    std::string_view rest = name.substr(kStampLength);
    if (rest.empty()) return key;
    if (!rest.starts_with(kRestart)) return std::nullopt;
    rest.remove_prefix(kRestart.size());
    // file_name pads to at least four digits, and nine digits still fit a 32-bit long.
    if (rest.size() < 4 || rest.size() > 9) return std::nullopt;
    auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), key.restart);
    // from_chars stops at the first character that is no digit and accepts a minus sign, so both
    // the end position and the sign are checked.
    if (err != std::errc{} || end != rest.data() + rest.size() || key.restart < 0) return std::nullopt;
    return key;
}

std::string file_name(const FileKey& key) {
    if (key.restart < 0) return fmt::format("{}{}{}", kPrefix, key.stamp, kSuffix);
    return fmt::format("{}{}{}{:04}{}", kPrefix, key.stamp, kRestart, key.restart, kSuffix);
}

// A folder that cannot be opened gives an empty list.
std::vector<FileKey> list_log_files(const fs::path& folder) {
    std::vector<FileKey> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) continue;
        if (auto key = parse_file_name(entry.path().filename().string())) found.push_back(std::move(*key));
    }
    return found;
}

// One write call may take only part of the data or be interrupted by a signal, so this goes on
// with the rest until all is out. Another error, or a call that takes nothing, ends it with false.
bool write_all(int fd, std::string_view data, uint64_t* written = nullptr) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
        if (written) *written += static_cast<uint64_t>(n);
    }
    return true;
}

// Two locks split the work: mutex_ guards the file, its size and line_, while queue_mutex_ guards
// the queue and its flags. The writer thread lets go of queue_mutex_ before it takes mutex_, so
// callers can queue lines during a disk write.
class FileSink final : public Sink {
public:
    FileSink(fs::path folder, FileSinkOptions options) : folder_(std::move(folder)), options_(std::move(options)) {}
    ~FileSink() override {
        if (writer_.joinable()) {
            {
                std::lock_guard lock(queue_mutex_);
                // Set under the lock, so the writer cannot miss it between testing its condition
                // and going to sleep. The thread empties the queue before it returns, and the join
                // has to come before the close because it writes to fd_.
                stopping_ = true;
            }
            queue_changed_.notify_one();
            writer_.join();
        }
        if (fd_ >= 0) ::close(fd_);
    }

    Status begin_first_file() {
        std::lock_guard lock(mutex_);
        TRY_STATUS(begin_file(options_.clock()));
        // Started after the file is open, so the thread has a descriptor from its first batch.
        // write and flush look at writer_ without a lock, which is why this has to happen before
        // other threads get the sink.
        if (options_.write_in_background) writer_ = std::thread([this] { write_queued_lines(); });
        return {};
    }

    void write(const Record& record) override {
        if (!writer_.joinable()) {
            std::lock_guard lock(mutex_);
            TimePoint now = options_.clock();
            line_.clear();
            format_log_line(line_, now, record);
            line_.push_back('\n');
            write_batch({{now, line_}});
            return;
        }
        // The time is taken and the text made before the lock, which keeps the locked part short.
        // Two threads may thus queue their lines in another order than their times.
        QueuedLine queued{options_.clock(), {}};
        format_log_line(queued.text, queued.when, record);
        queued.text.push_back('\n');
        bool first = false;
        {
            std::lock_guard lock(queue_mutex_);
            first = queue_.empty();
            queue_.push_back(std::move(queued));
        }
        // Only the first line of a burst wakes the writer; it gathers the rest
        // without being woken for each (a wake-up per line would cost a bridge
        // call more than its line does).
        if (first) queue_changed_.notify_one();
        // Waits for the whole queue, lines of other threads included.
        if (record.level == Level::error) wait_until_written();
    }

    void flush() override {
        // Without the writer thread, each line was already handed to the system inside write.
        if (writer_.joinable()) wait_until_written();
    }

private:
    struct QueuedLine {
        TimePoint when;
        std::string text;
    };

    // Writes the lines in order, each to the file that is current when its
    // turn comes, with as few system calls as the file switches allow.
    void write_batch(const std::vector<QueuedLine>& lines) {
        std::string file_part, all;
        for (const auto& line : lines) {
            // A failed switch keeps the current file; the next record tries again.
            if (size_ > options_.max_file_size) {
                // These lines belong to the old file and have to go out before begin_file replaces
                // fd_.
                write_all(fd_, file_part);
                file_part.clear();
                (void)begin_file(line.when);
            }
            file_part += line.text;
            size_ += line.text.size();
            if (options_.copy_to_stderr) all += line.text;
        }
        write_all(fd_, file_part);
        if (options_.copy_to_stderr) write_all(STDERR_FILENO, all);
    }

    void write_queued_lines() {
        std::vector<QueuedLine> batch;
        std::unique_lock lock(queue_mutex_);
        while (true) {
            queue_changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) return;  // stopping, and all written
            // The lines of a burst go out together: one wake-up of this thread
            // and one write for many calls, not one each.
            queue_changed_.wait_for(lock, kGatherTime, [this] { return stopping_ || waiters_ > 0; });
            // Takes all queued lines at once and leaves the emptied batch in their place, so both
            // vectors keep their memory for the next round.
            batch.swap(queue_);
            // Marks lines that have left the queue but are not written yet; without it a waiter
            // would take the empty queue for finished work.
            writing_ = true;
            lock.unlock();
            {
                std::lock_guard file_lock(mutex_);
                write_batch(batch);
            }
            batch.clear();
            lock.lock();
            writing_ = false;
            // Lines that arrived during the write keep the queue filled; they go out in the next
            // round, and the waiters are woken after that.
            if (queue_.empty()) written_.notify_all();
        }
    }

    void wait_until_written() {
        std::unique_lock lock(queue_mutex_);
        // A count, not a flag, since several threads can wait at once and the first to finish must
        // not cancel the early writing for the others.
        ++waiters_;
        queue_changed_.notify_one();  // ends the gathering
        written_.wait(lock, [this] { return queue_.empty() && !writing_; });
        --waiters_;
    }

    Status begin_file(TimePoint now) {
        // Rounded down to the second as in format_log_line, so the file name agrees with the line
        // that caused the switch.
        std::tm local = local_time(std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now)));
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);

        // A start in the same second as an earlier file takes the number after the
        // highest one of that second, so names keep the order in which files began.
        FileKey key{stamp};
        auto siblings = list_log_files(folder_);
        bool taken = false;
        for (const auto& other : siblings) {
            if (other.stamp != key.stamp) continue;
            taken = true;
            key.restart = std::max(key.restart, other.restart);
        }
        // With only the plain name present, restart goes from -1 to 0 and gives ".restart-0000";
        // with 0000 and 0002 present it becomes 3.
        if (taken) ++key.restart;

        int fd = -1;
        for (int attempt = 0; attempt < 10000; ++attempt) {
            fs::path path = folder_ / file_name(key);
            // O_EXCL makes open fail with EEXIST when the name exists, so two processes cannot end
            // up sharing a file. Other errors end the loop at once.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0 || errno != EEXIST) break;
            ++key.restart;  // another process began this name just now
        }
        if (fd < 0)
            return fail(fmt::format("Cannot create log file in {}: {}", folder_.string(), std::strerror(errno)));

        // The old file is closed only now that its successor is open, so a failure above leaves
        // fd_ and size_ usable for further lines.
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        size_ = 0;
        remove_old_files(key);
        return {};
    }

    // The current file is taken out of the list first and so is not deleted here. The rest is
    // sorted newest first: with files_kept at 5, indexes 0 to 3 stay and deletion starts at 4. A
    // value of 0 acts like 1. A file that cannot be removed is left for a later switch.
    void remove_old_files(const FileKey& current) {
        auto files = list_log_files(folder_);
        std::erase(files, current);
        std::sort(files.begin(), files.end(), std::greater<>());
        size_t others_kept = options_.files_kept > 0 ? options_.files_kept - 1 : 0;
        for (size_t i = others_kept; i < files.size(); ++i) {
            std::error_code ec;
            fs::remove(folder_ / file_name(files[i]), ec);
        }
    }

    fs::path folder_;
    FileSinkOptions options_;
    std::mutex mutex_;
    int fd_ = -1;
    // Counts a line as soon as it joins the batch, ahead of the actual write, so the limit also
    // holds within a batch.
    uint64_t size_ = 0;
    std::string line_;

    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::condition_variable written_;
    std::vector<QueuedLine> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    int waiters_ = 0;
    std::thread writer_;  // only with write_in_background
};

}  // namespace

void format_log_line(std::string& out, TimePoint when, const Record& record) {
    using namespace std::chrono;
    // floor, unlike a plain cast, keeps the fraction non-negative for times before 1970 as well.
    auto seconds = floor<std::chrono::seconds>(when);
    auto nanos = duration_cast<nanoseconds>(when - seconds).count();
    std::tm local = local_time(system_clock::to_time_t(seconds));
    auto it = std::back_inserter(out);
    fmt::format_to(it, "{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec);
    // The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: 120000000 ns prints
    // ".120", 123456000 prints ".123456", and a whole second prints none.
    if (nanos % 1000000 == 0) {
        if (nanos != 0) fmt::format_to(it, ".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
        fmt::format_to(it, ".{:06}", nanos / 1000);
    } else {
        fmt::format_to(it, ".{:09}", nanos);
    }
    long offset = local.tm_gmtoff;
    char sign = offset < 0 ? '-' : '+';
    // The sign is split off first so that the division works on a positive number: -12600 seconds
    // becomes 12600, then 3 hours and 30 minutes, printed "-03:30".
    offset = offset < 0 ? -offset : offset;
    fmt::format_to(it, " {}{:02}:{:02} {} {}: ", sign, offset / 3600, offset % 3600 / 60, level_name(record.level),
                   record.target);
    append_escaped(out, record.message);
}

// tzset comes before begin_first_file because the first file name already uses local time, and
// localtime_r is not required to load the zone itself.
Result<std::shared_ptr<Sink>> open_file_sink(const std::filesystem::path& folder, FileSinkOptions options) {
    auto sink = std::make_shared<FileSink>(folder, std::move(options));
    // Local times come from the zone in force at start.
    tzset();
    TRY_STATUS(sink->begin_first_file());
    return sink;
}

Status setup_logger(FileSinkOptions options) {
    fs::path folder = TRY(get_app_data_dir()) / "logs";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    const char* spec = std::getenv("BRAMBLEWAY_LOG");
    auto sink = TRY(open_file_sink(folder, std::move(options)));
    // Installed last, so a failure in an earlier step leaves the logger as it was. An empty
    // variable also ends up as "info", since parse_spec then returns its default filter.
    install(std::move(sink), spec ? spec : "info");
    return {};
}

}  // namespace thelib::log
