/*
 * Reads and writes JSON through nlohmann::json in such a way that string bytes which are not UTF-8
 * survive both directions. Reading first bounds the nesting, then turns byte escapes into marks
 * the library accepts, parses, and puts the bytes back throughout the tree. Writing tries the
 * library's writer first and falls back to a writer of its own when a string is not valid UTF-8.
 * The debug notation is a separate walk over the same tree. The functions share no mutable state.
 */
#include "thelib/json.hpp"

#include <fmt/format.h>

#include "thelib/json_bytes.hpp"

namespace thelib {
namespace {

// Whether arrays and objects in `text` nest more than `limit` levels deep,
// counted outside strings. Counted before parsing because the library's
// parser with a callback looks through the enclosing array at the end of
// every object, which made an array of many objects quadratic (400,000 took
// 87 s against 0.25 s without the callback).
bool nests_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so a \" does not end the string and brackets after it
            // still count as text.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            // With a limit of 128, 128 open brackets pass and the 129th ends the scan. Closers are
            // not matched by kind, and depth may fall below zero; the parser refuses such text at
            // the wrong closer anyway.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') --depth;
    }
    return false;
}

// Restores the bytes of the strings, keys included, of a value read from
// marked text.
void restore_parsed(Json& value) {
    // The recursion is bounded because parse_json has already refused text nested deeper than
    // kMaxJsonDepth.
    if (value.is_string()) {
        json_bytes::restore_bytes(value.get_ref<std::string&>());
        return;
    }
    if (value.is_array()) {
        for (auto& item : value) restore_parsed(item);
        return;
    }
    if (!value.is_object()) return;
    auto& members = value.get_ref<Json::object_t&>();
    bool any = false;
    for (auto& [key, item] : members) {
        // Values are restored in place whatever the keys look like; the flag only decides whether
        // the map must be rebuilt.
        restore_parsed(item);
        any = any || json_bytes::has_marks(key);
    }
    // Keys of a map cannot be changed in place, so a rebuild is needed, but only for objects with
    // a marked key.
    if (!any) return;
    Json::object_t restored;
    for (auto& [key, item] : members) {
        std::string name = key;
        json_bytes::restore_bytes(name);
        restored.insert_or_assign(std::move(name), std::move(item));
    }
    // Replaced only after the loop, which still walks the old map.
    members = std::move(restored);
}

// The writer for values whose strings hold bytes that are not UTF-8, which
// the library's writer cannot write; with indent < 0 compact, else indented
// as the library indents.
void append_value(std::string& out, const Json& value, int indent, int level) {
    // Does nothing in compact form. With indent 2 and depth 3 it writes a line feed and six
    // blanks.
    auto newline = [&](int depth) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
    };
    switch (value.type()) {
        case Json::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); return;
        case Json::value_t::array: {
            // Empty containers stay on one line even when indenting, as the library writes them.
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ',';
                first = false;
                newline(level + 1);
                append_value(out, item, indent, level + 1);
            }
            // The closing bracket goes back to the container's own level, one less than its items.
            newline(level);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ',';
                first = false;
                newline(level + 1);
                append_json_string(out, key);
                out += indent < 0 ? ":" : ": ";
                append_value(out, item, indent, level + 1);
            }
            newline(level);
            out += '}';
            return;
        }
        // Numbers, booleans and null hold no text, so the library's writer cannot meet invalid
        // UTF-8 in them.
        default: out += value.dump(); return;
    }
}

std::string write_json(const Json& value, int indent) {
    try {
        // The strict handler makes the library throw on invalid UTF-8 instead of replacing or
        // dropping bytes, and that exception is what selects the fallback.
        return value.dump(indent, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error&) {
        // Only invalid UTF-8 in a string stops the library's writer.
        std::string out;
        // Starts again from the root with an empty string; nothing of the library's broken-off
        // attempt is kept.
        append_value(out, value, indent, 0);
        return out;
    }
}

void append_debug(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: out += "Null"; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "Bool(true)" : "Bool(false)"; return;
        case Json::value_t::string:
            out += "String(";
            // Strings and keys go through debug_quote, not the JSON escaper, so this output is for
            // reading and is not JSON.
            out += debug_quote(value.get_ref<const std::string&>());
            out += ')';
            return;
        case Json::value_t::array: {
            out += "Array [";
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ", ";
                first = false;
                append_debug(out, item);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += "Object {";
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += debug_quote(key);
                out += ": ";
                append_debug(out, item);
            }
            out += '}';
            return;
        }
        // All number kinds arrive here and are told apart only by their text, such as Number(1)
        // and Number(1.5).
        default:
            out += "Number(";
            out += value.dump();
            out += ')';
            return;
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    // Must come before parsing and restoring, as restore_parsed and the writers recurse once per
    // level.
    if (nests_deeper_than(text, kMaxJsonDepth))
        return fail(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
    // Declared outside the try block because text is pointed at this string and the parser reads
    // from it.
    const std::optional<std::string> marked = json_bytes::mark_byte_escapes(text);
    if (marked) text = *marked;
    try {
        Json value = Json::parse(text.begin(), text.end());
        // Only marked text may be restored. In untouched text the mark character is ordinary
        // content, and restoring could change it.
        if (marked) restore_parsed(value);
        return value;
    } catch (const Json::exception& e) {
        // Parse errors leave as a failed Result, not as an exception.
        return fail(e.what());
    }
}

std::string to_json_text(const Json& value) { return write_json(value, -1); }

// Appends valid UTF-8 as the inside of a JSON string, escaped exactly as the
// JSON writer escapes it (short escapes, \u00xx for other control bytes).
void append_json_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and above pass too, so multi-byte characters are copied whole.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Copies the plain stretch before the special byte in one go. For a"b this appends a, then
        // the escaped quote, and b follows with the final append.
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    // When the last byte was escaped, run equals the size and this appends nothing.
    out.append(text.substr(run));
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    json_bytes::append_escaped(out, text);
    out += '"';
}

std::string to_pretty_json_text(const Json& value) { return write_json(value, 2); }

std::string debug_notation(const Json& value) {
    std::string out;
    append_debug(out, value);
    return out;
}

std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Unsigned, so that bytes of 0x80 and above do not turn negative and count as control
    // characters below.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace thelib
