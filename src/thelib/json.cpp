#include "thelib/json.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace thelib {
namespace {

struct TooDeep {};

void append_debug(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: out += "Null"; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "Bool(true)" : "Bool(false)"; return;
        case Json::value_t::string:
            out += "String(";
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
        default:
            out += "Number(";
            out += value.dump();
            out += ')';
            return;
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    Json::parser_callback_t bound = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), bound);
    } catch (const TooDeep&) {
        return fail(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
}

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends valid UTF-8 as the inside of a JSON string, escaped exactly as the
// JSON writer escapes it (short escapes, \u00xx for other control bytes).
void append_json_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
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
    out.append(text.substr(run));
}

void append_json_string(std::string& out, std::string_view text) {
    // Text beyond ASCII goes through the library, which replaces invalid UTF-8.
    if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        out += to_json_text(Json(std::string(text)));
        return;
    }
    out += '"';
    append_json_escaped(out, text);
    out += '"';
}

std::string to_pretty_json_text(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string debug_notation(const Json& value) {
    std::string out;
    append_debug(out, value);
    return out;
}

std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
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
