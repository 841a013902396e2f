/*
 * Tests the program's own updater: comparing versions, and checking for, downloading and
 * installing an update from a local HTTPS server. The fixture makes a certificate and a signing
 * key, and its handlers answer from strings that a test fills with publish and may then alter. The
 * updater calls build on each other: check_for_update gives the offer that download_update and
 * install_update need.
 */
#include "shell/updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "signing_support.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::base64;
using testing_support::TestSigningKey;

// The value wanted is the sign of a against b: -1 for older, 0 for equal, 1 for newer.
struct VersionCase {
    const char* a;
    const char* b;
    int want;
};

TEST(Updater, ComparesVersionsAsVersions) {
    // A leading "v" and a build suffix do not count, a missing part is zero, and a pre-release
    // comes before its release: 0.7.3-rc.1 is older than 0.7.3.
    const VersionCase cases[] = {
        {"0.7.3", "0.7.3", 0},  {"0.7.10", "0.7.9", 1}, {"0.8.0", "0.7.3", 1}, {"v1.0.0", "0.9.9", 1},
        {"0.7", "0.7.0", 0},    {"0.7.3-rc.1", "0.7.3", -1}, {"0.7.3+build.5", "0.7.3", 0}, {"1.0.0", "1.0.1", -1},
    };
    for (const auto& c : cases) {
        auto r = shell::compare_versions(c.a, c.b);
        ASSERT_TRUE(r) << c.a << " " << c.b;
        EXPECT_EQ(*r, c.want) << c.a << " " << c.b;
    }
    // A part that is not a number and a fourth part are errors, not versions that compare as low.
    EXPECT_FALSE(shell::compare_versions("x.y", "1.0.0"));
    EXPECT_FALSE(shell::compare_versions("1.2.3.4", "1.0.0"));
}

// An HTTPS release server on 127.0.0.1 with a certificate made for the test.
class ReleaseServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The address must be in subjectAltName, where clients look for it; -nodes leaves the key
        // without a passphrase, so the server can load it unattended.
        const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                                "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                (dir_ / "key.pem").string() + "' -out '" + (dir_ / "cert.pem").string() +
                                "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(), (dir_ / "key.pem").c_str());
        ASSERT_TRUE(server_->is_valid());
        // The text is read when a request comes, so a test can change it between two calls.
        server_->Get("/latest/app.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest_, "application/json");
        });
        server_->Get("/pkg/brambleway-0.8.0.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(served_package_, "application/octet-stream");
        });
        // Binding comes first, on any free port, so the port is known before the addresses below
        // are built.
        port_ = server_->bind_to_any_port("127.0.0.1");
        // The call blocks until stop(), so it needs a thread of its own; the loop below waits
        // until the server is running.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

        settings_.endpoints = {base() + "/latest/app.json"};
        settings_.pubkey = key_.pubkey_base64();
        // The certificate is self-signed, so it serves as its own authority.
        settings_.ca_file = (dir_ / "cert.pem").string();
        settings_.install_dir = dir_ / "updates";
    }
    void TearDown() override {
        // stop() makes the listening call return. The thread must then be joined, as destroying a
        // joinable thread ends the process.
        server_->stop();
        thread_.join();
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The manifest carries the base64 of the signature text made over the package. Only
    // linux-x86_64 is listed, and the file name stays at 0.8.0 whatever the version.
    void publish(const std::string& version, const std::string& package) {
        package_ = package;
        served_package_ = package;
        manifest_ = thelib::to_json_text(thelib::Json{
            {"version", version},
            {"notes", "Faster folders"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", base() + "/pkg/brambleway-0.8.0.tar.gz"}, {"signature", base64(key_.minisig_text(package))}}}}},
        });
    }

    bwtest::TempDir temp_;
    // Initialised from temp_, so it has to be declared after it.
    const fs::path dir_ = temp_.path();
    TestSigningKey key_ = TestSigningKey::make();
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::string manifest_, package_, served_package_;
    shell::UpdaterSettings settings_;
};

TEST_F(ReleaseServer, OffersANewerVersionAndInstallsItOnlyOnceVerified) {
    publish("0.8.0", "new build");
    auto found = shell::check_for_update(settings_, "0.7.3");
    ASSERT_TRUE(found) << found.error().message;
    // There are two layers: the outer result says whether the check worked, the inner optional
    // whether there is an update.
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.8.0");
    EXPECT_EQ((*found)->body, "Faster folders");
    EXPECT_EQ((*found)->date, "2026-12-01T00:00:00Z");

    auto bytes = shell::download_update(settings_, **found);
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto placed = shell::install_update(settings_, **found, *bytes);
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_EQ(placed->filename(), "brambleway-0.8.0.tar.gz");
    std::ifstream in(*placed);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new build");
}

TEST_F(ReleaseServer, SameOrOlderVersionOffersNothing) {
    // One equal and one older version. The check itself must succeed and come back with an empty
    // offer.
    for (const char* v : {"0.7.3", "0.7.2"}) {
        publish(v, "x");
        auto found = shell::check_for_update(settings_, "0.7.3");
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_FALSE(found->has_value()) << v;
    }
}

TEST_F(ReleaseServer, TamperedDownloadIsRefusedAndNothingIsInstalled) {
    publish("0.8.0", "new build");
    // Set after publish, so the manifest still holds the signature of the original bytes.
    served_package_ = "new build, changed on the way";
    auto found = shell::check_for_update(settings_, "0.7.3");
    ASSERT_TRUE(found && found->has_value());
    auto bytes = shell::download_update(settings_, **found);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "Update refused: Signature verification failed");
    // Even a caller that skips the download check cannot place the bytes.
    EXPECT_FALSE(shell::install_update(settings_, **found, served_package_));
    EXPECT_FALSE(fs::exists(settings_.install_dir / "brambleway-0.8.0.tar.gz"));
}

TEST_F(ReleaseServer, RefusesPlainHttpAndUntrustedCertificates) {
    publish("0.8.0", "x");
    // A copy, so the settings of the fixture keep their HTTPS address for the second half.
    auto http = settings_;
    http.endpoints = {"http://127.0.0.1:" + std::to_string(port_) + "/latest/app.json"};
    auto r = shell::check_for_update(http, "0.7.3");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Only https addresses are allowed"), std::string::npos);

    auto untrusted = settings_;
    untrusted.ca_file.clear();  // the system's authorities do not know the test certificate
    EXPECT_FALSE(shell::check_for_update(untrusted, "0.7.3"));
}

TEST_F(ReleaseServer, MalformedManifestIsAnError) {
    // The version has to be text; a number makes the check fail.
    manifest_ = "{\"version\": 3}";
    EXPECT_FALSE(shell::check_for_update(settings_, "0.7.3"));
    // The version is newer, but there is no entry for this platform, which is an error and not the
    // same as having no update.
    manifest_ = "{\"version\": \"0.9.0\", \"platforms\": {}}";
    auto r = shell::check_for_update(settings_, "0.7.3");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "No update for platform linux-x86_64");
}

}  // namespace
