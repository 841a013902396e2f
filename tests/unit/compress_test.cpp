/*
 * Builds zip archives with chosen headers and data, extracts them into temporary folders and
 * compares the resulting tree with an expected map. A snapshot maps relative paths to file
 * contents or to a marker for folders and links, so one comparison finds missing, extra and
 * changed entries alike. The fixture supplies the archive path, the output folder and a captured
 * log. The tests go from well-formed archives through hostile and damaged ones to error texts,
 * removal of folders after a failure, and the command that wraps the extraction.
 */
#include "thelib/compress.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "commands/zip_cmd.hpp"
#include "fifo_call.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using bwtest::make_zip;
using bwtest::ZipEntrySpec;
using thelib::compress::sanitize_entry_name;
using thelib::compress::unzip;

// Letters from a fixed generator: the content of the Deflate64 fixture.
std::string letters(uint32_t seed, size_t n) {
    std::string out;
    uint64_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        // The remainder keeps x below 2^31, so the next product stays under 2^62 and can't
        // overflow 64 bits; the same seed therefore gives the same text on every platform.
        x = (x * 1103515245 + 12345) % 2147483648u;
        // Bits 16 and 17 choose one of the letters a to d, because the lowest bits of such a
        // generator repeat after very few steps. Seed 1 gives x = 1103527590, shifted 16838,
        // remainder 2, so the text starts with 'c'.
        out += static_cast<char>('a' + (x >> 16) % 4);
    }
    return out;
}

std::string sample_text() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a sample text\n";
    return text;
}

// Every path below a folder (links not followed), with the file contents.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip = {}) {
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // The skipped folder is neither listed nor entered. The continue alone would not do: the
        // iterator would still descend into the folder on its next increment unless the pending
        // recursion is switched off.
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const auto rel = it->path().lexically_relative(root).string();
        // The link test has to come first, since is_regular_file follows links and would record
        // the target's content. The "-> " mark keeps a real link apart from a regular file that
        // merely holds a path as its text.
        if (it->is_symlink()) found[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) found[rel] = bwtest::read_file(it->path());
        else found[rel] = "<dir>";
    }
    return found;
}

// Every test gets a fresh temporary folder and its own log sink, installed at debug level because
// one test looks for a DEBUG line. TearDown uninstalls the sink again so that it does not outlast
// its test.
class Unzip : public ::testing::Test {
protected:
    void SetUp() override { log_ = testing_support::capture_log("debug"); }
    void TearDown() override { thelib::log::uninstall(); }

    // The path is the same on each call, so a test with several archives has to extract one before
    // it builds the next.
    std::string archive(const std::vector<ZipEntrySpec>& entries, const bwtest::ZipOptions& options = {}) {
        return dir_.write("in/archive.zip", make_zip(entries, options));
    }
    // Only the path is given; the folder does not exist yet unless the test writes into it first,
    // so extraction normally has to create it along with its parent.
    std::string out() const { return dir_.at("box/out"); }
    std::map<std::string, std::string> extracted() const { return snapshot(out()); }

    bwtest::TempDir dir_;
    std::shared_ptr<testing_support::CaptureSink> log_;
};

TEST_F(Unzip, EveryCompressionMethodWithContentChecked) {
    const std::string text = sample_text();
    // Deflate can refer back 32,768 bytes and Deflate64 65,536, so only the latter can code the
    // second half as a repeat of the first.
    const std::string repeats = letters(1, 40000) + letters(1, 40000);  // a repeat 40,000 bytes back
    // Two entries depend on where the sizes come from. An LZMA stream without an end marker stops
    // only by the size the archive states, and an entry with a descriptor has its checksum and
    // sizes after the data, where a reader that trusts the local header alone would miss them.
    const std::vector<ZipEntrySpec> entries = {
        {.name = "stored.txt", .data = text, .method = 0},
        {.name = "deflate.txt", .data = text, .method = 8},
        {.name = "deflate64.txt", .data = repeats, .method = 9},
        {.name = "bzip2.txt", .data = text, .method = 12},
        {.name = "lzma.txt", .data = text, .method = 14},
        {.name = "lzma-no-marker.txt", .data = text, .method = 14, .lzma_end_marker = false},
        {.name = "zstd.txt", .data = text, .method = 93},
        {.name = "empty.txt", .data = "", .method = 8},
        {.name = "described.txt", .data = text, .method = 8, .descriptor = true},
    };
    ASSERT_TRUE(unzip(archive(entries), out())) << log_->lines().back();
    for (const auto& e : entries) EXPECT_EQ(bwtest::read_file(fs::path(out()) / e.name), e.data) << e.name;

    // Deflate64 as another program writes it (dynamic codes, distances past 32 KiB).
    const std::string fixture = std::string(BW_SOURCE_DIR) + "/tests/fixtures/zip/deflate64.zip";
    ASSERT_TRUE(unzip(fixture, dir_.at("d64")));
    // The fixture holds 71,000 letters. Its second a starts at 42,000 and its second b at 54,000,
    // each 42,000 bytes after the first copy and so beyond the reach of plain Deflate.
    const std::string a = letters(1, 12000), b = letters(2, 30000);
    EXPECT_EQ(bwtest::read_file(dir_.at("d64/long-repeats.txt")), a + b + a + b.substr(0, 5000) + a);
}

