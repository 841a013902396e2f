/*
 * Checks the fast resizers against a slow one written here in floating point, and against each
 * other. Random pictures from fixed seeds go through both, and the results may differ by a small
 * rounding step where the arithmetic differs. Where two paths of the library should do the same
 * arithmetic, as with bands and single planes, the pixels must be equal. Small hand-computed
 * pictures cover the alpha handling, unchanged sizes and empty pictures.
 */
#include "thelib/image/resize.hpp"

#include <gtest/gtest.h>

#include "thelib/image/convert.hpp"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using thelib::image::ResizeAlpha;
using thelib::image::ResizeFilter;
using thelib::image::Rgba8Image;

// Four bytes per pixel with alpha last, so i % 4 == 3 picks out the alpha bytes. The generator is
// passed by reference and moves on, so successive pictures in one test differ while each run
// repeats the same ones.
Rgba8Image random_image(uint32_t width, uint32_t height, std::mt19937& rng, bool opaque) {
    Rgba8Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (opaque && i % 4 == 3) ? 255 : uint8_t(byte(rng));
    return image;
}

// A plain, slow resizer in double precision: the same kernels and sample
// positions, two passes without rounding between them.
double reference_kernel(ResizeFilter filter, double x) {
    // Both kernels are symmetric. The triangle reaches 1 from its centre and lanczos3 reaches 3;
    // sinc(0) is set to 1 because the formula would divide zero by zero.
    x = std::abs(x);
    if (filter == ResizeFilter::triangle) return x < 1 ? 1 - x : 0;
    if (x >= 3) return 0;
    auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v); };
    return sinc(x) * sinc(x / 3);
}

// For each output position, lists the source positions it reads and their weights. Halving 2
// pixels to 1 gives scale 2, support 2 and centre 1, so positions 0 and 1 are read at kernel
// distance 0.25. Each weighs 0.75, and dividing by the total of 1.5 leaves 0.5 each.
std::vector<std::vector<std::pair<int, double>>> reference_weights(uint32_t in, uint32_t out, ResizeFilter filter) {
    double scale = double(in) / out;
    // Shrinking stretches the kernel so that it covers each source pixel falling into an output
    // pixel; growing keeps it at its natural width.
    double widen = std::max(1.0, scale);
    double support = (filter == ResizeFilter::triangle ? 1.0 : 3.0) * widen;
    std::vector<std::vector<std::pair<int, double>>> all(out);
    for (uint32_t i = 0; i < out; ++i) {
        double center = (i + 0.5) * scale;
        // Samples beyond the edge are left out, not repeated.
        int low = std::max(0, int(std::lround(center - support)));
        int high = std::min<int>(in, int(std::lround(center + support)));
        double total = 0;
        for (int s = low; s < high; ++s) {
            double w = reference_kernel(filter, (s + 0.5 - center) / widen);
            all[i].emplace_back(s, w);
            total += w;
        }
        // Makes the weights sum to 1 even where the edge cut some off, so a flat picture keeps its
        // value up to the border.
        for (auto& entry : all[i]) entry.second /= total;
    }
    return all;
}

// Example: colour 200 at alpha 128 gives 100.39, stored as 100.
uint8_t premultiplied(uint8_t c, uint8_t a) { return uint8_t(std::lround(c * a / 255.0)); }

