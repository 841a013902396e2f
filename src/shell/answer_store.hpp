#pragma once
// Large answers reach the page as the body of a one-time address. A reply to
// a script message travels as a script string, which WebKit builds and then
// serializes again on the main thread: for an answer of megabytes (a
// selection of 10,000 paths described) that held the main thread 100-200 ms,
// and the page got no frame meanwhile. A response body is handed over in
// parts from the bytes as they are. The page's bridge gets a short reply
// naming the address and fetches it; the body can be fetched once.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace shell {

// Answers of at least this many bytes go by address.
inline constexpr std::size_t kAnswerByAddressBytes = std::size_t{256} << 10;
// What starts the reply that names an address (no JSON text starts with it).
inline constexpr char kAnswerAddressMark = '\x01';
// The path under app://localhost that the page fetches, followed by the token.
inline constexpr std::string_view kAnswerPath = "/bw-answer/";

class AnswerStore {
public:
    using Clock = std::chrono::steady_clock;
    // An answer not fetched this long (its page went away) is dropped.
    static constexpr std::chrono::seconds kMaxAge{60};

    // Keeps `text`; answers the token (32 hexadecimal digits) that fetches it.
    std::string put(std::string text, Clock::time_point now = Clock::now());
    // The text of `token`, which leaves the store; nothing when the token is
    // unknown, already taken, or older than kMaxAge.
    std::optional<std::string> take(std::string_view token, Clock::time_point now = Clock::now());
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string text;
        Clock::time_point at;
    };
    void prune(Clock::time_point now);
    std::unordered_map<std::string, Entry> entries_;
};

// The window's store. Main thread only.
AnswerStore& answer_store();

}  // namespace shell
