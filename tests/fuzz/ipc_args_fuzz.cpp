// The IPC argument reader: the argument object of "config_call", "action_call"
// and "file_function_command_invoke" as the page sends it, then the action
// dispatcher's parameter parsing. The first byte picks the IPC command; the
// rest is the argument object's JSON text. Only commands without side effects
// outside the private data folder are let through to the router.
#include <future>
#include <set>
#include <string>

#include "app/invoke.hpp"
#include "fuzz_support.hpp"
#include "thelib/json.hpp"

namespace {

const std::set<std::string> kHarmless = {
    "is.dev",
    "semver.compare",
    "path.split",
    "path.join",
    "log.info",
    "file.get_name",
    "file.get_extension",
    "path.relative.with_home_dir",
    "log.error",
    "path.absolute.with_home_dir",
};

void tame_command_name(thelib::Json& args, const char* key, bool file_function) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return;
    const auto& name = it->get_ref<const std::string&>();
    bool refused_anyway = file_function && name.starts_with("shell.") && name != "shell.xattr";
    if (!kHarmless.contains(name) && !refused_anyway) *it = "no.such.command";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bwfuzz::private_data_home();
    if (size == 0) return 0;
    static const char* kNames[] = {"config_call", "action_call", "file_function_command_invoke", "other"};
    const std::string name = kNames[data[0] % 4];
    auto args = thelib::parse_json(bwfuzz::as_text(data + 1, size - 1));
    if (!args) return 0;
    if (args->is_object()) {
        tame_command_name(*args, "action", false);
        tame_command_name(*args, "command", true);
    }
    std::promise<app::Reply> answer;
    auto done = answer.get_future();
    bool taken = app::invoke_handler(name, *args, [&answer](app::Reply reply) { answer.set_value(std::move(reply)); });
    if (taken) done.get();
    return 0;
}
