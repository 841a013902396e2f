/*
 * Turns a named call from the page into one Reply: the argument texts are picked out of the JSON,
 * the call is run, and its Result becomes the reply. Settings calls run at once; the other two ask
 * the command router for the command's kind, which decides between the calling thread, the fixed
 * pool and the elastic pool. A job owns its texts and its reply function, so it may outlive the
 * call that made it.
 */
#include "app/invoke.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "app/actions.hpp"
#include "app/elastic_pool.hpp"
#include "commands/command_router.hpp"
#include "config/caller.hpp"
#include "thelib/json.hpp"

namespace app {
namespace {

// hardware_concurrency() may answer 0 when the count is unknown; the floor covers that too.
asio::thread_pool& worker_pool() {
    // At least four, so two long calls both run on a two-core machine.
    static asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
    return pool;
}

ElasticPool& long_call_pool() {
    // Never destroyed: its detached threads may still be finishing a job at exit.
    static ElasticPool* pool = new ElasticPool();
    return *pool;
}

// The texts a call must carry, in order; a missing or non-text one rejects the call.
base::Result<std::vector<std::string>> read_args(std::string_view name, const thelib::Json& args,
                                                 std::initializer_list<const char*> keys) {
    std::vector<std::string> values;
    for (const char* key : keys) {
        // Arguments that are no object at all are reported as lacking the first key: a null given
        // to config_call is refused over `scope`.
        auto it = args.is_object() ? args.find(key) : args.end();
        if (!args.is_object() || it == args.end())
            return base::fail(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                                          name, name, key));
        if (!it->is_string())
            return base::fail(fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected a string",
                                          key, name, it->type_name()));
        values.push_back(it->get<std::string>());
    }
    return values;
}

Reply to_reply(base::Result<std::string> result) {
    if (!result) return Reply{false, std::move(result.error().message)};
    return Reply{true, std::move(*result)};
}

}  // namespace

void run_on_workers(std::function<void()> job, commands::CallKind kind) {
    if (kind == commands::CallKind::long_running) return long_call_pool().post(std::move(job));
    asio::post(worker_pool(), std::move(job));
}

bool invoke_handler(std::string_view name, const thelib::Json& args, ReplyFn reply) {
    if (name == "config_call") {
        auto values = read_args(name, args, {"scope", "action", "params"});
        // The comma sends the rejection and then yields true: the name was known, so the caller
        // must not report it as not found.
        if (!values) return reply(Reply{false, values.error().message}), true;
        reply(to_reply(config::config_call((*values)[0], (*values)[1], (*values)[2])));
        return true;
    }
    bool is_action = name == "action_call";
    if (!is_action && name != "file_function_command_invoke") return false;
    auto values = read_args(name, args, {is_action ? "action" : "command", "params"});
    if (!values) return reply(Reply{false, values.error().message}), true;
    // Must come before the texts are moved into the job below. For an action the first text is the
    // action's name, looked up in the same router.
    const commands::CallKind kind = commands::router().kind_of((*values)[0]);
    auto job = [is_action, values = std::move(*values), reply = std::move(reply)] {
        reply(to_reply(is_action ? action_call(values[0], values[1])
                                 : file_function_command_invoke(values[0], values[1])));
    };
    if (kind == commands::CallKind::instant) job();
    else run_on_workers(std::move(job), kind);
    return true;
}

}  // namespace app
