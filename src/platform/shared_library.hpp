#pragma once
// A system library opened when a feature first needs it rather than at every
// start, for libraries that only some commands use. It stays loaded for the
// rest of the run: handles and callbacks made with it may outlive any caller.
#include "base/error.hpp"

namespace platform {

class SharedLibrary {
public:
    // Opens `soname` (such as "libcurl.so.4"); fails with the loader's reason.
    static Result<SharedLibrary> open(const char* soname);

    // Sets `slot` to the entry point `name`; false when the library lacks it.
    template <class F>
    bool find(const char* name, F& slot) const {
        slot = reinterpret_cast<F>(symbol(name));
        return slot != nullptr;
    }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const;

    void* handle_;
};

}  // namespace platform
