/*
 * Checks that optimising a PNG changes its encoding but not its pixels, both in memory and on
 * files. corpus() builds pictures from raw rows through spec_of, and the tests compare input and
 * result with pixels16, which decodes both to one common form. with_chunk and be32 splice
 * hand-made chunks into a valid PNG, to provoke refusals or to plant chunks that the result must
 * keep. The file-level tests cover modes, times, writing in place and error texts.
 */
#include "thelib/image/png_optimize.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "commands/image_cmd.hpp"
#include "image_fixture.hpp"
#include "image_samples.hpp"
#include "test_support.hpp"
#include "thelib/image/open_image.hpp"

namespace {

using thelib::image::optimize_png;
using thelib::image::PixelLayout;

// Every pixel as 16-bit RGBA, whatever the file's format, through libpng.
std::vector<uint16_t> pixels16(const bwtest::TempDir& dir, const std::string& png) {
    // Every call writes to this one name, so calls that share a directory must not overlap. The
    // returned vector no longer depends on the file.
    std::string path = dir.write("decode.png", png);
    auto image = thelib::image::open_image(path);
    EXPECT_TRUE(image) << image.error().message;
    // ASSERT_TRUE cannot be used in a function that returns a value. Two failed decodes would
    // compare equal as empty vectors, but the EXPECT above has already failed the test by then.
    if (!image) return {};
    const size_t channels = thelib::image::channel_count(image->layout);
    const bool wide = thelib::image::bytes_per_sample(image->layout) == 2;
    std::vector<uint16_t> out;
    const size_t pixels = size_t{image->width} * image->height;
    for (size_t i = 0; i < pixels; ++i) {
        uint16_t s[4] = {0, 0, 0, 0};
        for (size_t c = 0; c < channels; ++c) {
            // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535.
            // An 8-bit picture thus compares equal to a 16-bit one whose samples have two equal
            // bytes.
            if (wide) std::memcpy(&s[c], &image->samples[(i * channels + c) * 2], 2);
            else s[c] = static_cast<uint16_t>(image->samples[i * channels + c] * 257);
        }
        // Grey is copied into all three colours and a missing alpha counts as opaque, so a picture
        // that changed its colour type still gives the same numbers.
        if (channels <= 2) out.insert(out.end(), {s[0], s[0], s[0], channels == 2 ? s[1] : uint16_t{65535}});
        else out.insert(out.end(), {s[0], s[1], s[2], channels == 4 ? s[3] : uint16_t{65535}});
    }
    return out;
}

// The name labels failures and also selects pictures in the size test.
struct CorpusFile {
    std::string name;
    std::string png;
};

// The rows lie back to back, each padded to whole bytes as row_bytes computes, for interlaced
// pictures too.
bwtest::PngSpec spec_of(uint32_t w, uint32_t h, int type, int depth, std::vector<uint8_t> rows,
                        bool interlaced = false) {
    bwtest::PngSpec s;
    s.width = w;
    s.height = h;
    s.color_type = type;
    s.bit_depth = depth;
    s.rows = std::move(rows);
    s.interlaced = interlaced;
    return s;
}

size_t row_bytes(uint32_t w, int type, int depth) {
    int channels = type == PNG_COLOR_TYPE_RGB          ? 3
                   : type == PNG_COLOR_TYPE_RGBA       ? 4
                   : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                       : 1;
    // Adding 7 rounds up to whole bytes: 33 grey pixels of 1 bit give (33 + 7) / 8 = 5. Palette
    // pictures count as one channel, the index.
    return (size_t{w} * channels * depth + 7) / 8;
}

// PngSuite-like odd files written with libpng: every colour type and bit
// depth, interlaced and not, transparency keys, palettes with unused and
// repeated entries, pictures that reduce and pictures that cannot.
std::vector<CorpusFile> corpus() {
    std::vector<CorpusFile> files;
    auto add = [&](std::string name, const bwtest::PngSpec& spec) {
        files.push_back({std::move(name), bwtest::make_png(spec)});
    };
    const std::pair<int, int> formats[] = {
        {PNG_COLOR_TYPE_GRAY, 1},        {PNG_COLOR_TYPE_GRAY, 2},  {PNG_COLOR_TYPE_GRAY, 4},
        {PNG_COLOR_TYPE_GRAY, 8},        {PNG_COLOR_TYPE_GRAY, 16}, {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB, 8},   {PNG_COLOR_TYPE_RGB, 16},
        {PNG_COLOR_TYPE_RGBA, 8},        {PNG_COLOR_TYPE_RGBA, 16},
    };
    for (auto [type, depth] : formats) {
        for (uint32_t w : {1u, 7u, 33u}) {
            for (bool interlaced : {false, true}) {
                // A 1x1 interlaced picture leaves every Adam7 pass but the first empty.
                uint32_t h = w == 1 ? 1 : 9;
                auto rows = bwtest::counting_bytes(row_bytes(w, type, depth) * h, static_cast<uint8_t>(w + depth));
                // The name holds PNG colour type, depth and width, so t2d8w7i is 8-bit RGB, 7
                // pixels wide and interlaced.
                add(fmt::format("t{}d{}w{}{}", type, depth, w, interlaced ? "i" : ""),
                    spec_of(w, h, type, depth, rows, interlaced));
            }
        }
    }
    for (int depth : {1, 2, 4, 8}) {
        // A width of 13 leaves unused bits at the end of each row below depth 8: at depth 1 a row
        // takes 2 bytes, with 3 bits to spare.
        bwtest::PngSpec s = spec_of(13, 5, PNG_COLOR_TYPE_PALETTE, depth,
                                    bwtest::counting_bytes(row_bytes(13, PNG_COLOR_TYPE_PALETTE, depth) * 5));
        // With 1 << depth entries, each index that the packed bits can form has a colour.
        int entries = 1 << depth;
        for (int i = 0; i < entries; ++i)  // repeated colours: entry i and i + 2 alike
            s.palette.push_back({static_cast<uint8_t>(i / 2 * 40), static_cast<uint8_t>(200 - i / 2), 9});
        add(fmt::format("palette{}", depth), s);
        // Palette entries from the fourth on get no alpha here, which PNG reads as opaque.
        s.trns = {0, 100, 255};
        // PNG allows no more alpha values than palette entries; at depth 1 this cuts the list to
        // {0, 100}.
        s.trns.resize(std::min(s.trns.size(), s.palette.size()));
        s.interlaced = true;
        add(fmt::format("palette{}-trns-i", depth), s);
    }
    // Fewer colours than the palette holds (indices 0..3 of 256 entries).
    bwtest::PngSpec sparse = spec_of(8, 8, PNG_COLOR_TYPE_PALETTE, 8, std::vector<uint8_t>(64));
    for (int i = 0; i < 64; ++i) sparse.rows[i] = static_cast<uint8_t>(i % 4);
    // The four entries in use would fit 2-bit indices, which gives the size test something to
    // gain.
    for (int i = 0; i < 256; ++i) sparse.palette.push_back({static_cast<uint8_t>(i), 0, 0});
    add("palette-sparse", sparse);
    // Transparency keys on grey and RGB, and a key that also appears... nowhere else.
    bwtest::PngSpec grey_key = spec_of(6, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 17, 34, 51, 17, 0, 255, 17, 0, 0, 51, 34});
    // The key is one big-endian 16-bit sample even at depth 8, so {0, 17} makes the three pixels
    // of value 17 transparent.
    grey_key.trns = {0, 17};
    add("grey-key", grey_key);
    bwtest::PngSpec rgb_key = spec_of(3, 1, PNG_COLOR_TYPE_RGB, 16, bwtest::counting_bytes(18));
    // Bytes 6 to 11 are the second of three 6-byte pixels, so the key matches the middle one.
    rgb_key.trns = {rgb_key.rows[6], rgb_key.rows[7],  rgb_key.rows[8],
                    rgb_key.rows[9], rgb_key.rows[10], rgb_key.rows[11]};
    add("rgb16-key", rgb_key);
    // Reducible pictures: 16-bit samples with equal bytes, grey stored as RGB,
    // an opaque alpha channel, an alpha that is one colour key, few colours.
    std::vector<uint8_t> equal_bytes;
    // Both bytes of a sample are the same, for example 0x0505 for i = 1, so 8 bits can hold it
    // without loss.
    for (int i = 0; i < 10 * 4 * 3; ++i) equal_bytes.insert(equal_bytes.end(), 2, static_cast<uint8_t>(i * 5));
    add("rgb16-reducible", spec_of(10, 4, PNG_COLOR_TYPE_RGB, 16, equal_bytes));
    std::vector<uint8_t> grey_rgba, keyed_rgba, few_rgba, photo;
    for (int i = 0; i < 64 * 8; ++i) {
        uint8_t v = static_cast<uint8_t>(i % 64 * 4);
        grey_rgba.insert(grey_rgba.end(), {v, v, v, 255});
        // Every fifth pixel is (1, 2, 3) with alpha 0. The others have green 7, so the transparent
        // colour never occurs as an opaque one and a colour key can stand in for the alpha
        // channel.
        bool hole = i % 5 == 0;
        keyed_rgba.insert(keyed_rgba.end(), {static_cast<uint8_t>(hole ? 1 : v), static_cast<uint8_t>(hole ? 2 : 7),
                                             static_cast<uint8_t>(hole ? 3 : 9), static_cast<uint8_t>(hole ? 0 : 255)});
        // Three reds times two alphas make six colours in all, few enough for a small palette with
        // alpha.
        few_rgba.insert(few_rgba.end(),
                        {static_cast<uint8_t>(i % 3 * 100), 50, 50, static_cast<uint8_t>(i % 2 ? 255 : 128)});
    }
    add("grey-as-rgba", spec_of(64, 8, PNG_COLOR_TYPE_RGBA, 8, grey_rgba));
    add("rgba-keyed", spec_of(64, 8, PNG_COLOR_TYPE_RGBA, 8, keyed_rgba, true));
    add("rgba-few", spec_of(64, 8, PNG_COLOR_TYPE_RGBA, 8, few_rgba));
    // Blue differs in every row and x ^ y differs along a row, so all 12288 pixels have different
    // RGBA values and no palette can hold them. Alpha stays below 128, so it cannot be dropped as
    // opaque either.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            photo.insert(photo.end(), {static_cast<uint8_t>(x * 2 + y), static_cast<uint8_t>((x * y) / 40),
                                       static_cast<uint8_t>(255 - y * 2), static_cast<uint8_t>(x ^ y)});
    add("photo-like", spec_of(128, 96, PNG_COLOR_TYPE_RGBA, 8, photo));
    return files;
}

