// The model run at 1024 x 1024, in the program and in a bare baseline: the same
// libonnxruntime.so.1 through the same function table, one session of the same
// model with 8 intra-op threads and nothing else around it. The program's side
// is the removal as the command calls it (the model loaded on first use); its
// model run is read from its own debug log line. The two sides run in turn.
// Prints the first runs apart, since a new session's first runs are slower,
// then the median of the rest and the ratios program / bare.
// BARE_THREADS sets the baseline's thread count (0: the runtime's default).
//   usage: bw-rmbg-run-bench MODEL.onnx [RUNS [BARE_THREADS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rmbg/ort_api.hpp"
#include "rmbg/pipeline.hpp"
#include "rmbg/rmbg.hpp"
#include "thelib/image_rmbg.hpp"
#include "thelib/log.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using thelib::image::DecodedImage;
using thelib::image::PixelLayout;
namespace ort = rmbg::ort;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The times of one side: every run's wall and processor time.
struct Runs {
    std::vector<double> wall, cpu;
    double steady() const { return median({wall.begin() + 2, wall.end()}); }
    double steady_cpu() const { return median({cpu.begin() + 2, cpu.end()}); }
};

// Keeps the program's "Model run" debug lines.
class RunLog : public thelib::log::Sink {
public:
    void write(const thelib::log::Record& record) override {
        double wall = 0, cpu = 0;
        const std::string message(record.message);
        if (record.target == "project::rmbg" &&
            std::sscanf(message.c_str(), "Model run: %lf ms, process CPU %lf ms", &wall, &cpu) == 2) {
            std::lock_guard lock(mutex_);
            runs_.wall.push_back(wall);
            runs_.cpu.push_back(cpu);
        }
    }
    Runs runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    mutable std::mutex mutex_;
    Runs runs_;
};

// A photograph-like opaque RGB picture of the model's size.
DecodedImage picture() {
    const uint32_t size = rmbg::kModelSize;
    DecodedImage image{size, size, PixelLayout::rgb8, std::vector<uint8_t>(size_t(size) * size * 3)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &image.samples[(size_t(y) * size + x) * 3];
            p[0] = uint8_t(x / 4);
            p[1] = uint8_t(y / 4);
            p[2] = uint8_t((x * y) >> 12);
        }
    return image;
}

bool ok(const ort::Api& api, ort::OrtStatus* status) {
    auto checked = ort::check(api, status);
    if (!checked) std::fprintf(stderr, "rmbg_run_bench: %s\n", checked.error().message.c_str());
    return bool(checked);
}

// The program's side: removals through the command's own entry, the first of
// which loads the model; each model run's times come from its log line.
class Program {
public:
    explicit Program(std::string path)
        : path_(std::move(path)),
          log_(std::make_shared<RunLog>()),
          tools_{[](const std::string&) -> Result<bool> { return true; },
                 [this](const std::string&) -> Result<std::string> { return path_; }} {
        thelib::log::install(log_, "info,project::rmbg=debug");
    }
    ~Program() { thelib::log::uninstall(); }

    bool remove(const DecodedImage& source) {
        const auto start = Clock::now();
        const double cpu = cpu_ms();
        auto result = thelib::image_rmbg::remove_image_background(source, tools_, slot_);
        removals.wall.push_back(ms_since(start));
        removals.cpu.push_back(cpu_ms() - cpu);
        if (!result) std::fprintf(stderr, "rmbg_run_bench: %s\n", result.error().message.c_str());
        return bool(result);
    }
    Runs model_runs() const { return log_->runs(); }

    Runs removals;

private:
    std::string path_;
    std::shared_ptr<RunLog> log_;
    thelib::ToolAccess tools_;
    thelib::image_rmbg::ModelSlot slot_;
};

void quiet_log(void*, int, const char*, const char*, const char*, const char*) {}

