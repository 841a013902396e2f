/*
 * Holds each text from put until take moves it out or it expires. Expired entries are dropped only
 * when put or take runs; there is no timer.
 */
#include "shell/answer_store.hpp"

#include "shell/page_bridge.hpp"

namespace shell {

std::string AnswerStore::put(std::string text, Clock::time_point now) {
    prune(now);
    std::string token = make_bridge_key();
    entries_.insert_or_assign(token, Entry{std::move(text), now});
    return token;
}

std::optional<std::string> AnswerStore::take(std::string_view token, Clock::time_point now) {
    prune(now);
    auto it = entries_.find(std::string(token));
    if (it == entries_.end()) return std::nullopt;
    // Moved out before erase destroys the entry.
    std::string text = std::move(it->second.text);
    entries_.erase(it);
    return text;
}

void AnswerStore::prune(Clock::time_point now) {
    // Strictly greater: an answer exactly 60 seconds old can still be taken.
    std::erase_if(entries_, [now](const auto& entry) { return now - entry.second.at > kMaxAge; });
}

AnswerStore& answer_store() {
    static AnswerStore store;
    return store;
}

}  // namespace shell
