// bw-ipc: runs IPC commands through the same invoke handler the window uses.
// Each input line is a JSON array: the command name, then its text arguments in
// order. Each answer is one line: the answer text, or "rejected: " and the
// rejection's text; a malformed line answers "usage: " and a reason.
#include <future>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/invoke.hpp"
#include "app/startup.hpp"
#include "thelib/json.hpp"
#include "thelib/release.hpp"

namespace {

using thelib::Json;

// Argument names of each command, in the order the line gives them.
const std::vector<std::string>* argument_names(const std::string& name) {
    static const std::map<std::string, std::vector<std::string>> kNames = {
        {"config_call", {"scope", "action", "params"}},
        {"action_call", {"action", "params"}},
        {"file_function_command_invoke", {"command", "params"}},
    };
    auto it = kNames.find(name);
    return it == kNames.end() ? nullptr : &it->second;
}

std::string run_line(const std::string& line) {
    auto parsed = thelib::parse_json(line);
    if (!parsed) return "usage: not JSON: " + parsed.error().message;
    const Json& call = *parsed;
    if (!call.is_array() || call.empty() || !call[0].is_string())
        return "usage: a line is a JSON array: [\"command\", \"argument\", ...]";
    std::string name = call[0].get<std::string>();
    Json args = Json::object();
    if (const auto* names = argument_names(name)) {
        if (call.size() - 1 > names->size()) return "usage: too many arguments for " + name;
        for (size_t i = 1; i < call.size(); ++i) args[(*names)[i - 1]] = call[i];
    }
    std::promise<app::Reply> answer;
    auto done = answer.get_future();
    bool taken = app::invoke_handler(name, args, [&answer](app::Reply reply) { answer.set_value(std::move(reply)); });
    if (!taken) return "rejected: Command " + name + " not found";
    app::Reply reply = done.get();
    if (reply.ok) return std::move(reply.text);  // a large answer is not copied once more
    return "rejected: " + reply.text;
}

}  // namespace

int main(int argc, char** argv) {
    // As in the program: only under test automation may the release server and
    // its key be pointed elsewhere (BW_UPDATER_BASE, BW_UPDATER_PUBKEY, BW_UPDATER_CA_FILE).
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--automation") thelib::release::allow_test_overrides();
    app::start_backend("bw-ipc", BW_VERSION);
    app::store_app_version();
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::cout << run_line(line) << '\n' << std::flush;
    }
    return 0;
}
