/*
 * Tests cutting a file into numbered parts and joining them again, mostly by calling the two
 * commands directly on files in a temporary folder. Split writes name.001, name.002 and so on into
 * an output folder; join is given the .001 file and counts upwards until a number is missing.
 * Besides the bytes, the tests compare folder listings, because a failed or finished command must
 * leave no temporary file behind and must not damage an earlier output.
 */
#include "commands/file_binary_cmd.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fifo_call.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using bwtest::TempDir;
using commands::CommandResult;
using thelib::Json;

// The output paths, or "!" and the error.
std::string answer(const base::Result<CommandResult>& result) {
    if (!result) return "!" + result.error().message;
    return Json(result->output_paths).dump();
}

// Bytes that differ from one position to the next, so a misplaced part shows.
std::string pattern_bytes(size_t size) {
    std::string bytes(size, '\0');
    // The product alone repeats every 256 bytes, and i / 251 shifts it: position 0 holds 0 and
    // position 256 holds 1. Parts swapped or read from the wrong offset therefore do not compare
    // equal by chance.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// Names in the folder, sorted: shows a temporary file that stayed behind.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, and callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

class SplitJoin : public ::testing::Test {
protected:
    TempDir tmp;
    std::string at(const std::string& name) const { return tmp.at(name); }
};

TEST_F(SplitJoin, SplitCutsPartsOfTheChunkSize) {
    struct Case {
        const char* name;
        size_t size;
        Json chunk_size;  // null: absent
        std::vector<size_t> want_sizes;
        std::vector<std::string> want_names;
    };
    // Without a chunk size the parts are 1,048,576 bytes: 2,500,000 less two of those leaves
    // 402,848. A name without an extension gets two dots, as in README..001. A chunk size of 0 or
    // an empty source gives no parts, yet the command succeeds.
    const Case cases[] = {
        {"data.bin",
         2'500'000,
         nullptr,
         {1'048'576, 1'048'576, 402'848},
         {"data.bin.001", "data.bin.002", "data.bin.003"}},
        {"a.txt", 7'000, 3'000, {3'000, 3'000, 1'000}, {"a.txt.001", "a.txt.002", "a.txt.003"}},
        {"even.bin", 6'000, 3'000, {3'000, 3'000}, {"even.bin.001", "even.bin.002"}},
        {"README", 5, 2, {2, 2, 1}, {"README..001", "README..002", "README..003"}},
        {"archive.tar.gz", 4, 10, {4}, {"archive.tar.gz.001"}},
        {"zero.bin", 100, 0, {}, {}},
        {"empty.bin", 0, 10, {}, {}},
    };
    for (const auto& c : cases) {
        std::string source = tmp.write(c.name, pattern_bytes(c.size));
        std::string out = at(std::string("out-") + c.name + "/deeper");  // missing folders are made
        Json params = {{"input_file", source}, {"output_dir", out}};
        // Leaves the key out for a null row, because an explicit null is refused while an absent
        // key takes the default.
        if (!c.chunk_size.is_null()) params["chunk_size"] = c.chunk_size;
        auto result = commands::file_binary_split(params);
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        std::vector<std::string> want_paths;
        std::string joined;
        for (size_t i = 0; i < c.want_names.size(); ++i) {
            want_paths.push_back(out + "/" + c.want_names[i]);
            std::string part = bwtest::read_file(want_paths.back());
            EXPECT_EQ(part.size(), c.want_sizes[i]) << want_paths.back();
            joined += part;
        }
        EXPECT_EQ(result->output_paths, want_paths) << c.name;
        // A chunk size of 0 writes nothing although the source has 100 bytes, so there is no
        // content to compare.
        if (!want_paths.empty()) {
            EXPECT_EQ(joined, pattern_bytes(c.size)) << c.name;
        }
        // The listing throws if the folder does not exist, so this also requires the output folder
        // to be made when no part is written.
        EXPECT_EQ(names_in(out).size(), c.want_names.size()) << c.name;  // nothing else, no temporary file
        EXPECT_EQ(result->to_json_text(),
                  R"({"content":null,"message":"","output_paths":)" + Json(want_paths).dump() + R"(,"status":"ok"})");
    }
}

TEST_F(SplitJoin, SplitReplacesAnExistingPart) {
    std::string source = tmp.write("f.bin", "abcdef");
    // Longer than the new part, so old bytes left at the end would show.
    tmp.write("parts/f.bin.001", "old content that is longer");
    ASSERT_TRUE(commands::file_binary_split({{"input_path", source}, {"chunk_size", 4}, {"output_dir", at("parts")}}));
    EXPECT_EQ(bwtest::read_file(at("parts/f.bin.001")), "abcd");
    EXPECT_EQ(bwtest::read_file(at("parts/f.bin.002")), "ef");
}

TEST_F(SplitJoin, LinksAtOutputNamesAreReplacedNotWrittenThrough) {
    std::string elsewhere = tmp.write("elsewhere.txt", "untouched");
    std::string source = tmp.write("f.bin", "abcdef");
    fs::create_directory(at("parts"));
    // The link sits where the first part goes. Opening that name for writing would follow it and
    // change the file it points to; the part has to take the link's place instead.
    fs::create_symlink(elsewhere, at("parts/f.bin.001"));
    ASSERT_TRUE(commands::file_binary_split({{"input_file", source}, {"chunk_size", 4}, {"output_dir", at("parts")}}));
    EXPECT_FALSE(fs::is_symlink(at("parts/f.bin.001")));
    EXPECT_EQ(bwtest::read_file(at("parts/f.bin.001")), "abcd");

    // The same for the joined file. The check of `elsewhere` at the end covers both commands.
    fs::create_symlink(elsewhere, at("joined"));
    ASSERT_TRUE(commands::file_binary_join({{"input_file", at("parts/f.bin.001")}, {"output_file", at("joined")}}));
    EXPECT_FALSE(fs::is_symlink(at("joined")));
    EXPECT_EQ(bwtest::read_file(at("joined")), "abcdef");
    EXPECT_EQ(bwtest::read_file(elsewhere), "untouched");
}

TEST_F(SplitJoin, SplitRefusals) {
    std::string source = tmp.write("f.bin", "abc");
    fs::create_symlink(at("nowhere"), at("dangling"));
    fs::create_directory(at("folder"));
    struct Case {
        Json params;
        const char* want;
    };
    // The chunk size must be written as a whole, non-negative JSON number. 1048576.0 and 1e3 have
    // whole values but are parsed as floating point, so they are refused, as are text and an
    // explicit null. A link without a target and a folder both count as "Not a file".
    const Case cases[] = {
        {{{"input_file", source}, {"output_dir", at("o")}, {"chunk_size", 1.5}}, "!chunk_size must be an integer"},
        {{{"input_file", source}, {"output_dir", at("o")}, {"chunk_size", -1}}, "!chunk_size must be an integer"},
        {{{"input_file", source}, {"output_dir", at("o")}, {"chunk_size", "1024"}}, "!chunk_size must be an integer"},
        {{{"input_file", source}, {"output_dir", at("o")}, {"chunk_size", nullptr}}, "!chunk_size must be an integer"},
        {{{"input_file", source}, {"output_dir", at("o")}, {"chunk_size", Json::parse("1048576.0")}},
         "!chunk_size must be an integer"},
        {{{"input_file", source}, {"output_dir", at("o")}, {"chunk_size", Json::parse("1e3")}},
         "!chunk_size must be an integer"},
        {{{"input_file", source}, {"chunk_size", 1.5}}, "!chunk_size must be an integer"},  // read before output_dir
        {{{"input_file", source}}, "!Missing parameter: output_dir"},
        {{{"input_file", source}, {"output_dir", ""}}, "!Missing value for parameter: output_dir"},
        {{{"output_dir", at("o")}}, "!Missing parameter: input_file"},
        {{{"input_file", at("missing")}, {"output_dir", at("o")}}, "!Not a file"},
        {{{"input_file", at("dangling")}, {"output_dir", at("o")}}, "!Not a file"},
        {{{"input_file", at("folder")}, {"output_dir", at("o")}}, "!Not a file"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(commands::file_binary_split(c.params)), c.want) << c.params.dump();
    // The rows share this folder name, so its absence shows that no refused call got as far as
    // creating its output folder.
    EXPECT_FALSE(fs::exists(at("o")));
}

TEST_F(SplitJoin, TwelveHundredPartsJoinBackInNumberOrder) {
    // 11,993 bytes in chunks of 10 make 1199 full parts and a last one of 3 bytes.
    std::string bytes = pattern_bytes(1199 * 10 + 3);
    std::string source = tmp.write("big.dat", bytes);
    auto split = commands::file_binary_split({{"input_file", source}, {"chunk_size", 10}, {"output_dir", at("p")}});
    ASSERT_TRUE(split);
    ASSERT_EQ(split->output_paths.size(), 1200u);
    // Numbers are padded to three digits but may grow beyond them, so index 998 ends in .999 and
    // index 999 in .1000.
    EXPECT_EQ(split->output_paths[998], at("p/big.dat.999"));
    EXPECT_EQ(split->output_paths[999], at("p/big.dat.1000"));
    EXPECT_EQ(split->output_paths[1199], at("p/big.dat.1200"));

    // In text order .1000 comes before .101, so joining by sorted names would mix up the bytes.
    // Going by number gives back the source.
    auto joined = commands::file_binary_join({{"input_file", at("p/big.dat.001")}});
    ASSERT_TRUE(joined) << joined.error().message;
    EXPECT_EQ(joined->output_paths, std::vector<std::string>{at("p/big.dat")});
    EXPECT_EQ(bwtest::read_file(at("p/big.dat")), bytes);
}

TEST_F(SplitJoin, JoinStopsAtTheFirstMissingNumber) {
    tmp.write("d/data.bin.001", "one-");
    tmp.write("d/data.bin.002", "two-");
    tmp.write("d/data.bin.004", "four");
    // Number 003 is absent, so part 004 is left out without an error: a gap looks the same as the
    // end of the set.
    ASSERT_TRUE(commands::file_binary_join({{"input_path", at("d/data.bin.001")}}));
    EXPECT_EQ(bwtest::read_file(at("d/data.bin")), "one-two-");
}

TEST_F(SplitJoin, JoinOutputChoices) {
    tmp.write("README..001", "re");
    tmp.write("README..002", "ad");
    tmp.write("x.001", "xx");
    tmp.write("x.001.001", "not read");
    tmp.write("data.bin", "old");
    tmp.write("data.bin.001", "new");
    struct Case {
        Json params;
        std::string want_output;
        std::string want_content;
    };
    // The default output is the first part's path without .001, which leaves the dot in "README.".
    // An empty output_file counts as absent. For x.001.001 the base becomes x, so joining starts
    // at x.001 and the file that was named is not read.
    const Case cases[] = {
        {{{"input_file", at("README..001")}}, at("README."), "read"},
        {{{"input_file", at("README..001")}, {"output_file", ""}}, at("README."), "read"},
        {{{"input_file", at("README..001")}, {"output_file", at("new/dir/readme.txt")}},
         at("new/dir/readme.txt"),
         "read"},
        // Every trailing ".001" goes, from the base name and from the default output.
        {{{"input_file", at("x.001.001")}}, at("x"), "xx"},
        {{{"input_file", at("data.bin.001")}}, at("data.bin"), "new"},  // an existing output is replaced
    };
    for (const auto& c : cases) {
        auto result = commands::file_binary_join(c.params);
        ASSERT_TRUE(result) << c.params.dump() << ": " << result.error().message;
        EXPECT_EQ(result->output_paths, std::vector<std::string>{c.want_output});
        EXPECT_EQ(bwtest::read_file(c.want_output), c.want_content) << c.want_output;
    }
}

TEST_F(SplitJoin, JoinRefusals) {
    // Has the name of a default output but no parts beside it, so a join that prepared its output
    // before looking for parts would destroy it.
    tmp.write("data.bin", "keep me");
    tmp.write("p.bin.001", "1");
    tmp.write("p.bin.002", "2");
    struct Case {
        Json params;
        std::string want;
    };
    // The input must be the .001 file itself, even when other parts of the set exist. A null
    // output_file is refused, unlike an empty one. Writing to p.bin.002 would overwrite a part
    // that is still to be read, so that is refused by name.
    const Case cases[] = {
        {{{"input_file", at("data.bin.001")}}, "!Not found .001 file"},  // no part at all
        {{{"input_file", at("p.bin.002")}}, "!Not found .001 file"},
        {{{"input_file", at("p.bin")}}, "!Not found .001 file"},
        {{{"input_file", at("p.bin.001")}, {"output_file", nullptr}}, "!Invalid parameter `output_file`"},
        {{{"input_file", at("p.bin.001")}, {"output_file", 5}}, "!Invalid parameter `output_file`"},
        {{{"input_file", at("p.bin.001")}, {"output_file", "/"}}, "!Is a directory"},
        {{{"input_file", at("p.bin.001")}, {"output_file", tmp.path().string()}}, "!Is a directory"},
        {{{"input_file", at("p.bin.001")}, {"output_file", at("p.bin.002")}},
         "!The output file is one of the parts: " + at("p.bin.002")},
        {Json::object(), "!Missing parameter: input_file"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(commands::file_binary_join(c.params)), c.want) << c.params.dump();
    EXPECT_EQ(bwtest::read_file(at("data.bin")), "keep me");
    EXPECT_EQ(bwtest::read_file(at("p.bin.002")), "2");
    // The listing after all rows shows that no refused join left an output or a temporary file.
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"data.bin", "p.bin.001", "p.bin.002"}));
}

TEST_F(SplitJoin, FailedJoinLeavesTheEarlierOutputWhole) {
    tmp.write("j/out.bin", "earlier output");
    tmp.write("j/out.bin.001", "first");
    // A folder exists under the part's name but its bytes cannot be read, so the join fails with a
    // readable part before it and another after it. The output name must therefore keep its old
    // content until all parts have been read.
    fs::create_directory(at("j/out.bin.002"));  // a part that cannot be read
    tmp.write("j/out.bin.003", "third");
    auto result = commands::file_binary_join({{"input_file", at("j/out.bin.001")}});
    EXPECT_EQ(answer(result), "!Is a directory");
    EXPECT_EQ(bwtest::read_file(at("j/out.bin")), "earlier output");
    EXPECT_EQ(names_in(at("j")), (std::vector<std::string>{"out.bin", "out.bin.001", "out.bin.002", "out.bin.003"}));

    // Without an earlier output, nothing appears under the output's name.
    fs::remove(at("j/out.bin"));
    EXPECT_EQ(answer(commands::file_binary_join({{"input_file", at("j/out.bin.001")}})), "!Is a directory");
    EXPECT_EQ(names_in(at("j")), (std::vector<std::string>{"out.bin.001", "out.bin.002", "out.bin.003"}));
}

TEST_F(SplitJoin, AFifoPartIsRefusedAtOnce) {
    tmp.write("f.bin.001", "first");
    const std::string fifo = at("f.bin.002");
    ASSERT_TRUE(bwtest::make_fifo(fifo));
    tmp.write("f.bin.003", "third");
    // Opening a FIFO for reading normally waits for a writer, and none exists here. The helper
    // gets the path so that it can release a blocked join after five seconds and let the test fail
    // instead of hanging.
    auto got = bwtest::call_within(std::chrono::seconds(5), fifo,
                                   [&] { return answer(commands::file_binary_join({{"input_file", at("f.bin.001")}})); });
    ASSERT_TRUE(got) << "the join waited on the FIFO";
    // The part is refused for its kind and named in the message, and the listing below shows that
    // no output was started.
    EXPECT_EQ(*got, "!Not a regular file: " + fifo);
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"f.bin.001", "f.bin.002", "f.bin.003"}));
}

