#include "thelib/curl_api.hpp"

#include "platform/shared_library.hpp"
#include "thelib/log.hpp"

namespace thelib::curl {
namespace {

constexpr const char* kTarget = "project::thelib::curl";
// The soname of the libcurl the program is built with (Debian's libcurl4).
constexpr const char* kLibrary = "libcurl.so.4";

const Api* load() {
    auto library = platform::SharedLibrary::open(kLibrary);
    if (!library) {
        LOG_ERROR(kTarget, "{}", library.error().message);
        return nullptr;
    }
    static Api api{};
    CURLcode (*global_init)(long) = nullptr;
    const bool found =
        library->find("curl_global_init", global_init) && library->find("curl_easy_init", api.easy_init) &&
        library->find("curl_easy_setopt", api.easy_setopt) && library->find("curl_easy_perform", api.easy_perform) &&
        library->find("curl_easy_getinfo", api.easy_getinfo) && library->find("curl_easy_cleanup", api.easy_cleanup) &&
        library->find("curl_easy_strerror", api.easy_strerror) &&
        library->find("curl_slist_append", api.slist_append) &&
        library->find("curl_slist_free_all", api.slist_free_all);
    if (!found) {
        LOG_ERROR(kTarget, "{} lacks an entry point the program uses", kLibrary);
        return nullptr;
    }
    // Once, before any handle exists: libcurl's global set-up is not thread safe.
    if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        LOG_ERROR(kTarget, "libcurl's global set-up failed: {}", api.easy_strerror(rc));
        return nullptr;
    }
    return &api;
}

}  // namespace

const Api* api() {
    // Loaded by the first caller; a static's initialisation is thread safe.
    static const Api* const loaded = load();
    return loaded;
}

}  // namespace thelib::curl
