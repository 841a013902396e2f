/*
 * Loads the picture readers' shared library from the program's own folder and hands out its entry
 * points. codecs_module runs load on its first call and keeps the outcome, success or failure, so
 * a module that failed to load is not tried again in the same run.
 */
#include "thelib/codecs_module.hpp"

#include <string>

#include "platform/shared_library.hpp"
#include "thelib/sys.hpp"

namespace thelib {
namespace {

constexpr const char* kModule = "libbw_codecs.so";

Result<const CodecsModule*> load() {
    const auto dir = TRY(get_exe_dir());
    const std::string path = (dir / kModule).string();
    auto library = platform::SharedLibrary::open(path.c_str());
    if (!library) return fail("The picture readers are not available: " + library.error().message);
    int (*abi_version)() = nullptr;
    // The version is called only if it was found, and compared before the other entry points are
    // looked up.
    if (!library->find("bw_codecs_abi_version", abi_version) || abi_version() != BW_CODECS_ABI_VERSION)
        return fail("The picture readers are not available: " + path + " is not this program's module");
    // Static, because callers keep the returned pointer after load has ended.
    static CodecsModule module{};
    const bool found = library->find("bw_exr_open", module.exr_open) && library->find("bw_exr_read", module.exr_read) &&
                       library->find("bw_exr_close", module.exr_close) &&
                       library->find("bw_exif_date_time_original", module.exif_date_time_original);
    if (!found) return fail("The picture readers are not available: " + path + " lacks an entry point");
    return &module;
}

}  // namespace

Result<const CodecsModule*> codecs_module() {
    // Loaded by the first caller; a static's initialisation is thread safe.
    static const Result<const CodecsModule*> loaded = load();
    return loaded;
}

}  // namespace thelib
