#pragma once
// Names on Linux are bytes, and not every name is UTF-8. Such bytes travel in
// JSON text as lone low surrogates, "\udc80" to "\udcff", one escape per byte.
// The page's scripts keep such strings as they are and write them back with
// the same escapes, so a path handed out comes back as the same bytes. A real
// surrogate pair keeps meaning its character, and a lone "\udc00" to "\udc7f"
// stands for no byte: the reader refuses it like any other lone surrogate.
#include <optional>
#include <string>
#include <string_view>

namespace thelib::json_bytes {

// The JSON text with each lone "\udcXX" (XX from 80 to ff) put in a form the
// JSON reader accepts, which restore_bytes turns back into the byte; nullopt
// when the text holds no such escape and reads as it is.
std::optional<std::string> mark_byte_escapes(std::string_view json_text);

// Turns what mark_byte_escapes put in a string that was read back into the
// bytes it stands for. Only for strings read from marked text.
void restore_bytes(std::string& text);

// Whether restore_bytes has anything to do in the string.
bool has_marks(std::string_view text);

// Appends the inside of a JSON string: well-formed UTF-8 escaped as the JSON
// writer escapes it, each other byte as "\udcXX".
void append_escaped(std::string& out, std::string_view text);

}  // namespace thelib::json_bytes
