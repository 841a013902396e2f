/*
 * Renders small SVG documents to PNG and checks size, colour and error text, first through the
 * library call and then through the commands built on it. Most tests decode the PNG again and look
 * at single pixels, or require a picture with nothing painted on it. That blank result is how they
 * show that text, outside files and pictures nested too deeply are left out, so the documents are
 * written to paint something if such content were used. Companion cases with permitted content
 * show that drawing itself works.
 */
#include "thelib/image/svg_render.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>

#include "commands/image_cmd.hpp"
#include "image_samples.hpp"
#include "test_support.hpp"
#include "thelib/base64.hpp"
#include "thelib/image/open_image.hpp"
#include "thelib/image/svg_prepare.hpp"
#include "thelib/json.hpp"

namespace {

using thelib::image::svg_to_png;

// Decoded pixels, four bytes each, rows stored top to bottom without padding.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const {
        // The offset is (y * width + x) * 4: for (98, 50) in a picture 200 wide, (10000 + 98) * 4
        // = 40392. size_t keeps large pictures from wrapping at 32 bits. The position is not
        // checked, so callers first assert the size or know it from the document.
        const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool all_transparent() const {
        // Colour bytes must be zero too, not just alpha. An empty picture also passes, so a failed
        // render shows up through the expectation in render() instead.
        return std::all_of(rgba.begin(), rgba.end(), [](uint8_t b) { return b == 0; });
    }
};

// Renders, writes the PNG to a temporary folder and reads it back with the image opener, so the
// encoded file is tested along with the drawing. A side of 0 means "not requested" and leaves the
// document's own size. On failure the expectation is recorded and an empty picture returned.
Picture render(const std::string& svg, uint32_t width = 0, uint32_t height = 0) {
    auto output = svg_to_png(svg, width, height);
    EXPECT_TRUE(output) << output.error().message;
    if (!output) return {};
    bwtest::TempDir dir;
    auto image = thelib::image::open_image(dir.write("out.png", output->png));
    EXPECT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->layout, thelib::image::PixelLayout::rgba8);
    EXPECT_EQ(image->width, output->width);
    EXPECT_EQ(image->height, output->height);
    return {image->width, image->height, image->samples};
}

// Returns the error text, or a marker that matches none of the expected messages, so an unexpected
// success shows in the comparison.
std::string message_of(const std::string& svg, uint32_t width = 0, uint32_t height = 0) {
    auto output = svg_to_png(svg, width, height);
    return output ? "(rendered)" : output.error().message;
}

// A 4 x 4 opaque red PNG in `dir`, for documents that try to load it.
std::string write_red_png(const bwtest::TempDir& dir) {
    bwtest::PngSpec red;
    red.width = red.height = 4;
    // Starts as 16 white opaque pixels, 64 bytes. The loop then clears bytes 1 and 2 of each group
    // of four, leaving 255, 0, 0, 255.
    red.rows.assign(4 * 4 * 4, 255);
    for (size_t i = 1; i < red.rows.size(); i += 4) red.rows[i] = red.rows[i + 1] = 0;
    return dir.write("red.png", bwtest::make_png(red));
}

// Left open on purpose: the caller adds attributes and closes the tag with ">" or "/>".
const std::string kOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";

