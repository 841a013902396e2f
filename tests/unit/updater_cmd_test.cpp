/*
 * Runs the pack update and installer download commands end to end against a local HTTPS server,
 * with a signing key made for each test. A test serves an archive with its signature and an index
 * that points to it, calls the command, and then looks at the answer, the log and the folders on
 * disk. The server address, public key and CA file reach the commands through environment
 * variables, which count only while test overrides are allowed. The served files are shared with
 * the server's thread and guarded by a mutex.
 */
#include "commands/updater_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "http_test_server.hpp"
#include "pack_fixture.hpp"
#include "signing_support.hpp"
#include "thelib/release.hpp"
#include "thelib/sys.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using thelib::Json;

// Points the release settings at the test's server for the scope, as the
// program allows under test automation only.
class ScopedRelease {
public:
    // The variables are set by the member initialisers, so they are in place before the body lets
    // the settings read them.
    ScopedRelease(const std::string& base, const std::string& pubkey, const std::string& ca)
        : base_("BW_UPDATER_BASE", base), key_("BW_UPDATER_PUBKEY", pubkey), ca_("BW_UPDATER_CA_FILE", ca) {
        thelib::release::allow_test_overrides();
    }
    // The body of a destructor runs before its members are destroyed, so the overrides are
    // switched off while the variables are still set.
    ~ScopedRelease() { thelib::release::allow_test_overrides(false); }

private:
    bwtest::ScopedEnv base_, key_, ca_;
};

// The variable stays set throughout and only the switch changes, so the test shows that the
// environment alone cannot redirect the updater.
TEST(ReleaseSettings, OverridesOnlyUnderTestAutomation) {
    bwtest::ScopedEnv base("BW_UPDATER_BASE", "https://127.0.0.1:1");
    auto settings = thelib::release::settings();
    EXPECT_EQ(settings.base_url, "https://releases.brambleway.app");
    EXPECT_EQ(settings.public_key, thelib::release::kPublicKey);
    // The settings are asked for anew after each change of the switch; the copy taken above keeps
    // its old values.
    thelib::release::allow_test_overrides();
    EXPECT_EQ(thelib::release::settings().base_url, "https://127.0.0.1:1");
    // The switch belongs to the process, so it has to be off again before other tests run.
    thelib::release::allow_test_overrides(false);
    EXPECT_EQ(thelib::release::settings().base_url, "https://releases.brambleway.app");
}

