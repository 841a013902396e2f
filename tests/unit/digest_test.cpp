/*
 * Checks digests of strings against known values, then uses the string digest as the reference for
 * files, which are read in blocks. A mistake at a block edge thus shows as a difference between
 * the two. The last test covers algorithm names and the errors for paths that can't be read.
 */
#include "thelib/digest.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "log_capture.hpp"
#include "test_support.hpp"

namespace {

using thelib::DigestKind;

TEST(Digest, KnownVectors) {
    struct Case {
        DigestKind kind;
        const char* input;
        const char* hex;
    };
    const Case cases[] = {
        {DigestKind::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestKind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestKind::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    bwtest::TempDir tmp;
    for (const auto& c : cases) {
        EXPECT_EQ(thelib::digest_hex(c.kind, c.input), c.hex);
        auto file = tmp / "input";
        // The unnamed stream closes at the end of the statement, so the content is on disk before
        // the next line reads it. Each round truncates the same file.
        std::ofstream(file, std::ios::binary) << c.input;
        EXPECT_EQ(*thelib::digest_file_hex(file, c.kind), c.hex);
    }
    EXPECT_EQ(thelib::sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Digest, FileStreamedAcrossBlocksEqualsWholeDigest) {
    bwtest::TempDir tmp;
    // Seven bytes beyond 3 MiB leave a short last block, which must be counted with its real
    // length.
    std::string content((3 << 20) + 7, '\0');
    // The product alone repeats every 256 bytes; the shifted term changes the pattern every 2,048.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + (i >> 11));
    std::ofstream(tmp / "big", std::ios::binary) << content;
    for (auto kind : {DigestKind::md5, DigestKind::sha1, DigestKind::sha256, DigestKind::sha512})
        EXPECT_EQ(*thelib::digest_file_hex(tmp / "big", kind), thelib::digest_hex(kind, content));
}

// Small files are read with a block sized to them: sizes around that block
// and around the large one must give the same digests.
TEST(Digest, FileSizesAroundTheBlockSizes) {
    bwtest::TempDir tmp;
    // Sizes one below, at and one above 4,096 and 1,048,576, plus an empty file, where the first
    // read already finds the end.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, (size_t{1} << 20) - 1,
                        size_t{1} << 20, (size_t{1} << 20) + 1}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + (i >> 9));
        std::ofstream(tmp / "f", std::ios::binary | std::ios::trunc) << content;
        EXPECT_EQ(*thelib::digest_file_hex(tmp / "f", DigestKind::sha256),
                  thelib::digest_hex(DigestKind::sha256, content))
            << size;
    }
}

TEST(Digest, NamesAndFileErrors) {
    // Names match exactly, in lower case and without a hyphen; others give an empty result.
    EXPECT_EQ(thelib::digest_kind_from_name("sha512"), DigestKind::sha512);
    EXPECT_FALSE(thelib::digest_kind_from_name("SHA256"));
    EXPECT_FALSE(thelib::digest_kind_from_name("sha-1"));
    bwtest::TempDir tmp;
    // The message is the bare system text without the path, so a caller that wants the path has to
    // add it.
    EXPECT_EQ(thelib::digest_file_hex(tmp / "missing", DigestKind::md5).error().message, "No such file or directory");
    EXPECT_EQ(thelib::digest_file_hex(tmp.path(), DigestKind::md5).error().message, "Is a directory");
}

}  // namespace
