#include "thelib/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace thelib {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Calls `part(begin, end, well_formed)` for each piece of the text in order: a
// well-formed sequence, or the longest start of one that is cut short or
// broken (a stray byte on its own), as ICU's decoder reads them.
template <class Part>
void for_each_part(std::string_view text, Part part) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < length;) {
        const int64_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU's decoding macro
        part(static_cast<size_t>(begin), static_cast<size_t>(i), c >= 0);
    }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    bool valid = true;
    for_each_part(text, [&](size_t, size_t, bool well_formed) { valid = valid && well_formed; });
    return valid;
}

std::string to_utf8_lossy(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for_each_part(text, [&](size_t begin, size_t end, bool well_formed) {
        if (well_formed) out.append(text.substr(begin, end - begin));
        else out.append(kReplacement);
    });
    return out;
}

std::string to_utf8_replacing_bytes(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for_each_part(text, [&](size_t begin, size_t end, bool well_formed) {
        if (well_formed) {
            out.append(text.substr(begin, end - begin));
            return;
        }
        for (size_t i = begin; i < end; ++i) out.append(kReplacement);
    });
    return out;
}

std::string to_lower_unicode(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    if (!is_valid_utf8(text)) return std::string(text);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string trim_unicode_whitespace(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = static_cast<int64_t>(text.size());
    int64_t begin = 0;
    while (begin < length) {
        int64_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU's decoding macro
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int64_t end = length;
    while (end > begin) {
        // The last character starts at most three trail bytes before the end.
        int64_t start = end - 1;
        while (start > begin && end - start < 4 && U8_IS_TRAIL(s[start])) --start;
        int64_t next = start;
        UChar32 c;
        U8_NEXT(s, next, end, c);  // NOLINT(bugprone-inc-dec-in-conditions): ICU's decoding macro
        if (next != end || c < 0 || !u_isUWhiteSpace(c)) break;
        end = start;
    }
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace thelib
