#include "thelib/image_rmbg.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "rmbg/pipeline.hpp"
#include "thelib/image/limits.hpp"

#include "thelib/log.hpp"

namespace thelib::image_rmbg {
namespace {

constexpr std::string_view kTarget = "project::thelib::image_rmbg";

// RMBG_MODEL: empty until the first successful load, then kept (and its session
// never released) until the process ends.
ModelSlot& rmbg_model() {
    static auto* model = new ModelSlot();
    return *model;
}

}  // namespace

uint64_t remove_background_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    constexpr uint64_t kFixed = uint64_t{64} << 20;  // bands, the model's input and mask
    const uint64_t pixels = width * height;
    const uint64_t decoded = pixels * bytes_per_pixel;
    const uint64_t stretching = 8 * uint64_t{rmbg::kModelSize} * std::max(width, height) + kFixed;
    const uint64_t composing = 5 * pixels + height;
    const uint64_t encoding = 8 * pixels + 2 * height + (uint64_t{1} << 20);
    return std::max(
        decoded + std::max({image::decoding_memory(width, height, bytes_per_pixel) - decoded, stretching, composing}),
        encoding);
}

Result<image::Rgba8Image> remove_image_background(const image::DecodedImage& source, const ToolAccess& tools) {
    return remove_image_background(source, tools, rmbg_model());
}

Result<image::Rgba8Image> remove_image_background(const image::DecodedImage& source, const ToolAccess& tools,
                                                  ModelSlot& slot) {
    if (!TRY(tools.is_available(kModelToolId))) {
        std::string message = fmt::format("Tool `{}` not available, please install it first.", kModelToolId);
        LOG_ERROR(kTarget, "{}", message);
        return fail(std::move(message));
    }
    const std::string model_path = TRY(tools.bin_path(kModelToolId));

    // A lock left poisoned by a removal that ended abnormally is taken over:
    // the guard is used whatever its mark says.
    auto model = slot.lock();
    if (!model->has_value()) {
        *model = TRY(rmbg::Rmbg::load(model_path));
        LOG_INFO(kTarget, "AI Model loaded: {}", kModelToolId);
    }
    auto result = (*model)->remove_background(source);
    if (!result) return fail(fmt::format("Failed to remove background: {}", result.error().message));
    return result;
}

}  // namespace thelib::image_rmbg