TEST(PngOptimize, PixelsOfEveryCorpusFileSurviveExactly) {
    bwtest::TempDir dir;
    for (const CorpusFile& file : corpus()) {
        auto optimized = optimize_png(file.png);
        ASSERT_TRUE(optimized) << file.name << ": " << optimized.error().message;
        EXPECT_EQ(pixels16(dir, *optimized), pixels16(dir, file.png)) << file.name;
        // Byte 28 is the interlace field: 8 bytes of signature, 8 of chunk length and type, then
        // the last of the 13 IHDR bytes.
        EXPECT_EQ((*optimized)[28], 0) << file.name << " is written non-interlaced";
    }
}

TEST(PngOptimize, ReductionsMakeReduciblePicturesSmaller) {
    for (const CorpusFile& file : corpus()) {
        // These names must match those in corpus(). A renamed entry would be skipped here without
        // a failure.
        if (file.name != "rgb16-reducible" && file.name != "grey-as-rgba" && file.name != "palette-sparse") continue;
        auto optimized = optimize_png(file.png);
        ASSERT_TRUE(optimized);
        EXPECT_LT(optimized->size(), file.png.size()) << file.name;
    }
}

// A copy of `png` with the chunk of `type` replaced by the given data (and
// a fresh checksum unless `bad_crc`).
std::string with_chunk(const std::string& png, const std::string& type, const std::string& data, bool bad_crc = false) {
    // The length field stands 4 bytes before the type. The type must occur in the file, and its
    // letters must not turn up earlier inside other data, since the first match is taken.
    size_t at = png.find(type) - 4;
    uint32_t length =
        (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) | (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]);
    std::string chunk = bwtest::png_chunk(type, data);
    // The last byte of a chunk belongs to its checksum, so the data itself stays intact.
    if (bad_crc) chunk.back() ^= 0x5A;
    // The old chunk takes 12 bytes beyond its data: length, type and checksum, 4 each.
    return png.substr(0, at) + chunk + png.substr(at + 12 + length);
}