// A release server and an installed pack for each test. The handler looks a path up when the
// request comes, so tests can publish, replace or leave out files after the server has started.
class PackUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server_.server();
        // Takes every path. One that was not served gets a 404, which the tests use for a missing
        // signature and a missing installer.
        s.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a thread of the server while the test may be adding files.
            std::lock_guard lock(mutex_);
            requested_.push_back(req.path);
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        server_.start();
        // From here on the settings name this server, its CA file and this test's key, so only
        // what key_ has signed is accepted. The optional delays the overrides until the server has
        // been started.
        release_.emplace(server_.base(), key_.pubkey_base64(), server_.ca_file());
        log_ = bwtest::LogCapture::install();
    }
    // Only the log capture is removed here; the overrides end when release_ is destroyed with the
    // fixture.
    void TearDown() override { thelib::log::uninstall(); }

    // Serving a path a second time replaces its bytes, which is how a test swaps an archive under
    // a signature that stays.
    void serve(const std::string& path, const std::string& bytes) {
        std::lock_guard lock(mutex_);
        files_[path] = bytes;
    }
    // A pack archive below /pack/, signed by `signer` unless it is null.
    std::string publish_pack(const std::string& name, const std::vector<bwtest::ZipEntrySpec>& entries,
                             const testing_support::TestSigningKey* signer) {
        const std::string zip = bwtest::make_zip(entries);
        serve("/pack/" + name, zip);
        // The signature lies at the archive's own address with ".minisig" added, and covers the
        // bytes of the whole zip.
        if (signer) serve("/pack/" + name + ".minisig", signer->minisig_text(zip));
        return server_.url("/pack/" + name);
    }
    // The address holds the version folder of the running program, so it is built from the same
    // function the expected log lines use.
    void publish_index(const std::string& kind, const Json& index) {
        serve("/res/" + kind + "/for-app-" + thelib::get_version_folder() + ".json", index.dump());
    }
    // The name is the same for every version, so a new call replaces the archive and its signature
    // together. The version file ends in a newline that must not show up in the command's answer.
    std::string functions_pack(const std::string& version) {
        return publish_pack("functions.zip",
                            {{.name = "functions/version.txt", .data = version + "\n"},
                             {.name = "functions/files/upper/config.json", .data = "{}", .method = 8}},
                            &key_);
    }
    // The installed pack of the version the process knows (another test may
    // have left the version store unusable, which the program survives too).
    fs::path pack() const { return *thelib::get_user_functions_dir(); }
    // The file old.txt is in none of the published packs: if it is gone, the folder was replaced;
    // if it is there, the old pack was kept. An existing folder is no error, so this can be called
    // again within one test.
    void install_old_pack() {
        fs::create_directories(pack());
        bwtest::write_file(pack() / "version.txt", "0.5.0\n");
        bwtest::write_file(pack() / "old.txt", "old");
    }
    void expect_old_pack() {
        EXPECT_EQ(bwtest::read_file(pack() / "version.txt"), "0.5.0\n");
        EXPECT_EQ(bwtest::read_file(pack() / "old.txt"), "old");
    }
    // With an error code, a missing folder gives an iterator already at its end, so the answer is
    // an empty set and nothing is thrown.
    std::set<std::string> downloads() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data_.data() / "downloads", ec))
            names.insert(e.path().filename().string());
        return names;
    }
    Result<commands::CommandResult> update_functions() { return commands::updater_update_functions(Json::object()); }

    bwtest::DataFolder data_;
    bwtest::LocalServer server_{true};
    testing_support::TestSigningKey key_ = testing_support::TestSigningKey::make();
    // Declared after server_ and key_, so the overrides are withdrawn before either of them is
    // destroyed.
    std::optional<ScopedRelease> release_;
    std::shared_ptr<bwtest::LogCapture> log_;
    // Guards files_ and requested_.
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> requested_;
};

TEST_F(PackUpdate, InstallsASignedPackAndCleansUp) {
    install_old_pack();
    publish_index("functions", {{"version", "1.0.0"}, {"url", functions_pack("1.0.0")}});
    auto got = update_functions();
    ASSERT_TRUE(got) << got.error().message;
    // The whole answer is compared, so a field too many fails as well as one too few.
    EXPECT_EQ(got->to_json(), (Json{{"content", "1.0.0"},
                                    {"message", "Functions updated"},
                                    {"output_paths", Json::array()},
                                    {"status", "ok"}}));
    EXPECT_EQ(bwtest::read_file(pack() / "files/upper/config.json"), "{}");
    // The new pack takes the place of the old folder and is not merged into it.
    EXPECT_FALSE(fs::exists(pack() / "old.txt"));
    // No copy of the old pack may stay beside the new one after success.
    EXPECT_FALSE(fs::exists(pack().string() + ".previous"));
    // The archive and its signature are gone; only the fetched index stays.
    EXPECT_EQ(downloads(), std::set<std::string>{"latest-functions.json"});
    EXPECT_TRUE(log_->has("INFO project::commands::updater_cmd: check functions from: " +
                          server_.url("/res/functions/for-app-" + thelib::get_version_folder() + ".json")));
    EXPECT_TRUE(log_->has("INFO project::commands::updater_cmd: found remote version: 1.0.0"));
    EXPECT_TRUE(log_->has("INFO project::commands::updater_cmd: Update the functions to version: 1.0.0"));
}