TEST_F(Unzip, CreatesFoldersOverwritesFilesAndKeepsOtherContent) {
    dir_.write("box/out/keep/other.txt", "other");
    dir_.write("box/out/keep/file.txt", "old");
    // The folder keep/ is already there and must be accepted as it is, with other.txt left alone.
    // For deep/er/x.txt the archive has no folder entries, so the parents have to be created on
    // the way to the file.
    ASSERT_TRUE(unzip(archive({{.name = "keep/"},
                               {.name = "keep/file.txt", .data = "new", .method = 8},
                               {.name = "deep/er/x.txt", .data = "x"},
                               {.name = "empty-dir/"}}),
                      out()));
    EXPECT_EQ(extracted(), (std::map<std::string, std::string>{{"keep", "<dir>"},
                                                               {"keep/other.txt", "other"},
                                                               {"keep/file.txt", "new"},
                                                               {"deep", "<dir>"},
                                                               {"deep/er", "<dir>"},
                                                               {"deep/er/x.txt", "x"},
                                                               {"empty-dir", "<dir>"}}));
    EXPECT_TRUE(log_->has("DEBUG project::thelib::compress: Unzipping " + dir_.at("in/archive.zip") + " to " + out()));
}

TEST_F(Unzip, NamesAreDecodedAsUtf8OrCodePage437) {
    // Flag 0x0800 marks a name as UTF-8. Without it the bytes are read as code page 437, where
    // 0x82 is é, so the first two names reach the disk with the same letter although their bytes
    // in the archive differ.
    ASSERT_TRUE(unzip(archive({{.name = "caf\x82-437.txt", .data = "a"},
                               {.name = "caf\xc3\xa9-utf8.txt", .data = "b", .flags = 0x0800},
                               {.name = "\xe4\xb8\xad.txt", .data = "c", .flags = 0x0800}}),
                      out()));
    EXPECT_EQ(bwtest::read_file(fs::path(out()) / "café-437.txt"), "a");
    EXPECT_EQ(bwtest::read_file(fs::path(out()) / "café-utf8.txt"), "b");
    EXPECT_EQ(bwtest::read_file(fs::path(out()) / "中.txt"), "c");
}

TEST_F(Unzip, Zip64AndPrefixedArchives) {
    const std::string text = sample_text();
    // The second entry combines both features because a data descriptor changes its layout with
    // Zip64: its two sizes take eight bytes each instead of four.
    ASSERT_TRUE(unzip(archive({{.name = "a.txt", .data = text, .method = 8, .zip64 = true},
                               {.name = "b.txt", .data = "b", .zip64 = true, .descriptor = true}},
                              {.zip64_end = true}),
                      out()));
    EXPECT_EQ(bwtest::read_file(fs::path(out()) / "a.txt"), text);
    EXPECT_EQ(bwtest::read_file(fs::path(out()) / "b.txt"), "b");

    // A zip archive is located from the record at its end, so a script placed in front of the
    // first entry must not keep it from being opened.
    ASSERT_TRUE(unzip(archive({{.name = "c.txt", .data = "c", .method = 8}}, {.prefix = "#!/bin/sh\nexit 0\n"}),
                      dir_.at("prefixed")));
    EXPECT_EQ(bwtest::read_file(dir_.at("prefixed/c.txt")), "c");
}

