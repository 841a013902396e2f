/*
 * Runs the download command against a small HTTP server inside the test process and checks the
 * answer, the file on disk, the headers the server saw and the log. The path in the address
 * selects a scripted answer in serve, from a plain 200 to truncated, mislabelled, redirected and
 * stalled ones. The fixture gives each test its own server, temporary folder and log capture.
 * Several tests also compare the request count, to prove that bad input is refused before anything
 * is sent, or list the folder, to prove that no temporary file stays behind.
 */
#include "commands/http_cmd.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "log_capture.hpp"
#include "raw_http_server.hpp"
#include "test_support.hpp"
#include "thelib/download.hpp"

namespace {

namespace fs = std::filesystem;
using commands::http_download_file;
using thelib::Json;

// The letters repeat every 26 bytes, so a part appended from the wrong place shows up in a
// comparison: offset 1000 holds "m" (1000 % 26 = 12), while offset 0 holds "a" and offset 5 holds
// "f".
std::string body_bytes() {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += static_cast<char>('a' + i % 26);
    return body;
}
const std::string kBody = body_bytes();

// The answers of the test server, by path.
void serve(const bwtest::RawRequest& req, int fd, const bwtest::RawHttpServer& server) {
    using S = bwtest::RawHttpServer;
    const std::string type = "Content-Type: application/octet-stream\r\n";
    if (req.path == "/full") return S::send_all(fd, S::answer(200, "OK", kBody, type));
    if (req.path == "/empty") return S::send_all(fd, S::answer(200, "OK", ""));
    if (req.path == "/ranged") {
        size_t from = 0;
        // Skips the six characters of "bytes="; for "bytes=1000-" the number parser then stops at
        // the dash and gives 1000.
        if (auto it = req.headers.find("Range"); it != req.headers.end()) from = std::stoul(it->second.substr(6));
        // Asking to resume a file that is already complete, with "bytes=3000-", lands here.
        if (from >= kBody.size()) return S::send_all(fd, S::answer(416, "Range Not Satisfiable", ""));
        // The last position is inclusive, so a resume at 1000 is labelled "bytes 1000-2999/3000".
        const std::string range = "Content-Range: bytes " + std::to_string(from) + "-" +
                                  std::to_string(kBody.size() - 1) + "/" + std::to_string(kBody.size()) + "\r\n";
        return S::send_all(fd, S::answer(206, "Partial Content", kBody.substr(from), range));
    }
    // Starts at byte 5 whatever was asked for, and says so truthfully in its header.
    if (req.path == "/wrong-range")
        return S::send_all(fd,
                           S::answer(206, "Partial Content", kBody.substr(5), "Content-Range: bytes 5-2999/3000\r\n"));
    // These are the right bytes for a resume at 1000, but nothing in the answer says where they
    // belong.
    if (req.path == "/no-range") return S::send_all(fd, S::answer(206, "Partial Content", kBody.substr(1000)));
    if (req.path == "/missing") return S::send_all(fd, S::answer(404, "Not Found", "no such file"));
    if (req.path == "/odd-status") return S::send_all(fd, S::answer(499, "Whatever", ""));
    // Promises 1,000 bytes and sends ten.
    if (req.path == "/cut-short")
        return S::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
    if (req.path == "/stall") {
        S::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
        // Holds the connection for about ten seconds, or until the server is stopping, so that a
        // client that gave up does not delay the end of the test.
        for (int i = 0; i < 1000 && !server.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    if (req.path == "/to-ftp")
        return S::send_all(fd, S::answer(302, "Found", "", "Location: ftp://127.0.0.1/secret.txt\r\n"));
    if (req.path == "/to-full") return S::send_all(fd, S::answer(302, "Found", "", "Location: /full\r\n"));
    S::send_all(fd, S::answer(500, "Internal Server Error", ""));
}

class HttpDownload : public ::testing::Test {
protected:
    // The debug level is needed because a test looks for the "Downloaded file" line, which is
    // logged at DEBUG.
    void SetUp() override { log_ = testing_support::capture_log("debug"); }
    void TearDown() override { thelib::log::uninstall(); }

    Result<commands::CommandResult> download(const Json& params) { return http_download_file(params); }
    // The minimum a download needs; tests add "resume" or "headers" to the result.
    Json params(const std::string& path, const std::string& output) {
        return Json{{"url", server_.url(path)}, {"output_file", output}};
    }
    std::string seen(const std::string& name) { return server_.seen(name); }
    int requests() { return server_.requests(); }
    // Only the named files are left in the folder (no temporary files).
    void expect_only(const std::set<std::string>& names) {
        // Compares the complete folder listing, without descending into subfolders, so a leftover
        // under an unknown name fails the check too.
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir_.path())) found.insert(e.path().filename().string());
        EXPECT_EQ(found, names);
    }

    bwtest::RawHttpServer server_{serve};
    bwtest::TempDir dir_;
    std::shared_ptr<testing_support::CaptureSink> log_;
};

TEST_F(HttpDownload, DownloadsIntoNewFoldersAndAnswersThePathAsGiven) {
    // The folders do not exist yet, and the ".." shows that the answer repeats the path as given
    // instead of a normalized form.
    const std::string out = dir_.at("a/b/../b/file.bin");
    auto got = download(params("/full", out));
    ASSERT_TRUE(got) << got.error().message;
    // The parentheses around the expected value keep the macro from splitting it at the commas
    // inside the braces.
    EXPECT_EQ(
        got->to_json(),
        (Json{
            {"content", out}, {"message", "File downloaded successfully"}, {"output_paths", {out}}, {"status", "ok"}}));
    EXPECT_EQ(bwtest::read_file(out), kBody);
    EXPECT_EQ(seen("Range"), "<absent>");
    EXPECT_TRUE(
        log_->has("INFO project::thelib::download: Downloading file from " + server_.url("/full") + " to " + out));
    EXPECT_TRUE(log_->has("DEBUG project::thelib::download: Downloaded file: " + out));
}

TEST_F(HttpDownload, ParameterErrors) {
    struct Case {
        Json params;
        const char* error;
    };
    // The address is checked before the output. A value of the wrong type counts as missing for
    // the address but as invalid for the output, and output_path is read as another name for
    // output_file.
    const Case cases[] = {
        {Json::object(), "`url` is required"},
        {{{"url", 3}, {"output_file", "x"}}, "`url` is required"},
        {{{"url", "http://127.0.0.1/"}}, "Missing parameter: output_file"},
        {{{"url", "http://127.0.0.1/"}, {"output_file", 1}}, "Invalid parameter: output_file"},
        {{{"url", "http://127.0.0.1/"}, {"output_path", ""}}, "Missing value for parameter: output_path"},
    };
    for (const auto& c : cases) {
        auto got = download(c.params);
        ASSERT_FALSE(got) << c.params.dump();
        EXPECT_EQ(got.error().message, c.error);
    }
    EXPECT_EQ(requests(), 0);
}

TEST_F(HttpDownload, FreshDownloadReplacesAnExistingFileOnlyWhenComplete) {
    const std::string out = dir_.write("file.bin", "old content");
    ASSERT_TRUE(download(params("/full", out)));
    EXPECT_EQ(bwtest::read_file(out), kBody);

    bwtest::write_file(out, "old content");
    struct Case {
        const char* path;
        const char* error;  // nullptr: only checked to fail
    };
    // The two 206 rows fail although nothing was resumed: a request without a Range must not be
    // answered with part of a file. For each row the old content has to survive.
    const Case failures[] = {{"/missing", nullptr},     {"/cut-short", nullptr}, {"/to-ftp", nullptr},
                             {"/wrong-range", nullptr}, {"/no-range", nullptr},  {"/odd-status", nullptr}};
    for (const auto& c : failures) {
        auto got = download(params(c.path, out));
        EXPECT_FALSE(got) << c.path;
        EXPECT_EQ(bwtest::read_file(out), "old content") << c.path;
        expect_only({"file.bin"});
    }
    // No file is created by a failed fresh download either.
    EXPECT_FALSE(download(params("/missing", dir_.at("new.bin"))));
    expect_only({"file.bin"});
}

TEST_F(HttpDownload, StatusFailuresNameTheStatusAndTheAddress) {
    auto got = download(params("/missing", dir_.at("x")));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "404 Not Found. URL: " + server_.url("/missing"));
    EXPECT_TRUE(log_->has("ERROR project::thelib::download: Error downloading file: 404 Not Found. URL: " +
                          server_.url("/missing")));
    // The server's own reason phrase, "Whatever", does not reach the message; a code without a
    // known phrase gets a fixed text instead.
    got = download(params("/odd-status", dir_.at("x")));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "499 <unknown status code>. URL: " + server_.url("/odd-status"));
}

