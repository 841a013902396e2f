/*
 * Builds small font files in memory, some then damaged byte by byte, and checks which name records
 * the reader returns for them. Fixture helpers assemble a name table, wrap it in a font or a
 * collection, and the bytes go through names_of, which turns the outcome into one string. Tables
 * of input and expected string can therefore cover successes and failures alike. The last test
 * reads a real font through a file descriptor instead, and is skipped where that font is not
 * installed.
 */
#include "thelib/font_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "font_fixture.hpp"

namespace {

using namespace fontfixture;
using thelib::font_names::FontError;
using thelib::font_names::NameRecord;

// "platform/encoding/language/name_id=text" per record, or "!" and the failure.
std::string show(const thelib::font_names::FontResult<std::vector<NameRecord>>& result) {
    // The "!" keeps a failure apart from a success without records, which shows as an empty
    // string.
    if (!result) return "!" + result.error().message;
    std::string out;
    for (const auto& r : *result) {
        if (!out.empty()) out += " ";
        out += std::to_string(r.platform_id) + "/" + std::to_string(r.encoding_id) + "/" +
               std::to_string(r.language_id) + "/" + std::to_string(r.name_id) + "=" + r.name;
    }
    return out;
}

std::string names_of(const std::string& font) { return show(thelib::font_names::read_name_records(font)); }

TEST(FontNames, RecordsDecodedInTableOrder) {
    // Four bytes of UTF-16 plus one stray byte: the half unit at the end is dropped and "Ab"
    // remains.
    std::string odd = utf16("Ab") + "C";
    std::string pair;  // U+1F600 as a surrogate pair, then "x"
    put16(pair, 0xD83D);
    put16(pair, 0xDE00);
    put16(pair, 'x');
    // A low surrogate with no high one before it. The record stays in the list, but its whole name
    // becomes empty, the valid "a" included.
    std::string lone;
    put16(lone, 'a');
    put16(lone, 0xDC00);
    struct Case {
        std::vector<Record> records;
        std::string want;
    };
    // Records whose text is not decoded are still listed, with an empty name: platform 1, platform
    // 4, and platform 3 with encoding 10. The platform 5 record is left out altogether.
    const Case cases[] = {
        {{windows(1, "Fam"), windows(4, "Fam Bold"), {1, 0, 0, 1, "Mac"}},
         "3/1/1033/1=Fam 3/1/1033/4=Fam Bold 1/0/0/1="},
        {{{0, 3, 0, 4, utf16("Uni")}, {3, 0, 1033, 4, utf16("Sym")}, {3, 10, 1033, 4, utf16("Full")}},
         "0/3/0/4=Uni 3/0/1033/4=Sym 3/10/1033/4="},
        {{{4, 0, 0, 1, utf16("four")}, {5, 1, 0, 1, utf16("five")}, windows(1, "kept")}, "4/0/0/1= 3/1/1033/1=kept"},
        {{windows(1, ""), {3, 1, 1033, 1, odd}}, "3/1/1033/1= 3/1/1033/1=Ab"},
        {{{3, 1, 1033, 4, pair}, {3, 1, 1033, 4, lone}}, "3/1/1033/4=\xF0\x9F\x98\x80x 3/1/1033/4="},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(names_of(font(c.records)), c.want) << c.want;
}

TEST(FontNames, RecordWhoseTextLeavesTheStorageIsLeftOut) {
    std::string table = name_table({windows(1, "First"), windows(4, "Second")});
    // The table has a 6-byte header and 12-byte records with the length at byte 8, so this is the
    // high byte of the second length, now at least 0x7F00 or 32512.
    table[6 + 12 + 8] = 0x7F;  // the second record's length now runs past the table
    EXPECT_EQ(names_of(face({{"name", table}})), "3/1/1033/1=First");
    table = name_table({windows(1, "First")});
    table[5] = static_cast<char>(0xF0);  // storage offset past the table's end
    EXPECT_EQ(names_of(face({{"name", table}})), "");
}

TEST(FontNames, CollectionsAndSfntVersions) {
    Tables first = {{"head", std::string(54, '\0')}, {"name", name_table({windows(4, "First Face")})}};
    Tables second = {{"name", name_table({windows(4, "Second Face")})}};
    // For a collection, the names come from its first font.
    EXPECT_EQ(names_of(collection({first, second})), "3/1/1033/4=First Face");
    EXPECT_EQ(names_of(face({{"name", name_table({windows(4, "CFF")})}}, 0, 0x4F54544F)), "3/1/1033/4=CFF");  // OTTO
    EXPECT_EQ(names_of(face({{"head", std::string(54, '\0')}})), "");  // no name table
    EXPECT_EQ(names_of(face({{"name", ""}})), "");                     // an empty one
}

TEST(FontNames, DamagedFontsFailWithoutReadingOutside) {
    std::string good = font({windows(1, "Fam"), windows(4, "Full")});
    std::string truncated_records = name_table({windows(1, "A"), windows(4, "B")});
    // Forty records would need 6 + 40 * 12 = 486 bytes.
    truncated_records[3] = 40;  // forty records claimed in a table that holds two
    std::string offset_past_end = good;
    offset_past_end[12 + 8] = 0x7F;  // the name table's offset
    std::string length_past_end = good;
    // This is the high byte of a four-byte length, which becomes at least 16777216.
    length_past_end[12 + 12] = 0x01;  // the name table's length
    // One 16-byte directory entry follows the 12-byte header, while the count set below asks for
    // nine entries, or 144 bytes.
    std::string many_tables = good.substr(0, 12 + 16);
    many_tables[5] = 9;
    std::string empty_collection = collection({});
    std::string collection_past_end = collection({{{"name", name_table({})}}});
    // The first font's offset follows the 12-byte collection header, and this is its high byte.
    collection_past_end[12] = 0x7F;
    struct Case {
        std::string font;
        const char* want;
    };
    // The "ttcf" row gives its length because the text contains zero bytes, which would otherwise
    // end it early.
    const Case cases[] = {
        {face({{"name", truncated_records}}), "!the name table is truncated"},
        {face({{"name", std::string(3, '\0')}}), "!the name table is truncated"},
        {offset_past_end, "!the name table lies outside the file"},
        {length_past_end, "!the name table lies outside the file"},
        {many_tables, "!the table directory is truncated"},
        {"Just some text in a .ttf file\n", "!not a TrueType or OpenType font"},
        {"ab", "!the file is too short for a font"},
        {"", "!the file is too short for a font"},
        {good.substr(0, 10), "!the font's offset table is truncated"},
        {empty_collection, "!the collection holds no font"},
        {std::string("ttcf\0\1\0\0", 8), "!the collection header is truncated"},
        {collection_past_end, "!the font's offset table is truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(names_of(c.font), c.want) << c.want;
}

TEST(FontNames, ReadsAnInstalledFontFromItsFile) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto records = thelib::font_names::read_name_records_from_fd(fd);
    ::close(fd);
    // The descriptor is already closed here, so a failed assertion, which leaves the test at once,
    // does not leak it.
    ASSERT_TRUE(records) << records.error().message;
    bool found = false;
    for (const auto& r : *records)
        found |= r.platform_id == 3 && r.language_id == 1033 && r.name_id == 4 && r.name == "DejaVu Sans";
    EXPECT_TRUE(found) << show(records);
}

}  // namespace
