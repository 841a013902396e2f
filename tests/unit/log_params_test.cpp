/*
 * Checks that header values are replaced by "<redacted>" and long parameter text is cut before
 * either reaches the log. The first tests call the helpers directly on JSON text, on parsed JSON
 * and on plain strings. The others send real calls with unknown commands through both entry
 * points, capture the log at debug level and inspect the messages. Those tests install the capture
 * before the first call and uninstall the log as their last step.
 */
#include "thelib/log_params.hpp"

#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "log_capture.hpp"
#include "thelib/json.hpp"

namespace {

TEST(ParamsTextForLog, RedactsOnlyHeaderValues) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {R"({"url":"https://x/a","headers":{"Authorization":"Bearer s3cret","X-N":2}})",
         R"({"headers":{"Authorization":"<redacted>","X-N":"<redacted>"},"url":"https://x/a"})"},
        {R"({"h\u0065aders":{"Cookie":"id=s3cret"}})", R"({"headers":{"Cookie":"<redacted>"}})"},
        // Kept exactly as given: no headers, headers of another shape, no object, not JSON.
        {R"({ "url" : "https://x/a" })", R"({ "url" : "https://x/a" })"},
        {R"({"headers":{}, "x":1})", R"({"headers":{}, "x":1})"},
        {R"({"headers":"plain"})", R"({"headers":"plain"})"},
        {R"({"nested":{"headers":{"A":"b"}}})", R"({"nested":{"headers":{"A":"b"}}})"},
        {R"(["headers"])", R"(["headers"])"},
        {R"({"headers":{"A":"b")", R"({"headers":{"A":"b")"},
    };
    for (const auto& c : cases) EXPECT_EQ(thelib::params_text_for_log(c.text), c.want) << c.text;
}

TEST(ParamsForLog, RedactsTheJsonForm) {
    auto params = thelib::Json::parse(R"({"headers":{"Authorization":"Bearer s3cret"},"resume":true})");
    EXPECT_EQ(thelib::params_for_log(params),
              thelib::Json::parse(R"({"headers":{"Authorization":"<redacted>"},"resume":true})"));
    EXPECT_EQ(params["headers"]["Authorization"], "Bearer s3cret");  // the call itself keeps them
}

TEST(ParamsForLog, NoSecretReachesTheLogOfACall) {
    auto log = testing_support::capture_log("debug");
    const std::string params = R"({"url":"https://x/a","output_path":"/tmp/a","headers":{"Authorization":"Bearer s3cret"}})";
    // An unknown command: the redaction does not depend on the command, and
    // the test must not start a download.
    (void)app::action_call("no.such.download", params);
    (void)app::file_function_command_invoke("no.such.download", params);
    auto records = log->records();
    // Without this floor an empty log would pass the loop below with nothing examined.
    EXPECT_GE(records.size(), 4u);
    for (const auto& record : records) EXPECT_EQ(record.message.find("s3cret"), std::string::npos) << record.message;
    thelib::log::uninstall();
}

TEST(CutForLog, LongParametersAreCutWithTheirLengthNoted) {
    EXPECT_EQ(thelib::cut_for_log("short"), "short");
    EXPECT_EQ(thelib::cut_for_log(std::string(4096, 'a')), std::string(4096, 'a'));
    // The limit of 4096 bytes is inclusive, and the note gives the length before the cut, not the
    // length kept.
    EXPECT_EQ(thelib::cut_for_log(std::string(5000, 'a')), std::string(4096, 'a') + "... (cut, 5000 bytes in all)");
    // A UTF-8 sequence is never cut in two.
    EXPECT_EQ(thelib::cut_for_log("ab\xc3\xa9z", 3), "ab... (cut, 5 bytes in all)");
}

TEST(ParamsForLog, AnEightMebibyteParameterAddsOnlyAFewKibibytes) {
    auto log = testing_support::capture_log("debug");
    // The wrapping adds 12 bytes before and 2 after the 8388608 letters, so the note sought below
    // must say 8388622.
    const std::string params = R"({"content":")" + std::string(8 << 20, 'x') + R"("})";
    (void)app::action_call("no.such.command", params);
    (void)app::file_function_command_invoke("no.such.command", params);
    size_t logged = 0;
    bool noted = false;
    for (const auto& record : log->records()) {
        logged += record.message.size();
        noted =
            noted || record.message.find(fmt::format("... (cut, {} bytes in all)", params.size())) != std::string::npos;
    }
    // The 65536 bytes bound the sum over the records of both calls, not a single message.
    EXPECT_LT(logged, 64u << 10);
    EXPECT_TRUE(noted);
    thelib::log::uninstall();
}

}  // namespace
