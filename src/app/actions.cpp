/*
 * Answers named calls that carry their parameters as JSON text. Both entry points log the call,
 * parse the text and run the request inside guarded(), then return JSON text or an error.
 * action_call tries a few built-in names and hands the rest to the command router;
 * file_function_command_invoke uses the router alone, after refusing shell commands other than
 * shell.xattr and checking the metadata program's arguments. A failure after parsing is logged
 * under the entry point's own target and then again under the project's.
 */
#include "app/actions.hpp"

#include <exception>

#include "commands/command_router.hpp"
#include "commands/shell_cmd.hpp"
#include "functions/registry.hpp"
#include "thelib/exiftool.hpp"
#include "thelib/exiftool_options.hpp"
#include "thelib/log.hpp"
#include "thelib/log_params.hpp"

namespace app {
namespace {

using thelib::Json;

// Log targets: the first takes each call and its final failure, the other two what happens inside
// the respective entry point.
constexpr std::string_view kProject = "project";
constexpr std::string_view kActions = "project::app::actions";
constexpr std::string_view kCaller = "project::functions::file::command_caller";

Result<std::string> run_loader(base::Status status) {
    if (!status) return std::unexpected(std::move(status.error()));
    // A loader has no value to hand back, so success is the JSON string "ok", quotes included.
    return thelib::to_json_text(Json("ok"));
}

// A routed answer is written by its result record, which may carry content
// that is already JSON text (a file's bytes, say).
Result<std::string> run_routed(std::string_view name, const Json& params) {
    auto result = commands::route(name, params);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(*result).to_json_text();
}

Result<std::string> dispatch_action(const std::string& action, const Json& params) {
    // Built-in names are compared before the router is asked, so a routed command of the same name
    // could not be reached from here.
    if (action == "is.dev") return thelib::to_json_text(Json(false));
    if (action == "log.info") {
        LOG_INFO(kActions, "log.info: {}", thelib::cut_for_log(thelib::debug_notation(params)));
        return thelib::to_json_text(Json::object());
    }
    if (action == "log.error") {
        LOG_ERROR(kActions, "log.error: {}", thelib::cut_for_log(thelib::debug_notation(params)));
        return thelib::to_json_text(Json::object());
    }
    if (action == "load.tools") return run_loader(functions::load_tool_functions());
    if (action == "load.file.functions") return run_loader(functions::load_file_functions());
    if (action == "open.dev_tools") return thelib::to_json_text(Json::object());
    return run_routed(action, params);
}

// File functions run no code of their own through the metadata program.
base::Status check_tool_arguments(const std::string& command, const Json& params) {
    if (command != thelib::kExiftoolId) return {};
    const Json* arguments = params.is_object() ? commands::find_param(params, "arguments") : nullptr;
    if (!arguments || !arguments->is_array()) return {};
    // The collected strings serve this check alone; the router later gets the parameters as they
    // came.
    std::vector<std::string> args;
    TRY_STATUS(commands::push_shell_arg(*arguments, args));  // arrays nest to any depth
    return thelib::refuse_code_options(args);
}

// A handler that throws is a failed call, never a lost worker.
template <class F>
Result<std::string> guarded(F&& body) {
    try {
        // An error that the body returns passes through unchanged. Only exceptions are converted,
        // with their text when they derive from std::exception.
        return body();
    } catch (const std::exception& e) {
        return base::fail(fmt::format("Internal error: {}", e.what()));
    } catch (...) {
        return base::fail("Internal error");
    }
}

}  // namespace

Result<std::string> action_call(const std::string& action, const std::string& params) {
    LOG_INFO(kProject, "CALL ACTION: action: {}, params: {}", action, thelib::params_text_for_log(params));
    auto answer = guarded([&]() -> Result<std::string> {
        auto parsed = thelib::parse_json(params);
        if (!parsed) return base::fail(fmt::format("Failed to unpack action_params: {}", parsed.error().message));
        auto value = dispatch_action(action, *parsed);
        // Parameters that do not parse have returned by now, so they appear only in the project's
        // log entry below.
        if (!value) LOG_ERROR(kActions, "Failed do action `{}`: {}", action, value.error().message);
        return value;
    });
    if (!answer) {
        // Logging has to come before the return, which moves the error away.
        LOG_ERROR(kProject, "Failed to call action: {}, params: {}, error: {}", action, thelib::params_text_for_log(params),
                  answer.error().message);
        return std::unexpected(std::move(answer.error()));
    }
    return std::move(*answer);
}

Result<std::string> file_function_command_invoke(const std::string& command, const std::string& params) {
    LOG_INFO(kProject, "CALL FILE COMMAND: command: {}, params: {}", command, thelib::params_text_for_log(params));
    LOG_DEBUG(kCaller, "file function's command caller route: {}, args: {}", command, thelib::params_text_for_log(params));
    auto answer = guarded([&]() -> Result<std::string> {
        if (command.empty()) return base::fail("file function's command caller name is empty");
        // The prefix includes the dot: shell.foo is refused, shell.xattr passes, and shellfoo does
        // not match. The test precedes parsing, so a refused name gets this error even when its
        // parameters are malformed.
        if (command.starts_with("shell.") && command != "shell.xattr")
            return base::fail("shell command is not allowed");
        auto parsed = thelib::parse_json(params);
        if (!parsed) return base::fail(fmt::format("Failed to unpack command_params: {}", parsed.error().message));
        auto checked = check_tool_arguments(command, *parsed);
        // Refused arguments never reach the router. Their error becomes the value, so the
        // statement below logs it just like a failed command.
        auto value = checked ? run_routed(command, *parsed) : std::unexpected(std::move(checked.error()));
        if (!value)
            LOG_ERROR(kCaller, "Failed do file function's command caller: {}, args: {}, error: {}", command,
                      thelib::params_text_for_log(params), value.error().message);
        return value;
    });
    if (!answer) {
        // The message is still needed here, so the error is moved out only afterwards.
        LOG_ERROR(kProject, "Failed to call command: {}, params: {}, error: {}", command, thelib::params_text_for_log(params),
                  answer.error().message);
        return std::unexpected(std::move(answer.error()));
    }
    return std::move(*answer);
}

}  // namespace app
