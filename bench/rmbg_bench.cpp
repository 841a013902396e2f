// Background removal outside the model run: the pipeline with the contract
// test model (whose run is a slice of the input, almost free) on pictures of
// 1, 12 and 24 megapixels. Prints milliseconds per megapixel for the whole
// removal less the model run, a breakdown by step, and the ratio to a bare
// baseline: one plain copy of the picture's RGBA bytes.
//   usage: bw-rmbg-bench MODEL.onnx
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rmbg/pipeline.hpp"
#include "rmbg/rmbg.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using thelib::image::DecodedImage;
using thelib::image::PixelLayout;

double best_ms(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// A photograph-like opaque RGB picture: smooth gradients with some noise.
DecodedImage picture(uint32_t width, uint32_t height) {
    DecodedImage image{width, height, PixelLayout::rgb8, std::vector<uint8_t>(size_t(width) * height * 3)};
    std::mt19937 rng(1);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &image.samples[size_t(y) * width * 3];
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3] = uint8_t(x * 255 / width + (rng() & 7));
            row[x * 3 + 1] = uint8_t(y * 255 / height);
            row[x * 3 + 2] = uint8_t((x + y) & 255);
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bw-rmbg-bench MODEL.onnx\n");
        return 2;
    }
    auto model = rmbg::Rmbg::load(argv[1]);
    if (!model) {
        std::fprintf(stderr, "rmbg_bench: %s\n", model.error().message.c_str());
        return 1;
    }
    // The first runs of a session are much slower than later ones.
    DecodedImage warm = picture(640, 480);
    for (int i = 0; i < 3; ++i) (void)model->remove_background(warm);

    // A plane as the model gives it, for the mask step.
    std::vector<float> input = rmbg::model_input(*rmbg::resize_rgba8(picture(1024, 1024), 1024, 1024));

    std::printf("Background removal outside the model run (best of 3-5 runs, %s)\n", argv[1]);
    std::printf("%-7s %9s %8s | %8s %7s %6s %8s %8s | %8s | %10s %6s\n", "picture", "removal", "rest", "stretch",
                "input", "mask", "back", "compose", "ms/MP", "copy ms/MP", "ratio");
    struct Size {
        uint32_t width, height;
    } sizes[] = {{1224, 817}, {4240, 2830}, {6000, 4000}};
    for (auto [width, height] : sizes) {
        DecodedImage source = picture(width, height);
        const double mp = double(width) * height / 1e6;
        const int runs = mp > 10 ? 3 : 5;
        const double total = best_ms(runs, [&] { (void)model->remove_background(source); });

        // The same steps one by one, without the model.
        std::vector<uint8_t> stretched;
        std::vector<float> planes;
        std::vector<uint8_t> mask(rmbg::kPlaneValues);
        std::vector<float> plane(input.begin(), input.begin() + rmbg::kPlaneValues);
        std::vector<uint8_t> back;
        const double stretch = best_ms(runs, [&] { stretched = *rmbg::resize_rgba8(source, 1024, 1024); });
        const double to_input = best_ms(runs, [&] { planes = rmbg::model_input(stretched); });
        const double to_mask = best_ms(runs, [&] { mask = *rmbg::mask_bytes(plane); });
        const double stretch_back = best_ms(runs, [&] { back = *rmbg::stretch_mask(mask, width, height); });
        const double compose = best_ms(runs, [&] { (void)rmbg::compose_alpha(source, back); });

        // Outside the model: the sum of the steps; the rest of the removal is the run.
        const double outside = stretch + to_input + to_mask + stretch_back + compose;
        std::vector<uint8_t> bytes(size_t(width) * height * 4, 1);
        std::vector<uint8_t> copy(bytes.size());
        const double baseline = best_ms(runs, [&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); });
        char label[32];
        std::snprintf(label, sizeof label, "%.0f MP", mp);
        std::printf("%-7s %9.1f %8.1f | %8.1f %7.1f %6.1f %8.1f %8.1f | %8.2f | %10.2f %6.1f\n", label, total,
                    std::max(0.0, total - outside), stretch, to_input, to_mask, stretch_back, compose, outside / mp,
                    baseline / mp, outside / baseline);
    }
    std::printf(
        "times in ms; rest: the removal less its steps, i.e. the model run (noisy on a busy machine);\n"
        "ms/MP: the steps outside the model per megapixel (goal: at most 20);\n"
        "ratio: those steps against one plain copy of the picture's RGBA bytes\n");
    return 0;
}
