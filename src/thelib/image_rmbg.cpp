#include "thelib/image_rmbg.hpp"

#include <fmt/format.h>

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