TEST_F(SplitJoin, JoinLogsItsPartsAndOutput) {
    // The capture has to be installed before the join runs, and it is removed before the checks so
    // that a failing one cannot leave it in place.
    auto log = testing_support::capture_log("info");
    tmp.write("q\"x.001", "a");
    ASSERT_TRUE(commands::file_binary_join({{"input_file", at("q\"x.001")}}));
    thelib::log::uninstall();
    // The quote in the file name is escaped inside the list of parts, where names stand in quotes,
    // but appears as it is in the output path, which is written bare.
    EXPECT_TRUE(log->has("INFO project::thelib::file_binary: join_in_bytes - input_files: [\"" + at("q\\\"x.001") +
                         "\"], output_file: " + at("q\"x")))
        << (log->lines().empty() ? "" : log->lines().back());
}

TEST_F(SplitJoin, CommandsAreRouted) {
    std::string source = tmp.write("r.bin", "abc");
    // No chunk size is given, so the three bytes fit into one part, r.bin.001, which the join then
    // takes as its input.
    auto split = commands::route("file.binary.split", {{"input_file", source}, {"output_dir", at("r")}});
    ASSERT_TRUE(split);
    auto join = commands::route("file.binary.join", {{"input_file", at("r/r.bin.001")}, {"output_file", at("r2")}});
    ASSERT_TRUE(join);
    EXPECT_EQ(bwtest::read_file(at("r2")), "abc");
    // Both commands must be registered as long-running calls; the direct calls in the other tests
    // would not notice a change of kind.
    EXPECT_EQ(commands::router().kind_of("file.binary.split"), commands::CallKind::long_running);
    EXPECT_EQ(commands::router().kind_of("file.binary.join"), commands::CallKind::long_running);
}

}  // namespace
