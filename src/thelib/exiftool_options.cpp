/*
 * Scans the arguments in order and fails on the first that would run Perl code or read further
 * arguments from a file. Each dashed argument loses its dash and is matched both as written and in
 * lower case. Text without a dash is passed over, and looked at only as the setting after -api.
 */
#include "thelib/exiftool_options.hpp"

#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace thelib {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The option's name without its dash, or nothing for a value or a file.
std::optional<std::string_view> option_name(std::string_view arg) {
    constexpr std::string_view kMinus = "\xe2\x88\x92";  // U+2212, which the program reads as "-"
    if (arg.starts_with('-')) return arg.substr(1);
    if (arg.starts_with(kMinus)) return arg.substr(kMinus.size());
    return std::nullopt;
}

// Expects lower case: "if" and "if2" match, "iffy" does not, since only digits may follow.
bool is_condition(std::string_view lower) {
    if (!lower.starts_with("if")) return false;
    return lower.substr(2).find_first_not_of("0123456789") == std::string_view::npos;
}

// Needs the name as written as well: in lower case alone, -P would be taken for -p.
bool is_print_format(std::string_view name, std::string_view lower) {
    return name == "p" || name == "p-" || lower == "printformat" || lower == "printformat-";
}

// "-TAG<${NAME;EXPR}": the expression after the semicolon is Perl.
bool copies_with_expression(std::string_view name) {
    const size_t from = name.find('<');
    if (from == std::string_view::npos) return false;
    const size_t open = name.find("${", from);
    return open != std::string_view::npos && name.find(';', open) != std::string_view::npos;
}

}  // namespace

Status refuse_code_options(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const auto name = option_name(args[i]);
        if (!name) continue;
        const std::string lower = lower_ascii(*name);
        if (is_condition(lower) || is_print_format(*name, lower) || lower == "config" || *name == "@" ||
            copies_with_expression(*name))
            return fail(fmt::format("Option {} is not allowed", args[i]));
        // The setting is the next argument, so an -api at the end has none to check. The message
        // cuts the setting at "^" or "=": "Filter=abc" is reported as "Filter".
        if (lower == "api" && i + 1 < args.size() && lower_ascii(args[i + 1]).starts_with("filter")) {
            const std::string& setting = args[i + 1];
            return fail(
                fmt::format("Option {} {} is not allowed", args[i], setting.substr(0, setting.find_first_of("^="))));
        }
    }
    return {};
}

}  // namespace thelib
