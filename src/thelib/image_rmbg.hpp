#pragma once
// Background removal for the commands: the model tool's check, the one model
// session of the process, and the removal itself under the model's lock.
#include <optional>

#include "base/error.hpp"
#include "rmbg/rmbg.hpp"
#include "thelib/image/image.hpp"
#include "thelib/poison_mutex.hpp"
#include "thelib/tool_access.hpp"

namespace thelib::image_rmbg {

// The tool under which the registry knows the segmentation model file.
inline constexpr const char* kModelToolId = "tool.model.briaai_rmbg";

// A new 8-bit RGBA picture of the source's size whose alpha is the model's
// mask and whose colours are the source's. Fails "Tool `{}` not available,
// please install it first." (logged) when the model tool is missing; with the
// load's own text when the model cannot be loaded (the next call tries again);
// "Failed to remove background: {}" when the pipeline fails. The model is
// loaded on first use and kept for the life of the process; removals run one
// at a time.
Result<image::Rgba8Image> remove_image_background(const image::DecodedImage& source, const ToolAccess& tools);

// The most a removal call holds for a picture of width x height pixels of
// bytes_per_pixel decoded bytes (D bytes in all), besides the model's own
// memory: the decoding's; D with the stretch's intermediate rows (8 bytes for
// each pixel of the picture stretched to the model's size on one axis) and
// bands; D with the mask and the result (5 bytes a pixel); or, once the
// source is let go, the result and its PNG encoding (8 bytes a pixel).
uint64_t remove_background_memory(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// A model slot like RMBG_MODEL, the process-wide one: empty until a load
// succeeds, then holding the model for good.
using ModelSlot = PoisonMutex<std::optional<rmbg::Rmbg>>;

// remove_image_background with the model kept in `slot` (tests use their own).
Result<image::Rgba8Image> remove_image_background(const image::DecodedImage& source, const ToolAccess& tools,
                                                  ModelSlot& slot);

}  // namespace thelib::image_rmbg
