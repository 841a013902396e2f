#include "shell/update_manager.hpp"

#include <cstdlib>

#include "app/invoke.hpp"
#include "thelib/log.hpp"
#include "thelib/sys.hpp"

namespace shell {
namespace {

constexpr const char* kLog = "project::shell::plugins";

void answer(Responder& respond, const thelib::Json& value) { respond(true, thelib::to_json_text(value)); }

}  // namespace

Status UpdateManager::configure(const thelib::Json& config, bool test_mode) {
    if (!config.is_object() || !config.contains("endpoints") || !config.contains("pubkey"))
        return fail("updater: missing endpoints or pubkey");
    UpdaterSettings settings;
    for (const auto& e : config["endpoints"]) settings.endpoints.push_back(e.get<std::string>());
    settings.pubkey = config["pubkey"].get<std::string>();
    if (test_mode) {
        if (const char* e = std::getenv("BW_UPDATER_ENDPOINT"); e && *e) settings.endpoints = {e};
        if (const char* k = std::getenv("BW_UPDATER_PUBKEY"); k && *k) settings.pubkey = k;
        if (const char* ca = std::getenv("BW_UPDATER_CA_FILE"); ca && *ca) settings.ca_file = ca;
    }
    auto dir = thelib::get_app_data_dir();
    if (!dir) return fail("updater: " + dir.error().message);
    settings.install_dir = *dir / "updates";
    settings_ = std::move(settings);
    ready_ = true;
    return {};
}

void UpdateManager::check(const std::string& current_version, Responder respond) {
    if (!ready_) return respond(false, "The updater is not set up");
    app::run_on_workers([this, respond, current_version]() mutable {
        auto found = check_for_update(settings_, current_version);
        if (!found) return respond(false, found.error().message);
        if (!*found) return answer(respond, nullptr);
        long rid;
        {
            std::lock_guard lock(mutex_);
            rid = next_id_++;
            pending_[rid] = Pending{**found, std::nullopt};
        }
        const UpdateInfo& u = **found;
        answer(respond, thelib::Json{{"rid", rid},
                                     {"available", true},
                                     {"version", u.version},
                                     {"currentVersion", u.current_version},
                                     {"date", u.date.empty() ? thelib::Json() : thelib::Json(u.date)},
                                     {"body", u.body}});
    }, commands::CallKind::long_running);  // network
}

void UpdateManager::fetch(const thelib::Json& args, const std::string& op, Responder respond) {
    if (!ready_) return respond(false, "The updater is not set up");
    if (!args.contains("rid") || !args["rid"].is_number_integer()) return respond(false, "updater: missing rid");
    const long rid = args["rid"].get<long>();
    app::run_on_workers([this, respond, rid, op]() mutable {
        std::optional<Pending> update;
        {
            std::lock_guard lock(mutex_);
            if (auto it = pending_.find(rid); it != pending_.end()) update = it->second;
        }
        if (!update) return respond(false, "updater: unknown update");
        if (op != "install") {
            auto bytes = download_update(settings_, update->info);
            if (!bytes) {
                LOG_ERROR(kLog, "Update download failed: {}", bytes.error().message);
                return respond(false, bytes.error().message);
            }
            update->bytes = std::move(*bytes);
            std::lock_guard lock(mutex_);
            pending_[rid].bytes = update->bytes;
        }
        if (op == "download") return answer(respond, nullptr);
        if (!update->bytes) return respond(false, "updater: the update has not been downloaded");
        auto placed = install_update(settings_, update->info, *update->bytes);
        if (!placed) return respond(false, placed.error().message);
        LOG_INFO(kLog, "Update {} placed at {}", update->info.version, placed->string());
        answer(respond, placed->string());
    }, commands::CallKind::long_running);  // network
}

}  // namespace shell
