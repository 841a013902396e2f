#pragma once
// The invoke handler: the single door through which the window (and the bw-ipc
// developer tool) hand the page's calls to the back end.
#include <functional>
#include <string>
#include <string_view>

#include "commands/call_kind.hpp"
#include "thelib/json_fwd.hpp"

namespace app {

struct Reply {
    bool ok;           // true: resolve with `text` (JSON text); false: reject with `text`
    std::string text;  // the answer, or the error's plain text
};
using ReplyFn = std::function<void(Reply)>;

// Takes "config_call" (answered before returning, on the calling thread),
// "action_call" and "file_function_command_invoke" (an instant command is
// answered before returning too; any other later, from a worker thread chosen
// by the command's CallKind). `args` is the call's argument object; each
// argument must be a text. Returns false for any other name: the caller then
// rejects the call with "Command {} not found".
bool invoke_handler(std::string_view name, const thelib::Json& args, ReplyFn reply);

// Runs `job` on a worker thread: a quick (or instant) job on the fixed pool
// (at least 4 threads), a long-running one (a program, a download, image work)
// on the elastic pool, where it never holds up a quick one.
void run_on_workers(std::function<void()> job, commands::CallKind kind = commands::CallKind::quick);

}  // namespace app
