// Which functions of the shipped pack the Processor offers for real
// selections: each only where it fits.
#include <gtest/gtest.h>

#include <set>

#include "command_content.hpp"
#include "commands/command_router.hpp"
#include "functions/registry.hpp"
#include "pack_fixture.hpp"

namespace {

using thelib::Json;

// Answers the offered names as a set, so the order in the reply does not matter. A failed route is
// recorded by EXPECT, since gtest's ASSERT cannot be used in a function that returns a value, and
// the empty set then fails the caller's comparison too.
std::set<std::string> offered(const std::vector<std::string>& paths) {
    auto answer = commands::route("path.parse_for_task", Json{{"input_paths", paths}});
    EXPECT_TRUE(answer.has_value());
    std::set<std::string> names;
    if (!answer) return names;
    const Json content = bwtest::content_of(*answer);
    for (const auto& name : content["file_functions"]["names"]) names.insert(name.get<std::string>());
    return names;
}

TEST(ShippedPack, OffersEachFunctionWhereItFits) {
    bwtest::DataFolder data;  // no installed pack: the shipped one is used
    ASSERT_TRUE(functions::load_file_functions());
    // Each file holds a single "x", so no row depends on real image or archive data.
    auto file = [&](const std::string& name) { return data.write_file("sel/" + name, "x"); };
    const std::string txt = file("notes.txt"), png = file("pic.png"), jpg = file("photo.jpg"), svg = file("logo.svg"),
                      zip = file("a.zip"), part = file("big.bin.001"), bin = file("big.bin");
    for (const char* name : {"texts/a.txt", "texts/b.txt", "photos/a.jpg", "photos/b.jpg"}) data.write_file(name, "x");
    const std::string text_folder = (data.root() / "texts").string();
    const std::string photo_folder = (data.root() / "photos").string();

    struct Case {
        std::vector<std::string> paths;
        std::set<std::string> want;
    };
    // These four fit any single file, and they are also all that is left for a mixed selection
    // such as a PNG with a text file.
    const std::set<std::string> any_file{"file.copy", "file.hash", "file.rename_regex", "file.split"};
    auto with = [&](std::set<std::string> more) {
        more.insert(any_file.begin(), any_file.end());
        return more;
    };
    // The name decides: big.bin.001 is offered for joining, big.bin is not. Folders lose file.hash
    // and file.split and gain file.clear_files and file.list_folder. What a folder holds counts as
    // well: file.image_to_svg and file.remove_background appear for the photos but not for the
    // texts.
    const Case cases[] = {
        {{txt}, with({"file.text_replace"})},
        {{png},
         with({"file.image_to_svg", "file.png_optimize", "file.remove_background", "file.rename_by_date",
               "file.strip_metadata"})},
        {{jpg}, with({"file.image_to_svg", "file.remove_background", "file.rename_by_date", "file.strip_metadata"})},
        {{svg}, with({"file.svg_to_png"})},
        {{zip}, with({"file.unzip"})},
        {{part}, with({"file.join_parts"})},
        {{bin}, any_file},
        {{png, txt}, any_file},
        // A folder of text files: no "Replace text", no digest; the folder functions.
        {{text_folder},
         {"file.clear_files", "file.copy", "file.list_folder", "file.rename_by_date", "file.rename_regex",
          "file.strip_metadata"}},
        {{photo_folder},
         {"file.clear_files", "file.copy", "file.image_to_svg", "file.list_folder", "file.remove_background",
          "file.rename_by_date", "file.rename_regex", "file.strip_metadata"}},
    };
    for (const auto& c : cases) EXPECT_EQ(offered(c.paths), c.want) << Json(c.paths).dump();
}

}  // namespace
