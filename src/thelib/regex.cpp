/*
 * Rewrites a pattern in one pass from left to right and leaves it to RE2 to judge whether the
 * result is valid. The pass remembers only whether it stands inside a bracketed class, which
 * decides how a shorthand is spelled and whether "(?<" can open a group.
 */
#include "thelib/regex.hpp"

namespace thelib {

std::string to_re2_syntax(std::string_view pattern) {
    // Members without brackets, so the same text fits a new class or one already open.
    constexpr std::string_view kDigit = "\\p{Nd}";
    constexpr std::string_view kWord = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";
    constexpr std::string_view kSpace = "\\t\\n\\x{0B}\\f\\r\\x{85}\\p{Z}";
    std::string out;
    out.reserve(pattern.size() + 16);
    bool in_class = false;
    // \d alone becomes [\p{Nd}], while [\dx] becomes [\p{Nd}x]; inner brackets would end the open
    // class early.
    auto add_class = [&](std::string_view members, bool negated) {
        if (in_class) {
            out += members;
            return;
        }
        out += negated ? "[^" : "[";
        out += members;
        out += ']';
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // An escape is consumed as a pair, so \[ and \] never change in_class. A lone backslash at
        // the end is copied as it is.
        if (c == '\\' && i + 1 < pattern.size()) {
            char next = pattern[++i];
            switch (next) {
                case 'd': add_class(kDigit, false); break;
                case 'w': add_class(kWord, false); break;
                case 's': add_class(kSpace, false); break;
                case 'D': in_class ? void(out += "\\D") : add_class(kDigit, true); break;
                case 'W': in_class ? void(out += "\\W") : add_class(kWord, true); break;
                case 'S': in_class ? void(out += "\\S") : add_class(kSpace, true); break;
                default: out += c; out += next;
            }
            continue;
        }
        if (!in_class && c == '[') {
            in_class = true;
            out += c;
            // A "]" right after "[" or "[^" is a member, not the end.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
            continue;
        }
        if (in_class && c == ']') in_class = false;
        // Look-behinds, "(?<=" and "(?<!", are copied unchanged, and RE2 refuses them.
        if (!in_class && pattern.substr(i).starts_with("(?<") && i + 3 < pattern.size() && pattern[i + 3] != '=' &&
            pattern[i + 3] != '!') {
            out += "(?P<";
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

Result<std::unique_ptr<RE2>> compile_regex(std::string_view pattern) {
    RE2::Options options;
    // A bad pattern is the caller's answer, not a line on standard error.
    options.set_log_errors(false);
    auto re = std::make_unique<RE2>(to_re2_syntax(pattern), options);
    if (!re->ok()) return fail(re->error());
    return re;
}

}  // namespace thelib
