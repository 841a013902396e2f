/*
 * Exercises lookup and decoding of embedded, Brotli-compressed files. A table supplies the
 * entries, AssetStore finds and decodes one by its path, and serve_asset adds the path clean-up,
 * the content type and the fallback to /index.html. Decoded bytes are shared between requests and
 * between copies of a store, which the last two tests check across threads. A table has to outlive
 * the stores built on it, as its entries point into its streams.
 */
#include "shell/asset_store.hpp"

#include <gtest/gtest.h>

#include "asset_table.hpp"

#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using bwtest::Table;
using shell::AssetEntry;
using shell::AssetStore;

const std::string kIndex = "<!doctype html>\n<html><body><div id=\"root\"></div></body></html>\n";
const std::string kCss = "body { color: red; }\n";
// Byte 0x89 is not valid UTF-8, so getting this body back unchanged shows that the repair done for
// HTML leaves images alone.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-png";
const std::string kJs = "export const x = 1;\n";
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";

Table standard_table() {
    Table t;  // sorted by path, as the build tool writes it
    t.add("/assets/app-AbCd1234.js", kJs);
    t.add("/basic.css", kCss);
    t.add("/icon.png", kPng);
    t.add("/index.html", kIndex);
    t.add("/logo.svg", kSvg);
    return t;
}

struct ServeCase {
    const char* request;
    const std::string* body;
    const char* type;
};

TEST(AssetStore, ServesByTheLookupAndFallbackRules) {
    const Table t = standard_table();
    const AssetStore store(t.entries);
    // A trailing slash, a doubled slash, a "." segment, a percent escape and a backslash are all
    // normalised before the lookup. Whatever still matches no entry gets the entry page, so in-app
    // routes such as /settings open, and a missing script is answered with HTML instead of an
    // error.
    const ServeCase cases[] = {
        {"/", &kIndex, "text/html"},
        {"", &kIndex, "text/html"},
        {"/index.html", &kIndex, "text/html"},
        {"/processor", &kIndex, "text/html"},
        {"/settings", &kIndex, "text/html"},
        {"/settings/", &kIndex, "text/html"},
        {"/basic.css", &kCss, "text/css"},
        {"/basic.css/", &kCss, "text/css"},
        {"/basic%2Ecss", &kCss, "text/css"},
        {"//./basic.css", &kCss, "text/css"},
        {"/icon.png", &kPng, "image/png"},
        {"/assets/app-AbCd1234.js", &kJs, "text/javascript"},
        {"/assets\\app-AbCd1234.js", &kJs, "text/javascript"},
        {"/assets/missing.js", &kIndex, "text/html"},
        {"/Basic.css", &kIndex, "text/html"},            // case counts
        {"/assets/../basic.css", &kIndex, "text/html"},  // ".." is never resolved
        {"/logo.svg", &kSvg, "image/svg+xml"},
    };
    for (const auto& c : cases) {
        auto served = shell::serve_asset(store, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(*served->body, *c.body) << c.request;
        EXPECT_EQ(served->content_type, c.type) << c.request;
    }
}

TEST(AssetStore, EntryPageIsServedByteForByte) {
    const Table t = standard_table();
    // The store is a temporary that is gone before the body is read, so the served body has to
    // keep its bytes alive by itself.
    auto served = shell::serve_asset(AssetStore(t.entries), "/index.html");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served->body, kIndex);
}

TEST(AssetStore, BrokenStreamCountsAsMissingAndFallsBack) {
    Table t;
    t.add("/basic.css", kCss);
    t.add("/index.html", kIndex);
    static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0x00, 0x12};
    // The path stays in the table, so the lookup succeeds and it is the decoding that fails. The
    // last number is the claimed decoded size.
    t.entries[0] = {"/basic.css", garbage, sizeof garbage, 10};
    const AssetStore store(t.entries);
    // get reports the broken entry as missing; the fallback belongs to serve_asset alone.
    EXPECT_FALSE(store.get("/basic.css"));
    auto served = shell::serve_asset(store, "/basic.css");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served->body, kIndex);

    // A truncated stream is broken too.
    Table u;
    u.add("/index.html", kIndex);
    // The compressed size shrinks by three bytes while the decoded size stays, so the stream ends
    // too early.
    u.entries[0].size -= 3;
    EXPECT_FALSE(AssetStore(u.entries).get("/index.html"));
}

