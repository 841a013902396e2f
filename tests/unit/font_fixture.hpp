#pragma once
// Small sfnt fonts built in memory for the name-table tests: an offset table,
// a table directory and the tables given, or a collection of such faces.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fontfixture {

struct Record {
    uint16_t platform = 3;
    uint16_t encoding = 1;
    uint16_t language = 1033;
    uint16_t name_id = 1;
    std::string bytes;  // the stored text as it is in the file
};

inline void put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

inline void put32(std::string& out, uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// ASCII text as UTF-16 big-endian.
inline std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) put16(out, static_cast<uint8_t>(c));
    return out;
}

inline Record windows(uint16_t name_id, const std::string& text, uint16_t language = 1033) {
    return {3, 1, language, name_id, utf16(text)};
}

// A format-0 name table holding the records' texts one after the other.
inline std::string name_table(const std::vector<Record>& records) {
    std::string out;
    put16(out, 0);
    put16(out, static_cast<uint32_t>(records.size()));
    put16(out, static_cast<uint32_t>(6 + 12 * records.size()));
    std::string storage;
    for (const auto& r : records) {
        put16(out, r.platform);
        put16(out, r.encoding);
        put16(out, r.language);
        put16(out, r.name_id);
        put16(out, static_cast<uint32_t>(r.bytes.size()));
        put16(out, static_cast<uint32_t>(storage.size()));
        storage += r.bytes;
    }
    return out + storage;
}

using Tables = std::vector<std::pair<std::string, std::string>>;  // tag, content

// One face whose table offsets count from `base` (its place in a collection).
inline std::string face(const Tables& tables, uint32_t base = 0, uint32_t version = 0x00010000) {
    std::string out;
    put32(out, version);
    put16(out, static_cast<uint32_t>(tables.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    uint32_t offset = static_cast<uint32_t>(base + 12 + 16 * tables.size());
    std::string data;
    for (const auto& [tag, content] : tables) {
        out += tag.substr(0, 4);
        put32(out, 0);
        put32(out, offset + static_cast<uint32_t>(data.size()));
        put32(out, static_cast<uint32_t>(content.size()));
        data += content;
    }
    return out + data;
}

inline std::string font(const std::vector<Record>& records) { return face({{"name", name_table(records)}}); }

// A "ttcf" collection of faces, each given by its tables.
inline std::string collection(const std::vector<Tables>& faces) {
    std::string out = "ttcf";
    put16(out, 1);
    put16(out, 0);
    put32(out, static_cast<uint32_t>(faces.size()));
    uint32_t base = static_cast<uint32_t>(12 + 4 * faces.size());
    std::string body;
    for (const auto& tables : faces) {
        put32(out, base + static_cast<uint32_t>(body.size()));
        body += face(tables, base + static_cast<uint32_t>(body.size()));
    }
    return out + body;
}

}  // namespace fontfixture
