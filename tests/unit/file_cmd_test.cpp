/*
 * Runs the commands that read, write, copy, rename, name and hash files against real files in a
 * temporary folder. The tests are largely tables: a row's parameters go to a command, and the
 * result is flattened into one string in which a leading "!" marks an error, so success and
 * failure share one comparison. Some calls pass through commands::route or app::action_call to
 * check command names and the final JSON text. The last test reads a FIFO and a device, so it runs
 * its calls on a separate thread with a time limit, because a blocked open would hang the whole
 * run.
 */
#include "commands/file_cmd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "app/actions.hpp"
#include "commands/command_router.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using commands::CommandResult;
using thelib::Json;
using bwtest::TempDir;

// The answer text, or "!" and the error.
std::string answer(base::Result<CommandResult> result) {
    return result ? result->to_json_text() : "!" + result.error().message;
}

// Gives the content alone, as JSON text. When a result carries content_json, that text is taken as
// it stands and content is not looked at; otherwise content is serialized here. Text therefore
// keeps its JSON quotes, which is why the tables expect R"("")" for an empty file.
std::string content_of(base::Result<CommandResult> result) {
    if (!result) return "!" + result.error().message;
    return result->content_json ? *result->content_json : thelib::to_json_text(result->content);
}

// GoogleTest builds a new fixture for each test, so files never leak from one test to the next.
// The rows of a table do share one folder.
class FileCommands : public ::testing::Test {
protected:
    TempDir tmp;
    std::string at(const std::string& name) const { return (tmp / name).string(); }
};

TEST_F(FileCommands, ReadInEachFormat) {
    // The explicit length 4 keeps the NUL byte; without it the string would end after two bytes.
    // The 0xff makes the file invalid as UTF-8, so "text" must fail on it while "bytes" and
    // "base64" succeed.
    bwtest::write_file(at("hi.bin"), std::string("h\xff\0i", 4));
    bwtest::write_file(at("text.txt"), "grüße\n");
    bwtest::write_file(at("empty"), "");
    fs::create_symlink(at("text.txt"), at("link"));
    struct Case {
        std::string path;
        Json format;  // null: absent
        std::string want;
    };
    const Case cases[] = {
        {at("hi.bin"), "bytes", "[104,255,0,105]"},
        {at("hi.bin"), "base64", R"("aP8AaQ==")"},
        {at("hi.bin"), "text", "!stream did not contain valid UTF-8"},
        {at("text.txt"), nullptr, R"("grüße\n")"},
        {at("link"), "text", R"("grüße\n")"},
        {at("empty"), "text", R"("")"},
        {at("empty"), "base64", R"("")"},
        {at("empty"), "bytes", "[]"},
        {at("hi.bin"), "TEXT", "!Invalid format: 'TEXT'. Must be 'text', 'base64' or 'bytes'"},
    };
    for (const auto& c : cases) {
        Json params = {{"input_file", c.path}};
        // A null row leaves the key out altogether, because an explicit null is an error of its
        // own, as the check after the loop shows.
        if (!c.format.is_null()) params["format"] = c.format;
        EXPECT_EQ(content_of(commands::file_read(params)), c.want) << c.path << " " << c.format;
    }
    // "input_path" is accepted in place of "input_file". The file is readable text, so the error
    // can come from the null format alone.
    EXPECT_EQ(content_of(commands::file_read({{"input_path", at("text.txt")}, {"format", nullptr}})),
              "!format must be a string");
}

// The text answer is checked and escaped block by block (blocks of 768 KiB):
// sequences cut by a block's end, escapes and invalid bytes anywhere.
TEST_F(FileCommands, ReadTextAcrossBlockBoundaries) {
    // 3 << 18 is 786,432 bytes, or 768 KiB. The boundary rows only test a boundary while this
    // equals the reader's block size, so the two have to change together.
    constexpr size_t kBlock = 3 << 18;
    // One byte short of a block, so whatever follows the padding has its first byte in the first
    // block and the rest in the second.
    const std::string pad(kBlock - 1, 'a');
    struct Case {
        std::string content;
        bool valid;
    };
    // With pad.substr(1) the padding is two bytes short, so f0 9f close the first block and 98 80
    // open the next. In the "\xc3(" row the lead byte ends one block and the next starts with
    // something that cannot continue it. The last row has the shape of a 3-byte sequence but would
    // encode U+D800, which UTF-8 forbids.
    const Case cases[] = {
        {pad + "\xc3\xa9 end", true},                    // 2-byte sequence across the boundary
        {pad.substr(1) + "\xf0\x9f\x98\x80 end", true},  // 4-byte one, cut after its second byte
        {pad + "\"\\\x01\x1f\x7f\t\n\r\b\f", true},      // every escape, at the boundary
        {std::string(kBlock * 2, '\n'), true},
        {pad + "\xc3", false},   // ends inside a sequence
        {pad + "\xc3(", false},  // cut short across the boundary
        {pad + "\xff" + pad, false},
        {"\xed\xa0\x80", false},  // a surrogate
    };
    for (const auto& c : cases) {
        bwtest::write_file(at("t.txt"), c.content);
        // The JSON library's own dump is the reference, so the blockwise escaping has to match it
        // byte for byte.
        std::string want = c.valid ? Json(c.content).dump() : "!stream did not contain valid UTF-8";
        EXPECT_EQ(content_of(commands::file_read({{"input_file", at("t.txt")}})), want)
            << c.content.substr(kBlock - 8, 16);
    }
}