TEST_F(HttpDownload, ResumeSendsRangeAndHandlesEachAnswer) {
    const std::string partial = kBody.substr(0, 1000);
    const std::string out = dir_.at("part.bin");
    struct Case {
        const char* path;
        Json resume;
        bool existing;      // a 1,000-byte partial file is there
        const char* range;  // the Range header the server saw
        bool ok;
        std::string want;  // the file afterwards
    };
    // In the first row 1,000 bytes are on disk, the server sends the remaining 2,000, and the file
    // ends up equal to the full 3,000. With no file present a Range is still sent, starting at 0.
    // A 200 means the server ignored the Range, so its body replaces the partial file, but not
    // before it has arrived completely.
    const Case cases[] = {
        {"/ranged", true, true, "bytes=1000-", true, kBody},          // 206 appends
        {"/full", true, true, "bytes=1000-", true, kBody},            // 200 replaces
        {"/ranged", true, false, "bytes=0-", true, kBody},            // nothing to resume
        {"/wrong-range", true, true, "bytes=1000-", false, partial},  // 206 from elsewhere: refused
        {"/full", "true", true, "<absent>", true, kBody},             // a string is not true
        {"/cut-short", true, true, "bytes=1000-", false, partial},    // a failed 200 keeps the partial file
        {"/no-range", true, true, "bytes=1000-", false, partial},     // 206 without Content-Range: refused
        {"/empty", true, true, "bytes=1000-", true, ""},              // an empty 200 replaces
    };
    for (const auto& c : cases) {
        // The rows share one output path, so what the previous row left is removed first.
        fs::remove(out);
        if (c.existing) bwtest::write_file(out, partial);
        Json p = params(c.path, out);
        p["resume"] = c.resume;
        auto got = download(p);
        EXPECT_EQ(got.has_value(), c.ok) << c.path << " " << (got ? "" : got.error().message);
        EXPECT_EQ(seen("Range"), c.range) << c.path;
        EXPECT_EQ(bwtest::read_file(out), c.want) << c.path;
        expect_only({"part.bin"});
    }
}