TEST(SvgToPng, OwnSizeIsTruncatedAndAxesAreIndependent) {
    // Without width and height the view box gives the size, and fractions are dropped: 100.7
    // becomes 100 and 50.2 becomes 50.
    Picture own = render(kOpen + "viewBox=\"0 0 100.7 50.2\"/>");
    EXPECT_EQ(own.width, 100u);
    EXPECT_EQ(own.height, 50u);

    // The left half red: stretched twofold across, it covers 0..99 of 200.
    std::string half = kOpen + "width=\"100\" height=\"100\"><rect width=\"50\" height=\"100\" fill=\"#f00\"/></svg>";
    // Just the width is requested. The height stays 100 instead of following the ratio, so the
    // drawing is stretched.
    Picture wide = render(half, 200, 0);
    ASSERT_EQ(wide.width, 200u);
    ASSERT_EQ(wide.height, 100u);
    // Columns 98 and 102 lie a little to either side of the edge at 100, so smoothing there cannot
    // upset the result.
    EXPECT_EQ(wide.at(98, 50), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(wide.at(102, 50), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "unpainted areas stay transparent";

    // Stated width and height are the own size; the view box maps onto them.
    Picture icon = render(kOpen +
                          "width=\"48\" height=\"48\" viewBox=\"0 0 512 512\">"
                          "<rect width=\"512\" height=\"512\" fill=\"#00f\"/></svg>");
    ASSERT_EQ(icon.width, 48u);
    EXPECT_EQ(icon.at(47, 47), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // An inch is 96 CSS pixels, and the percentage is taken of the view box: 50% of 30 is 15.
    Picture absolute = render(kOpen + "width=\"1in\" height=\"50%\" viewBox=\"0 0 10 30\"/>");
    EXPECT_EQ(absolute.width, 96u);
    EXPECT_EQ(absolute.height, 15u);
}

TEST(SvgToPng, CanvasesWiderThanOneSurfaceAreDrawnInTiles) {
    // A diagonal band shows whether the tiles line up.
    Picture p = render(kOpen +
                           "width=\"100\" height=\"1\"><rect width=\"100\" height=\"1\" fill=\"#0000ff\"/>"
                           "<rect x=\"60\" width=\"40\" height=\"1\" fill=\"#00ff00\"/></svg>",
                       40000, 3);
    ASSERT_EQ(p.width, 40000u);
    // The green part starts at 60 / 100 * 40000 = 24000, so 23999 is the last blue column. The
    // three neighbouring columns from 32766 to 32768 would show a gap or a shift between tiles,
    // and 39999 is the last column of the canvas.
    for (uint32_t x : {0u, 23999u, 32766u, 32767u, 32768u, 39999u})
        for (uint32_t y : {0u, 2u}) {
            std::array<uint8_t, 4> want =
                x < 24000 ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{0, 255, 0, 255};
            EXPECT_EQ(p.at(x, y), want) << x << "," << y;
        }
}

TEST(SvgToPng, ColoursComeOutWithStraightAlpha) {
    Picture p = render(kOpen +
                       "width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\" fill=\"#ff0000\" "
                       "fill-opacity=\"0.5\"/></svg>");
    auto px = p.at(1, 1);
    // PNG stores colour unmultiplied. If the alpha were still multiplied in, red would read about
    // 128 instead of 255. Alpha itself is 0.5 * 255 = 127.5, hence the tolerance of 1.
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_NEAR(px[3], 128, 1);
}

TEST(SvgToPng, TextIsNotDrawn) {
    Picture p = render(kOpen + "width=\"40\" height=\"20\"><text x=\"0\" y=\"15\" font-size=\"16\">Hello</text></svg>");
    // The document still renders at its own size; leaving out text is not an error.
    EXPECT_EQ(p.width, 40u);
    EXPECT_TRUE(p.all_transparent());
}

// A picture embedded as a data: URL is a document of its own: an SVG inside
// one draws its shapes, but no text and nothing from outside, at any depth.
TEST(SvgToPng, EmbeddedSvgPicturesAreCleanedLikeTheDocument) {
    bwtest::TempDir dir;
    const std::string picture = write_red_png(dir);
    const auto inner = [](const std::string& body) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">" + body + "</svg>";
    };
    // Wraps a document in a data: URL in one of two encodings. The percent form escapes the
    // characters that would end the href attribute, break the XML or be read as URL syntax, so
    // "#f00" becomes "%23f00".
    const auto embed = [](const std::string& svg, bool base64) {
        std::string url = "data:image/svg+xml";
        if (base64) return url + ";base64," + thelib::base64_encode(svg);
        url += ",";
        for (char c : svg) {
            if (std::strchr("\"#<>&%", c)) {
                url += fmt::format("%{:02X}", static_cast<unsigned char>(c));
            } else {
                url += c;
            }
        }
        return url;
    };
    // A document whose sole content is the picture at `url`, stretched over the full canvas, so
    // whatever the inner one paints would be visible.
    const auto outer = [](const std::string& url) {
        return kOpen + "width=\"40\" height=\"20\"><image href=\"" + url + "\" width=\"40\" height=\"20\"/></svg>";
    };
    const std::string text = inner("<text x=\"0\" y=\"18\" font-size=\"20\">WWW</text>");
    const std::string outside = inner("<image href=\"file://" + picture + "\" width=\"40\" height=\"20\"/>");
    // An SVG labelled as PNG: the declared type must not get its text drawn.
    const std::string text_as_png = "data:image/png;base64," + thelib::base64_encode(text);
    struct Case {
        const char* name;
        std::string url;
    };
    // In the last case the red rectangle sits inside five nested data: URLs, since the loop below
    // adds one more outer document but no further embedding. It is a shape, which would draw at a
    // smaller depth, so a blank picture can only come from the depth limit.
    const Case hidden[] = {
        {"text, base64", embed(text, true)},
        {"text, percent-encoded", embed(text, false)},
        {"text, two levels down", embed(outer(embed(text, true)), true)},
        {"text under another type", text_as_png},
        {"a file named inside", embed(outside, true)},
        {"deeper than four levels",
         embed(
             outer(embed(
                 outer(embed(
                     outer(embed(outer(embed(inner("<rect width=\"40\" height=\"20\" fill=\"#f00\"/>"), true)), true)),
                     true)),
                 true)),
             true)},
    };
    for (const Case& c : hidden) EXPECT_TRUE(render(outer(c.url)).all_transparent()) << c.name;

    // Shapes inside an embedded SVG still draw.
    Picture shapes = render(outer(embed(inner("<rect width=\"40\" height=\"20\" fill=\"#f00\"/>"), false)));
    EXPECT_EQ(shapes.at(20, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST(SvgToPng, Failures) {
    std::string many = kOpen + "width=\"1\" height=\"1\">";
    // The limit's worth of <g/> elements plus the root makes one more than allowed.
    for (size_t i = 0; i < thelib::image::kMaxSvgElements; ++i) many += "<g/>";
    many += "</svg>";
    // The first two cases fail at different stages. A width of 0.5 is a valid size but truncates
    // to 0 pixels, so creating the canvas fails; a width of 0 is already refused as a size.
    struct Case {
        std::string svg;
        std::string want;  // exact, or the start when it ends with "..."
    } cases[] = {
        {kOpen + "width=\"0.5\" height=\"4\" viewBox=\"0 0 0.5 4\"/>", "Failed to create PixmapMut"},
        {kOpen + "width=\"0\" height=\"4\"/>", "SVG has an invalid size"},
        {"<svg", "SVG data parsing failed cause ..."},
        {"", "SVG data parsing failed cause ..."},
        {"<html xmlns=\"http://www.w3.org/1999/xhtml\"/>",
         "SVG data parsing failed cause the root element is not an SVG element"},
        {"<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + kOpen + ">&e;</svg>",
         "SVG data parsing failed cause external entity e is not allowed"},
        {many, "the maximum number of SVG elements has been reached"},
    };
    for (const Case& c : cases) {
        std::string got = message_of(c.svg, 0, 0);
        if (c.want.ends_with("...")) {
            // Drops the three dots and compares the start alone, because the parser's own wording
            // follows.
            EXPECT_TRUE(got.starts_with(c.want.substr(0, c.want.size() - 3))) << got;
        } else {
            EXPECT_EQ(got, c.want) << c.svg.substr(0, 80);
        }
    }
    // Requested sides can fail as well: 70000 x 70000 is 4.9 billion pixels, and it gives the same
    // message as the empty canvas.
    EXPECT_EQ(message_of(kOpen + "width=\"4\" height=\"4\"/>", 70000, 70000), "Failed to create PixmapMut");
}

TEST(SvgToPng, InternalEntitiesAreReplacedAndLaughsBounded) {
    // The namespace itself comes from an entity, so it must be expanded before the root can be
    // recognised as SVG. The fill shows that attribute values are expanded too.
    std::string illustrator =
        "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY ns \"http://www.w3.org/2000/svg\">"
        "<!ENTITY fill \"#00ff00\">]><svg xmlns=\"&ns;\" width=\"2\" height=\"2\">"
        "<rect width=\"2\" height=\"2\" fill=\"&fill;\"/></svg>";
    EXPECT_EQ(render(illustrator).at(1, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lol\">";
    std::string previous = "a";
    // Ten entities, b to k, each repeat the previous one ten times, so &k; stands for 10^10 copies
    // of "lol". It is used both as element text and as an attribute value.
    for (char name = 'b'; name <= 'k'; ++name) {
        laughs += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&" + previous + ";";
        laughs += "\">";
        previous = std::string(1, name);
    }
    laughs += "]>" + kOpen + "width=\"2\" height=\"2\"><desc>&k;</desc><g id=\"&k;\"/></svg>";
    auto output = svg_to_png(laughs, 0, 0);  // refused, or bounded: never a 10^10-byte text
    // Both outcomes pass. What counts is that the call returns; a refusal must only carry the
    // parser's usual prefix.
    if (!output) {
        EXPECT_TRUE(output.error().message.starts_with("SVG data parsing failed cause "));
    }
}

TEST(SvgToPng, NothingNamedInsideTheDocumentIsLoaded) {
    bwtest::TempDir dir;
    std::string picture = write_red_png(dir);
    dir.write("style.css", "rect { fill: #f00 }");
    dir.write("other.svg", kOpen + "><rect id=\"r\" width=\"8\" height=\"8\" fill=\"#f00\"/></svg>");
    std::string file_url = "file://" + picture;
    // Different ways to name something outside: absolute, relative and URL references, a base
    // address, a style sheet import, a paint reference, XInclude and HTTP. The files exist and
    // hold red content, so loading one could show up as a painted pixel. The rectangle after the
    // import has no fill of its own and would need the style sheet to become visible.
    const std::string refs[] = {
        "<image href=\"" + file_url + "\" width=\"8\" height=\"8\"/>",
        "<image xlink:href=\"" + picture + "\" width=\"8\" height=\"8\"/>",
        "<image href=\"red.png\" width=\"8\" height=\"8\"/>",
        "<use href=\"file://" + dir.at("other.svg") + "#r\"/>",
        "<g xml:base=\"file://" + dir.at("") + "\"><image href=\"red.png\" width=\"8\" height=\"8\"/></g>",
        "<style>@import url(\"file://" + dir.at("style.css") +
            "\");</style><rect width=\"8\" height=\"8\" fill=\"none\"/>",
        "<rect width=\"8\" height=\"8\" fill=\"url(file://" + dir.at("other.svg") + "#r)\"/>",
        "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"file://" + dir.at("other.svg") + "\"/>",
        "<image href=\"http://127.0.0.1:9/x.png\" width=\"8\" height=\"8\"/>",
    };
    for (const std::string& ref : refs) {
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a few short test texts
        Picture p = render(kOpen + "width=\"8\" height=\"8\">" + ref + "</svg>");
        EXPECT_TRUE(p.all_transparent()) << ref;
    }
    std::string stylesheet = "<?xml-stylesheet href=\"file://" + dir.at("style.css") + "\" type=\"text/css\"?>";
    EXPECT_TRUE(
        render(stylesheet + kOpen + "width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\" fill=\"none\"/></svg>")
            .all_transparent());
    // An outside DTD that would make the rectangle red is not read either.
    std::string dtd = dir.write("colours.dtd", "<!ENTITY red \"#f00\">");
    // &red; is defined only in the outside DTD, while the internal subset defines another entity.
    // The document may therefore be refused or come out blank; a red rectangle would mean that the
    // DTD was read.
    std::string with_dtd = "<?xml version=\"1.0\"?><!DOCTYPE svg SYSTEM \"file://" + dtd +
                           "\" [<!ENTITY none \"none\">]>" + kOpen +
                           "width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\" fill=\"&red;\"/></svg>";
    auto outside = svg_to_png(with_dtd, 0, 0);
    if (outside) {
        bwtest::TempDir out;
        auto image = thelib::image::open_image(out.write("o.png", outside->png));
        ASSERT_TRUE(image);
        EXPECT_TRUE(std::all_of(image->samples.begin(), image->samples.end(), [](uint8_t b) { return b == 0; }));
    }
    // What the document itself holds still draws.
    Picture local = render(kOpen +
                           "width=\"8\" height=\"8\"><defs><rect id=\"r\" width=\"8\" height=\"8\" "
                           "fill=\"#f00\"/></defs><use href=\"#r\"/></svg>");
    EXPECT_EQ(local.at(4, 4), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST(SvgCommands, RequestedSidesAndAnswers) {
    const std::string svg = kOpen + "width=\"10\" height=\"5\"/>";
    struct Side {
        thelib::Json value;
        uint32_t want;
    } sides[] = {
        {nullptr, 10}, {1.5, 10}, {64.0, 10}, {-10, 10}, {"64", 10}, {64, 64}, {uint64_t{4294967296} + 7, 7},
    };
    for (const Side& side : sides) {
        auto answer = commands::image_svg_to_png({{"svg", svg}, {"width", side.value}});
        ASSERT_TRUE(answer) << side.value.dump() << ": " << answer.error().message;
        auto content = thelib::parse_json(answer->to_json_text());
        ASSERT_TRUE(content);
        EXPECT_EQ((*content)["content"]["width"], side.want) << side.value.dump();
        EXPECT_EQ((*content)["content"]["height"], 5);
        // The PNG travels as a JSON array of numbers; its second byte is 80, the code of 'P'.
        EXPECT_EQ((*content)["content"]["data"][1], 'P');
    }
    std::string text = commands::image_svg_to_png({{"svg", svg}})->to_json_text();
    // Compares raw text because key order matters here: data, height, width. The array opens with
    // the first four bytes of the PNG signature.
    EXPECT_TRUE(text.starts_with("{\"content\":{\"data\":[137,80,78,71,")) << text.substr(0, 60);
    EXPECT_NE(text.find("],\"height\":5,\"width\":10}"), std::string::npos);
    // A value of the wrong type is reported like an absent one.
    auto missing = commands::image_svg_to_png({{"svg", 12}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing 'svg' parameter");
}

TEST(SvgCommands, FileToFile) {
    bwtest::TempDir dir;
    std::string input = dir.write("in.svg", kOpen + "width=\"3\" height=\"2\"/>");
    // Only the height is requested, so 2 becomes 4 while the width stays 3. The answer has null
    // content and names the written file in output_paths.
    auto answer = commands::file_svg_to_png({{"input_file", input}, {"output_file", dir.at("out.png")}, {"height", 4}});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(answer->content.is_null());
    EXPECT_EQ(answer->output_paths, std::vector<std::string>{dir.at("out.png")});
    auto image = thelib::image::open_image(dir.at("out.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 4u);

    auto wrong_name = commands::file_svg_to_png({{"input_path", input}, {"output_file", dir.at("x.png")}});
    ASSERT_FALSE(wrong_name);
    EXPECT_EQ(wrong_name.error().message, "Missing parameter: input_file");
    auto no_folder = commands::file_svg_to_png({{"input_file", input}, {"output_file", dir.at("no/x.png")}});
    ASSERT_FALSE(no_folder);
    // A missing output folder is an error, and it must not be created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.at("no")));
    // The length is passed explicitly because the text contains a NUL, where the plain constructor
    // would stop. The input is not unpacked, just refused as invalid UTF-8.
    std::string gzip = dir.write("in.svgz", std::string("\x1F\x8B\x08\x00\xFF\xFE", 6));
    auto compressed = commands::file_svg_to_png({{"input_file", gzip}, {"output_file", dir.at("z.png")}});
    ASSERT_FALSE(compressed);
    EXPECT_EQ(compressed.error().message, "stream did not contain valid UTF-8");
    auto folder = commands::file_svg_to_png({{"input_file", dir.at("")}, {"output_file", dir.at("f.png")}});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "Is a directory");
}

}  // namespace
