#pragma once
// Test helpers: a sink that keeps every record in memory, and a temporary
// folder removed with its contents at the end of the test.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "thelib/log.hpp"

namespace testing_support {

struct CapturedRecord {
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
    std::vector<CapturedRecord> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& r : records()) out.push_back(r.message);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};

// Installs a capturing sink as the process-wide logger.
inline std::shared_ptr<CaptureSink> capture_log(std::string_view spec = "debug") {
    auto sink = std::make_shared<CaptureSink>();
    thelib::log::install(sink, spec);
    return sink;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bw-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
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

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
