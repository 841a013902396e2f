#pragma once
// The XML pre-parse in front of the SVG renderer. libxml2 reads the text
// without loading anything (no DTD, no external entity, no network); the
// document is then written out again as plain XML that the renderer can take
// without any risk: no DOCTYPE, internal entities replaced by their text,
// no processing instructions (so no outside style sheets), no text
// elements (no fonts are used), and no reference to anything outside the
// document (hrefs other than "#..." and "data:", xml:base).
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib::image {

// Elements a document may hold, entity replacement included.
inline constexpr size_t kMaxSvgElements = 1'000'000;

// The cleaned document. Fails with "SVG data parsing failed cause {reason}"
// (not well-formed XML, a root that is not "svg", an external entity) or
// "the maximum number of SVG elements has been reached".
Result<std::string> prepare_svg(std::string_view svg);

}  // namespace thelib::image
