#pragma once
// The steps of background removal around the model run: the stretch of a
// picture to the model's square, the model's input tensor, the mask bytes made
// from the model's output plane, and the composition of the result.
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "thelib/image/image.hpp"

namespace rmbg {

// The model's fixed input and mask size.
inline constexpr uint32_t kModelSize = 1024;
inline constexpr size_t kPlaneValues = size_t(kModelSize) * kModelSize;

// `source` converted to 8-bit RGBA and stretched to width x height with the
// triangle filter (aspect ratio not kept): width x height x 4 bytes. Colours are
// premultiplied by alpha before the resizer (which premultiplies its own copy
// again) and divided by it after, as the resizer itself does too.
// Fails "Incorrect image width" / "Incorrect image height" for a source without
// columns or rows, "Incorrect target image width" / "... height" for a target of 0.
Result<std::vector<uint8_t>> resize_rgba8(const thelib::image::DecodedImage& source, uint32_t width, uint32_t height);

// The model input, float32 [1, 3, 1024, 1024] in row-major order: the red,
// green and blue planes of the stretched picture, each value (v / 255 - 0.5) / 1.0.
std::vector<float> model_input(std::span<const uint8_t> stretched_rgba);

// One byte per plane value: (x - min) / (max - min) * 255 in single precision,
// truncated and limited to 0..255. Fails "Should be OK" for an empty plane, and
// "The model's output \"output\" holds values that are not numbers" for a plane
// holding a NaN.
Result<std::vector<uint8_t>> mask_bytes(std::span<const float> plane);

// The 1024 x 1024 mask stretched back to width x height with the triangle
// filter. The mask is grey and opaque: stretched as an RGB picture through
// resize_rgba8, its three channels would come out equal to this one plane, and
// every alpha step would leave them as they are, so one channel is filtered.
// Fails "Somehow image was resized to incorrect size" when the result cannot be
// the picture's size.
Result<std::vector<uint8_t>> stretch_mask(std::span<const uint8_t> mask, uint32_t width, uint32_t height);

// A new picture of the source's size: red, green and blue from `source`
// (converted to 8 bits), alpha from `alpha` (one byte a pixel, row-major). The
// source's own alpha is dropped.
thelib::image::Rgba8Image compose_alpha(const thelib::image::DecodedImage& source, std::span<const uint8_t> alpha);

}  // namespace rmbg
