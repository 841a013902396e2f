#pragma once
// The process-wide logger front: a level, a target naming the module
// ("project::commands::path_cmd") and a message. A statement builds its message
// only when the record will pass the level filter.
#include <fmt/core.h>

#include <memory>
#include <string>
#include <string_view>

namespace thelib::log {

enum class Level { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

const char* level_name(Level level);  // "ERROR", "WARN", ...

// One written record, as a sink receives it.
struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const Record& record) = 0;
    // Returns once every record written so far is out (a sink that writes
    // in the background); most sinks have nothing to do.
    virtual void flush() {}
};

// True when a record of this level and target would be written. False while no
// sink is installed: records before set-up, or after a failed set-up, are dropped.
bool enabled(Level level, std::string_view target);

void write(Level level, std::string_view target, std::string message);

// Installs the process-wide sink with its level specification: a default level
// ("info"), optionally followed by ",target=level" entries; the longest matching
// target prefix wins. An unusable specification falls back to "info".
void install(std::shared_ptr<Sink> sink, std::string_view level_spec);

// Waits until the installed sink has written every record so far.
void flush();

// Removes the sink (tests).
void uninstall();

}  // namespace thelib::log

#define BW_LOG(level, target, ...)                                            \
    do {                                                                      \
        if (::thelib::log::enabled(level, target))                            \
            ::thelib::log::write(level, target, ::fmt::format(__VA_ARGS__));  \
    } while (0)

#define LOG_ERROR(target, ...) BW_LOG(::thelib::log::Level::error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) BW_LOG(::thelib::log::Level::warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) BW_LOG(::thelib::log::Level::info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) BW_LOG(::thelib::log::Level::debug, target, __VA_ARGS__)
