#pragma once
// JSON as the system speaks it: objects keep their keys in byte order
// (nlohmann::json is map-backed), answers are compact, settings files use two
// blanks of indentation, and outside text is parsed with a nesting bound.
// Strings hold bytes: those that are not UTF-8 are written as the escapes
// "\udc80".."\udcff", one per byte, and read back as the bytes (see
// thelib/json_bytes.hpp), so a name that is not text comes back unchanged.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "thelib/json_fwd.hpp"

namespace thelib {

inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON value of any kind; blanks may follow it, nothing else.
// Nesting deeper than kMaxJsonDepth levels is refused. The error carries the
// reader's message.
Result<Json> parse_json(std::string_view text);

// Compact text; never throws.
std::string to_json_text(const Json& value);

// Appends the JSON text of one string, as to_json_text writes it: for answers
// written piece by piece instead of as a tree of nodes. Any bytes.
void append_json_string(std::string& out, std::string_view text);

// Appends valid UTF-8 as the inside of a JSON string, escaped exactly as the
// JSON writer escapes it (short escapes, \u00xx for other control bytes).
void append_json_escaped(std::string& out, std::string_view text);

// Two-space indentation, no line feed at the end.
std::string to_pretty_json_text(const Json& value);

// The debugging notation of log records: Null, Bool(true), Number(1),
// String("text"), Array [..], Object {"key": ..}.
std::string debug_notation(const Json& value);

// A text in double quotes with backslashes, quotes and control characters
// escaped by a backslash (the debug form of a text).
std::string debug_quote(std::string_view text);

}  // namespace thelib
