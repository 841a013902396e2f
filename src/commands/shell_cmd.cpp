/*
 * Turns a call's "arguments" array into a flat list of texts, runs a program with it and answers
 * with what the run returned. The elements are logged first, then converted one by one; a single
 * unusable element ends the call before the program starts. A failed run is either passed on as an
 * error or, when the caller asked for that, turned into an ordinary answer carrying the error
 * message.
 */
#include "commands/shell_cmd.hpp"

#include <charconv>

#include "thelib/log.hpp"
#include "thelib/process.hpp"

namespace commands {
namespace {

constexpr std::string_view kTarget = "project::commands::shell_cmd";

// The shortest digits that read back as the same double, written out without
// an exponent: 2.0 gives "2", 1e21 a one and 21 zeros, 1e-7 "0.0000001".
std::string plain_decimal(double value) {
    // Scientific form gives one digit, an optional fraction and an exponent, at most 24 characters
    // for a double, so the buffer has room to spare.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) return fmt::format("{}", value);
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    std::string sign;
    if (text.starts_with('-')) {
        sign = "-";
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    const int exponent = std::stoi(std::string(text.substr(e + 1)));
    // 1234.5 is written 1.2345e+03: digits "12345", exponent 3, so point is 4 and the last return
    // puts the dot after four digits. For 1e-7 point is -6, which puts six zeros between "0." and
    // the 1.
    const long point = 1L + exponent;  // digits before the decimal point
    const long count = static_cast<long>(digits.size());
    if (point >= count) return sign + digits + std::string(static_cast<size_t>(point - count), '0');
    if (point <= 0) return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    return sign + digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
}

std::string debug_values(const std::vector<Json>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += thelib::debug_notation(values[i]);
    }
    return out + "]";
}

}  // namespace

base::Status push_shell_arg(const Json& value, std::vector<std::string>& args) {
    switch (value.type()) {
        case Json::value_t::string:
            args.push_back(value.get<std::string>());
            return {};
        case Json::value_t::number_unsigned:
            args.push_back(std::to_string(value.get<std::uint64_t>()));
            return {};
        case Json::value_t::number_integer: {
            auto number = value.get<std::int64_t>();
            // A negative number takes the double route: -1200 becomes -1.2e+03, then digits "12"
            // with point 4, padded to "-1200".
            args.push_back(number >= 0 ? std::to_string(number) : plain_decimal(static_cast<double>(number)));
            return {};
        }
        case Json::value_t::number_float:
            args.push_back(plain_decimal(value.get<double>()));
            return {};
        case Json::value_t::array:
            // Nested arrays add their items in reading order, so ["a", [1, [2.5]]] gives a, 1 and
            // 2.5, and an empty array adds nothing. If an item is refused, the ones before it are
            // already in args; shell_args_from_json drops its list in that case.
            for (const auto& item : value) TRY_STATUS(push_shell_arg(item, args));
            return {};
        default: {
            std::string text = thelib::to_json_text(value);
            LOG_ERROR(kTarget, "Invalid type of command argument: {}", text);
            return base::fail(fmt::format("Invalid type of command argument : {}", text));
        }
    }
}

Result<std::vector<std::string>> shell_args_from_json(const std::vector<Json>& values) {
    std::vector<std::string> args;
    for (const auto& value : values) TRY_STATUS(push_shell_arg(value, args));
    return args;
}

Result<CommandResult> run_shell_command(const std::string& program, const CommandParams& params) {
    std::vector<Json> values;
    const Json* arguments = find_param(params, "arguments");
    // Missing "arguments", or a value that is not an array, means a run without arguments rather
    // than an error.
    if (arguments && arguments->is_array()) values.assign(arguments->begin(), arguments->end());
    // Only the key's presence counts: even false switches failures off.
    const bool ignore_error = params.is_object() && params.contains("ignore_error");
    LOG_DEBUG(kTarget, "run shell command: {}, args: {}", program, debug_values(values));

    // A conversion error returns from here, before ignore_error is looked at, so that switch
    // covers only the run itself.
    std::vector<std::string> args = TRY(shell_args_from_json(values));
    auto output = thelib::exec_command(program, std::move(args));
    if (output) return CommandResult::ok().with_content(*output);
    if (ignore_error) {
        LOG_WARN(kTarget, "Ignoring error: {}", output.error().message);
        // The status stays "ok" here, so a caller can tell this answer from real output only by
        // its content.
        return CommandResult::ok().with_content(output.error().message);
    }
    LOG_ERROR(kTarget, "Failed to executing command: {}", output.error().message);
    return std::unexpected(std::move(output.error()));
}

}  // namespace commands