TEST(AssetStore, NoEntryPageMeansTheRequestFails) {
    Table t;
    t.add("/basic.css", kCss);
    // The fallback needs /index.html in the table; without it there is nothing to serve.
    EXPECT_FALSE(shell::serve_asset(AssetStore(t.entries), "/nothing"));
}

TEST(AssetStore, LargeFileRoundTripsThroughSmallBuffers) {
    std::string big;
    // The letters repeat every 26 characters (a, p, e and so on), so a small stream expands to
    // 200,000 bytes.
    for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + (i * 7919) % 26);
    Table t;
    t.add("/big.js", big);
    EXPECT_EQ(*AssetStore(t.entries).get("/big.js"), big);
}

TEST(AssetStore, HtmlWithInvalidUtf8IsRepaired) {
    Table t;
    // The literal is split so that the b is not read as another digit of the hex escape. 0xc3
    // announces a second byte that "(" cannot be, so only 0xc3 is replaced and the bracket
    // survives.
    t.add("/index.html",
          "<!doctype html><p>a\xff"
          "b\xc3(</p>");
    auto served = shell::serve_asset(AssetStore(t.entries), "/");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served->body,
              "<!doctype html><p>a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD(</p>");
}

}  // namespace

TEST(AssetStore, RepeatedAndConcurrentRequestsServeTheSameBytes) {
    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    Table t;
    t.add("/assets/app.js", big);
    t.add("/index.html", kIndex);
    AssetStore store(t.entries);
    // Declared after the store, so it is destroyed first: futures from std::async wait for their
    // threads, and none can use the store after it is gone.
    std::vector<std::future<shell::AssetBody>> answers;
    answers.reserve(8);
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [&] { return store.get("/assets/app.js"); }));
    for (auto& answer : answers) EXPECT_EQ(*answer.get(), big);
    // Later requests share the stored bytes instead of copying them.
    EXPECT_EQ(store.get("/assets/app.js"), store.get("/assets/app.js"));
    // An unknown path gives null here, with no fallback to the entry page.
    EXPECT_EQ(store.get("/assets/none.js"), nullptr);
}

// The files the entry page names are decoded ahead of their requests; what it
// does not name (or the table does not hold) is left alone.
TEST(AssetStore, DecodesThePageAndTheFilesItNames) {
    Table t;
    t.add("/assets/app-1.css", kCss);
    t.add("/assets/app-1.js", kJs);
    t.add("/assets/lazy-2.js", kJs);
    t.add("/assets/pre-3.js", kJs);
    t.add("/icon.png", kPng);
    t.add(
        "/index.html",
        "<!doctype html><link rel=\"icon\" href=\"/icon.png\"><link rel=\"stylesheet\" href=\"/assets/app-1.css?v=1\">"
        "<script type=\"module\" src=\"/assets/app-1.js\"></script><link rel=\"modulepreload\" "
        "href=\"/assets/pre-3.js\">"
        "<a href=\"https://example.org/\"></a><img src=\"/assets/missing.png\">");
    AssetStore store(t.entries);
    // The copy does the decoding and the original is asked afterwards, so copies must share their
    // decoded files. The join makes the work complete before the checks.
    std::thread([copy = store] { copy.decode_page_files("/index.html"); }).join();  // as at start
    // The stylesheet is named with ?v=1 in the page, so the query has to be dropped to find its
    // entry.
    for (const char* key : {"/index.html", "/icon.png", "/assets/app-1.css", "/assets/app-1.js", "/assets/pre-3.js"})
        EXPECT_TRUE(store.is_decoded(key)) << key;
    EXPECT_FALSE(store.is_decoded("/assets/lazy-2.js"));
    EXPECT_EQ(*store.get("/assets/pre-3.js"), kJs);
    AssetStore(t.entries).decode_page_files("/none.html");  // no page: nothing to do
}
