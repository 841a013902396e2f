/*
 * Loads the ONNX Runtime shared library and turns its raw function table into a struct of typed
 * function pointers. Callers start at api(), which takes the path from library_path, has
 * load_library open it and keeps the first success for the whole process. load_library goes from
 * the exported entry point to the table of one API version, copies the needed slots with fill and
 * tries three of them in passes_self_test before handing anything out. The statuses that later
 * calls return go through check, which turns them into the program's own error type and releases
 * them.
 */
#include "rmbg/ort_api.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <mutex>

namespace rmbg::ort {
namespace {

// Positions (0-based) of the entries in the runtime's function table.
enum Slot : size_t {
    // Each number indexes the table as an array of pointers; the gaps are entries that are not
    // read. A new entry needs a slot here, a field of the exact signature in Api and a line in
    // fill. A wrong number would call another function through the wrong signature.
    kCreateStatus = 0,
    kGetErrorCode = 1,
    kGetErrorMessage = 2,
    kCreateEnvWithCustomLogger = 4,
    kCreateSession = 7,
    kRun = 9,
    kCreateSessionOptions = 10,
    kSetIntraOpNumThreads = 24,
    kSessionGetInputCount = 30,
    kSessionGetOutputCount = 31,
    kSessionGetInputTypeInfo = 33,
    kSessionGetOutputTypeInfo = 34,
    kSessionGetInputName = 36,
    kSessionGetOutputName = 37,
    kCreateTensorWithDataAsOrtValue = 49,
    kGetTensorMutableData = 51,
    kCastTypeInfoToTensorInfo = 55,
    kGetOnnxTypeFromTypeInfo = 56,
    kGetTensorElementType = 60,
    kGetDimensionsCount = 61,
    kGetDimensions = 62,
    kGetTypeInfo = 66,
    kCreateMemoryInfo = 68,
    kMemoryInfoGetName = 71,
    kAllocatorFree = 76,
    kGetAllocatorWithDefaultOptions = 78,
    kReleaseStatus = 93,
    kReleaseMemoryInfo = 94,
    kReleaseSession = 95,
    kReleaseValue = 96,
    kReleaseTypeInfo = 98,
    kReleaseSessionOptions = 100,
    // The highest position read, so the table must hold at least 195 entries. No length comes with
    // it; the version passed to GetApi settles what it contains.
    kGetTensorMemoryInfo = 194,
};

// The library's entry point hands out this pair of functions.
struct ApiBase {
    // The order of these two members is the runtime's binary layout and must stay. GetApi returns
    // null for a version the library does not offer.
    const void* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)();
};

// Reads one entry; false when the slot is empty.
template <class F>
bool take(F& entry, const void* const* table, Slot slot) {
    // The type of the field decides the cast, so take(api.Run, table, kRun) reads table[9] as a
    // Run function. The const_cast is needed because reinterpret_cast cannot drop const.
    entry = reinterpret_cast<F>(const_cast<void*>(table[slot]));
    return entry != nullptr;
}

bool fill(Api& api, const void* const* table) {
    // The &= does not stop at the first empty slot: every entry is read, and a single empty one
    // makes the result false.
    bool ok = true;
    ok &= take(api.CreateStatus, table, kCreateStatus);
    ok &= take(api.GetErrorCode, table, kGetErrorCode);
    ok &= take(api.GetErrorMessage, table, kGetErrorMessage);
    ok &= take(api.CreateEnvWithCustomLogger, table, kCreateEnvWithCustomLogger);
    ok &= take(api.CreateSession, table, kCreateSession);
    ok &= take(api.Run, table, kRun);
    ok &= take(api.CreateSessionOptions, table, kCreateSessionOptions);
    ok &= take(api.SetIntraOpNumThreads, table, kSetIntraOpNumThreads);
    ok &= take(api.SessionGetInputCount, table, kSessionGetInputCount);
    ok &= take(api.SessionGetOutputCount, table, kSessionGetOutputCount);
    ok &= take(api.SessionGetInputTypeInfo, table, kSessionGetInputTypeInfo);
    ok &= take(api.SessionGetOutputTypeInfo, table, kSessionGetOutputTypeInfo);
    ok &= take(api.SessionGetInputName, table, kSessionGetInputName);
    ok &= take(api.SessionGetOutputName, table, kSessionGetOutputName);
    ok &= take(api.CreateTensorWithDataAsOrtValue, table, kCreateTensorWithDataAsOrtValue);
    ok &= take(api.GetTensorMutableData, table, kGetTensorMutableData);
    ok &= take(api.CastTypeInfoToTensorInfo, table, kCastTypeInfoToTensorInfo);
    ok &= take(api.GetOnnxTypeFromTypeInfo, table, kGetOnnxTypeFromTypeInfo);
    ok &= take(api.GetTensorElementType, table, kGetTensorElementType);
    ok &= take(api.GetDimensionsCount, table, kGetDimensionsCount);
    ok &= take(api.GetDimensions, table, kGetDimensions);
    ok &= take(api.GetTypeInfo, table, kGetTypeInfo);
    ok &= take(api.CreateMemoryInfo, table, kCreateMemoryInfo);
    ok &= take(api.MemoryInfoGetName, table, kMemoryInfoGetName);
    ok &= take(api.AllocatorFree, table, kAllocatorFree);
    ok &= take(api.GetAllocatorWithDefaultOptions, table, kGetAllocatorWithDefaultOptions);
    ok &= take(api.GetTensorMemoryInfo, table, kGetTensorMemoryInfo);
    ok &= take(api.ReleaseStatus, table, kReleaseStatus);
    ok &= take(api.ReleaseMemoryInfo, table, kReleaseMemoryInfo);
    ok &= take(api.ReleaseSession, table, kReleaseSession);
    ok &= take(api.ReleaseValue, table, kReleaseValue);
    ok &= take(api.ReleaseTypeInfo, table, kReleaseTypeInfo);
    ok &= take(api.ReleaseSessionOptions, table, kReleaseSessionOptions);
    return ok;
}

// A status made and read back through the table: its code and text must
// survive the round trip, which only the right three entries give.
bool passes_self_test(const Api& api) {
    constexpr int kCode = 2;  // invalid argument
    constexpr const char* kText = "brambleway self-test";
    OrtStatus* status = api.CreateStatus(kCode, kText);
    if (!status) return false;
    bool ok = api.GetErrorCode(status) == kCode;
    const char* text = api.GetErrorMessage(status);
    ok = ok && text && std::strcmp(text, kText) == 0;
    // The text belongs to the status, so it is compared before this release.
    api.ReleaseStatus(status);
    return ok;
}

}  // namespace

