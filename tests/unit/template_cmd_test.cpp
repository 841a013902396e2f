/*
 * Runs the template listing and the template file loading against real folders built for the test.
 * A test lays out scope, category and template folders below the current version folder, calls the
 * command with JSON parameters, and compares the whole answer or the error text. Log lines are
 * captured from before the test body on, so a test can also check which failures are logged and
 * which are only returned. Later cases pin how ".." in a parameter is treated: followed while the
 * result stays inside the version folder, answered as not found once it leaves it.
 */
#include "commands/template_cmd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pack_fixture.hpp"
#include "thelib/sys.hpp"

namespace {

namespace fs = std::filesystem;
using commands::list_templates;
using commands::load_template;
using thelib::Json;

// GoogleTest builds a new fixture object for each test, so every test starts with its own data
// folder and its own log. TearDown runs before the members are destroyed, so the log is
// uninstalled while log_ still holds the capture.
class TemplateCmd : public ::testing::Test {
protected:
    void SetUp() override { log_ = bwtest::LogCapture::install(); }
    void TearDown() override { thelib::log::uninstall(); }

    // Templates of the installed version folder (as the process knows the
    // version), below scope "img", category "cards".
    fs::path templates() const { return data_.data() / "templates" / thelib::get_version_folder(); }
    // Empty `meta` writes no meta.json and a null `preview` writes no preview.webp, which is how
    // the tests make incomplete templates. The meta text goes to disk unchecked, so broken JSON
    // can be stored too.
    void add_template(const std::string& name, const std::string& meta, const std::string* preview = nullptr) {
        fs::path dir = templates() / "img" / "cards" / name;
        fs::create_directories(dir);
        if (!meta.empty()) bwtest::write_file(dir / "meta.json", meta);
        if (preview) bwtest::write_file(dir / "preview.webp", *preview);
    }
    // EXPECT is used because ASSERT cannot return from a function with a value. After a failure
    // the caller gets a null Json and goes on.
    Json list(const Json& params) {
        auto got = list_templates(params);
        EXPECT_TRUE(got) << (got ? "" : got.error().message);
        return got ? got->to_json() : Json();
    }
    // Compares whole lines, so `line` must hold the level and the module prefix as well as the
    // message.
    size_t count_lines(const std::string& line) const {
        auto lines = log_->lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    bwtest::DataFolder data_;
    std::shared_ptr<bwtest::LogCapture> log_;
};

TEST_F(TemplateCmd, ListsTemplatesSortedByNameWithMetaAndPreview) {
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    const std::string picture("\x00\x01\xff", 3);
    add_template("b", R"({"title":"B"})", &picture);
    add_template("a", R"({"title":"A"})", &picture);
    // Created last but listed first: the order is by byte, and "B" (0x42) comes before "a" (0x61).
    // Its meta is an array, so meta need not be an object.
    add_template("B", R"([1,2])", &picture);
    bwtest::write_file(templates() / "img" / "cards" / "loose.txt", "ignored");

    Json answer = list({{"scope", "img"}, {"category", "cards"}});
    EXPECT_EQ(answer["status"], "ok");
    EXPECT_EQ(answer["message"], "");
    EXPECT_EQ(answer["output_paths"], Json::array());
    const Json& content = answer["content"];
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]["name"], "B");
    EXPECT_EQ(content[1]["name"], "a");
    EXPECT_EQ(content[2]["name"], "b");
    EXPECT_EQ(content[0]["meta"], Json::parse("[1,2]"));
    EXPECT_EQ(content[1]["meta"], Json::parse(R"({"title":"A"})"));
    // Bytes come out as unsigned numbers, so 0xff is 255 and not -1.
    EXPECT_EQ(content[1]["preview"], Json::parse("[0,1,255]"));
}

// A category folder that exists but holds nothing is a success with an empty array; a category
// that does not exist is an error, as a later test shows.
TEST_F(TemplateCmd, EmptyCategoryAnswersEmptyList) {
    fs::create_directories(templates() / "img" / "cards");
    EXPECT_EQ(list({{"scope", "img"}, {"category", "cards"}})["content"], Json::array());
}

