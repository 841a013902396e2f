/*
 * Implements text commands for replacing by a map, regular expressions, splitting and taking a
 * date and time apart. Each handler checks its parameters, works on UTF-8 bytes through the
 * helpers above it and returns a Json answer or an error. ICU decodes characters wherever a
 * position must not fall inside one or a character's class matters, and ill-formed bytes arrive as
 * negative values that count as neither word characters nor spaces. The regex handlers share
 * compile_pattern, so they report a bad pattern in the same wording.
 */
#include "commands/text_cmd.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "thelib/regex.hpp"
#include "thelib/unicode_text.hpp"

namespace commands {
namespace {

// Length in bytes of the UTF-8 character that starts at `at` (1 for a stray byte).
size_t char_length_at(std::string_view text, size_t at) {
    // `at` must lie before the end. U8_NEXT moves i past the character, so for the bytes C3 A9 it
    // goes from 0 to 2 and the length is 2. The loops that step by this length depend on it being
    // at least 1.
    size_t i = at;
    UChar32 c;
    U8_NEXT(text.data(), i, text.size(), c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU macro
    (void)c;
    return i - at;
}

UChar32 char_at(std::string_view text, size_t at) {
    UChar32 c;
    // `at` is a copy, so the macro's step forward does not reach the caller; c is negative for
    // ill-formed bytes.
    U8_NEXT(text.data(), at, text.size(), c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU macro
    return c;
}

// The character that ends at `at`: its start lies at most three continuation
// bytes back.
UChar32 char_before(std::string_view text, size_t at) {
    // `at` must be above 0, or this wraps around. For "aé" and `at` 3, start goes from 2, a
    // continuation byte, to 1, where the character is decoded; passing `at` as the length keeps
    // the decoder from reading past it.
    size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    UChar32 c;
    U8_NEXT(text.data(), start, at, c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU macro
    return c;
}

// Unicode's word characters: alphabetic, marks, decimal digits, connector
// punctuation and the two join controls.
bool is_word_char(UChar32 c) {
    if (c < 0) return false;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
    // The macro gives one bit for the character's general category, tested against three groups at
    // once: "_" passes as connector punctuation, "-" does not.
    return (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// A position where exactly one neighbour is a word character; the text's ends
// count as non-word neighbours.
bool is_word_boundary(std::string_view text, size_t at) {
    // The position tests come first because char_before needs a byte before `at` and char_at needs
    // one after it. In "a-b" position 1 is a boundary; in "ab" it is not.
    bool before = at > 0 && is_word_char(char_before(text, at));
    bool after = at < text.size() && is_word_char(char_at(text, at));
    return before != after;
}

// Every occurrence of the key replaced, left to right and without overlap; an
// empty key matches before every character and at the end. With whole_words,
// only occurrences with a word boundary on both sides count; one that fails is
// skipped and the search goes on after its first character.
std::string replace_all(std::string_view text, std::string_view key, std::string_view value, bool whole_words) {
    std::string out;
    out.reserve(text.size());
    // Text before `copied` is already in the output, and `from` is where the next search starts.
    // They part when an occurrence is skipped: its text stays uncopied until a later replacement
    // or the final append takes it along.
    size_t copied = 0;
    size_t from = 0;
    while (from <= text.size()) {
        size_t at = text.find(key, from);
        if (at == std::string_view::npos) break;
        size_t end = at + key.size();
        // For "cat" in "concat cat", the hit at 3 has word characters on both sides of its start
        // and is skipped; the search resumes at 4, finds 7, and replacing with "dog" gives "concat
        // dog".
        bool counts = !whole_words || (is_word_boundary(text, at) && is_word_boundary(text, end));
        if (counts) {
            out.append(text.substr(copied, at - copied));
            out.append(value);
            copied = end;
        }
        // Only an empty key can be found at the very end. Stopping here keeps char_length_at from
        // being asked about a position with no character.
        if (at == text.size()) break;
        // An empty key must move on by a whole character, or it would be found at the same place
        // forever. Replacing it with "-" in "ab" gives "-a-b-".
        from = counts && !key.empty() ? end : at + char_length_at(text, at);
    }
    out.append(text.substr(copied));
    return out;
}

Result<CommandResult> replace_by_map(const CommandParams& params, bool whole_words) {
    const Json* text = find_param(params, "text");
    if (!text || !text->is_string()) return base::fail("text must be a string");
    const Json* map = find_param(params, "map");
    if (!map || !map->is_object()) return base::fail("map must be a object");
    std::string current = text->get<std::string>();
    // The object keeps its keys in byte order, the order the replacements take.
    for (const auto& [key, value] : map->items()) {
        if (!value.is_string()) return base::fail("map value must be a string");
        // Each key works on the result of the one before, so replacements can chain:
        // {"a":"b","b":"c"} turns "ab" into "bb" and then "cc". An empty map returns the text
        // unchanged.
        current = replace_all(current, key, value.get_ref<const std::string&>(), whole_words);
    }
    return CommandResult::ok().with_content(std::move(current));
}

Result<std::unique_ptr<RE2>> compile_pattern(const std::string& pattern) {
    auto re = thelib::compile_regex(pattern);
    if (!re) return base::fail(pattern_error_text(pattern, re.error().message));
    return re;
}

struct TextAndPattern {
    std::string text;
    std::string pattern;
};

Result<TextAndPattern> read_text_and_pattern(const CommandParams& params) {
    std::string text = TRY(require_string(params, "text"));
    std::string pattern = TRY(require_string(params, "pattern"));
    return TextAndPattern{std::move(text), std::move(pattern)};
}

// One entry of "captures": a non-negative integer.
Result<uint64_t> read_capture_index(const Json& entry) {
    // Json stores integers as signed or unsigned, so both kinds are accepted. A negative number, a
    // fraction such as 1.5 or a text fails.
    if (entry.is_number_unsigned()) return entry.get<uint64_t>();
    if (entry.is_number_integer() && entry.get<int64_t>() >= 0) return static_cast<uint64_t>(entry.get<int64_t>());
    return base::fail("capture index must be a number");
}

bool is_unicode_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// The pieces between runs of Unicode white space, none empty.
std::vector<std::string> split_at_white_space(std::string_view text) {
    std::vector<std::string> tokens;
    // npos means no piece is open. For " 12 34" a piece opens at 1 and closes at the space at 3,
    // and the one opened at 4 is added after the loop.
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        size_t next = i;
        UChar32 c;
        U8_NEXT(text.data(), next, text.size(), c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU macro
        if (is_unicode_space(c)) {
            if (start != std::string_view::npos) tokens.emplace_back(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i = next;
    }
    if (start != std::string_view::npos) tokens.emplace_back(text.substr(start));
    return tokens;
}

std::vector<std::string> split_on(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator splits between characters and adds an empty piece at both ends: "ab"
    // gives "", "a", "b", "", and an empty text gives two empty pieces.
    if (separator.empty()) {
        pieces.emplace_back();
        for (size_t i = 0; i < text.size();) {
            size_t length = char_length_at(text, i);
            pieces.emplace_back(text.substr(i, length));
            i += length;
        }
        pieces.emplace_back();
        return pieces;
    }
    size_t from = 0;
    for (;;) {
        size_t at = text.find(separator, from);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    // The rest is added even when empty, so there is one piece more than there are separators:
    // "a,,b" gives "a", "", "b", and a text without the separator comes back whole.
    pieces.emplace_back(text.substr(from));
    return pieces;
}

// Spaces replace the marks between parts so the white space split can separate them:
// "2024-05-06T07:08:09+02:00" becomes "2024-05-06 07:08:09 02:00". Dashes stay, as the date is
// split on them later.
std::string normalise_datetime(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == 'Z') continue;
        out.push_back(c == 'T' || c == '+' || c == '.' ? ' ' : c);
    }
    return out;
}

std::string time_zone_of(const std::vector<std::string>& tokens) {
    // A time ending in Z lands here, since the letter was dropped and only date and time are left;
    // its zone is empty.
    if (tokens.size() < 3) return "";
    const std::string& zone = tokens[2];
    // After a fraction of a second the zone is still attached: "123-05:00" gives "-05:00". Digits
    // before the dash are dropped, and so is anything from a second dash on.
    if (size_t dash = zone.find('-'); dash != std::string::npos) {
        size_t next = zone.find('-', dash + 1);
        return "-" + zone.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
    }
    // normalise_datetime turned the plus sign into a space, so it is put back: "02:00" becomes
    // "+02:00".
    if (zone.find(':') != std::string::npos) return "+" + zone;
    return "";
}

}  // namespace

std::string pattern_error_text(std::string_view pattern, std::string_view engine_error) {
    std::string text = fmt::format("pattern error: {}", engine_error);
    bool look_around = pattern.find("(?=") != std::string_view::npos || pattern.find("(?!") != std::string_view::npos ||
                       pattern.find("(?<=") != std::string_view::npos || pattern.find("(?<!") != std::string_view::npos;
    // The hint needs both signs, an engine error about a "(?" operator and a look-around opening
    // somewhere in the pattern.
    if (engine_error.starts_with("invalid perl operator: (?") && look_around)
        text += " (look-ahead and look-behind are not supported)";
    constexpr std::string_view kEscape = "invalid escape sequence: \\";
    // The pattern (a)\1 is refused with an error ending in \1, and the digit brings the hint; \k
    // does the same. The size check comes before the index so that an error ending at the
    // backslash is not read past its end.
    if (engine_error.starts_with(kEscape) && engine_error.size() > kEscape.size() &&
        (std::isdigit(static_cast<unsigned char>(engine_error[kEscape.size()])) ||
         engine_error.substr(kEscape.size()).starts_with("k")))
        text += " (back-references are not supported)";
    return text;
}

Result<CommandResult> text_replace(const CommandParams& params) { return replace_by_map(params, false); }

Result<CommandResult> text_replace_words(const CommandParams& params) { return replace_by_map(params, true); }

Result<CommandResult> text_regex_extract(const CommandParams& params) {
    auto [text, pattern] = TRY(read_text_and_pattern(params));
    const Json* captures = find_param(params, "captures");
    if (!captures) return base::fail("`captures` is required");
    if (!captures->is_array()) return base::fail("`captures` must be a array");
    auto re = TRY(compile_pattern(pattern));
    // Slot 0 holds the whole match, so a pattern with two groups needs three slots. The pieces
    // point into `text`, which has to outlive them.
    std::vector<re2::StringPiece> groups(static_cast<size_t>(re->NumberOfCapturingGroups()) + 1);
    if (!re->Match(text, 0, text.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size())))
        return base::fail("pattern not match");
    Json answer = Json::array();
    // The answer follows the order of "captures", repeats included: for "k=v" and (\w+)=(\w+),
    // [2,0] gives ["v","k=v"]. One bad index fails the whole call.
    for (const Json& entry : *captures) {
        uint64_t index = TRY(read_capture_index(entry));
        // A group that took no part in the match has no position at all.
        if (index >= groups.size() || groups[index].data() == nullptr) return base::fail("capture index out of range");
        answer.push_back(thelib::trim_unicode_whitespace(std::string(groups[index].data(), groups[index].size())));
    }
    return CommandResult::ok().with_content(std::move(answer));
}

Result<CommandResult> text_regex_find_all(const CommandParams& params) {
    auto [text, pattern] = TRY(read_text_and_pattern(params));
    auto re = TRY(compile_pattern(pattern));
    Json answer = Json::array();
    std::string_view view(text);
    // Unset until the first match, so an empty match at position 0 is still counted.
    std::optional<size_t> last_end;
    size_t from = 0;
    re2::StringPiece match;
    // The search gets the whole view and a start offset, not a shortened text, so ^ and \b still
    // see what lies before `from`. For a* on "baaac" the matches are "" at 0, "aaa" from 1 to 4
    // and "" at 5; the empty one at 4 touches "aaa" and is left out.
    while (from <= view.size() && re->Match(view, from, view.size(), RE2::UNANCHORED, &match, 1)) {
        size_t start = static_cast<size_t>(match.data() - view.data());
        size_t end = start + match.size();
        // An empty match right where the previous match ended is not a new one.
        bool abutting_empty = match.empty() && last_end == start;
        if (!abutting_empty) {
            answer.push_back(std::string(match.data(), match.size()));
            last_end = end;
        }
        // After an empty match the search moves on by one whole character, as staying would find
        // it again and a single byte could split a character. At the end of the text there is
        // nowhere to go and the loop ends.
        if (!match.empty()) from = end;
        else if (end < view.size()) from = end + char_length_at(view, end);
        else break;
    }
    return CommandResult::ok().with_content(std::move(answer));
}

Result<CommandResult> text_regex_match(const CommandParams& params) {
    const Json* text = find_param(params, "text");
    if (!text || !text->is_string()) return base::fail("Missing `text` parameter");
    std::vector<std::string> patterns;
    const Json* list = find_param(params, "patterns");
    // A non-empty "patterns" array wins and "pattern" is then not looked at; an empty array falls
    // back to "pattern".
    if (list && list->is_array() && !list->empty()) {
        for (const Json& element : *list) patterns.push_back(element.is_string() ? element.get<std::string>() : "");
    } else {
        const Json* one = find_param(params, "pattern");
        if (!one || !one->is_string() || one->get_ref<const std::string&>().empty())
            return base::fail("Missing `patterns` or `pattern` parameter");
        patterns.push_back(one->get<std::string>());
    }
    const auto& subject = text->get_ref<const std::string&>();
    for (const auto& pattern : patterns) {
        // Patterns are compiled one at a time and the first hit ends the loop, so a bad pattern
        // fails the call only when it is reached: ["a", "("] answers true for "cat" but fails for
        // "dog".
        auto re = TRY(compile_pattern(pattern));
        if (RE2::PartialMatch(subject, *re)) return CommandResult::ok().with_content(true);
    }
    return CommandResult::ok().with_content(false);
}

Result<CommandResult> text_split(const CommandParams& params) {
    const Json* text = find_param(params, "text");
    if (!text || !text->is_string()) return base::fail("text must be a string");
    const Json* separator = find_param(params, "separator");
    if (!separator || !separator->is_string()) return base::fail("separator must be a string");
    auto pieces = split_on(text->get_ref<const std::string&>(), separator->get_ref<const std::string&>());
    return CommandResult::ok().with_content(Json(std::move(pieces)));
}

Result<CommandResult> text_datetime_split(const CommandParams& params) {
    const Json* datetime = find_param(params, "datetime");
    if (!datetime || !datetime->is_string()) return base::fail("Missing `datetime` parameter");
    // The tokens are copies, so they outlive the temporary text they were cut from.
    auto tokens = split_at_white_space(normalise_datetime(datetime->get_ref<const std::string&>()));
    if (tokens.size() < 2) return base::fail("Invalid datetime format");
    auto date = split_on(tokens[0], "-");
    // Only the number of parts is checked, not that they are digits or in range.
    if (date.size() != 3) return base::fail("Invalid date format");
    auto time = split_on(tokens[1], ":");
    if (time.size() < 2) return base::fail("Invalid time format");
    // Values stay texts, so "05" keeps its zero. "2024-05-06 07:08" has two time parts, and the
    // second is filled in as "00".
    Json parts = {
        {"{year}", date[0]},
        {"{month}", date[1]},
        {"{day}", date[2]},
        {"{hour}", time[0]},
        {"{minute}", time[1]},
        {"{second}", time.size() > 2 ? time[2] : "00"},
        {"timezone", time_zone_of(tokens)},
    };
    return CommandResult::ok().with_content(std::move(parts));
}

void register_text_commands(Router& router) {
    router.add("text.replace", text_replace);
    router.add("text.replace_words", text_replace_words);
    router.add("text.regex.extract", text_regex_extract);
    router.add("text.regex.find_all", text_regex_find_all);
    router.add("text.regex.match", text_regex_match);
    router.add("text.split", text_split);
    router.add("text.datetime.split", text_datetime_split);
}

}  // namespace commands
