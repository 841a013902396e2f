/*
 * Drives app::invoke_handler with a command name, JSON arguments and a reply callback, and checks
 * which names it takes, what it replies and on which thread. The invoke helper sorts a reply into
 * one that came during the call and one that may come later, which is how a test tells an instant
 * answer from one given by a worker. Malformed calls, settings and some commands must answer
 * during the call. Slow commands must leave the calling thread and be able to overlap, and waits
 * for them are bounded so that a lost reply fails the test and does not hang it.
 */
#include "app/invoke.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "test_support.hpp"
#include "thelib/json.hpp"

namespace {

using thelib::Json;

struct Answer {
    bool taken = false;
    std::optional<app::Reply> now;  // given on the calling thread before invoke_handler returned
    std::future<app::Reply> later;  // else given later
};

// Makes the call and returns without waiting for a reply. An immediate reply ends up in both now
// and later, so a test that does not care about the thread can wait on later alone. The callback
// may run at most once, since a second set_value on the promise would throw.
Answer invoke(std::string_view name, const Json& args) {
    struct Shared {
        std::promise<app::Reply> promise;
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> returned = false;
        std::optional<app::Reply> now;
    };
    // Shared with the callback, which may run on a worker after this function has returned and its
    // locals are gone.
    auto shared = std::make_shared<Shared>();
    Answer answer;
    answer.later = shared->promise.get_future();
    answer.taken = app::invoke_handler(name, args, [shared](app::Reply reply) {
        // Both conditions are needed. A fast worker can reply before returned is set, and the
        // thread id rules it out; a reply made on this thread after the call is ruled out by the
        // flag. As only the calling thread writes now, it needs no lock. The copy is taken before
        // the reply is moved into the promise.
        if (!shared->returned && std::this_thread::get_id() == shared->caller) shared->now = reply;
        shared->promise.set_value(std::move(reply));
    });
    shared->returned = true;
    answer.now = shared->now;
    return answer;
}

// The prefix puts the ok flag into the compared text, so one comparison checks both.
std::string text_of(const app::Reply& reply) { return (reply.ok ? "ok: " : "rejected: ") + reply.text; }

// A malformed call is rejected at once, on the calling thread, with its text.
TEST(InvokeHandler, MalformedCalls) {
    struct Case {
        const char* name;
        Json args;
        const char* want;
    };
    // Arguments that are not an object, such as the array and the plain string, count as having no
    // keys, so the first required key is reported. A key that is present but null is a wrong type,
    // not a missing key.
    const Case cases[] = {
        {"config_call", Json::array({"ui", "get_all", "{}"}),
         "invalid args `scope` for command `config_call`: command config_call missing required key scope"},
        {"config_call", Json{{"scope", "ui"}, {"params", "{}"}},
         "invalid args `action` for command `config_call`: command config_call missing required key action"},
        {"config_call", Json{{"scope", "ui"}, {"action", "get_all"}, {"params", 1}},
         "invalid args `params` for command `config_call`: invalid type: number, expected a string"},
        {"config_call", Json{{"scope", nullptr}, {"action", "get_all"}, {"params", "{}"}},
         "invalid args `scope` for command `config_call`: invalid type: null, expected a string"},
        {"action_call", Json::object(),
         "invalid args `action` for command `action_call`: command action_call missing required key action"},
        {"action_call", Json{{"action", "env.platform"}},
         "invalid args `params` for command `action_call`: command action_call missing required key params"},
        {"action_call", Json{{"action", Json::object()}, {"params", "{}"}},
         "invalid args `action` for command `action_call`: invalid type: object, expected a string"},
        {"action_call", "not an object",
         "invalid args `action` for command `action_call`: command action_call missing required key action"},
        {"file_function_command_invoke", Json{{"action", "env.platform"}, {"params", "{}"}},
         "invalid args `command` for command `file_function_command_invoke`: command file_function_command_invoke "
         "missing required key command"},
        {"file_function_command_invoke", Json{{"command", true}, {"params", "{}"}},
         "invalid args `command` for command `file_function_command_invoke`: invalid type: boolean, expected a "
         "string"},
        {"file_function_command_invoke", Json{{"command", "env.platform"}, {"params", Json::array()}},
         "invalid args `params` for command `file_function_command_invoke`: invalid type: array, expected a string"},
    };
    for (const auto& c : cases) {
        Answer answer = invoke(c.name, c.args);
        ASSERT_TRUE(answer.taken) << c.name;
        ASSERT_TRUE(answer.now) << c.name << " " << c.args;
        EXPECT_EQ(text_of(*answer.now), std::string("rejected: ") + c.want) << c.args;
    }
}

TEST(InvokeHandler, OtherNamesAreNotTaken) {
    // The arguments would be valid for action_call, so the name alone decides. It has to match
    // exactly: a capital letter, a trailing blank or a line feed is enough to be turned down.
    for (const char* name : {"", "Action_call", "config_call ", "plugin:app|name", "action_call\n"}) {
        Answer answer = invoke(name, Json{{"action", "env.platform"}, {"params", "{}"}});
        EXPECT_FALSE(answer.taken) << name;
        EXPECT_FALSE(answer.now) << name;
    }
}

// Settings and commands that answer from memory are answered on the calling
// thread before invoke_handler returns; a command that reads the disk is not.
TEST(InvokeHandler, SettingsAndInstantCommandsAnswerAtOnceOthersOnAWorker) {
    // An empty data folder makes the settings come out as {} whatever the user running the tests
    // has stored.
    bwtest::TempDir data;
    bwtest::ScopedEnv data_home("XDG_DATA_HOME", data.path());
    Answer settings = invoke("config_call", Json{{"scope", "ui"}, {"action", "get_all"}, {"params", "{}"}});
    ASSERT_TRUE(settings.now);
    EXPECT_EQ(text_of(*settings.now), "ok: {}");

    // Only the arrival of the reply is checked, not its ok flag, because the empty parameters are
    // not valid input for each of these commands.
    for (const char* name : {"env.platform", "env.is_debug", "semver.compare"}) {
        Answer instant = invoke("action_call", Json{{"action", name}, {"params", "{}"}});
        EXPECT_TRUE(instant.now) << name;
    }
    Answer from_script = invoke("file_function_command_invoke", Json{{"command", "env.arch"}, {"params", "{}"}});
    ASSERT_TRUE(from_script.now);
    EXPECT_TRUE(from_script.now->ok);
    EXPECT_NE(from_script.now->text.find(R"("content":"x86_64")"), std::string::npos) << from_script.now->text;

    const auto caller = std::this_thread::get_id();
    // A promise cannot be copied, but the callback may have to be, so it is held by a shared
    // pointer. That also keeps it alive if the wait below gives up and the test ends before the
    // reply.
    auto ran_on = std::make_shared<std::promise<std::thread::id>>();
    auto thread_of_answer = ran_on->get_future();
    // The params value is JSON text inside JSON, so the inner object is turned into a string
    // first.
    const Json exists{{"action", "path.exists"}, {"params", thelib::to_json_text(Json{{"path", data.path()}})}};
    ASSERT_TRUE(app::invoke_handler("action_call", exists, [ran_on](const app::Reply& reply) {
        EXPECT_TRUE(reply.ok) << reply.text;
        // Set last, so that the check of the reply is recorded before the waiting test goes on.
        ran_on->set_value(std::this_thread::get_id());
    }));
    ASSERT_EQ(thread_of_answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(thread_of_answer.get(), caller);

    // shell.sh is refused under this command name, while the overlap test below runs it through
    // action_call.
    Answer refused = invoke("file_function_command_invoke", Json{{"command", "shell.sh"}, {"params", "{}"}});
    ASSERT_EQ(refused.later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(text_of(refused.later.get()), "rejected: shell command is not allowed");
}

// Each call waits until the other has started: they end only when both run
// at the same time (each gives up after about ten seconds).
TEST(InvokeHandler, TwoSlowCallsOverlap) {
    bwtest::TempDir temp;
    auto waiting_for = [&](const char* mine, const char* other) {
        // The script creates its own file, then polls for the other one up to 1000 times with 0.01
        // s between. The last test sets the exit status. If the calls ran one after the other, the
        // first would never see b, would give up after about ten seconds and would fail.
        const std::string script = "touch '" + temp.at(mine) + "'; i=0; while [ ! -e '" + temp.at(other) +
                                   "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; [ -e '" + temp.at(other) +
                                   "' ]";
        return Json{{"action", "shell.sh"}, {"params", thelib::to_json_text(Json{{"arguments", {"-c", script}}})}};
    };
    Answer first = invoke("action_call", waiting_for("a", "b"));
    Answer second = invoke("action_call", waiting_for("b", "a"));
    ASSERT_TRUE(first.taken && second.taken);
    // Thirty seconds is longer than both scripts need even when run in turn, so missing overlap
    // shows as a failed reply and not as a timeout.
    ASSERT_EQ(first.later.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(second.later.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(first.later.get().ok);
    EXPECT_TRUE(second.later.get().ok);
}

}  // namespace