// Small entries are read through a window of the archive; entries of every
// size, some larger than the window, and spans across its edges come out whole.
TEST_F(Unzip, ManySmallAndSomeLargeEntriesComeOutWhole) {
    std::vector<ZipEntrySpec> entries;
    std::map<std::string, std::string> want;
    for (int i = 0; i < 1500; ++i) {
        // Every hundredth entry, starting at 50, has 70,050 to 71,450 bytes; the others have 0 to
        // 299, for example 33 at i = 9. Entry 0 is empty.
        const size_t size = i % 100 == 50 ? 70000 + i : static_cast<size_t>(i * 37 % 300);
        std::string data = letters(static_cast<uint32_t>(i), size);
        const std::string name = "d" + std::to_string(i / 500) + "/f" + std::to_string(i) + ".txt";
        // Every third entry is stored and the rest are deflated. The large ones fall on both
        // sides: 50 is deflated, 150 is stored. The entry copies data here, before the next line
        // moves it into the expected map.
        entries.push_back({.name = name, .data = data, .method = static_cast<uint16_t>(i % 3 == 0 ? 0 : 8)});
        want[name] = std::move(data);
    }
    // The snapshot lists folders as well, so d0 to d2 have to be in the expected map although no
    // entry names them.
    for (int d = 0; d < 3; ++d) want["d" + std::to_string(d)] = "<dir>";
    ASSERT_TRUE(unzip(archive(entries), out()));
    EXPECT_EQ(extracted(), want);
}

