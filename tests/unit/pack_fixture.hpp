#pragma once
// A temporary data folder with the application version set, optionally holding
// the test function pack as the installed pack, and a sink that keeps log lines.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "test_support.hpp"
#include "thelib/app_status.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"

namespace bwtest {

namespace fs = std::filesystem;

class DataFolder {
public:
    explicit DataFolder(const std::string& version = "0.7.3") { *thelib::app_status().lock() = version; }
    fs::path root() const { return root_; }
    fs::path data() const { return root_ / "Brambleway"; }
    // The installed pack of version 0.7.x.
    fs::path pack() const { return data() / "functions" / "v0.7"; }

    // The fixture's shared scripts are relative links into resources/functions;
    // the copy follows them, so the installed pack holds plain files.
    void install_fixture_pack() const {
        fs::create_directories(pack().parent_path());
        fs::copy(fs::path(BW_SOURCE_DIR) / "tests/fixtures/functions", pack(), fs::copy_options::recursive);
    }
    // Writes one definition folder below the installed pack.
    void add_definition(const std::string& folder, const std::string& name, const thelib::Json& config,
                        bool with_worker = true) const {
        fs::path dir = pack() / folder / name;
        fs::create_directories(dir);
        std::ofstream(dir / "config.json") << thelib::to_json_text(config);
        if (with_worker) std::ofstream(dir / "worker.js") << "async function main() {}\n";
    }
    std::string write_file(const std::string& relative, const std::string& text) const {
        return temp_.write(relative, text);
    }

private:
    TempDir temp_;
    fs::path root_ = temp_.path();
    ScopedEnv data_home_{"XDG_DATA_HOME", root_};
};

// Keeps every record at debug level and above; installed for one test process.
class LogCapture : public testing_support::CaptureSink {
public:
    static std::shared_ptr<LogCapture> install() {
        auto sink = std::make_shared<LogCapture>();
        thelib::log::install(sink, "debug");
        return sink;
    }
};

}  // namespace bwtest