// PNG stores its integers with the high byte first; be32(4) gives 0, 0, 0, 4.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST(PngOptimize, RefusalsUseTheOptimisersTexts) {
    std::string png = bwtest::make_png(spec_of(4, 4, PNG_COLOR_TYPE_RGB, 8, bwtest::counting_bytes(48)));
    std::string jpeg = bwtest::make_jpeg(8, 8, 1, std::vector<uint8_t>(64, 9));
    // The first 33 bytes are the 8-byte signature and the whole IHDR chunk of 12 + 13 bytes. The
    // same cut drops IHDR in the table below.
    std::string no_data = png.substr(0, 33) + bwtest::png_chunk("IEND", "");
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end.
    std::string bad_depth = with_chunk(png, "IHDR", be32(4) + be32(4) + std::string("\x04\x02\0\0\0", 5));
    std::string palette_missing = with_chunk(png, "IHDR", be32(4) + be32(4) + std::string("\x08\x03\0\0\0", 5));
    std::string garbage = with_chunk(png, "IDAT", "\x78\x9C\xFF\xFF\xFF\xFF\xFF\xFF");
    // This stream unpacks to a single byte. A 4x4 RGB picture needs 4 rows of 1 filter byte and 12
    // sample bytes, hence the 52 in the expected text.
    std::string short_data = with_chunk(png, "IDAT", std::string("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9));
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"jpeg", jpeg, "Invalid header detected; Not a PNG file"},
        {"empty", "", "Invalid header detected; Not a PNG file"},
        {"cut", png.substr(0, 40), "Missing data in the file; the file is truncated"},
        {"no IDAT", no_data, "Chunk IDAT missing or empty"},
        {"no IHDR", png.substr(0, 8) + png.substr(33), "Chunk IHDR missing or empty"},
        {"depth", bad_depth, "Invalid bit depth 4 for color type 2"},
        {"palette", palette_missing, "Chunk PLTE missing or empty"},
        {"garbage", garbage, "Invalid data found; unable to read PNG file"},
        {"short", short_data, "Data length 1 does not match the expected length 52"},
    };
    for (const Case& c : cases) {
        auto result = optimize_png(c.bytes);
        // error() may only be read on a failed result, so one accepted case ends the whole table.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.want) << c.name;
    }
}

