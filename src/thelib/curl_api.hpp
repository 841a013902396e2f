#pragma once
// libcurl, loaded the first time a transfer starts. Linked at build time it
// would be loaded at every start with its chain of libraries (two TLS stacks,
// LDAP, SASL, SSH, RTMP), which costs tens of milliseconds before the window
// can open, while only downloads and the updater use it.
//
// The calls mirror libcurl's own (curl_easy_init -> curl::easy_init, ...).
// easy_init answers null when the library cannot be loaded, as it does when
// libcurl cannot start a handle, so a caller needs no other check; the other
// calls are only made with a handle from easy_init.
#include <curl/curl.h>

namespace thelib::curl {

struct Api {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The library's entry points, loaded and globally initialised once (thread
// safe); null when it cannot be loaded (the reason is logged once).
const Api* api();

inline CURL* easy_init() {
    const Api* a = api();
    return a ? a->easy_init() : nullptr;
}
template <class T>
CURLcode easy_setopt(CURL* handle, CURLoption option, T value) {
    return api()->easy_setopt(handle, option, value);
}
inline CURLcode easy_perform(CURL* handle) { return api()->easy_perform(handle); }
template <class T>
CURLcode easy_getinfo(CURL* handle, CURLINFO info, T* out) {
    return api()->easy_getinfo(handle, info, out);
}
inline void easy_cleanup(CURL* handle) {
    if (handle) api()->easy_cleanup(handle);
}
inline const char* easy_strerror(CURLcode code) {
    return api() ? api()->easy_strerror(code) : "libcurl is not available";
}
// Null when the library is not there; the transfer then fails at easy_init.
inline curl_slist* slist_append(curl_slist* list, const char* line) {
    const Api* a = api();
    return a ? a->slist_append(list, line) : nullptr;
}
inline void slist_free_all(curl_slist* list) {
    if (list) api()->slist_free_all(list);
}

}  // namespace thelib::curl
