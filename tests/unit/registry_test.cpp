// Loading the pack in use into FILE_FUNCTIONS and TOOL_FUNCTIONS, and the tool
// queries with their availability cache.
#include "functions/registry.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "pack_fixture.hpp"
#include "thelib/sys.hpp"

namespace {

namespace fs = std::filesystem;
using functions::init_file_functions;
using functions::init_tool_functions;
using thelib::Json;

// The ids come in the registry's iteration order, so comparing with the alphabetical lists below
// also pins that order.
std::vector<std::string> file_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, f] : *init_file_functions().lock()) ids.push_back(id);
    return ids;
}

std::vector<std::string> tool_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, t] : *init_tool_functions().lock()) ids.push_back(id);
    return ids;
}

// How many times a version program ran: each run appends a line to a file.
size_t line_count(const fs::path& file) {
    // A file that was never created yields no lines, so a program that never ran counts as 0.
    std::ifstream in(file);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Builds a tool definition whose version check is a small shell script. With "sh -c script file"
// the word after the script becomes $0, so each run appends "run" to count_file and then exits
// with exit_code. That makes the number of checks visible from outside, and the exit code decides
// whether the check passes.
Json counting_tool(const std::string& count_file, int exit_code, const char* type = "tool.exe") {
    return Json{{"type", type},
                {"profile", Json::object()},
                {"matches", {{"platforms", {"*"}}}},
                {"bin",
                 {{"path", {{"*", "sh"}}},
                  {"version_arguments", {"-c", "echo run >> \"$0\"; exit " + std::to_string(exit_code), count_file}}}}};
}

TEST(Registry, LoadsTheInstalledFixturePack) {
    bwtest::DataFolder data;
    data.install_fixture_pack();
    // Capturing starts before the loads, since their messages are examined further down.
    auto log = bwtest::LogCapture::install();
    ASSERT_TRUE(functions::load_file_functions());
    ASSERT_TRUE(functions::load_tool_functions());

    EXPECT_EQ(file_ids(), (std::vector<std::string>{"file.copy", "file.hash", "file.list_folder", "file.text_replace"}));
    // Being registered does not mean being usable: "missing" and "failing" are listed here,
    // although ModelToolsAndKindsFromType finds both unavailable. The four executables and one
    // model are the counts in the two tool log lines at the end.
    EXPECT_EQ(tool_ids(), (std::vector<std::string>{"tool.exe.coreutils", "tool.exe.failing", "tool.exe.missing",
                                                     "tool.exe.tar", "tool.model.tiny_model"}));
    {
        // The block limits how long the registry handle is held; worker paths are stored in full,
        // starting at the pack folder.
        auto registry = init_file_functions().lock();
        const auto& hash = registry->at("file.hash");
        EXPECT_EQ(hash.worker_file, (data.pack() / "files/hash/worker.js").string());
        EXPECT_EQ(hash.worker_utils_file, (data.pack() / "_utils/file.js").string());
    }
    {
        auto registry = init_tool_functions().lock();
        // A model's path is resolved against the data folder, not the pack, and the entry is
        // registered even before the model file exists.
        EXPECT_EQ(registry->at("tool.model.tiny_model").bin_path, (data.data() / "models/tiny_model/model.onnx").string());
        EXPECT_EQ(registry->at("tool.exe.tar").worker_utils_file, (data.pack() / "_utils/tool.js").string());
    }

    // Each definition left out of the ids above must leave a warning that tells why, so a pack
    // author can find the cause. The platform text names linux, so this expectation holds on Linux
    // alone.
    const std::string files_read = "project::functions::file::read: ";
    EXPECT_TRUE(log->has("INFO " + files_read + "Loaded 4 file functions"));
    EXPECT_TRUE(log->has("WARN " + files_read + "Worker file not found: " + (data.pack() / "files/no_worker/worker.js").string()));
    EXPECT_TRUE(log->has("WARN " + files_read +
                         "Ignore function file.windows_only, Ignore the function, not match current platform: linux"));
    // The first number is the running app's version and the second the minimum the definition asks
    // for, so a version change of the app changes this text.
    EXPECT_TRUE(log->has("WARN " + files_read +
                         "Ignore function file.needs_newer_app, Ignore the function, current app version is lower than "
                         "min version: 0.7.3 < 99.0"));
    // The rest of this message is the parser's wording, so lines are counted by their prefix
    // instead of compared whole. Exactly one also shows that no other definition failed to parse.
    size_t read_failures = 0;
    for (const auto& line : log->lines()) read_failures += line.starts_with("WARN " + files_read + "Failed to read config.json: ");
    EXPECT_EQ(read_failures, 1u);  // broken_json
    EXPECT_TRUE(log->has("INFO project::functions::tool::read: Loaded 4 executables tool functions"));
    EXPECT_TRUE(log->has("INFO project::functions::tool::read: Loaded 1 models tool functions"));
}

// The fixture pack takes the shipped pack's shared scripts through relative
// links, so it must also work where it lies, reached through a linked folder.
TEST(Registry, FixturePackInPlaceThroughALinkedFolder) {
    const fs::path fixture = fs::path(BW_SOURCE_DIR) / "tests/fixtures/functions";
    // The iterator lists links themselves, while exists() follows them, so a link whose target is
    // gone shows up as false.
    for (const auto& entry : fs::recursive_directory_iterator(fixture))
        EXPECT_TRUE(fs::exists(entry.path())) << "dangling link: " << entry.path();

    bwtest::DataFolder data;
    // Only the parent is created: the link itself takes the pack's place, and creating it fails if
    // something is already there.
    fs::create_directories(data.pack().parent_path());
    fs::create_directory_symlink(fixture, data.pack());
    ASSERT_TRUE(functions::load_file_functions());
    EXPECT_EQ(file_ids(), (std::vector<std::string>{"file.copy", "file.hash", "file.list_folder", "file.text_replace"}));
    auto registry = init_file_functions().lock();
    const auto& hash = registry->at("file.hash");
    const fs::path shipped = fs::path(BW_SOURCE_DIR) / "resources/functions";
    // Contents are compared, not paths, because the same file has a different path when reached
    // through the links.
    EXPECT_EQ(bwtest::read_file(hash.worker_utils_file), bwtest::read_file(shipped / "_utils/file.js"));
    EXPECT_EQ(bwtest::read_file(hash.worker_file), bwtest::read_file(shipped / "files/hash/worker.js"));
    // Two empty strings would also be equal; this rules out that the comparison above passed for
    // nothing.
    EXPECT_FALSE(bwtest::read_file(hash.worker_file).empty());
}

// Here the pack folder is not created at all, which is what selects the shipped pack. The lists
// name its whole content, so adding or removing a shipped function means changing them.
TEST(Registry, WithoutAnInstalledPackTheShippedPackIsUsed) {
    bwtest::DataFolder data;
    ASSERT_TRUE(functions::load_file_functions());
    ASSERT_TRUE(functions::load_tool_functions());
    EXPECT_EQ(file_ids(), (std::vector<std::string>{"file.clear_files", "file.copy", "file.hash", "file.image_to_svg",
                                                    "file.join_parts", "file.list_folder", "file.png_optimize",
                                                    "file.remove_background", "file.rename_by_date",
                                                    "file.rename_regex", "file.split", "file.strip_metadata",
                                                    "file.svg_to_png", "file.text_replace", "file.unzip"}));
    EXPECT_EQ(tool_ids(), (std::vector<std::string>{"tool.exe.exiftool", "tool.model.briaai_rmbg"}));
    auto registry = init_file_functions().lock();
    EXPECT_EQ(registry->at("file.hash").worker_file,
              (*thelib::get_resources_dir() / "functions/files/hash/worker.js").string());
}

TEST(Registry, EmptyInstalledPackAndDottedNames) {
    bwtest::DataFolder data;
    // An existing but empty pack folder counts as installed: both loads succeed with nothing in
    // them, and the shipped pack does not step in as it does in the test above.
    fs::create_directories(data.pack());
    auto log = bwtest::LogCapture::install();
    ASSERT_TRUE(functions::load_file_functions());
    ASSERT_TRUE(functions::load_tool_functions());
    EXPECT_TRUE(file_ids().empty());
    EXPECT_TRUE(tool_ids().empty());
    EXPECT_TRUE(log->has("INFO project::functions::file::read: Loaded 0 file functions"));
    EXPECT_TRUE(log->has("INFO project::functions::tool::read: Loaded 0 executables tool functions"));
    EXPECT_TRUE(log->has("INFO project::functions::tool::read: Loaded 0 models tool functions"));

    // The folder name becomes the part after "file.", and a dot inside it is kept, giving
    // "file.a.b". The second load also shows that a definition added later is picked up.
    data.add_definition("files", "a.b", Json{{"type", "file"}, {"profile", Json::object()}, {"matches", {{"platforms", {"*"}}}}});
    ASSERT_TRUE(functions::load_file_functions());
    EXPECT_EQ(file_ids(), std::vector<std::string>{"file.a.b"});
}

// One definition whose "config.json" is a folder is skipped like any other
// unreadable one; it neither fails the load nor empties the registry.
TEST(Registry, AConfigThatIsAFolderSkipsOnlyThatDefinition) {
    bwtest::DataFolder data;
    const Json file{{"type", "file"}, {"profile", Json::object()}, {"matches", {{"platforms", {"*"}}}}};
    data.add_definition("files", "good", file);
    // The script's output goes to /dev/null as this test counts no runs; it needs just a valid
    // executable definition.
    data.add_definition("executables", "good", counting_tool("/dev/null", 0));
    for (const char* folder : {"files", "executables"}) {
        // create_directories makes "config.json" itself a folder. The worker file beside it is
        // there, so the config is the one thing wrong with this definition.
        fs::create_directories(data.pack() / folder / "odd" / "config.json");
        bwtest::write_file(data.pack() / folder / "odd" / "worker.js", "");
    }
    auto log = bwtest::LogCapture::install();
    ASSERT_TRUE(functions::load_file_functions());
    ASSERT_TRUE(functions::load_tool_functions());
    EXPECT_EQ(file_ids(), std::vector<std::string>{"file.good"});
    EXPECT_EQ(tool_ids(), std::vector<std::string>{"tool.exe.good"});
    // "Is a directory" is the system's text for EISDIR: opening a folder for reading can succeed
    // on Linux and fail at the first read, so the error has to survive from that point into the
    // log.
    EXPECT_TRUE(log->has("WARN project::functions::file::read: Failed to read config.json: Is a directory"));
    EXPECT_TRUE(log->has("WARN project::functions::tool::read: Failed to read config.json: Is a directory"));
}

// "one" is deleted from disk between the loads. A load that merged into the old content would
// still list "file.one" beside "file.two".
TEST(Registry, ReloadReplacesTheWholeSet) {
    bwtest::DataFolder data;
    const Json config{{"type", "file"}, {"profile", Json::object()}, {"matches", {{"platforms", {"*"}}}}};
    data.add_definition("files", "one", config);
    ASSERT_TRUE(functions::load_file_functions());
    fs::remove_all(data.pack() / "files/one");
    data.add_definition("files", "two", config);
    ASSERT_TRUE(functions::load_file_functions());
    EXPECT_EQ(file_ids(), std::vector<std::string>{"file.two"});
}

TEST(Registry, OnlyASuccessfulCheckIsRemembered) {
    bwtest::DataFolder data;
    // Each tool gets a file of its own, so the runs of one cannot be mistaken for those of the
    // other.
    const std::string ok_runs = (data.root() / "ok-runs").string();
    const std::string bad_runs = (data.root() / "bad-runs").string();
    data.add_definition("executables", "good", counting_tool(ok_runs, 0));
    data.add_definition("executables", "bad", counting_tool(bad_runs, 1));
    ASSERT_TRUE(functions::load_tool_functions());

    // Two queries but one run: the second answer comes from the entry's available flag, which the
    // first success set.
    EXPECT_EQ(functions::is_tool_available("tool.exe.good"), true);
    EXPECT_EQ(functions::is_tool_available("tool.exe.good"), true);
    EXPECT_EQ(line_count(ok_runs), 1u);
    EXPECT_TRUE(init_tool_functions().lock()->at("tool.exe.good").available);

    // Two queries and two runs: a failure is not kept, so a tool that starts to work later is
    // found without a reload.
    EXPECT_EQ(functions::is_tool_available("tool.exe.bad"), false);
    EXPECT_EQ(functions::is_tool_available("tool.exe.bad"), false);
    EXPECT_EQ(line_count(bad_runs), 2u);

    // "load.tools" forgets the success, so the program runs again.
    ASSERT_TRUE(functions::load_tool_functions());
    // The flag lives in the registry entry, so replacing the entries resets it. The run count then
    // goes from 1 to 2.
    EXPECT_FALSE(init_tool_functions().lock()->at("tool.exe.good").available);
    EXPECT_EQ(functions::is_tool_available("tool.exe.good"), true);
    EXPECT_EQ(line_count(ok_runs), 2u);
}

TEST(Registry, ModelToolsAndKindsFromType) {
    bwtest::DataFolder data;
    data.install_fixture_pack();
    // Found under "executables" but typed as a model: only its path is tested.
    data.add_definition("executables", "typed_model",
                        Json{{"type", "tool.model"}, {"profile", Json::object()}, {"matches", {{"platforms", {"*"}}}},
                             {"bin", {{"path", {{"*", "models/typed"}}}}}});
    ASSERT_TRUE(functions::load_tool_functions());

    // The first answer is false because the model file is not there yet. Once it is written the
    // same query gives true without a reload, as a failed check is not remembered.
    EXPECT_EQ(functions::is_tool_available("tool.model.tiny_model"), false);
    data.write_file("Brambleway/models/tiny_model/model.onnx", "onnx");
    EXPECT_EQ(functions::is_tool_available("tool.model.tiny_model"), true);

    // The id prefix follows the folder, "executables", while the kind of check follows the "type"
    // field. A relative model path is looked up under the data folder, so this stays false until
    // "models/typed" exists there.
    EXPECT_EQ(functions::is_tool_available("tool.exe.typed_model"), false);
    fs::create_directories(data.data() / "models/typed");  // a folder counts
    EXPECT_EQ(functions::is_tool_available("tool.exe.typed_model"), true);

    EXPECT_EQ(functions::is_tool_available("tool.exe.coreutils"), true);
    EXPECT_EQ(functions::is_tool_available("tool.exe.missing"), false);
    EXPECT_EQ(functions::is_tool_available("tool.exe.failing"), false);
    // Ids are case-sensitive: the same tool in capitals is simply not registered.
    EXPECT_EQ(functions::is_tool_available("tool.exe.COREUTILS"), false);
}

TEST(Registry, UnregisteredIds) {
    bwtest::DataFolder data;
    auto log = bwtest::LogCapture::install();
    // An unknown id is an ordinary false with a debug line, not an error; asking for its path,
    // below, is an error that is returned and logged with the same text.
    EXPECT_EQ(functions::is_tool_available("tool.exe.none"), false);
    EXPECT_TRUE(log->has("DEBUG project::functions::tool::read: Not found tool: tool.exe.none in TOOL_FUNCTIONS"));
    auto path = functions::get_tool_bin_path("tool.exe.none");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "Not found tool bin path for: tool.exe.none");
    EXPECT_TRUE(log->has("ERROR project::functions::tool::read: Not found tool bin path for: tool.exe.none"));
}