TEST(SanitizeEntryName, KeepsOnlyOrdinaryComponents) {
    using V = std::vector<std::string>;
    // Parent steps are dropped, not resolved: "a/../b.txt" keeps a. Drive letters go even without
    // a slash after them, and two leading separators take the server and share names with them. A
    // NUL ends the name; that case passes its length of 14 because a plain literal would already
    // stop at the NUL. Names with nothing left give an empty list.
    const std::pair<std::string, V> cases[] = {
        {"../../x.txt", V{"x.txt"}},
        {"a/../b.txt", V{"a", "b.txt"}},
        {"/etc/passwd", V{"etc", "passwd"}},
        {"C:\\Windows\\x.dll", V{"Windows", "x.dll"}},
        {"c:x.txt", V{"x.txt"}},
        {"\\\\server\\share\\y.txt", V{"y.txt"}},
        {"//server/share/dir/y.txt", V{"dir", "y.txt"}},
        {"..\\..\\win.txt", V{"win.txt"}},
        {std::string("a.txt\0/../../b", 14), V{"a.txt"}},
        {"./a//b/./c/", V{"a", "b", "c"}},
        {"..", V{}},
        {"", V{}},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(sanitize_entry_name(name), want) << name;
}

// Each archive is extracted into box/out beside box/victim and box/victim.txt;
// afterwards nothing outside box/out differs, and no temporary file is left.
struct EvilCase {
    const char* label;
    std::vector<ZipEntrySpec> entries;
    const char* error;  // nullptr: succeeds; else the start of the error text (the output path follows)
    std::map<std::string, std::string> want;  // what box/out holds afterwards
};

TEST_F(Unzip, EvilArchivesStayInsideTheOutputFolder) {
    const std::string big(1 << 20, 'z');
    const std::string text = sample_text();
    const std::string deflated = bwtest::compress_for_zip(8, text);
    // A link entry, marked by Unix mode 0120777 in the upper half of its attributes, is written as
    // a regular file holding the target's path, so "ln" has no arrow in the expected tree and
    // ln/through.txt fails for want of a folder. Entries extracted before a bad one stay, as
    // ok.txt shows, because the output folder existed beforehand. The size cases miss on either
    // side: 1,000 bytes declared for 1 MiB, and one byte more than the text has.
    std::vector<EvilCase> cases = {
        {"dot-dot",
         {{.name = "../evil.txt", .data = "e"}, {.name = "../../../x.txt", .data = "x"}},
         nullptr,
         {{"evil.txt", "e"}, {"x.txt", "x"}}},
        {"absolute", {{.name = "/tmp/abs.txt", .data = "a"}}, nullptr, {{"tmp", "<dir>"}, {"tmp/abs.txt", "a"}}},
        {"backslashes",
         {{.name = "..\\..\\win.txt", .data = "w"}, {.name = "C:\\Windows\\x.dll", .data = "d"}},
         nullptr,
         {{"win.txt", "w"}, {"Windows", "<dir>"}, {"Windows/x.dll", "d"}}},
        {"nul", {{.name = std::string("n.txt\0/../../../victim.txt", 26), .data = "n"}}, nullptr, {{"n.txt", "n"}}},
        {"link entry",
         {{.name = "ln", .data = "../victim", .external_attributes = 0120777u << 16},
          {.name = "ln/through.txt", .data = "t"}},
         "Failed to create directory ",
         {{"ln", "../victim"}}},
        {"existing link to a folder",
         {{.name = "escape/pwn.txt", .data = "p"}},
         "Failed to create directory ",
         {{"escape", "-> ../victim"}}},
        {"existing link to a file",
         {{.name = "f.txt", .data = "f"}},
         nullptr,
         {{"escape", "-> ../victim"}, {"f.txt", "f"}}},
        {"file over a folder",
         {{.name = "sub/"}, {.name = "sub", .data = "s"}},
         "Failed to create file ",
         {{"sub", "<dir>"}}},
        {"duplicates",
         {{.name = "d.txt", .data = "1"}, {.name = "d.txt", .data = "2", .method = 8}},
         nullptr,
         {{"d.txt", "2"}}},
        {"crc mismatch",
         {{.name = "ok.txt", .data = "ok"}, {.name = "c.txt", .data = text, .method = 8, .crc = 1234}},
         "Failed to copy file ",
         {{"ok.txt", "ok"}}},
        {"encrypted",
         {{.name = "ok.txt", .data = "ok"}, {.name = "secret.txt", .data = "s", .flags = 0x0001}},
         "encrypted entries are not supported",
         {{"ok.txt", "ok"}}},
        {"unknown method",
         {{.name = "ppmd.txt", .data = "p", .method = 98, .compressed = "p"}},
         "unsupported compression method 98",
         {}},
        {"inflates past its size",
         {{.name = "bomb.txt", .data = big, .method = 8, .declared_size = 1000}},
         "Failed to copy file ",
         {}},
        {"shorter than its size",
         {{.name = "short.txt", .data = text, .method = 8, .declared_size = text.size() + 1}},
         "Failed to copy file ",
         {}},
        {"corrupt data",
         {{.name = "bad.txt",
           .data = text,
           .method = 8,
           .compressed = deflated.substr(0, 40) + std::string(64, '\xff')}},
         "Failed to copy file ",
         {}},
        {"overlapping entries",
         {{.name = "a.txt", .data = big, .method = 8}, {.name = "b.txt", .data = big, .method = 8, .header_offset = 0}},
         "Failed to read zip archive ",
         {}},
        {"data crossing the next header",
         {{.name = "a.txt", .data = std::string(1000, 'a')}, {.name = "b.txt", .data = "b", .header_offset = 100}},
         "entry data overlaps another entry",
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        bwtest::TempDir box;
        fs::create_directories(box / "out");
        fs::create_directories(box / "victim");
        bwtest::write_file(box / "victim.txt", "victim");
        // Relative targets resolve from the folder of the link, so both point out of box/out to
        // the victims beside it. They must exist before the first snapshot and the extraction,
        // which then meets them as links already in its way.
        fs::create_directory_symlink("../victim", box / "out/escape");
        fs::create_symlink("../victim.txt", box / "out/f.txt");
        const auto outside_before = snapshot(box.path(), box / "out");
        // The archive is written to the fixture's folder, not into box, where it would show up in
        // the snapshots.
        const std::string zip = dir_.write("in/evil.zip", make_zip(c.entries));

        auto got = unzip(zip, (box / "out").string());
        // The text is searched for anywhere in the message, since some cases name the start of it
        // and others the reason that follows the path.
        if (c.error) {
            ASSERT_FALSE(got);
            EXPECT_NE(got.error().message.find(c.error), std::string::npos) << got.error().message;
        } else {
            EXPECT_TRUE(got) << got.error().message;
        }
        EXPECT_EQ(snapshot(box.path(), box / "out"), outside_before);
        // The links made above stay unless an entry replaced them by name.
        auto inside = snapshot(box / "out");
        // A case that lists escape or f.txt itself keeps its own expectation: the one that
        // extracts f.txt wants the text "f" there, which shows that the link was replaced and not
        // written through.
        std::map<std::string, std::string> want = c.want;
        if (!want.count("escape")) want["escape"] = "-> ../victim";
        if (!want.count("f.txt")) want["f.txt"] = "-> ../victim.txt";
        EXPECT_EQ(inside, want);
    }
}

TEST_F(Unzip, FailureTexts) {
    const std::string missing = dir_.at("missing.zip");
    auto got = unzip(missing, out());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Failed to open file " + missing + ": No such file or directory");
    EXPECT_TRUE(log_->has("ERROR project::thelib::compress: " + got.error().message));

    const std::string not_zip = dir_.write("not.zip", "plain text, no archive");
    got = unzip(not_zip, out());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message,
              "Failed to read zip archive " + not_zip + ": not a zip archive: no end of central directory record");

    const std::string whole = make_zip({{.name = "a.txt", .data = "a"}});
    // The end record of a zip archive takes at least 22 bytes, so cutting 10 leaves only a part of
    // it. Just the start of the message is compared, with the reason left open.
    const std::string cut = dir_.write("cut.zip", whole.substr(0, whole.size() - 10));
    got = unzip(cut, out());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("Failed to read zip archive " + cut + ": ")) << got.error().message;

    // A regular file stands where a parent folder is needed, so creating the folder below it must
    // fail whatever rights the user has.
    const std::string blocked = dir_.write("file-in-the-way", "x");
    got = unzip(archive({{.name = "a.txt", .data = "a"}}), blocked + "/sub");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("Failed to create directory " + blocked + "/sub: "));

    // Both messages name the final path of the entry, even though the failure shows up only while
    // its data is being written out.
    got = unzip(archive({{.name = "c.txt", .data = "c", .crc = 1}}), out());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Failed to copy file " + out() + "/c.txt: CRC-32 mismatch");
    got = unzip(archive({{.name = "b.txt", .data = std::string(5000, 'b'), .method = 8, .declared_size = 100}}), out());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Failed to copy file " + out() + "/b.txt: entry inflates past its declared size");
}

