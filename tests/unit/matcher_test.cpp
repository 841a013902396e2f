// Which file functions fit a selection's tokens.
#include "functions/matcher.hpp"

#include <gtest/gtest.h>

#include "functions/registry.hpp"
#include "pack_fixture.hpp"

namespace {

using functions::get_supported_functions;
using thelib::Json;

// Replaces the whole content of the shared registry, so entries left by an earlier test cannot
// show up in an answer. The lock is held until the function returns, which makes clearing and
// filling one step. Every entry gets the platform "*", leaving the extensions as the only thing
// that differs between functions.
void register_functions(const std::vector<std::pair<std::string, std::set<std::string>>>& functions) {
    auto registry = functions::init_file_functions().lock();
    registry->clear();
    for (const auto& [id, extensions] : functions) {
        functions::FileFunction f;
        f.name = id;
        f.matches.platforms = {"*"};
        f.matches.extensions = extensions;
        (*registry)[id] = f;
    }
}

Json names_for(const std::set<std::string>& tokens) { return get_supported_functions(tokens)["names"]; }

// A plain token first narrows the list to functions that name it or carry "*" or "/all"; with no
// plain token the list starts with every function. Kind tokens then add or remove. For {"png",
// "/dir", "/paths"}, "png" selects file.a, file.b, file.c and file.f, then "/dir" adds file.d and
// removes file.f. For {"/dir", "/paths"} even file.e stays, since nothing narrowed the list.
TEST(Matcher, WorkedExample) {
    register_functions({
        {"file.a", {"png", "jpg"}},
        {"file.b", {"*"}},
        {"file.c", {"png", "!/files"}},
        {"file.d", {"/dir"}},
        {"file.e", {}},
        {"file.f", {"/all", "!/dir"}},
    });
    struct Case {
        std::set<std::string> tokens;
        Json want;
    };
    const Case cases[] = {
        {{"png", "/dir", "/paths"}, {"file.a", "file.b", "file.c", "file.d"}},
        {{"png", "jpg", "/files", "/paths"}, {"file.a", "file.b", "file.f"}},
        {{"/dir", "/paths"}, {"file.a", "file.b", "file.c", "file.d", "file.e"}},
        {{}, {"file.a", "file.b", "file.c", "file.d", "file.e", "file.f"}},
        {{"PNG"}, {"file.b", "file.f"}},          // exact comparison
        {{"png", "/all", "/x"}, {"file.a", "file.b", "file.c", "file.f"}},  // "/" tokens that are no kind are ignored
        {{""}, {"file.b", "file.f"}},             // the empty text is a plain token
        {{"gif"}, {"file.b", "file.f"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names_for(c.tokens), c.want) << Json(c.tokens).dump();
}

TEST(Matcher, KindTokensActInTheirFixedOrder) {
    register_functions({
        {"file.undo_dir", {"!/dir", "/paths"}},    // removed by "/dir", added again by "/paths"
        {"file.dir_not_paths", {"/dir", "!/paths"}},  // added by "/dir", removed by "/paths"
        {"file.both", {"/file", "!/file"}},        // the removal wins
        {"file.only_negation", {"!/dir"}},
    });
    // "txt" matches none of the four, so the list starts empty. "/dir" adds file.dir_not_paths,
    // then "/paths" removes it and adds file.undo_dir. The opposite order would leave
    // file.dir_not_paths instead.
    EXPECT_EQ(names_for({"txt", "/dir", "/paths"}), Json({"file.undo_dir"}));
    EXPECT_EQ(names_for({"/file"}), Json({"file.dir_not_paths", "file.only_negation", "file.undo_dir"}));
    EXPECT_EQ(names_for({"/dir"}), Json({"file.both", "file.dir_not_paths"}));
    // "/files" is a different kind from "/file", so no rule here applies and all four remain.
    EXPECT_EQ(names_for({"/files"}), Json({"file.both", "file.dir_not_paths", "file.only_negation", "file.undo_dir"}));
}

TEST(Matcher, AnswerFormAndByteOrder) {
    register_functions({});
    EXPECT_EQ(thelib::to_json_text(get_supported_functions({"png", "/file"})), R"({"items":{},"names":[]})");

    // The ids are given out of order on purpose. Byte order puts "B" (0x42) before "a" (0x61), and
    // "file.b" before "file.b2" because it is a prefix of it.
    register_functions({{"file.b2", {"*"}}, {"file.b", {"*"}}, {"file.a", {"*"}}, {"file.B", {"*"}}});
    Json answer = get_supported_functions({"png"});
    EXPECT_EQ(answer["names"], Json({"file.B", "file.a", "file.b", "file.b2"}));
    EXPECT_EQ(answer["items"]["file.b2"]["name"], "file.b2");
    EXPECT_EQ(answer["items"]["file.b2"]["matches"]["extensions"], Json({"*"}));
}

TEST(Matcher, FixturePackRules) {
    bwtest::DataFolder data;
    // The pack has to be in the data folder before the load, which is what fills the registry for
    // the expectations below.
    data.install_fixture_pack();
    ASSERT_TRUE(functions::load_file_functions());
    EXPECT_EQ(names_for({"txt", "/file"}), Json({"file.copy", "file.hash", "file.text_replace"}));
    EXPECT_EQ(names_for({"png", "txt", "/files"}), Json({"file.copy", "file.hash"}));
    // Without a plain token nothing narrows: a folder alone keeps the text function.
    EXPECT_EQ(names_for({"/dir"}), Json({"file.copy", "file.list_folder", "file.text_replace"}));
    // With only "txt" and "/file" file.list_folder was absent; the folder tokens bring it in
    // although "txt" is still there.
    EXPECT_EQ(names_for({"txt", "/file", "/dir", "/paths"}), Json({"file.copy", "file.list_folder", "file.text_replace"}));
    EXPECT_EQ(names_for({"png", "/dirs"}), Json({"file.copy", "file.list_folder"}));
}

// Poisoning changes the process-wide registry lock, so it happens in a child process and the other
// tests keep a usable registry. Registration comes first because it takes the same lock. The child
// reports through its exit code: 0 only if the answer is an empty object and the error was logged.
TEST(MatcherDeathTest, PoisonedRegistryAnswersEmptyObject) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            register_functions({{"file.a", {"*"}}});
            auto log = bwtest::LogCapture::install();
            functions::init_file_functions().poison();
            bool ok = get_supported_functions({"png"}) == Json::object();
            ok = ok && log->has("ERROR project::functions::file::methods: get_supported_functions: lock FILE_FUNCTIONS "
                                "error: poisoned lock: another task failed inside");
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