// Poisoning is permanent, so each case runs in a child process of its own.
TEST(RegistryDeathTest, PoisonedLocks) {
    // In this style the child starts the test program anew and runs this test from its beginning
    // up to the statement, instead of continuing from a fork in the middle of a process that may
    // have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bwtest::DataFolder data;
    data.install_fixture_pack();
    // Checks inside the child would not fail the parent's test, so they are gathered into ok and
    // reported as the exit code. After poisoning, a reload must fail, yet the four functions
    // loaded before stay readable.
    EXPECT_EXIT(
        {
            bool ok = functions::load_file_functions().has_value();
            init_file_functions().poison();
            auto again = functions::load_file_functions();
            ok = ok && !again && again.error().message == "poisoned lock: another task failed inside";
            ok = ok && init_file_functions().lock()->size() == 4;  // old content kept
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The same for tools, with the five entries of the fixture pack. Loading reports the poisoned
    // lock itself, whereas the queries report that they could not acquire it. The path lookup must
    // spend at least 200 ms before giving up, and the two-second upper limit leaves room for a
    // slow machine while still catching a hang.
    EXPECT_EXIT(
        {
            bool ok = functions::load_tool_functions().has_value();
            init_tool_functions().poison();
            auto load = functions::load_tool_functions();
            ok = ok && !load && load.error().message == "poisoned lock: another task failed inside";
            ok = ok && init_tool_functions().lock()->size() == 5;  // nothing removed
            const auto start = std::chrono::steady_clock::now();
            auto path = functions::get_tool_bin_path("tool.exe.coreutils");
            auto waited = std::chrono::steady_clock::now() - start;
            ok = ok && !path && path.error().message == "Failed to acquire lock TOOL_FUNCTIONS";
            ok = ok && waited >= std::chrono::milliseconds(200) && waited < std::chrono::seconds(2);
            auto available = functions::is_tool_available("tool.exe.coreutils");
            ok = ok && !available && available.error().message == "Failed to acquire lock TOOL_FUNCTIONS";
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