TEST(PngOptimize, DamagedChecksumsAreAcceptedAndChunksKept) {
    bwtest::TempDir dir;
    bwtest::PngSpec spec = spec_of(16, 16, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(16 * 16 * 3, 77));
    // with_chunk can only replace a chunk, so the picture needs a text chunk to begin with.
    spec.keep_text = true;
    std::string png = bwtest::make_png(spec);
    // A grey background and 5 significant bits: they must follow the grey palette form.
    png = with_chunk(png, "tEXt", std::string("Comment\0made by a test", 22), true);
    // Both chunks have to stand before the image data, so they go in ahead of the first IDAT's
    // length field.
    size_t idat = png.find("IDAT") - 4;
    // For RGB the background is three 16-bit samples; 0x4D is 77, the one colour of the picture.
    png.insert(idat, bwtest::png_chunk("bKGD", std::string("\0\x4D\0\x4D\0\x4D", 6)) +
                         bwtest::png_chunk("sBIT", "\x05\x05\x05"));
    auto optimized = optimize_png(png);
    ASSERT_TRUE(optimized) << optimized.error().message;
    // The 26 characters are 4 of chunk type and 22 of data, with the NUL after the keyword.
    EXPECT_NE(optimized->find(std::string("tEXtComment\0made by a test", 26)), std::string::npos);
    EXPECT_EQ(pixels16(dir, *optimized), pixels16(dir, png));
    EXPECT_LT(optimized->size(), png.size());
    // The form chosen for one grey level holds the background in its own terms.
    uint8_t color_type = static_cast<uint8_t>((*optimized)[25]);
    size_t bkgd = optimized->find("bKGD");
    ASSERT_NE(bkgd, std::string::npos);
    // The byte just before the type is the low byte of the length, enough for the sizes expected
    // here.
    uint32_t bkgd_length = static_cast<uint8_t>((*optimized)[bkgd - 1]);
    // The background is one palette index for type 3, one 16-bit sample for type 0 and three
    // samples otherwise.
    EXPECT_EQ(bkgd_length, color_type == 3 ? 1u : color_type == 0 ? 2u : 6u);
    EXPECT_NE(optimized->find("sBIT"), std::string::npos);
}

