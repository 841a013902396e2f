#include "thelib/json_bytes.hpp"

#include <unicode/utf8.h>

#include <cstdint>

#include "thelib/json.hpp"

namespace thelib::json_bytes {
namespace {

// U+FDD0, a noncharacter, which Unicode leaves to a program's internal use.
// In marked text it is followed by the byte as the character U+0080..U+00FF,
// or by a second one where the text itself held the character.
constexpr std::string_view kMark = "\xEF\xB7\x90";
constexpr std::string_view kMarkEscape = "\\ufdd0";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" escape that starts at `at`, or -1 for any
// other escape.
int escape_unit(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_byte_unit(int unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// A quick look that lets almost every text go to the reader untouched: no
// "\udc" escape, no byte to restore.
bool may_hold_byte_escapes(std::string_view text) {
    for (size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2)) {
        if (at + 4 <= text.size() && (text[at + 2] | 0x20) == 'd' && (text[at + 3] | 0x20) == 'c') return true;
    }
    return false;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::optional<std::string> mark_byte_escapes(std::string_view text) {
    if (!may_hold_byte_escapes(text)) return std::nullopt;
    std::string out;
    out.reserve(text.size() + 32);
    bool marked = false;
    bool after_high = false;  // the piece before was a "\ud800".."\udbff" escape
    size_t copied = 0;        // text before this is in `out`
    size_t i = 0;
    // Backslashes only ever start escapes: outside strings they make the text
    // invalid anyway, and the reader refuses it as it would have.
    while (i < text.size()) {
        if (text[i] == '\\') {
            const int unit = escape_unit(text, i);
            if (unit < 0) {
                after_high = false;
                i += 2;
                continue;
            }
            const bool lone_byte = is_byte_unit(unit) && !after_high;
            after_high = is_high_surrogate(unit);
            if (lone_byte || unit == 0xFDD0) {
                out.append(text.substr(copied, i - copied));
                out += kMarkEscape;
                if (lone_byte) {
                    out += "\\u00";
                    out.append(text.substr(i + 4, 2));
                    marked = true;
                } else {
                    out += kMarkEscape;
                }
                copied = i + 6;
            }
            i += 6;
            continue;
        }
        after_high = false;
        if (text.compare(i, kMark.size(), kMark) == 0) {
            i += kMark.size();
            out.append(text.substr(copied, i - copied));
            out += kMark;
            copied = i;
            continue;
        }
        ++i;
    }
    if (!marked) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

bool has_marks(std::string_view text) { return text.find(kMark) != std::string_view::npos; }

void restore_bytes(std::string& text) {
    size_t read = text.find(kMark);
    if (read == std::string::npos) return;
    size_t write = read;
    const size_t n = text.size();
    while (read < n) {
        if (read + 4 < n && text.compare(read, kMark.size(), kMark) == 0) {
            const auto lead = static_cast<unsigned char>(text[read + 3]);
            const auto trail = static_cast<unsigned char>(text[read + 4]);
            if (lead == 0xC2 || lead == 0xC3) {  // U+0080..U+00FF: the byte itself
                text[write++] = static_cast<char>(lead == 0xC2 ? trail : trail + 0x40);
                read += 5;
                continue;
            }
            if (text.compare(read + 3, kMark.size(), kMark) == 0) {  // the character itself
                text.replace(write, kMark.size(), kMark);
                write += kMark.size();
                read += 2 * kMark.size();
                continue;
            }
        }
        text[write++] = text[read++];
    }
    text.resize(write);
}

void append_escaped(std::string& out, std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = static_cast<int64_t>(text.size());
    size_t copied = 0;
    for (int64_t i = 0; i < length;) {
        const int64_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU's decoding macro
        if (c >= 0) continue;
        // An ill-formed piece is a lead byte and trail bytes: all 0x80 and above.
        append_json_escaped(out, text.substr(copied, static_cast<size_t>(begin) - copied));
        for (int64_t k = begin; k < i; ++k) {
            out += "\\udc";
            out += kHex[s[k] >> 4];
            out += kHex[s[k] & 15];
        }
        copied = static_cast<size_t>(i);
    }
    append_json_escaped(out, text.substr(copied));
}

}  // namespace thelib::json_bytes