// A resumed download appends to the file at its name: a link there, to a file
// or to nothing, is refused before any request, and what it names stays.
TEST_F(HttpDownload, ResumeRefusesALinkAtTheOutput) {
    const std::string partial = kBody.substr(0, 1000);
    const std::string victim = dir_.write("victim.bin", partial);
    // Covers a link to an existing file and one to a name where nothing exists; following the
    // second would create that file.
    for (const std::string& target : {victim, dir_.at("nowhere.bin")}) {
        const std::string out = dir_.at("link.bin");
        // Removes the link of the previous round, not the file it points to; creating a link over
        // an existing name would throw.
        fs::remove(out);
        fs::create_symlink(target, out);
        Json p = params("/ranged", out);
        p["resume"] = true;
        auto got = download(p);
        ASSERT_FALSE(got) << target;
        EXPECT_EQ(got.error().message, "Cannot resume a download into a symbolic link: " + out);
        EXPECT_TRUE(fs::is_symlink(out));
    }
    EXPECT_EQ(bwtest::read_file(victim), partial);
    EXPECT_FALSE(fs::exists(dir_.at("nowhere.bin")));
    EXPECT_EQ(requests(), 0);
}

TEST_F(HttpDownload, A416IsSuccessOnlyWhenResuming) {
    // The file already has all 3,000 bytes, so the resume starts at the end and the server answers
    // 416.
    const std::string out = dir_.write("done.bin", kBody);
    Json p = params("/ranged", out);
    p["resume"] = true;
    auto got = download(p);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->message, "File downloaded successfully");
    EXPECT_EQ(seen("Range"), "bytes=3000-");
    EXPECT_EQ(bwtest::read_file(out), kBody);
    EXPECT_TRUE(log_->has("INFO project::thelib::download: File already downloaded"));

    // Without resume no Range is sent, so a 416 is the server's fault.
    auto status = thelib::download::download_file(server_.url("/ranged"), out, false, {{"Range", "bytes=5000-"}});
    // The Range came in as an extra header with resume off. Offset 5000 lies beyond the 3,000
    // bytes, so the route answers 416, which now counts as a failure and leaves the file alone.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "416 Range Not Satisfiable. URL: " + server_.url("/ranged"));
    EXPECT_EQ(bwtest::read_file(out), kBody);
}

