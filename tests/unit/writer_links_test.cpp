// A symbolic link at a writer's output name is replaced by the new file; the
// file it points to keeps its content and mode, and a dangling link does not
// bring its target into being.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "commands/command_router.hpp"
#include "functions/registry.hpp"
#include "image_samples.hpp"
#include "pack_fixture.hpp"
#include "raw_http_server.hpp"
#include "test_support.hpp"
#include "thelib/image/png_optimize.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using thelib::Json;

// `lstat` looks at the name itself, so a link would report its own mode and not its target's. The
// mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t mode_of(const fs::path& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Eight RGB pixels, 24 bytes in all. Red rises from 0 to 210 while blue falls from 250 to 40, so
// every value fits in a byte.
std::string small_png() {
    bwtest::PngSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.color_type = PNG_COLOR_TYPE_RGB;
    for (uint8_t i = 0; i < 8; ++i) spec.rows.insert(spec.rows.end(), {uint8_t(i * 30), 40, uint8_t(250 - i * 30)});
    return bwtest::make_png(spec);
}

// Gives the same body for every request, whatever the path.
void serve(const bwtest::RawRequest&, int fd, const bwtest::RawHttpServer&) {
    bwtest::RawHttpServer::send_all(fd, bwtest::RawHttpServer::answer(200, "OK", "downloaded"));
}

// Provides one input for each kind of writer, an empty `out` folder and a local HTTP server, so
// that a test only has to name a command and its output.
class WriterLinks : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string model = std::string(BW_BINARY_DIR) + "/test-models/contract.onnx";
        // The model definition has to be in the data folder before the tool functions are loaded.
        data_.add_definition("models", "briaai_rmbg",
                             Json{{"type", "tool.model"},
                                  {"profile", Json::object()},
                                  {"matches", {{"platforms", {"*"}}}},
                                  {"bin", {{"path", {{"*", model}}}}}});
        ASSERT_TRUE(functions::load_tool_functions());
        // Inputs open to all, so that a mode copied through the link would show.
        const std::pair<std::string, std::string> inputs[] = {
            {"in/in.txt", "copied"},
            {"in/in.png", small_png()},
            {"in/in.svg",
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"><rect width="3" height="2"/></svg>)"},
            {"in/in.bin", "0123456789"},
            {"in/in.bin.001", "01234"},
            {"in/in.bin.002", "56789"},
            {"in/in.zip", bwtest::make_zip({{.name = "out.txt", .data = "unzipped"}})},
        };
        for (const auto& [name, bytes] : inputs) ASSERT_EQ(::chmod(data_.write_file(name, bytes).c_str(), 0777), 0);
        fs::create_directories(at("out"));
    }

    std::string at(const std::string& relative) const { return (data_.root() / relative).string(); }

    bwtest::DataFolder data_;
    bwtest::RawHttpServer server_{serve};
};

TEST_F(WriterLinks, TheLinkIsReplacedAndWhatItNamesStaysAsItWas) {
    // Each writes out/<written>; those without "output_dir" are given it as "output_file".
    struct Case {
        const char* command;
        Json params;
        const char* written;
    };
    const Case cases[] = {
        {"file.write", {{"content", "new"}}, "w.txt"},
        {"file.copy", {{"input_file", at("in/in.txt")}}, "c.txt"},
        {"file.svg_to_png", {{"input_file", at("in/in.svg")}}, "s.png"},
        {"file.image_to_svg", {{"input_file", at("in/in.png")}}, "t.svg"},
        {"file.image.png_optimize", {{"input_file", at("in/in.png")}}, "o.png"},
        {"file.image.remove_background", {{"input_file", at("in/in.png")}}, "r.png"},
        {"http.download_file", {{"url", server_.url("/file")}}, "d.bin"},
        {"file.binary.join", {{"input_file", at("in/in.bin.001")}}, "j.bin"},
        {"file.binary.split",
         {{"input_file", at("in/in.bin")}, {"chunk_size", 5}, {"output_dir", at("out")}},
         "in.bin.001"},
        {"zip.unzip_file", {{"input_file", at("in/in.zip")}, {"output_dir", at("out")}}, "out.txt"},
    };
    // The round with a real target runs first and creates the `victims` folder. In the dangling
    // round that folder still exists, so a writer that followed the link could create the file,
    // and the test would notice.
    for (const Case& c : cases) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (dangling ? ", dangling link" : ", link to a file"));
            const std::string victim = at(std::string("victims/") + c.written);
            // Clears what the round before left, which is what makes the second link dangle.
            fs::remove(victim);
            if (!dangling) {
                data_.write_file(std::string("victims/") + c.written, "victim");
                ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
            }
            const std::string out = at(std::string("out/") + c.written);
            // `create_symlink` fails on a name that is taken, and the round before left a regular
            // file here.
            fs::remove(out);
            fs::create_symlink(victim, out);

            // Works on a copy, since the same table row serves both rounds.
            Json params = c.params;
            if (!params.contains("output_dir")) params["output_file"] = out;
            auto answer = commands::route(c.command, params);
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(answer->status, "ok");

            // `is_regular_file` follows links and would be true for a link to a file, so the link
            // has to be ruled out separately.
            EXPECT_FALSE(fs::is_symlink(out));
            EXPECT_TRUE(fs::is_regular_file(out));
            EXPECT_GT(fs::file_size(out), 0u);
            if (dangling) {
                EXPECT_FALSE(fs::exists(victim));
            } else {
                // Content and mode are checked apart: a writer could leave the bytes alone and
                // still change the mode through the link. The inputs have 0777, so a copied mode
                // would differ from 0600.
                EXPECT_EQ(bwtest::read_file(victim), "victim");
                EXPECT_EQ(mode_of(victim), 0600u);
            }
        }
    }
}

// A link swapped in at the output name while the optimiser works: the input's
// mode and times go to the new file before it takes the name, so the file a
// link names is never given them.
TEST_F(WriterLinks, AttributesNeverReachALinkSwappedInAtTheOutput) {
    const std::string input = at("in/in.png");
    const std::string victim = data_.write_file("victims/v.png", "victim");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string out = at("out/o.png");
    const std::string staged = at("out/staged-link");

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) {
            ::unlink(staged.c_str());
            // The link is made under another name and then renamed, because `symlink` cannot
            // replace an existing file, while `rename` does so in one step and leaves no moment
            // without an output name.
            if (::symlink(victim.c_str(), staged.c_str()) == 0) ::rename(staged.c_str(), out.c_str());
        }
    });
    // Starts out as a success, so the loop is entered; the first failure ends it and is kept for
    // the message below.
    Status optimized;
    for (int i = 0; i < 100 && optimized; ++i) optimized = thelib::image::optimize_png_file(input, out);
    stop = true;
    // Joined before the checks: no swap can happen during them, and destroying a thread that is
    // still joinable would end the process.
    swapper.join();
    EXPECT_TRUE(optimized) << optimized.error().message;
    EXPECT_EQ(mode_of(victim), 0600u);
    EXPECT_EQ(bwtest::read_file(victim), "victim");
}

}  // namespace