TEST_F(PackUpdate, LanguagePack) {
    publish_pack("i18n.zip", {{.name = "i18n/version.txt", .data = "2.0"}, {.name = "i18n/en/app.json", .data = "{}"}},
                 &key_);
    publish_index("i18n", {{"version", "2.0"}, {"url", server_.url("/pack/i18n.zip")}});
    auto got = commands::updater_update_i18n(Json::object());
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->message, "I18N translations updated");
    EXPECT_EQ(got->content, "2.0");
    EXPECT_EQ(bwtest::read_file(*thelib::get_user_i18n_dir() / "en/app.json"), "{}");
    EXPECT_EQ(downloads(), std::set<std::string>{"latest-i18n.json"});

    // 2.9 sorts after 2.10 as text, but is the older version.
    bwtest::write_file(*thelib::get_user_i18n_dir() / "version.txt", "2.10");
    publish_pack("i18n.zip", {{.name = "i18n/version.txt", .data = "2.9"}, {.name = "i18n/en/app.json", .data = "[]"}},
                 &key_);
    // The index promises 3.0, so the command goes on to the archive, and there the 2.9 inside
    // decides.
    publish_index("i18n", {{"version", "3.0"}, {"url", server_.url("/pack/i18n.zip")}});
    auto older = commands::updater_update_i18n(Json::object());
    ASSERT_FALSE(older);
    EXPECT_EQ(older.error().message, "Refused i18n.zip: version 2.9 is not newer than the installed 2.10");
    // The refused pack holds "[]" in this file, so "{}" proves that the first one is still in
    // place.
    EXPECT_EQ(bwtest::read_file(*thelib::get_user_i18n_dir() / "en/app.json"), "{}");
}