// Past the limit the README states, no format reads the file.
TEST_F(FileCommands, ReadRefusesFilesPastTheLimit) {
    bwtest::write_file(at("huge"), "");
    // 512 << 20 is 536,870,912, and the extra byte makes this the smallest size past the limit.
    fs::resize_file(at("huge"), (size_t{512} << 20) + 1);  // sparse: takes no room
    for (const char* format : {"text", "base64", "bytes"})
        EXPECT_EQ(content_of(commands::file_read({{"input_file", at("huge")}, {"format", format}})),
                  "!File too large to read: '" + at("huge") + "' (the limit is 512 MiB)")
            << format;
}

// The format is invalid in each row, so getting "File not found" shows that the path is examined
// first. A folder, a missing name and a link without a target all give the same message.
TEST_F(FileCommands, ReadRefusesWhatIsNotAFileBeforeLookingAtTheFormat) {
    fs::create_symlink(at("nowhere"), at("dangling"));
    for (const auto& path : {tmp.path().string(), at("missing"), at("dangling")}) {
        EXPECT_EQ(content_of(commands::file_read({{"input_file", path}, {"format", "nonsense"}})),
                  "!File not found: '" + path + "'");
    }
    EXPECT_EQ(content_of(commands::file_read(Json::object())), "!Missing parameter: input_file");
}

TEST_F(FileCommands, ReadAnswerIsWrittenWholeThroughActionCall) {
    bwtest::write_file(at("b"), "\x01\x02");
    // Here the parameters go in as JSON text and the answer comes back as text, so the whole
    // envelope is compared, including the order of its keys.
    auto text = app::action_call("file.read", thelib::to_json_text(Json{{"input_file", at("b")}, {"format", "bytes"}}));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"content":[1,2],"message":"","output_paths":[],"status":"ok"})");
    // The same kind of answer taken as a Json value rather than as text must hold the content too.
    auto parsed = commands::file_read({{"input_file", at("b")}, {"format", "base64"}});
    EXPECT_EQ(parsed->to_json()["content"], "AQI=");
}