// Runs across first, then down, keeping doubles in between. With alpha set, colours are
// premultiplied and rounded to 8 bits before the passes and divided again afterwards, as those
// roundings belong to the expected result.
Rgba8Image reference_resize(const Rgba8Image& src, uint32_t width, uint32_t height, ResizeFilter filter, bool alpha) {
    auto wx = reference_weights(src.width, width, filter);
    auto wy = reference_weights(src.height, height, filter);
    std::vector<double> in(src.pixels.size());
    for (size_t p = 0; p < in.size(); p += 4)
        for (int c = 0; c < 4; ++c)
            in[p + c] = (alpha && c < 3) ? premultiplied(src.pixels[p + c], src.pixels[p + 3]) : src.pixels[p + c];
    std::vector<double> middle(size_t(width) * src.height * 4, 0.0);
    for (uint32_t y = 0; y < src.height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (auto [s, w] : wx[x])
                for (int c = 0; c < 4; ++c)
                    middle[(size_t(y) * width + x) * 4 + c] += w * in[(size_t(y) * src.width + s) * 4 + c];
    Rgba8Image out{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (auto [s, w] : wy[y]) v += w * middle[(size_t(s) * width + x) * 4 + c];
                // lanczos3 has negative weights, so a sum can fall below 0 or rise above 255 near
                // sharp edges.
                out.pixels[(size_t(y) * width + x) * 4 + c] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
    if (alpha)
        for (size_t p = 0; p < out.pixels.size(); p += 4)
            for (int c = 0; c < 3; ++c) {
                uint8_t a = out.pixels[p + 3];
                // Works on the rounded bytes: 100 at alpha 128 gives 199.2, so the 200 from the
                // example above returns as 199. A colour larger than its alpha would exceed 255,
                // hence the limit, and alpha 0 has no colour to recover.
                out.pixels[p + c] = a == 0 ? 0 : uint8_t(std::min(255L, std::lround(out.pixels[p + c] * 255.0 / a)));
            }
    return out;
}

// b must hold at least as many bytes as a. The bytes are promoted to int before subtracting, so a
// negative difference does not wrap.
int max_difference(const Rgba8Image& a, const Rgba8Image& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    return worst;
}

struct SizeCase {
    uint32_t in_w, in_h, out_w, out_h;
};
// Shared by the two reference comparisons and the single-plane test, so a new row runs in all
// three.
const SizeCase kSizes[] = {
    {64, 48, 17, 11},  // shrink both ways
    {13, 9, 40, 31},   // grow both ways
    {50, 20, 20, 50},  // shrink across, grow down
    {33, 21, 33, 7},   // only the vertical pass
    {21, 33, 70, 33},  // only the horizontal pass
    {1, 1, 9, 5},      // one pixel spread out
    {300, 200, 1, 1},  // everything into one pixel
    {7, 1000, 3, 3},   // a long strip
};

TEST(ResizeRgba8, OpaquePicturesMatchAPlainReferenceWithinOne) {
    std::mt19937 rng(7);
    for (auto filter : {ResizeFilter::triangle, ResizeFilter::lanczos3})
        for (const auto& size : kSizes)
            for (auto alpha : {ResizeAlpha::premultiply, ResizeAlpha::none}) {
                // With alpha at 255 throughout, multiplying and dividing change nothing, so both
                // alpha modes are held to the same tolerance.
                Rgba8Image src = random_image(size.in_w, size.in_h, rng, true);
                Rgba8Image got = thelib::image::resize_rgba8(src, size.out_w, size.out_h, filter, alpha);
                // The sizes are asserted first because the comparison indexes both pictures by the
                // length of one.
                ASSERT_EQ(got.width, size.out_w);
                ASSERT_EQ(got.height, size.out_h);
                ASSERT_EQ(got.pixels.size(), size_t(size.out_w) * size.out_h * 4);
                Rgba8Image want =
                    reference_resize(src, size.out_w, size.out_h, filter, alpha == ResizeAlpha::premultiply);
                EXPECT_LE(max_difference(got, want), 1) << size.in_w << "x" << size.in_h << " -> " << size.out_w << "x"
                                                        << size.out_h << " filter " << int(filter);
            }
}

// With alpha, the division amplifies a rounding step of one where alpha is
// small; compared premultiplied, the pictures stay within a step or two.
TEST(ResizeRgba8, TranslucentPicturesMatchTheReferencePremultiplied) {
    std::mt19937 rng(11);
    for (auto filter : {ResizeFilter::triangle, ResizeFilter::lanczos3})
        for (const auto& size : kSizes) {
            Rgba8Image src = random_image(size.in_w, size.in_h, rng, false);
            // The alpha argument is left at its default, and the reference uses premultiplying, so
            // this also pins the default.
            Rgba8Image got = thelib::image::resize_rgba8(src, size.out_w, size.out_h, filter);
            Rgba8Image want = reference_resize(src, size.out_w, size.out_h, filter, true);
            int worst = 0;
            // At alpha 2, premultiplied 1 and 2 are stored as 128 and 255: one step apart, yet 127
            // apart as bytes. Multiplied back they are 1 and 2 again, which is why colours are
            // compared that way and alpha directly.
            for (size_t p = 0; p < got.pixels.size(); p += 4) {
                worst = std::max(worst, std::abs(got.pixels[p + 3] - want.pixels[p + 3]));
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(premultiplied(got.pixels[p + c], got.pixels[p + 3]) -
                                                     premultiplied(want.pixels[p + c], want.pixels[p + 3])));
            }
            EXPECT_LE(worst, 2) << size.in_w << "x" << size.in_h << " -> " << size.out_w << "x" << size.out_h;
        }
}

TEST(ResizeRgba8, LargePicturesSplitAcrossThreadsMatchTheReference) {
    std::mt19937 rng(3);
    Rgba8Image src = random_image(517, 389, rng, true);
    // One target shrinks the picture and the other grows it, with sizes that do not divide evenly
    // into the source.
    for (auto [w, h] : {std::pair{128u, 96u}, std::pair{700u, 450u}}) {
        Rgba8Image got = thelib::image::resize_rgba8(src, w, h, ResizeFilter::triangle);
        EXPECT_LE(max_difference(got, reference_resize(src, w, h, ResizeFilter::triangle, true)), 1);
    }
}

TEST(ResizeRgba8, SameSizeCopiesWithoutAlphaSteps) {
    // Both pixels would change if alpha steps ran: 200 at alpha 3 becomes 2 and returns as 170,
    // and the colour under alpha 0 would be cleared.
    Rgba8Image src{2, 1, {200, 100, 50, 3, 9, 8, 7, 0}};
    for (auto filter : {ResizeFilter::triangle, ResizeFilter::lanczos3})
        EXPECT_EQ(thelib::image::resize_rgba8(src, 2, 1, filter).pixels, src.pixels);
}

TEST(ResizeRgba8, AlphaStepsClearHiddenColourAndKeepOpaqueColour) {
    // A transparent red pixel beside an opaque blue one: premultiplied, the red
    // never bleeds into the blend; without alpha steps it does.
    Rgba8Image src{2, 1, {255, 0, 0, 0, 0, 0, 255, 255}};
    // Each pixel weighs one half. Alpha is 127.5, rounded to 128, and premultiplied blue is 128 as
    // well, so dividing brings it back to 255. Without alpha steps red and blue both stay at 128.
    Rgba8Image with = thelib::image::resize_rgba8(src, 1, 1, ResizeFilter::triangle);
    EXPECT_EQ(with.pixels, (std::vector<uint8_t>{0, 0, 255, 128}));
    Rgba8Image without = thelib::image::resize_rgba8(src, 1, 1, ResizeFilter::triangle, ResizeAlpha::none);
    EXPECT_EQ(without.pixels, (std::vector<uint8_t>{128, 0, 128, 128}));
}

TEST(ResizeRgba8, EmptySourceOrTargetGivesZeros) {
    // No source pixels still gives a picture of the requested size, here 2 x 2 x 4 = 16 zero
    // bytes; a target without width gives no bytes.
    EXPECT_EQ(thelib::image::resize_rgba8(Rgba8Image{0, 5, {}}, 2, 2, ResizeFilter::triangle).pixels,
              std::vector<uint8_t>(16, 0));
    Rgba8Image none = thelib::image::resize_rgba8(Rgba8Image{1, 1, {1, 2, 3, 4}}, 0, 3, ResizeFilter::lanczos3);
    EXPECT_EQ(none.width, 0u);
    EXPECT_TRUE(none.pixels.empty());
}

// Pictures several row bands long (a band is 16 MiB of RGBA rows), in other
// layouts, so that every pass order and the reuse of rows between bands run.
TEST(ResizeDecoded, BandsGiveTheSamePixelsAsAWholeRgbaCopy) {
    using thelib::image::DecodedImage;
    using thelib::image::PixelLayout;
    // The long pictures must stay larger than one band when counted as RGBA: 100000 x 60 x 4 is
    // 24,000,000 bytes against 16,777,216, so they span two. With smaller sizes the test would
    // still pass but no longer cross a band border.
    struct Case {
        uint32_t width, height, new_width, new_height;
        PixelLayout layout;
        bool opaque;
    } cases[] = {
        {100000, 60, 1000, 7, PixelLayout::grey_alpha8, false},  // across first
        {60, 100000, 6, 1000, PixelLayout::grey_alpha8, false},  // down first
        {60, 100000, 60, 1000, PixelLayout::rgb8, true},         // down only
        {100000, 60, 1000, 60, PixelLayout::grey_alpha8, true},  // across only, alpha all 255
        {70000, 70, 700, 70, PixelLayout::rgba16, false},
        {600, 400, 600, 400, PixelLayout::grey8, true},  // same size
    };
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const Case& c : cases) {
        const size_t values = size_t(c.width) * c.height * thelib::image::channel_count(c.layout);
        DecodedImage source{c.width, c.height, c.layout, {}};
        // Counted in bytes, since a sample of the 16-bit layout takes two.
        source.samples.resize(values * thelib::image::bytes_per_sample(c.layout));
        for (auto& b : source.samples) b = uint8_t(byte(rng));
        // Alpha is each second byte in this layout. The other opaque cases have no alpha channel
        // and need no change.
        if (c.opaque && c.layout == PixelLayout::grey_alpha8)
            for (size_t i = 1; i < source.samples.size(); i += 2) source.samples[i] = 255;
        for (ResizeFilter filter : {ResizeFilter::triangle, ResizeFilter::lanczos3}) {
            Rgba8Image whole =
                thelib::image::resize_rgba8(thelib::image::to_rgba8(source), c.new_width, c.new_height, filter);
            Rgba8Image banded = thelib::image::resize_decoded(source, c.new_width, c.new_height, filter);
            EXPECT_EQ(banded.width, c.new_width);
            EXPECT_EQ(banded.height, c.new_height);
            // Compared without tolerance: splitting into bands may not alter a single rounding.
            EXPECT_TRUE(banded.pixels == whole.pixels) << c.width << "x" << c.height << " -> " << c.new_width << "x"
                                                       << c.new_height << " filter " << int(filter);
        }
    }
}