TEST(PngOptimizeFile, ForcedInPlaceKeepsModesAndTimes) {
    bwtest::TempDir dir;
    std::string png = bwtest::make_png(spec_of(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255}));
    std::string input = dir.write("in.png", png);
    // The first entry is the access time, the second the modification time.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    ASSERT_EQ(::chmod(input.c_str(), 0444), 0);
    auto answer = commands::file_image_png_optimize({{"input_file", input}, {"output_file", dir.at("out.png")}});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->content, dir.at("out.png"));
    EXPECT_EQ(answer->output_paths, std::vector<std::string>{dir.at("out.png")});
    struct stat out{};
    ASSERT_EQ(::stat(dir.at("out.png").c_str(), &out), 0);
    EXPECT_EQ(out.st_mode & 07777, 0444u);
    EXPECT_EQ(out.st_mtim.tv_sec, 1200000000);
    // Reading the input can move its own access time where the mount records it, so the output
    // must get the value from before the read.
    EXPECT_EQ(out.st_atim.tv_sec, 1000000000);

    ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
    ASSERT_TRUE(thelib::image::optimize_png_file(input, input));
    struct stat in_place{};
    ASSERT_EQ(::stat(input.c_str(), &in_place), 0);
    EXPECT_EQ(in_place.st_mtim.tv_sec, 1200000000);
    // The file has been overwritten, so the bytes still held in png serve as the reference.
    EXPECT_EQ(pixels16(dir, bwtest::read_file(input)), pixels16(dir, png));
}

TEST(PngOptimizeFile, FailuresNamePathsAndLeaveFilesAlone) {
    bwtest::TempDir dir;
    std::string input = dir.write("in.png", bwtest::make_png(spec_of(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255})));
    auto missing_folder = thelib::image::optimize_png_file(input, dir.at("no/out.png"));
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().message,
              "Unable to write to " + dir.at("no/out.png") + ": No such file or directory");
    // The missing parent folder must not be created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.at("no")));
    auto missing = thelib::image::optimize_png_file(dir.at("gone.png"), dir.at("out.png"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "Unable to read the metadata of " + dir.at("gone.png") + ": No such file or directory");
    // A failing optimisation in place leaves the picture whole.
    std::string fake = dir.write("fake.png", "not a picture");
    EXPECT_FALSE(thelib::image::optimize_png_file(fake, fake));
    EXPECT_EQ(bwtest::read_file(fake), "not a picture");
    auto no_params = commands::file_image_png_optimize({{"input_file", input}});
    ASSERT_FALSE(no_params);
    EXPECT_EQ(no_params.error().message, "Missing parameter: output_file");
}

}  // namespace
