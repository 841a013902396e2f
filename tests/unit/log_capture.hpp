/*
 * Collects log records in memory so that a test can ask what was logged. Logging threads append
 * under a mutex, and records hands out a copy taken under the same mutex; the other queries work
 * on such copies.
 */
#pragma once
// A log sink for tests that keeps every record in memory.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "thelib/log.hpp"

namespace testing_support {

struct CapturedRecord {
    // Level and owned copies of the texts, which outlive the record passed to write.
    thelib::log::Level level;
    std::string target;
    std::string message;
};

class CaptureSink : public thelib::log::Sink {
public:
    void write(const thelib::log::Record& record) override {
        std::lock_guard lock(mutex_);
        records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    std::vector<CapturedRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<std::string> messages() const {
        // Takes no lock itself: records locks the mutex, and locking it twice on one thread is not
        // allowed.
        std::vector<std::string> out;
        for (const auto& r : records()) out.push_back(r.message);
        return out;
    }
    // Each record as "LEVEL target: message".
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& r : records())
            out.push_back(std::string(thelib::log::level_name(r.level)) + " " + r.target + ": " + r.message);
        return out;
    }
    // The line must match in full, level and target included.
    bool has(const std::string& line) const {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }

private:
    // Mutable so that the const queries can lock it.
    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};

// Installs a capturing sink as the process-wide logger.
inline std::shared_ptr<CaptureSink> capture_log(std::string_view spec = "debug") {
    // The caller keeps one reference and can read the records while the logger uses the sink.
    auto sink = std::make_shared<CaptureSink>();
    thelib::log::install(sink, spec);
    return sink;
}

}  // namespace testing_support
