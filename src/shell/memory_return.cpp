#include "shell/memory_return.hpp"

#include <glib.h>
#include <malloc.h>

#include <atomic>
#include <thread>

namespace shell {
namespace {

constexpr std::size_t kLargeAnswer = std::size_t{1} << 20;
// A burst: this many answers since the memory was last handed back...
constexpr unsigned kBurstAnswers = 1000;
// ...followed by this long without an answer.
constexpr gint64 kQuietMicroseconds = 1'000'000;

unsigned g_answers_since_trim = 0;
gint64 g_last_answer = 0;
guint g_quiet_check = 0;

std::atomic<bool> g_trimming{false};

// On a thread of its own: trimming walks every heap, which took the main
// thread 4-18 ms after a large answer, while the page waited for its frame.
void hand_back() {
    g_answers_since_trim = 0;
    if (g_trimming.exchange(true)) return;
    std::thread([] {
        malloc_trim(0);
        g_trimming = false;
    }).detach();
}

gboolean check_quiet(gpointer) {
    if (g_get_monotonic_time() - g_last_answer < kQuietMicroseconds) return G_SOURCE_CONTINUE;
    hand_back();
    g_quiet_check = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

void note_answer_delivered(std::size_t bytes) {
    g_last_answer = g_get_monotonic_time();
    if (bytes >= kLargeAnswer) return hand_back();
    if (++g_answers_since_trim < kBurstAnswers || g_quiet_check != 0) return;
    g_quiet_check = g_timeout_add_seconds(1, check_quiet, nullptr);
}

}  // namespace shell