TEST_F(HttpDownload, ExtraHeaders) {
    Json p = params("/full", dir_.at("h.bin"));
    p["headers"] = {{"X-A", "1"}, {"X-B", 2}};
    ASSERT_TRUE(download(p));
    EXPECT_EQ(seen("X-A"), "1");
    // An empty value, not "<absent>": a header whose value is not text is still sent, but with
    // nothing in it.
    EXPECT_EQ(seen("X-B"), "");

    struct Case {
        Json headers;
        const char* error;
    };
    // Line breaks and the DEL character are refused in values; a newline would otherwise let one
    // value add a second header line.
    const Case cases[] = {
        {{{"X Bad", "1"}}, "invalid HTTP header name"},
        {{{"", "1"}}, "invalid HTTP header name"},
        {{{"X-A", "a\nInjected: 1"}}, "failed to parse header value"},
        {{{"X-A", "a\r"}}, "failed to parse header value"},
        {{{"X-A", std::string("a\x7f")}}, "failed to parse header value"},
    };
    // Kept so that the check after the loop can show that none of the bad headers led to a
    // request.
    const int before = requests();
    for (const auto& c : cases) {
        Json bad = params("/full", dir_.at("h.bin"));
        bad["headers"] = c.headers;
        auto got = download(bad);
        ASSERT_FALSE(got) << c.headers.dump();
        EXPECT_EQ(got.error().message, c.error);
    }
    EXPECT_EQ(requests(), before);
    // A tab is allowed in a value; "headers" of another type means none.
    p["headers"] = {{"X-A", "a\tb"}};
    ASSERT_TRUE(download(p));
    EXPECT_EQ(seen("X-A"), "a\tb");
    p["headers"] = "X-A: 1";
    ASSERT_TRUE(download(p));
    EXPECT_EQ(seen("X-A"), "<absent>");
}

TEST_F(HttpDownload, OnlyHttpAndHttpsAddressesAreFollowed) {
    // A redirect within http is followed to its target.
    ASSERT_TRUE(download(params("/to-full", dir_.at("r.bin"))));
    EXPECT_EQ(bwtest::read_file(dir_.at("r.bin")), kBody);

    auto got = download(params("/to-ftp", dir_.at("f.bin")));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("ftp"), std::string::npos) << got.error().message;

    // The file exists and is readable, so the file address below is refused for its scheme and not
    // because there is nothing to read.
    const std::string secret = dir_.write("secret.txt", "secret");
    for (const std::string& url : std::vector<std::string>{"file://" + secret, "ftp://127.0.0.1/x", "/etc/hostname"}) {
        got = download(Json{{"url", url}, {"output_file", dir_.at("copy.txt")}});
        ASSERT_FALSE(got) << url;
        EXPECT_EQ(got.error().message, "Only http and https addresses can be downloaded: " + url);
    }
    EXPECT_FALSE(fs::exists(dir_.at("copy.txt")));
}

TEST_F(HttpDownload, AStalledServerIsAbandoned) {
    thelib::download::DownloadOptions options;
    // Together with the next line this abandons a transfer that stays below 1,000 bytes per second
    // for one second. The route sends ten bytes and then nothing.
    options.low_speed_seconds = 1;
    options.low_speed_bytes = 1000;
    const auto start = std::chrono::steady_clock::now();
    auto got = thelib::download::download_file(server_.url("/stall"), dir_.at("s.bin"), false, {}, options);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got);
    // The limit lies well under the ten seconds for which the server holds the connection, so
    // passing means that the client gave up by itself.
    EXPECT_LT(took, std::chrono::seconds(5));
    // The ten bytes that did arrive must not remain, neither as s.bin nor as a temporary file.
    expect_only({});
}

}  // namespace
