#pragma once
// Calls that are given a FIFO must answer at once. A regression would block in
// open() or read() for ever; these helpers turn that into a failed check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

namespace bwtest {

// Makes a FIFO at `path`; false when it cannot.
inline bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Runs `call` on its own thread and answers its result, or nullopt when it did
// not return within `limit`. A call still blocked then is released: the FIFO is
// opened and closed for writing until it returns, so a reader sees its end.
template <class Call>
auto call_within(std::chrono::seconds limit, const std::filesystem::path& fifo, Call call)
    -> std::optional<decltype(call())> {
    auto answer = std::async(std::launch::async, std::move(call));
    if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    answer.get();
    return std::nullopt;
}

}  // namespace bwtest