TEST_F(Unzip, AFifoArchiveIsRefusedAtOnce) {
    const std::string fifo = dir_.at("pipe.zip");
    ASSERT_TRUE(bwtest::make_fifo(fifo));
    // Opening a FIFO to read normally blocks until a writer comes, so the call runs under a limit
    // of five seconds. The outer result is empty if that time runs out; the inner one is the
    // command's own answer.
    auto got = bwtest::call_within(std::chrono::seconds(5), fifo, [&] {
        return commands::zip_unzip_file({{"input_file", fifo}, {"output_dir", out()}});
    });
    ASSERT_TRUE(got) << "the unzip waited on the FIFO";
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error().message, "Failed to open file " + fifo + ": Not a regular file: " + fifo);
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(Unzip, AFailureRemovesOnlyTheFoldersItCreated) {
    // The good entry comes first, so the failure strikes when a folder and a file have already
    // been extracted.
    const std::string good_then_bad =
        make_zip({{.name = "ok/a.txt", .data = "a"}, {.name = "c.txt", .data = "c", .crc = 1}});
    struct Case {
        const char* label;
        std::string archive;
        const char* output;                       // below the case's own folder
        const char* existing;                     // made before the call ("" for none)
        std::map<std::string, std::string> want;  // the case's folder afterwards
    };
    // What counts is whether the output folder was there before. If not, it goes with all its
    // content, and so do the parents made for it: "new/out" leaves nothing, "out/deep" leaves the
    // older out. If it was there, nothing is rolled back and even ok/a.txt from the failed run
    // stays. The trailing slash in "out/" must not hide the folder from removal.
    const Case cases[] = {
        {"new folders, bad entry", good_then_bad, "new/out", "", {}},
        {"new folder with a slash, bad entry", good_then_bad, "out/", "", {}},
        {"new folder, not an archive", "plain text", "out", "", {}},
        {"folder there before",
         good_then_bad,
         "out",
         "out",
         {{"out", "<dir>"}, {"out/keep.txt", "k"}, {"out/ok", "<dir>"}, {"out/ok/a.txt", "a"}}},
        {"parent there before", good_then_bad, "out/deep", "out", {{"out", "<dir>"}, {"out/keep.txt", "k"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bwtest::TempDir box;
        if (*c.existing) box.write(std::string(c.existing) + "/keep.txt", "k");
        const std::string zip = dir_.write("in/case.zip", c.archive);
        auto got = unzip(zip, (box / c.output).string());
        ASSERT_FALSE(got);
        EXPECT_EQ(snapshot(box.path()), c.want);
    }
}

TEST_F(Unzip, CommandAnswersTheOutputFolder) {
    const std::string zip = archive({{.name = "a/b.txt", .data = "b"}});
    // The archive is passed as input_path here and as input_file in the cases below; both keys are
    // accepted, but the message for a missing one names input_file.
    auto got = commands::zip_unzip_file({{"input_path", zip}, {"output_dir", out()}});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->to_json(), (thelib::Json{{"content", out()},
                                            {"message", "File unzipped successfully"},
                                            {"output_paths", {out()}},
                                            {"status", "ok"}}));
    struct Case {
        thelib::Json params;
        const char* error;
    };
    // With no parameters at all the input is reported first. An empty output folder is told apart
    // from an absent one by its own text.
    const Case cases[] = {
        {thelib::Json::object(), "Missing parameter: input_file"},
        {{{"input_file", zip}}, "Missing parameter: output_dir"},
        {{{"input_file", zip}, {"output_dir", ""}}, "Missing value for parameter: output_dir"},
    };
    for (const auto& c : cases) {
        auto failed = commands::zip_unzip_file(c.params);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, c.error);
    }
}

}  // namespace