TEST_F(TemplateCmd, TemplateWithoutMetaIsLeftOutAndWithoutPreviewHasEmptyPreview) {
    add_template("no-meta", "");
    add_template("no-preview", R"({"x":1})");
    add_template("broken", "{not json");
    Json content = list({{"scope", "img"}, {"category", "cards"}})["content"];
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0]["name"], "no-preview");
    EXPECT_EQ(content[0]["preview"], Json::array());

    size_t meta_errors = 0, preview_warnings = 0;
    for (const auto& line : log_->lines()) {
        meta_errors += line.starts_with("ERROR project::commands::template_cmd: load_json_file error: ");
        preview_warnings += line.starts_with("WARN project::commands::template_cmd: failed to read preview file: ");
    }
    // "no-meta" has no file and "broken" has one that does not parse; both are logged with the
    // same prefix, hence two.
    EXPECT_EQ(meta_errors, 2u);
    // None of the three templates has a preview, yet one warning is expected: the two without
    // usable meta are dropped before their preview is tried.
    EXPECT_EQ(preview_warnings, 1u);
}

// A missing key is returned and also logged with the function's name, while a value of the wrong
// type is returned without a log line. A null value counts as the wrong type, not as missing. With
// no keys at all, `scope` is the one reported.
TEST_F(TemplateCmd, ParameterErrors) {
    struct Case {
        Json params;
        bool list;
        const char* error;
        const char* log;  // nullptr: no log line
    };
    const Case cases[] = {
        {{{"scope", "img"}},
         true,
         "`category` is required",
         "ERROR project::commands::template_cmd: fn list_templates: `category` is required"},
        {{{"scope", "img"}, {"category", 3}}, true, "`category` must be a string", nullptr},
        {{{"scope", nullptr}, {"category", "c"}}, true, "`scope` must be a string", nullptr},
        {Json::object(), true, "`scope` is required",
         "ERROR project::commands::template_cmd: fn list_templates: `scope` is required"},
        {{{"scope", "img"}, {"category", "cards"}, {"template", "a"}},
         false,
         "`content_file` is required",
         "ERROR project::commands::template_cmd: fn load_template: `content_file` is required"},
        {{{"scope", "img"}, {"category", "cards"}, {"content_file", "x"}},
         false,
         "`template` is required",
         "ERROR project::commands::template_cmd: fn load_template: `template` is required"},
        {{{"scope", "img"}, {"category", "cards"}, {"template", 1}, {"content_file", "x"}},
         false,
         "`template` must be a string",
         nullptr},
    };
    // The command's own lines (the version store may add its own).
    auto own_lines = [this] {
        std::vector<std::string> lines;
        for (const auto& line : log_->lines())
            if (line.find(" project::commands::template_cmd: ") != std::string::npos) lines.push_back(line);
        return lines;
    };
    for (const auto& c : cases) {
        // The log keeps growing through the loop, so the count before the call is what ties a new
        // line to this case.
        size_t before = own_lines().size();
        auto got = c.list ? list_templates(c.params) : load_template(c.params);
        ASSERT_FALSE(got) << c.params.dump();
        EXPECT_EQ(got.error().message, c.error);
        auto lines = own_lines();
        if (c.log) {
            ASSERT_EQ(lines.size(), before + 1) << c.error;
            EXPECT_EQ(lines.back(), c.log);
        } else {
            EXPECT_EQ(lines.size(), before) << c.error;
        }
    }
}

TEST_F(TemplateCmd, ReadsContentFileText) {
    add_template("a", "{}");
    bwtest::write_file(templates() / "img" / "cards" / "a" / "body.html", "<p>héllo</p>");
    // write_file makes no folders, so "parts" has to exist first.
    fs::create_directories(templates() / "img" / "cards" / "a" / "parts");
    bwtest::write_file(templates() / "img" / "cards" / "a" / "parts" / "x.txt", "nested");

    auto got =
        load_template({{"scope", "img"}, {"category", "cards"}, {"template", "a"}, {"content_file", "body.html"}});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->to_json(),
              Json::parse(R"({"content":"<p>héllo</p>","message":"","output_paths":[],"status":"ok"})"));
    // A value may name a sub-folder; the empty text adds no level.
    got = load_template({{"scope", "img/cards"}, {"category", ""}, {"template", "a/parts"}, {"content_file", "x.txt"}});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->content, "nested");
}

