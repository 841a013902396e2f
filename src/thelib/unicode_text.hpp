#pragma once
// Unicode facts about UTF-8 texts that path and text code share (ICU underneath).
#include <string>
#include <string_view>

namespace thelib {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF). Linux names are bytes, so a name may fail this.
bool is_valid_utf8(std::string_view text);

// The text with each ill-formed part replaced by U+FFFD: one replacement for
// the longest start of a well-formed sequence, else one for each stray byte.
std::string to_utf8_lossy(std::string_view text);

// The text with each byte that is not part of a well-formed sequence replaced
// by U+FFFD.
std::string to_utf8_replacing_bytes(std::string_view text);

// The Unicode lower-case mapping, independent of the locale (final sigma
// included). Ill-formed input is answered unchanged.
std::string to_lower_unicode(std::string_view text);

// The trim of every Unicode White_Space character from both ends of valid UTF-8.
std::string trim_unicode_whitespace(const std::string& text);

}  // namespace thelib
