/*
 * Runs a segmentation model through ONNX Runtime and gives a picture the resulting mask as its
 * alpha. Loading checks the path, joins the environment shared by the process, opens a session and
 * reads the names and types of its inputs and outputs. A removal stretches the picture to the
 * model's square, turns it into floats, runs the session, makes bytes of the output plane,
 * stretches those back and composes them with the source. Temporary runtime objects are wrapped by
 * own(), so an early return still releases them, while the session belongs to the handle.
 */
#include "rmbg/rmbg.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "rmbg/pipeline.hpp"
#include "thelib/log.hpp"
#include "thelib/regular_file.hpp"

namespace rmbg {
namespace {

using ort::Api;
using thelib::image::DecodedImage;
using thelib::image::Rgba8Image;

constexpr std::string_view kLog = "project::rmbg";
// The runtime's messages get a target of their own, apart from the lines this code writes under
// kLog.
constexpr std::string_view kRuntimeLog = "project::rmbg::onnxruntime";

// The runtime's own messages, at the level it gives them.
void forward_log(void*, int severity, const char* category, const char*, const char* code_location,
                 const char* message) noexcept {
    using thelib::log::Level;
    // Severities grow from verbose upward, so what is left after warning, error and fatal alike,
    // becomes error.
    Level level = severity <= ort::kVerbose   ? Level::trace
                  : severity == ort::kInfo    ? Level::info
                  : severity == ort::kWarning ? Level::warn
                                              : Level::error;
    try {
        // A null C string cannot be formatted, so an empty one takes its place.
        BW_LOG(level, kRuntimeLog, "[{}] {} ({})", category ? category : "", message ? message : "",
               code_location ? code_location : "");
    } catch (...) {  // NOLINT(bugprone-empty-catch): a log callback the runtime calls must not throw
        // A message that cannot be logged is dropped; the runtime must not see an exception.
    }
}

// One environment per process, made by the first load and never released.
// Telemetry is left off; the Linux runtime sends none anyway.
Result<ort::OrtEnv*> environment(const Api& api) {
    // The lock covers both the test and the creation, so two first loads at once cannot make two
    // environments.
    static std::mutex mutex;
    static ort::OrtEnv* env = nullptr;
    std::lock_guard lock(mutex);
    if (env) return env;
    ort::OrtEnv* made = nullptr;
    // A failed creation leaves env null, and the next load tries again. Verbose is the lowest
    // severity, so the environment holds back no message from forward_log.
    TRY_STATUS(ort::check(api, api.CreateEnvWithCustomLogger(forward_log, nullptr, ort::kVerbose, "default", &made)));
    env = made;
    return env;
}

// The deleter is a plain function pointer, to which the captureless lambdas below convert. The
// own() overloads are picked by the pointer's type, since each runtime type has its own release
// function.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// Release functions come from the one loaded table: only what it made is
// ever released, so the table is there.
const Api& loaded() { return **ort::api(); }

// Call this once per pointer, as two owners would release it twice. Null is accepted and releases
// nothing.
Owned<ort::OrtTypeInfo> own(ort::OrtTypeInfo* info) {
    return {info, [](ort::OrtTypeInfo* p) {
                if (p) loaded().ReleaseTypeInfo(p);
            }};
}
// For a tensor made over the caller's memory, such as the model input, the release drops the
// wrapper and leaves that memory alone.
Owned<ort::OrtValue> own(ort::OrtValue* value) {
    return {value, [](ort::OrtValue* p) {
                if (p) loaded().ReleaseValue(p);
            }};
}
Owned<ort::OrtMemoryInfo> own(ort::OrtMemoryInfo* info) {
    return {info, [](ort::OrtMemoryInfo* p) {
                if (p) loaded().ReleaseMemoryInfo(p);
            }};
}
Owned<ort::OrtSessionOptions> own(ort::OrtSessionOptions* options) {
    return {options, [](ort::OrtSessionOptions* p) {
                if (p) loaded().ReleaseSessionOptions(p);
            }};
}

// The name and type of one input or output, from its type information.
Result<ValueInfo> describe(const Api& api, std::string name, ort::OrtTypeInfo* raw) {
    // The raw pointer is taken over before the first call that can fail, so each early return
    // releases it.
    auto info = own(raw);
    ValueInfo out{std::move(name), 0, 0, {}};
    TRY_STATUS(ort::check(api, api.GetOnnxTypeFromTypeInfo(info.get(), &out.onnx_type)));
    // Other kinds, such as sequences and maps, keep element type 0 and no dims; that is not an
    // error here.
    if (out.onnx_type != ort::kOnnxTensor) return out;
    // This is a view into info, not an object to release, and it is valid only while info lives.
    const ort::OrtTensorTypeAndShapeInfo* tensor = nullptr;
    TRY_STATUS(ort::check(api, api.CastTypeInfoToTensorInfo(info.get(), &tensor)));
    if (!tensor) return out;
    TRY_STATUS(ort::check(api, api.GetTensorElementType(tensor, &out.element_type)));
    // The runtime fills a buffer of the caller's, so the rank is asked for first and the vector
    // sized to it. A shape of [1, 3, 1024, 1024] gives rank 4 and four entries; a scalar gives
    // rank 0 and none.
    size_t rank = 0;
    TRY_STATUS(ort::check(api, api.GetDimensionsCount(tensor, &rank)));
    out.dims.resize(rank);
    TRY_STATUS(ort::check(api, api.GetDimensions(tensor, out.dims.data(), rank)));
    return out;
}

using NameFn = ort::OrtStatus* (*)(const ort::OrtSession*, size_t, ort::OrtAllocator*, char**);
using TypeFn = ort::OrtStatus* (*)(const ort::OrtSession*, size_t, ort::OrtTypeInfo**);

// Serves inputs and outputs alike: the caller passes the matching pair of functions from the API
// table. values[i] describes the session's index i, an order run_model relies on when it pairs
// outputs_ with the results.
Result<std::vector<ValueInfo>> read_values(const Api& api, const ort::OrtSession* session, size_t count, NameFn name_of,
                                           TypeFn type_of) {
    ort::OrtAllocator* allocator = nullptr;
    TRY_STATUS(ort::check(api, api.GetAllocatorWithDefaultOptions(&allocator)));
    std::vector<ValueInfo> values;
    for (size_t i = 0; i < count; ++i) {
        char* raw_name = nullptr;
        TRY_STATUS(ort::check(api, name_of(session, i, allocator, &raw_name)));
        // The name is copied before its buffer goes back to the allocator it came from.
        std::string name = raw_name ? raw_name : "";
        TRY_STATUS(ort::check(api, api.AllocatorFree(allocator, raw_name)));
        ort::OrtTypeInfo* type = nullptr;
        TRY_STATUS(ort::check(api, type_of(session, i, &type)));
        values.push_back(TRY(describe(api, std::move(name), type)));
    }
    return values;
}

// The result named "output", read in place as a float32 tensor of CPU memory:
// its first plane, of 1024 x 1024 values.
Result<const float*> output_plane(const Api& api, ort::OrtValue* value) {
    // The address returned at the end points into value, so the caller has to keep value alive
    // while reading.
    ort::OrtTypeInfo* raw = nullptr;
    TRY_STATUS(ort::check(api, api.GetTypeInfo(value, &raw)));
    auto info = own(raw);
    int onnx_type = 0;
    TRY_STATUS(ort::check(api, api.GetOnnxTypeFromTypeInfo(info.get(), &onnx_type)));
    const ort::OrtTensorTypeAndShapeInfo* tensor = nullptr;
    // Only a tensor is cast; for another kind the pointer stays null and the check below reports
    // it together with a wrong element type.
    if (onnx_type == ort::kOnnxTensor) TRY_STATUS(ort::check(api, api.CastTypeInfoToTensorInfo(info.get(), &tensor)));
    int element = 0;
    if (tensor) TRY_STATUS(ort::check(api, api.GetTensorElementType(tensor, &element)));
    if (!tensor || element != ort::kFloat) return fail("The model's output \"output\" is not a float32 tensor");
    size_t rank = 0;
    TRY_STATUS(ort::check(api, api.GetDimensionsCount(tensor, &rank)));
    std::vector<int64_t> dims(rank);
    TRY_STATUS(ort::check(api, api.GetDimensions(tensor, dims.data(), rank)));
    // The last two dimensions must match exactly, because the caller reads 1024 x 1024 = 1,048,576
    // floats from the start of the data. The first two need only be at least 1: in row-major order
    // the first plane of [2, 3, 1024, 1024] starts at offset 0 too, while a 0 there would mean no
    // values at all.
    if (rank != 4 || dims[0] < 1 || dims[1] < 1 || dims[2] != kModelSize || dims[3] != kModelSize)
        return fail(fmt::format("The model's output \"output\" has the shape [{}], not [1, 1, {}, {}]",
                                fmt::join(dims, ", "), kModelSize, kModelSize));
    const ort::OrtMemoryInfo* memory = nullptr;
    TRY_STATUS(ort::check(api, api.GetTensorMemoryInfo(value, &memory)));
    const char* memory_name = nullptr;
    TRY_STATUS(ort::check(api, api.MemoryInfoGetName(memory, &memory_name)));
    // A tensor can live in a device's memory, which cannot be read through an ordinary pointer, so
    // the place is checked before the data is fetched.
    if (!memory_name || std::string_view(memory_name) != "Cpu")
        return fail("The model's output \"output\" is not in memory the processor can read");
    void* data = nullptr;
    TRY_STATUS(ort::check(api, api.GetTensorMutableData(value, &data)));
    if (!data) return fail("The model's output \"output\" holds no data");
    return static_cast<const float*>(data);
}

// Processor time of the whole process so far, in milliseconds.
double process_cpu_ms() {
    // The clock adds up the time of all threads, so it can run faster than the wall clock. A
    // reading of 2 s and 500,000,000 ns gives 2000 + 500 = 2500 ms.
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

unsigned run_threads() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The affinity mask counts, not the machine: a process pinned to 4 of 16 cores gets 4.
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return unsigned(CPU_COUNT(&cores));
    // Reached when the mask cannot be read, for example with more cores than cpu_set_t can hold.
    // hardware_concurrency may answer 0 for unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

Result<Rmbg> Rmbg::load(const std::string& model_path) {
    const Api& api = *TRY(ort::api());
    ort::OrtSessionOptions* raw_options = nullptr;
    TRY_STATUS(ort::check(api, api.CreateSessionOptions(&raw_options)));
    auto options = own(raw_options);
    const unsigned threads = run_threads();
    TRY_STATUS(ort::check(api, api.SetIntraOpNumThreads(options.get(), int(threads))));

    std::error_code error;
    // With an error_code, exists answers false instead of throwing when the path cannot be
    // examined, so that case ends in the same message.
    if (!std::filesystem::exists(model_path, error))
        return fail(fmt::format("File at `{}` does not exist", model_path));
    // The runtime opens the file with a blocking open: a FIFO would hold the
    // load (and every removal waiting on the model) for ever.
    TRY(thelib::open_regular_file(model_path));
    ort::OrtEnv* env = TRY(environment(api));

    // From here the handle owns what is made. api_ is set before session_ because the destructor
    // releases the session through it; a failure while reading the values below therefore still
    // closes the session.
    Rmbg model;
    model.api_ = &api;
    model.threads_ = threads;
    TRY_STATUS(ort::check(api, api.CreateSession(env, model_path.c_str(), options.get(), &model.session_)));
    size_t input_count = 0, output_count = 0;
    TRY_STATUS(ort::check(api, api.SessionGetInputCount(model.session_, &input_count)));
    TRY_STATUS(ort::check(api, api.SessionGetOutputCount(model.session_, &output_count)));
    model.inputs_ =
        TRY(read_values(api, model.session_, input_count, api.SessionGetInputName, api.SessionGetInputTypeInfo));
    model.outputs_ =
        TRY(read_values(api, model.session_, output_count, api.SessionGetOutputName, api.SessionGetOutputTypeInfo));
    return model;
}

// Nulling the source's session_ leaves a single owner, so the source's destructor releases
// nothing. Without its API table the source can no longer run a removal.
Rmbg::Rmbg(Rmbg&& other) noexcept
    : api_(std::exchange(other.api_, nullptr)),
      session_(std::exchange(other.session_, nullptr)),
      threads_(other.threads_),
      inputs_(std::move(other.inputs_)),
      outputs_(std::move(other.outputs_)) {}

Rmbg& Rmbg::operator=(Rmbg&& other) noexcept {
    if (this != &other) {
        // The old session moves into this local and is released at the end of the block. Without
        // the self-assignment test, the object's only session would be closed this way and an
        // empty handle left behind.
        Rmbg gone(std::move(*this));
        api_ = std::exchange(other.api_, nullptr);
        session_ = std::exchange(other.session_, nullptr);
        threads_ = other.threads_;
        inputs_ = std::move(other.inputs_);
        outputs_ = std::move(other.outputs_);
    }
    return *this;
}

Rmbg::~Rmbg() {
    // The session is null in a moved-from handle and after a load that failed to create one. The
    // environment stays, as other sessions may use it.
    if (session_) api_->ReleaseSession(session_);
}

// The input must hold 3 x 1024 x 1024 = 3,145,728 floats, as model_input returns. At 4 bytes each
// that is 12,582,912 bytes, exactly what the shape below calls for.
Result<std::vector<uint8_t>> Rmbg::run_model(std::vector<float>& input) const {
    const Api& api = *api_;
    ort::OrtMemoryInfo* raw_memory = nullptr;
    TRY_STATUS(
        ort::check(api, api.CreateMemoryInfo("Cpu", ort::kArenaAllocator, 0, ort::kMemTypeDefault, &raw_memory)));
    auto memory = own(raw_memory);
    // The tensor wraps `input` without a copy; `input` outlives the run.
    const int64_t shape[4] = {1, 3, kModelSize, kModelSize};
    ort::OrtValue* raw_tensor = nullptr;
    TRY_STATUS(
        ort::check(api, api.CreateTensorWithDataAsOrtValue(memory.get(), input.data(), input.size() * sizeof(float),
                                                           shape, 4, ort::kFloat, &raw_tensor)));
    auto tensor = own(raw_tensor);

    // Every output the model lists is asked for; the mask is found by name.
    std::vector<const char*> names;
    names.reserve(outputs_.size());
    // These pointers lead into the strings of outputs_, which this const method leaves unchanged,
    // so they stay valid through the run.
    for (const auto& output : outputs_) names.push_back(output.name.c_str());
    // A null entry asks the runtime to allocate that output itself; releasing it is then up to
    // this method.
    std::vector<ort::OrtValue*> raw_results(names.size(), nullptr);
    const char* input_name = "input";
    const ort::OrtValue* inputs[] = {tensor.get()};
    const auto start = std::chrono::steady_clock::now();
    // As an example, 800 ms of processor time over 200 ms of wall time means about 4 busy threads.
    // Work elsewhere in the process during the run is counted too.
    const double cpu_start = process_cpu_ms();
    // The status is kept and checked only after the timing is logged and the outputs have owners,
    // so a failed run is timed and cleaned up as well.
    ort::OrtStatus* run =
        api.Run(session_, nullptr, &input_name, inputs, 1, names.data(), names.size(), raw_results.data());
    // Processor time over wall time shows how many threads the run kept busy.
    LOG_DEBUG(kLog, "Model run: {:.1f} ms, process CPU {:.1f} ms, {} threads",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
              process_cpu_ms() - cpu_start, threads_);
    std::vector<Owned<ort::OrtValue>> results;
    // With the space reserved, the loop takes over the values without an allocation that could
    // fail halfway.
    results.reserve(raw_results.size());
    for (auto* value : raw_results) results.push_back(own(value));
    TRY_STATUS(ort::check(api, run));

    for (size_t i = 0; i < outputs_.size(); ++i) {
        // Index i fits both lists because the names were passed in the order of outputs_.
        if (outputs_[i].name != "output" || !results[i]) continue;
        const float* plane = TRY(output_plane(api, results[i].get()));
        // The bytes are a new vector, made while results still holds the tensor, so nothing
        // returned refers to the runtime's memory.
        return mask_bytes(std::span(plane, kPlaneValues));
    }
    return fail("The model has no output named \"output\"");
}

Result<Rgba8Image> Rmbg::remove_background(const DecodedImage& source) const {
    // Several buffers grow with the picture, so running out of memory becomes an error about this
    // picture. Other exceptions pass through.
    try {
        return remove_background_steps(source);
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("Not enough memory for a picture of {} x {} pixels", source.width, source.height));
    }
}

Result<Rgba8Image> Rmbg::remove_background_steps(const DecodedImage& source) const {
    std::vector<float> input;
    {
        // The inner block ends the life of this RGBA copy, 1024 x 1024 x 4 = 4,194,304 bytes,
        // before the model runs.
        std::vector<uint8_t> stretched = TRY(resize_rgba8(source, kModelSize, kModelSize));
        input = model_input(stretched);
    }
    std::vector<uint8_t> mask = TRY(run_model(input));
    input = {};
    // On success this holds width x height bytes, the one byte a pixel that compose_alpha needs.
    // The colours come from the source itself, not from the stretched copy, so they keep their
    // full resolution.
    std::vector<uint8_t> alpha = TRY(stretch_mask(mask, source.width, source.height));
    return compose_alpha(source, alpha);
}

}  // namespace rmbg