// Runs the whole command for each pair of versions. The content is the new version after an update
// and otherwise the installed one, "0" if there is no pack.
TEST_F(PackUpdate, VersionsCompareAsVersions) {
    struct Case {
        const char* installed;  // nullptr: no pack
        Json index_version;     // null: absent
        bool update;
        const char* content;
    };
    // Parts compare as numbers: 0.10.0 is above 0.9.0, though as text it would sort below. White
    // space at the end of either version does not count. An index version that is absent or is a
    // number, such as 3, is no error and offers no update.
    const Case cases[] = {
        {nullptr, nullptr, false, "0"},      {nullptr, "1.0.0", true, "1.0.0"},    {"0.10.0", "0.9.0", false, "0.10.0"},
        {"0.9.0", "0.10.0", true, "0.10.0"}, {"1.2.0\n", "1.2.0", false, "1.2.0"}, {"1.2.0", "1.2.0 ", false, "1.2.0"},
        {"1.2.0", 3, false, "1.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index_version.dump());
        std::error_code ec;
        // An earlier case may have installed a pack, so each starts from an empty place. Removing
        // a folder that is not there is no error.
        fs::remove_all(pack(), ec);
        if (c.installed) {
            fs::create_directories(pack());
            bwtest::write_file(pack() / "version.txt", c.installed);
        }
        // Where an update is due, the archive carries the version offered. Otherwise it carries
        // 9.9.9, newer than every installed version here, so a command that wrongly went on would
        // install it and show the wrong status.
        Json index = {{"url", functions_pack(c.update ? c.content : "9.9.9")}};
        if (!c.index_version.is_null()) index["version"] = c.index_version;
        publish_index("functions", index);
        auto got = update_functions();
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(got->status, c.update ? "ok" : "ignored");
        EXPECT_EQ(got->message, c.update ? "Functions updated" : "It's already the latest version");
        EXPECT_EQ(got->content, c.content);
    }
    // Text that is not a version is an error, unlike the number 3 above, which was only ignored.
    publish_index("functions", {{"version", "latest"}, {"url", functions_pack("1.0.0")}});
    auto got = update_functions();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Invalid functions.json, bad version: latest");
}

// Each case breaks one step on the way from the index to the unpacked archive and expects that
// step's own message. After each, the old pack must be whole.
TEST_F(PackUpdate, RefusalsLeaveTheInstalledPack) {
    // A working key that the settings do not name: its signatures are well formed but come from
    // the wrong signer.
    const testing_support::TestSigningKey stranger = testing_support::TestSigningKey::make();
    struct Case {
        const char* label;
        // Called only when its case runs, because several cases serve the same functions.zip and
        // would otherwise overwrite each other.
        std::function<Json()> publish;  // answers the index
        std::string error;              // the start of the failure text
    };
    const std::vector<Case> cases = {
        {"missing url", [] { return Json{{"version", "1.0.0"}}; }, "Invalid functions.json, missing url"},
        {"unsigned",
         [&] {
             return Json{
                 {"version", "1.0.0"},
                 {"url", publish_pack("unsigned.zip", {{.name = "functions/version.txt", .data = "1"}}, nullptr)}};
         },
         "Failed to download the signature of functions.zip: 404 Not Found. URL: " +
             server_.url("/pack/unsigned.zip.minisig")},
        {"another key",
         [&] {
             return Json{
                 {"version", "1.0.0"},
                 {"url", publish_pack("stranger.zip", {{.name = "functions/version.txt", .data = "1"}}, &stranger)}};
         },
         "Refused functions.zip: Signature was made with another key"},
        {"tampered",
         [&] {
             // This serves an honest archive with its signature; the next line swaps the archive
             // alone, so the signature no longer fits the bytes.
             std::string url = functions_pack("1.0.0");
             serve("/pack/functions.zip", bwtest::make_zip({{.name = "functions/version.txt", .data = "6.6.6"}}));
             return Json{{"version", "1.0.0"}, {"url", url}};
         },
         "Refused functions.zip: Signature verification failed"},
        {"no functions folder",
         [&] {
             // The signature is good here, so the refusal comes from the layout: the files must
             // lie in a top folder named after the pack.
             return Json{{"version", "1.0.0"},
                         {"url", publish_pack("flat.zip", {{.name = "version.txt", .data = "1.0.0"}}, &key_)}};
         },
         "Invalid functions.zip: no top folder \"functions\""},
        {"no version file",
         [&] {
             return Json{{"version", "1.0.0"},
                         {"url", publish_pack("bare.zip", {{.name = "functions/a.txt", .data = "a"}}, &key_)}};
         },
         "Invalid functions.zip: no \"version.txt\" in \"functions\""},
        // The index is not signed: the signed archive's own version decides.
        {"older signed pack", [&] { return Json{{"version", "9.0.0"}, {"url", functions_pack("0.0.1")}}; },
         "Refused functions.zip: version 0.0.1 is not newer than the installed 0.5.0"},
        {"same signed pack", [&] { return Json{{"version", "9.0.0"}, {"url", functions_pack("0.5.0")}}; },
         "Refused functions.zip: version 0.5.0 is not newer than the installed 0.5.0"},
        {"no version in the pack", [&] { return Json{{"version", "9.0.0"}, {"url", functions_pack("latest")}}; },
         "Invalid functions.zip, bad version: latest"},
        {"plain http archive",
         [&] {
             std::string url = functions_pack("1.0.0");
             // Replaces the five letters of "https", so only the scheme changes. The address holds
             // the server's port, hence the comparison of the start of the message only.
             url.replace(0, 5, "http");
             return Json{{"version", "1.0.0"}, {"url", url}};
         },
         "Only https addresses can be downloaded: http://"},
        {"broken archive",
         [&] {
             // The signature fits these bytes, so the failure comes from reading them as a zip.
             serve("/pack/broken.zip", "not a zip");
             serve("/pack/broken.zip.minisig", key_.minisig_text("not a zip"));
             return Json{{"version", "1.0.0"}, {"url", server_.url("/pack/broken.zip")}};
         },
         "Failed to read zip archive "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Laid down anew for each case, so damage done by one case is not blamed on the next.
        install_old_pack();
        publish_index("functions", c.publish());
        auto got = update_functions();
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().message.starts_with(c.error)) << got.error().message;
        expect_old_pack();
        // No set-aside copy may be left behind by a refusal either.
        EXPECT_FALSE(fs::exists(pack().string() + ".previous"));
    }
    // The index itself comes over HTTPS only.
    bwtest::ScopedEnv http("BW_UPDATER_BASE", "http://127.0.0.1:9");
    auto got = update_functions();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Only https addresses can be downloaded: http://127.0.0.1:9/res/functions/for-app-" +
                                       thelib::get_version_folder() + ".json");
}

