#pragma once
// The updater plugin's state: its settings and the updates the page was
// offered, by id, until it downloads or installs one. The network and
// signature work runs on the back end's worker threads.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "shell/responder.hpp"
#include "shell/updater.hpp"
#include "thelib/json_fwd.hpp"

namespace shell {

class UpdateManager {
public:
    // Settings from the built-in plugin configuration ({"endpoints", "pubkey"});
    // in test mode the environment may point them at a local server and a test
    // key. Updates are placed in <data folder>/updates.
    Status configure(const thelib::Json& plugin_config, bool test_mode);

    // "plugin:updater|check": answers null, or the offer with its id ("rid").
    void check(const std::string& current_version, Responder respond);

    // "plugin:updater|download", "install" and "download_and_install".
    void fetch(const thelib::Json& args, const std::string& operation, Responder respond);

private:
    struct Pending {
        UpdateInfo info;
        std::optional<std::string> bytes;  // the verified package, once downloaded
    };

    bool ready_ = false;
    UpdaterSettings settings_;
    std::mutex mutex_;
    std::map<long, Pending> pending_;
    long next_id_ = 1;
};

}  // namespace shell