TEST_F(TemplateCmd, UnreadableContentAndClimbingOutAnswerNotFoundOrReadError) {
    add_template("a", "{}");
    bwtest::write_file(templates() / "img" / "cards" / "a" / "bad.txt", std::string("\xff\xfe", 2));
    // A file beside the templates folder that climbing out would reach.
    bwtest::write_file(data_.data() / "templates" / "secret.txt", "secret");
    // These folders really exist, so the "not found" answers below come from where the path leads
    // and not from a missing folder. The "-old" one would pass a plain comparison of leading text,
    // since its path begins with the version folder's path.
    fs::create_directories(data_.data() / "templates" / "outside" / "cards");
    fs::create_directories(data_.data() / "templates" / (thelib::get_version_folder() + "-old") / "img" / "cards");

    struct Case {
        Json params;
        bool list;
        const char* error;
    };
    // From <version>/img/cards/a, four ".." lead up through cards, img and the version folder to
    // "templates", where secret.txt lies. An empty `content_file` leaves the path at the template
    // folder itself, which exists but cannot be read as text, so it gives the read error and not
    // "not found".
    const Case cases[] = {
        {{{"scope", "img"}, {"category", "cards"}, {"template", "a"}, {"content_file", "bad.txt"}},
         false,
         "read content file error"},
        {{{"scope", "img"}, {"category", "cards"}, {"template", "a"}, {"content_file", ""}},
         false,
         "read content file error"},
        {{{"scope", "img"}, {"category", "cards"}, {"template", "a"}, {"content_file", "missing.txt"}},
         false,
         "Template content file not found"},
        {{{"scope", "img"}, {"category", "cards"}, {"template", "a"}, {"content_file", "../../../../secret.txt"}},
         false,
         "Template content file not found"},
        {{{"scope", "img"},
          {"category", "cards"},
          {"template", "a"},
          {"content_file", (data_.data() / "templates" / "secret.txt").string()}},
         false,
         "Template content file not found"},
        {{{"scope", "img"}, {"category", "../../outside/cards"}}, true, "Template category not found"},
        {{{"scope", "img"}, {"category", "missing"}}, true, "Template category not found"},
        // A sibling whose name starts with the templates folder's name is outside it.
        {{{"scope", ".."}, {"category", thelib::get_version_folder() + "-old/img/cards"}},
         true,
         "Template category not found"},
    };
    for (const auto& c : cases) {
        auto got = c.list ? list_templates(c.params) : load_template(c.params);
        ASSERT_FALSE(got) << c.params.dump();
        EXPECT_EQ(got.error().message, c.error) << c.params.dump();
    }
    // The empty name also ends in a read error, but only the bytes of bad.txt may produce this
    // UTF-8 line.
    EXPECT_EQ(count_lines("ERROR project::commands::template_cmd: read content file error: "
                          "stream did not contain valid UTF-8"),
              1u);
}

// ".." that stays inside the templates folder is resolved, not refused.
TEST_F(TemplateCmd, DotDotThatStaysInsideIsFollowed) {
    add_template("a", "{\"k\":1}");
    bwtest::write_file(templates() / "img" / "cards" / "a" / "body.txt", "body");
    const std::string here = thelib::get_version_folder();
    // The first goes up from the version folder to "templates" and back down by name. In the
    // third, "x" is never created, so a plain lookup by the system would fail; the ".." has to be
    // worked out on the path text. Its trailing slash must not matter either.
    const Json lists[] = {
        {{"scope", ".."}, {"category", here + "/img/cards"}},
        {{"scope", "img/../img"}, {"category", "cards"}},
        {{"scope", "img"}, {"category", "x/../cards/"}},
    };
    for (const auto& params : lists) {
        Json got = list(params);
        ASSERT_EQ(got["content"].size(), 1u) << params.dump();
        EXPECT_EQ(got["content"][0]["name"], "a") << params.dump();
    }
    // The joined path leaves the version folder half way: four ".." reach "templates", then the
    // version's name leads back in. The place is judged on the final path, not on each step.
    auto text = load_template({{"scope", "img"},
                               {"category", "../img/cards"},
                               {"template", "a/../a"},
                               {"content_file", "../../../../" + here + "/img/cards/a/body.txt"}});
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->content, "body");
}

}  // namespace