// The bare side: a session with `threads` intra-op threads, run on the
// program's own input tensor for the picture. Kept for the process's life.
class Bare {
public:
    bool open(const std::string& path, const DecodedImage& source, int threads) {
        auto loaded = ort::api();
        if (!loaded) {
            std::fprintf(stderr, "rmbg_run_bench: %s\n", loaded.error().message.c_str());
            return false;
        }
        api_ = *loaded;
        input_ = rmbg::model_input(*rmbg::resize_rgba8(source, rmbg::kModelSize, rmbg::kModelSize));
        const int64_t shape[4] = {1, 3, rmbg::kModelSize, rmbg::kModelSize};
        ort::OrtEnv* env = nullptr;
        ort::OrtSessionOptions* options = nullptr;
        ort::OrtMemoryInfo* memory = nullptr;
        if (!ok(*api_, api_->CreateEnvWithCustomLogger(quiet_log, nullptr, ort::kWarning, "bare", &env)) ||
            !ok(*api_, api_->CreateSessionOptions(&options)) ||
            !ok(*api_, api_->SetIntraOpNumThreads(options, threads)))
            return false;
        const auto start = Clock::now();
        if (!ok(*api_, api_->CreateSession(env, path.c_str(), options, &session_))) return false;
        session_ms = ms_since(start);
        return ok(*api_, api_->CreateMemoryInfo("Cpu", ort::kArenaAllocator, 0, ort::kMemTypeDefault, &memory)) &&
               ok(*api_, api_->CreateTensorWithDataAsOrtValue(memory, input_.data(), input_.size() * sizeof(float),
                                                              shape, 4, ort::kFloat, &tensor_));
    }

    bool run() {
        const char* input_name = "input";
        const char* output_name = "output";
        ort::OrtValue* output = nullptr;
        const auto start = Clock::now();
        const double cpu = cpu_ms();
        if (!ok(*api_, api_->Run(session_, nullptr, &input_name, &tensor_, 1, &output_name, 1, &output))) return false;
        runs.wall.push_back(ms_since(start));
        runs.cpu.push_back(cpu_ms() - cpu);
        api_->ReleaseValue(output);
        return true;
    }

    Runs runs;
    double session_ms = 0;

private:
    const ort::Api* api_ = nullptr;
    std::vector<float> input_;
    ort::OrtSession* session_ = nullptr;
    ort::OrtValue* tensor_ = nullptr;
};

void print_row(const char* label, const Runs& runs) {
    std::printf("%-34s %9.1f %9.1f %9.1f %8.2f\n", label, runs.wall[0], runs.wall[1], runs.steady(),
                runs.steady_cpu() / runs.steady());
}

// The median of the ratios a[i] / b[i] over the steady runs: pairs taken
// close together in time, so a change in the machine's load hits both.
double pair_ratio(const Runs& a, const Runs& b) {
    std::vector<double> ratios;
    for (size_t i = 2; i < a.wall.size() && i < b.wall.size(); ++i) ratios.push_back(a.wall[i] / b.wall[i]);
    return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: bw-rmbg-run-bench MODEL.onnx [RUNS [BARE_THREADS]]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int count = argc >= 3 ? std::max(3, std::atoi(argv[2])) : 8;
    const int bare_threads = argc == 4 ? std::max(0, std::atoi(argv[3])) : 8;
    const DecodedImage source = picture();

    // The program first, so that its first removal is the process's first
    // contact with the runtime, as it is in the program; then the two in turn.
    Program program(path);
    Bare bare;
    if (!program.remove(source) || !bare.open(path, source, bare_threads) || !bare.run()) return 1;
    for (int i = 1; i < count; ++i)
        if (!program.remove(source) || !bare.run()) return 1;
    const Runs model = program.model_runs();
    if (model.wall.size() != size_t(count)) {
        std::fprintf(stderr, "rmbg_run_bench: the program logged %zu model runs for %d removals\n", model.wall.size(),
                     count);
        return 1;
    }

    std::printf("Model run at 1024 x 1024 (%d runs a side; steady: median of runs 3-%d; %s)\n", count, count,
                path.c_str());
    std::printf("%-34s %9s %9s %9s %8s\n", "", "run 1 ms", "run 2 ms", "steady ms", "CPU/wall");
    print_row("program: removal (1st loads model)", program.removals);
    char label[64];
    std::snprintf(label, sizeof label, "program: model run (%u threads)", rmbg::run_threads());
    print_row(label, model);
    std::snprintf(label, sizeof label, "bare: model run (%d threads)", bare_threads);
    print_row(label, bare.runs);
    std::printf("bare session creation: %.1f ms\n", bare.session_ms);
    std::printf("ratio program / bare, median of the steady pairs: model run %.2f (goal: at most 1.20), removal %.2f\n",
                pair_ratio(model, bare.runs), pair_ratio(program.removals, bare.runs));
    return 0;
}