// Goes through all 65,536 pairs of colour and alpha, one pixel at a time, so no rounding case is
// left to chance.
TEST(AlphaSteps, PremultiplyAndDivideRoundAsSpecified) {
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            uint8_t px[4] = {uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(a)};
            thelib::image::premultiply_alpha(px, 1);
            ASSERT_EQ(px[0], std::lround(c * a / 255.0)) << c << " " << a;
            uint8_t dv[4] = {uint8_t(c), 0, 0, uint8_t(a)};
            thelib::image::divide_alpha(dv, 1);
            // Halves round up. Colours above their alpha are tried too: 200 at alpha 100 would be
            // 510 and must stop at 255, while alpha 0 must give 0.
            long want = a == 0 ? 0 : std::min(255L, (long)std::floor(c * 255.0 / a + 0.5));
            ASSERT_EQ(dv[0], want) << c << " " << a;
        }
}

}  // namespace

namespace {

// Each plane value is repeated in red, green and blue with alpha 255, so the RGBA resizer sees the
// same picture without any alpha effect. Its red channel, each fourth byte, must equal the plane
// exactly. The RGBA side is itself held to the reference above, which is why no separate reference
// is needed here.
TEST(ResizePlane8, EachSizeMatchesTheRgbaResizerOnAGreyPicture) {
    std::mt19937 rng(9);
    for (auto filter : {ResizeFilter::triangle, ResizeFilter::lanczos3})
        for (const auto& size : kSizes) {
            std::vector<uint8_t> plane(size_t(size.in_w) * size.in_h);
            for (auto& v : plane) v = uint8_t(rng());
            Rgba8Image grey{size.in_w, size.in_h, {}};
            for (uint8_t v : plane) grey.pixels.insert(grey.pixels.end(), {v, v, v, 255});
            std::vector<uint8_t> got =
                thelib::image::resize_plane8(plane.data(), size.in_w, size.in_h, size.out_w, size.out_h, filter);
            Rgba8Image want = thelib::image::resize_rgba8(grey, size.out_w, size.out_h, filter);
            ASSERT_EQ(got.size(), size_t(size.out_w) * size.out_h);
            for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want.pixels[i * 4]) << i;
        }
}

}  // namespace