TEST_F(PackUpdate, AnUnreachableServerIsAnAnswerAndOneWarning) {
    install_old_pack();
    // Nothing listens on port 9 of this machine: no connection can be made.
    bwtest::ScopedEnv nowhere("BW_UPDATER_BASE", "https://127.0.0.1:9");
    // Two failed checks in a row, since a single one could not show a repeated warning.
    for (int i = 0; i < 2; ++i) {
        auto got = update_functions();
        // The command itself succeeds; the trouble is told in its status and message, so a caller
        // has to look at the status.
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(got->status, "error");
        EXPECT_TRUE(got->message.starts_with("Release server unreachable: ")) << got->message;
    }
    expect_old_pack();
    size_t warnings = 0, errors = 0;
    for (const auto& line : log_->lines()) {
        // A comparison adds 0 or 1, so this counts the lines that hold both words.
        warnings += line.find("WARN") != std::string::npos && line.find("unreachable") != std::string::npos;
        errors += line.find("ERROR") != std::string::npos;
    }
    // No warning at all passes too; what must not happen is one for each attempt.
    EXPECT_LE(warnings, 1u);
    EXPECT_EQ(errors, 0u);
}

TEST_F(PackUpdate, InstallerDownload) {
    // The version stands twice in the address, in the folder and in the file name, while the
    // download is saved under one fixed name without it.
    serve("/app/v1.2.3/Brambleway_1.2.3_x64-setup.exe", "installer bytes");
    auto got = commands::updater_download_app_windows_installer({{"version", "1.2.3"}});
    ASSERT_TRUE(got) << got.error().message;
    const std::string path = (data_.data() / "downloads" / "brambleway-installer.exe").string();
    EXPECT_EQ(got->to_json(), (Json{{"content", path},
                                    {"message", "Installer downloaded"},
                                    {"output_paths", Json::array()},
                                    {"status", "ok"}}));
    EXPECT_EQ(bwtest::read_file(path), "installer bytes");
    EXPECT_TRUE(log_->has("INFO project::commands::updater_cmd: download windows installer from: " +
                          server_.url("/app/v1.2.3/Brambleway_1.2.3_x64-setup.exe")));

    struct Case {
        Json params;
        const char* error;
    };
    // An absent version and a null one give different messages. The last case has slashes and dots
    // that would change the address built from it, so it is refused as a version.
    const Case cases[] = {
        {Json::object(), "`version` is required"},
        {{{"version", 3}}, "`version` must be a string"},
        {{{"version", nullptr}}, "`version` must be a string"},
        {{{"version", "1.2.3/../../secret"}}, "Invalid version: 1.2.3/../../secret"},
    };
    for (const auto& c : cases) {
        auto failed = commands::updater_download_app_windows_installer(c.params);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, c.error);
    }
    // A missing installer keeps the earlier download.
    auto missing = commands::updater_download_app_windows_installer({{"version", "9.9.9"}});
    // Nothing is served for 9.9.9. The failed request must not empty or replace the file, which
    // has the same name for every version.
    ASSERT_FALSE(missing);
    EXPECT_EQ(bwtest::read_file(path), "installer bytes");
}

}  // namespace
