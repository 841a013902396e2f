#pragma once
// ONNX Runtime, loaded at run time from the shared library placed beside the
// executable. No header of the runtime is used: the entries of its C function
// table that we call are declared here by their position in the table (which
// the runtime keeps stable across releases), and a self-test at load refuses a
// library whose table does not fit, instead of calling into the unknown.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace rmbg::ort {

// Opaque objects of the runtime.
struct OrtAllocator;
struct OrtEnv;
struct OrtMemoryInfo;
struct OrtRunOptions;
struct OrtSession;
struct OrtSessionOptions;
struct OrtStatus;  // nullptr means success
struct OrtTensorTypeAndShapeInfo;
struct OrtTypeInfo;
struct OrtValue;

// The C API version we ask for.
inline constexpr uint32_t kApiVersion = 19;

enum LoggingLevel : int { kVerbose = 0, kInfo = 1, kWarning = 2, kError = 3, kFatal = 4 };
enum OnnxType : int { kOnnxTensor = 1 };
enum ElementType : int { kFloat = 1 };
enum AllocatorType : int { kArenaAllocator = 1 };
enum MemType : int { kMemTypeDefault = 0 };

using LoggingFunction = void (*)(void* param, int severity, const char* category, const char* log_id,
                                 const char* code_location, const char* message);

// The entries we call, each read from its slot of the runtime's table.
struct Api {
    OrtStatus* (*CreateStatus)(int code, const char* message);
    int (*GetErrorCode)(const OrtStatus* status);
    const char* (*GetErrorMessage)(const OrtStatus* status);
    OrtStatus* (*CreateEnvWithCustomLogger)(LoggingFunction logging_function, void* logger_param, int severity,
                                            const char* log_id, OrtEnv** out);
    OrtStatus* (*CreateSession)(const OrtEnv* env, const char* model_path, const OrtSessionOptions* options,
                                OrtSession** out);
    OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* run_options, const char* const* input_names,
                      const OrtValue* const* inputs, size_t input_count, const char* const* output_names,
                      size_t output_count, OrtValue** outputs);
    OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** out);
    // Threads of a session's own pool for the work inside one operator, the
    // calling thread included; 0 leaves the runtime's default.
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);
    OrtStatus* (*SessionGetInputCount)(const OrtSession* session, size_t* out);
    OrtStatus* (*SessionGetOutputCount)(const OrtSession* session, size_t* out);
    OrtStatus* (*SessionGetInputTypeInfo)(const OrtSession* session, size_t index, OrtTypeInfo** out);
    OrtStatus* (*SessionGetOutputTypeInfo)(const OrtSession* session, size_t index, OrtTypeInfo** out);
    OrtStatus* (*SessionGetInputName)(const OrtSession* session, size_t index, OrtAllocator* allocator, char** out);
    OrtStatus* (*SessionGetOutputName)(const OrtSession* session, size_t index, OrtAllocator* allocator, char** out);
    OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, size_t data_bytes,
                                                 const int64_t* shape, size_t shape_length, int element_type,
                                                 OrtValue** out);
    OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);
    OrtStatus* (*CastTypeInfoToTensorInfo)(const OrtTypeInfo* type_info, const OrtTensorTypeAndShapeInfo** out);
    OrtStatus* (*GetOnnxTypeFromTypeInfo)(const OrtTypeInfo* type_info, int* out);
    OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, int* out);
    OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out);
    OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* values, size_t count);
    OrtStatus* (*GetTypeInfo)(const OrtValue* value, OrtTypeInfo** out);
    OrtStatus* (*CreateMemoryInfo)(const char* name, int allocator_type, int device_id, int mem_type,
                                   OrtMemoryInfo** out);
    OrtStatus* (*MemoryInfoGetName)(const OrtMemoryInfo* info, const char** out);
    OrtStatus* (*AllocatorFree)(OrtAllocator* allocator, void* pointer);
    OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);
    OrtStatus* (*GetTensorMemoryInfo)(const OrtValue* value, const OrtMemoryInfo** out);
    void (*ReleaseStatus)(OrtStatus* status);
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* info);
    void (*ReleaseSession)(OrtSession* session);
    void (*ReleaseValue)(OrtValue* value);
    void (*ReleaseTypeInfo)(OrtTypeInfo* type_info);
    void (*ReleaseSessionOptions)(OrtSessionOptions* options);

    std::string version;  // the runtime's own version text
};

// The runtime's table, from libonnxruntime.so.1 beside the executable, loaded
// and checked on first use. A failure is not remembered: the next call tries again.
Result<const Api*> api();

// The library's path: libonnxruntime.so.1 in the executable's folder.
std::string library_path();

// Loads the library at `path` and reads and checks its table, without keeping
// the result (api() keeps the first success). Fails with a text naming the
// path when the library cannot be loaded, has no entry point, does not offer
// API version 19 or fails the self-test.
Result<Api> load_library(const std::string& path);

// Success for a null status; otherwise the runtime's message. Releases the status.
Status check(const Api& api, OrtStatus* status);

}  // namespace rmbg::ort