// Works in steps that each need the one before: open the library, find its entry point, ask for
// the table, fill the struct, test it. RTLD_NOW resolves the library's symbols at once, so an
// unresolved function fails here and not in the middle of a later call.
Result<Api> load_library(const std::string& path) {
    // The library stays loaded for the rest of the process.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror describes the latest failure and clears it, so it is read once, before any other
        // dl call.
        const char* why = ::dlerror();
        return fail(fmt::format("Failed to load ONNX Runtime: {}", why ? why : path));
    }
    using GetApiBase = const ApiBase* (*)();
    auto get_base = reinterpret_cast<GetApiBase>(::dlsym(library, "OrtGetApiBase"));
    const ApiBase* base = get_base ? get_base() : nullptr;
    // Covers a missing symbol, a null base and null members in one test, before either function is
    // called.
    if (!base || !base->GetApi || !base->GetVersionString)
        return fail(fmt::format("ONNX Runtime at {} has no usable OrtGetApiBase", path));
    Api api{};
    const char* version = base->GetVersionString();
    // A std::string must not be built from a null pointer, so a missing version becomes empty
    // text.
    api.version = version ? version : "";
    auto table = static_cast<const void* const*>(base->GetApi(kApiVersion));
    if (!table)
        return fail(fmt::format("ONNX Runtime {} at {} does not offer API version {}", api.version, path, kApiVersion));
    // The order matters: the self-test calls through the table and may run only when fill found no
    // empty slot.
    if (!fill(api, table) || !passes_self_test(api))
        return fail(
            fmt::format("ONNX Runtime {} at {} failed its self-test: its function table is not the one expected",
                        api.version, path));
    return api;
}

std::string library_path() {
    std::error_code error;
    // The link names the running executable whatever the working directory is: /opt/tool/bin/app
    // gives /opt/tool/bin/libonnxruntime.so.1.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / "libonnxruntime.so.1").string();
}

Result<const Api*> api() {
    static std::mutex mutex;
    static const Api* loaded = nullptr;
    // Held during the whole load, so threads that arrive together wait for one load and then share
    // its result.
    std::lock_guard lock(mutex);
    if (loaded) return loaded;
    // On failure TRY returns the error from here, with loaded still null, which is why the next
    // call tries again.
    Api found = TRY(load_library(library_path()));
    loaded = new Api(std::move(found));  // kept for the life of the process
    return loaded;
}

Status check(const Api& api, OrtStatus* status) {
    if (!status) return {};
    const char* text = api.GetErrorMessage(status);
    // The text is copied before the status that owns it is released. The caller must not use the
    // status after this function.
    std::string message = text ? text : "ONNX Runtime failed without a message";
    api.ReleaseStatus(status);
    return fail(std::move(message));
}

}  // namespace rmbg::ort
