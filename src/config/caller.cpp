/*
 * Serves JSON reads and writes of two in-memory settings documents, each behind its own poisoning
 * mutex. A request enters through config_call, which checks scope, action and argument text before
 * call_locked takes the lock, run_action picks the operation and the answer becomes JSON text.
 * Failures of these steps come back as error text. At start-up load_user_configs fills both
 * documents from disk, after clearing temporary files left by interrupted saves.
 */
#include "config/caller.hpp"

#include <fmt/format.h>

#include <exception>

#include "config/user_config.hpp"
#include "thelib/atomic_file.hpp"
#include "thelib/log.hpp"
#include "thelib/log_params.hpp"
#include "thelib/sys.hpp"

namespace config {
namespace {

constexpr std::string_view kTarget = "project::config::caller";

using Document = thelib::PoisonMutex<UserConfig>;

// The match is exact, so "UI" gives null. The pointers refer to function-local statics and stay
// valid until the process ends.
Document* document_of(const std::string& scope) {
    if (scope == "ui") return &user_ui_config();
    if (scope == "file_function") return &user_zerth_config();
    return nullptr;
}

bool is_action(const std::string& action) {
    return action == "get" || action == "set" || action == "get_all" || action == "set_all";
}

// Whatever is not one of the first three actions runs set_all and overwrites the document, so
// is_action must have accepted the action first.
Result<Json> run_action(UserConfig& config, const std::string& action, Json params) {
    if (action == "get") return config.get(params);
    if (action == "set") return config.set(params);
    if (action == "get_all") return config.get_all();
    return config.set_all(std::move(params));
}

// The scope must already have passed document_of, because its result is dereferenced here without
// a null test. The guard lives to the end of the function, so a set and its save to disk finish
// before another caller gets the document.
Result<std::string> call_locked(const std::string& scope, const std::string& action, Json params) {
    Document& document = *document_of(scope);
    auto guard = thelib::lock_with_retry(document);
    if (!guard) return base::fail(fmt::format("Failed to acquire lock {}", scope));
    auto answer = run_action(**guard, action, std::move(params));
    if (!answer) return base::fail(fmt::format("Failed to {} config: {}", action, answer.error().message));
    return thelib::to_json_text(*answer);
}

void load_one(Document& document, std::string_view global) {
    auto guard = document.lock();
    if (guard.poisoned()) {
        LOG_ERROR(kTarget, "Failed to lock {}: {}", global, "poisoned lock: another task failed inside");
        return;
    }
    // A failed load is logged and the document stays usable with the value it held, at start-up
    // the empty object.
    if (auto loaded = guard->load(); !loaded) {
        LOG_ERROR(kTarget, "Failed to load {}: {}", global, loaded.error().message);
        return;
    }
    LOG_INFO(kTarget, "{} loaded", global);
}

}  // namespace

Document& user_ui_config() {
    static Document document(UserConfig("user", "ui"));
    return document;
}

Document& user_zerth_config() {
    static Document document(UserConfig("user", "file_function"));
    return document;
}

base::Result<std::string> config_call(const std::string& scope, const std::string& action,
                                        const std::string& params) {
    // Caught outside the lock's scope on purpose: a failure while a document
    // was held poisons it, as the lock's readers expect.
    try {
        LOG_DEBUG(kTarget, "config_call: scope: {}, action: {}, args: {}", scope, action, thelib::cut_for_log(params));
        if (!document_of(scope)) return base::fail(fmt::format("Invalid scope: {}", scope));
        if (!is_action(action)) return base::fail(fmt::format("Invalid action: {}", action));
        // Parsed before the lock is taken, so malformed text never touches a document. This
        // applies to get_all too, although it ignores its argument.
        auto parsed = thelib::parse_json(params);
        if (!parsed)
            return base::fail(fmt::format("Failed to unpack action_params: {}", parsed.error().message));
        return call_locked(scope, action, std::move(*parsed));
    } catch (const std::exception& e) {
        return base::fail(fmt::format("Failed to {} config: {}", action, e.what()));
    } catch (...) {
        return base::fail(fmt::format("Failed to {} config: unknown failure", action));
    }
}

void load_user_configs() {
    // A save cut short on a file system without unnamed files leaves its
    // temporary file; nothing else of ours is writing at start.
    if (auto data = thelib::get_app_data_dir()) {
        if (size_t removed = thelib::remove_stray_temporaries(*data / "settings"))
            LOG_INFO(kTarget, "Removed {} stray temporary files from the settings folder", removed);
    }
    for (auto [document, global] : {std::pair{&user_ui_config(), "USER_UI_CONFIG"},
                                    std::pair{&user_zerth_config(), "USER_ZERTH_CONFIG"}}) {
        // Caught per document, so an exception while loading "ui" still lets "file_function" load.
        try {
            load_one(*document, global);
        } catch (const std::exception& e) {
            LOG_ERROR(kTarget, "Failed to load {}: {}", global, e.what());
        }
    }
}

}  // namespace config