TEST_F(FileCommands, WriteFormatsAndFailures) {
    // Non-negative integers keep their low eight bits: 256 gives 0x00, 300 gives 300 - 256 = 44 =
    // 0x2c, and 18446744073709551615 gives 0xff. The other elements become 0, namely negative
    // numbers, fractions, strings, null, 1e2 (a whole value, but written as a floating-point
    // number) and the integer too large for 64 bits. No element is dropped, so 11 elements make 11
    // bytes.
    Json bytes = Json::parse(R"([1, 255, 256, 300, -1, 2.5, "7", null, 1e2, 18446744073709551615, 18446744073709551616])");
    EXPECT_EQ(answer(commands::file_write({{"output_file", at("b.bin")}, {"format", "bytes"}, {"content", bytes}})),
              R"({"content":true,"message":"","output_paths":[")" + at("b.bin") + R"("],"status":"ok"})");
    EXPECT_EQ(bwtest::read_file(at("b.bin")), std::string("\x01\xff\x00\x2c\x00\x00\x00\x00\x00\xff\x00", 11));

    // The old content is longer than the new one, so a write that did not truncate would leave its
    // tail behind "short".
    bwtest::write_file(at("long.txt"), "a much longer old content");
    ASSERT_TRUE(commands::file_write({{"output_path", at("long.txt")}, {"content", "short"}}));
    EXPECT_EQ(bwtest::read_file(at("long.txt")), "short");
    ASSERT_TRUE(commands::file_write({{"output_file", at("new/deep/x.b64")}, {"format", "base64"}, {"content", "aGk="}}));
    EXPECT_EQ(bwtest::read_file(at("new/deep/x.b64")), "hi");

    struct Case {
        Json params;
        std::string want;
    };
    // The rows also fix the order of the checks. A missing "content" is reported before any folder
    // is made, while a wrong format name is noticed only after the parent folder exists. In the
    // row with "aGk=\n" the symbol 10 is the newline, at offset 4 just past the padding.
    const Case cases[] = {
        {{{"output_file", at("none/a")}}, "!content is required"},
        {{{"output_file", at("fmt/a")}, {"format", 3}, {"content", "x"}}, "!format must be a string"},
        {{{"output_file", at("odd/a")}, {"format", "Text"}, {"content", "x"}},
         "!Invalid format: 'Text'. Must be 'text', 'base64' or 'bytes'"},
        {{{"output_file", at("t")}, {"content", nullptr}}, "!content must be a string"},
        {{{"output_file", at("t")}, {"format", "bytes"}, {"content", "abc"}}, "!content must be an array"},
        {{{"output_file", at("t")}, {"format", "base64"}, {"content", "aGk"}}, "!Invalid padding"},
        {{{"output_file", at("t")}, {"format", "base64"}, {"content", "aGk=\n"}}, "!Invalid symbol 10, offset 4."},
        {{{"output_file", "/"}, {"content", "x"}}, "!Failed to get parent dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(commands::file_write(c.params)), c.want) << c.params;
    // Four rows aim at "t" and fail on their content, so a rejected content must not leave an
    // empty file behind.
    EXPECT_FALSE(fs::exists(at("t")));
    EXPECT_FALSE(fs::exists(at("none")));  // nothing made before "content" was found
    EXPECT_TRUE(fs::is_directory(at("odd")));  // folders come before the format's name is checked
}

TEST_F(FileCommands, CopyAndRename) {
    bwtest::write_file(at("a.txt"), "A");
    bwtest::write_file(at("b.txt"), "old B");
    auto copied = commands::file_copy({{"input_file", at("a.txt")}, {"output_path", at("b.txt")}});
    EXPECT_EQ(answer(copied), R"({"content":true,"message":"","output_paths":[")" + at("b.txt") + R"("],"status":"ok"})");
    EXPECT_EQ(bwtest::read_file(at("b.txt")), "A");
    ASSERT_TRUE(commands::file_copy({{"input_file", at("a.txt")}, {"output_file", at("new/dir/c.txt")}}));
    EXPECT_EQ(bwtest::read_file(at("new/dir/c.txt")), "A");
    // Opening a file for writing with truncation empties it before it can be read, so a copy onto
    // itself has to be refused up front. The content check that follows shows the source survived.
    EXPECT_EQ(answer(commands::file_copy({{"input_file", at("a.txt")}, {"output_file", at("a.txt")}})),
              "!the source and the destination are the same file");
    EXPECT_EQ(bwtest::read_file(at("a.txt")), "A");
    EXPECT_EQ(answer(commands::file_copy({{"output_file", at("x")}})), "!Missing parameter: input_file");
    EXPECT_EQ(answer(commands::file_copy({{"input_file", at("a.txt")}})), "!Missing parameter: output_file");

    // Both names must reach a working rename. The source is written again for each, since the
    // previous round moved it away, and its content is the command name, so a leftover from the
    // other round cannot pass.
    for (const char* name : {"file.rename", "path.rename"}) {
        bwtest::write_file(at("from"), name);
        auto moved = commands::route(name, {{"input_file", at("from")}, {"output_file", at("to/") + name}});
        EXPECT_EQ(answer(moved),
                  R"({"content":true,"message":"","output_paths":[")" + at("to/") + name + R"("],"status":"ok"})");
        EXPECT_EQ(bwtest::read_file(at("to/") + name), name);
        EXPECT_FALSE(fs::exists(at("from")));
    }
}

TEST_F(FileCommands, NameAndExtension) {
    // The answers follow from the path text; the test creates none of these paths. A trailing "/"
    // or "/." is ignored, a backslash is an ordinary character, and the root and ".." have no name
    // to give.
    const std::pair<const char*, const char*> names[] = {
        {"/data/report.pdf", "report.pdf"}, {"/data/", "data"}, {"/data/.", "data"}, {"a\\b.txt", "a\\b.txt"},
        {"/", "!Invalid file name"},        {"/data/..", "!Invalid file name"},
    };
    for (auto [path, want] : names) {
        std::string expected = want[0] == '!' ? want : thelib::to_json_text(want);
        EXPECT_EQ(content_of(commands::file_get_name({{"input_file", path}})), expected) << path;
    }
    // The extension is what follows the last dot, in its original case. A name whose only dot
    // comes first has none, and a trailing dot gives an empty one; neither is an error.
    const std::pair<const char*, const char*> exts[] = {
        {"archive.tar.gz", "gz"}, {"photo.JPG", "JPG"}, {"README", ""}, {"/data/.gitignore", ""}, {"name.", ""},
    };
    for (auto [path, want] : exts)
        EXPECT_EQ(commands::file_get_extension({{"input_path", path}})->content, want) << path;
}

TEST_F(FileCommands, HashTypesAndErrors) {
    bwtest::write_file(at("empty"), "");
    bwtest::write_file(at("abc"), "abc");
    struct Case {
        std::string path;
        Json type;  // null: absent
        std::string want;
    };
    // The first row leaves the type out and gets an MD5 digest. The rows on a missing file that
    // still answer with a hash type error show that the type is checked before the file is opened,
    // and "SHA256" shows that type names are case-sensitive.
    const Case cases[] = {
        {at("empty"), nullptr, "\"d41d8cd98f00b204e9800998ecf8427e\""},
        {at("abc"), "sha1", "\"a9993e364706816aba3e25717850c26c9cd0d89d\""},
        {at("abc"), "sha256", "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""},
        {at("missing"), "SHA256", "!Invalid hash type: 'SHA256'"},
        {at("missing"), 256, "!hash_type must be a string"},
        {at("missing"), "md5", "!No such file or directory"},
        {tmp.path().string(), "sha512", "!Is a directory"},
    };
    for (const auto& c : cases) {
        Json params = {{"input_file", c.path}};
        if (!c.type.is_null()) params["hash_type"] = c.type;
        EXPECT_EQ(content_of(commands::file_hash(params)), c.want) << c.type;
    }
    auto sha512 = commands::file_hash({{"input_file", at("abc")}, {"hash_type", "sha512"}});
    // 512 bits in hex, at four bits a digit, make 128 characters.
    EXPECT_EQ(sha512->content.get<std::string>().size(), 128u);
}

}  // namespace

namespace {

// Runs a call on its own thread and waits at most `limit`; a call still
// blocked then (in the open of a FIFO, say) answers "!timed out" and is
// released by opening the FIFO's other end.
std::string answer_within(std::chrono::seconds limit, const std::string& fifo,
                          const std::function<base::Result<CommandResult>()>& call) {
    // Shared, because the thread may outlive this function: after a timeout it still sets the
    // value, and a promise on this stack would be gone by then.
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = done->get_future();
    // Detached, since a join would wait exactly as long as the blocked call.
    std::thread([done, call] { done->set_value(content_of(call())); }).detach();
    if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
    // O_NONBLOCK keeps this open from blocking in turn: with no reader on the FIFO it fails at
    // once. With a reader waiting it succeeds, which lets the reader's open return, and the close
    // then gives that reader end of file.
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    return "!timed out";
}

TEST_F(FileCommands, ContentReadersRefuseWhatIsNotARegularFile) {
    const std::string fifo = at("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* command;
        Json params;
        std::string want;
    };
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero never ends, so both
    // have to be refused by file type instead of by trying to read. file.read reports them with
    // its own "File not found" wording.
    const Case cases[] = {
        {"file.hash", {{"input_file", fifo}}, "!Not a regular file: " + fifo},
        {"file.copy", {{"input_file", fifo}, {"output_file", at("copy")}}, "!Not a regular file: " + fifo},
        {"file.exif.get", {{"input_file", fifo}, {"tags", {"DateTimeOriginal"}}}, "!Not a regular file: " + fifo},
        {"file.read", {{"input_file", fifo}}, "!File not found: '" + fifo + "'"},
        {"file.hash", {{"input_file", "/dev/zero"}}, "!Not a regular file: /dev/zero"},
    };
    for (const auto& c : cases) {
        auto call = [&c] { return commands::route(c.command, c.params); };
        EXPECT_EQ(answer_within(std::chrono::seconds(5), fifo, call), c.want) << c.command;
    }
    // The refused copy must not have created its destination, and the FIFO itself must still be in
    // place.
    EXPECT_FALSE(fs::exists(at("copy")));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
