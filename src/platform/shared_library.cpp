#include "platform/shared_library.hpp"

#include <dlfcn.h>

#include <string>

namespace platform {

Result<SharedLibrary> SharedLibrary::open(const char* soname) {
    // Local: its names must not stand in for anyone else's.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return fail(std::string("Cannot load ") + soname + ": " + (why ? why : "unknown reason"));
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace platform
