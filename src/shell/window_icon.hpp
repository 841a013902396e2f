#pragma once
#include <array>

namespace shell {

inline constexpr int kWindowIconSize = 32;
// Row-major, 8-bit RGBA, not premultiplied.
extern const std::array<unsigned char, 4096> kWindowIconRgba;

}  // namespace shell
