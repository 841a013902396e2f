#include "thelib/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace thelib {

namespace {

// Length of the well-formed sequence at `i`, or 0; `prefix` receives how many
// bytes form the longest start of a well-formed sequence (at least 1).
size_t sequence_at(const unsigned char* s, size_t n, size_t i, size_t& prefix) {
    unsigned char c = s[i];
    prefix = 1;
    if (c < 0x80) return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= n) return 0;
        unsigned char b = s[i + k];
        bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return 0;
        prefix = k + 1;
    }
    return len;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `pos` of valid UTF-8 text and its length in bytes.
char32_t code_point_at(const std::string& text, size_t pos, size_t& length) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    if (lead < 0xF0) {
        length = 3;
        return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
    length = 4;
    return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// Start of the code point that ends just before `end`.
size_t code_point_start_before(const std::string& text, size_t end) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t prefix = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = sequence_at(s, text.size(), i, prefix);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size() + 8);
    size_t prefix = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = sequence_at(s, text.size(), i, prefix);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += prefix;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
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
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        if (!is_white_space(code_point_at(text, begin, length))) break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = code_point_start_before(text, end);
        size_t length = 0;
        if (!is_white_space(code_point_at(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace thelib
