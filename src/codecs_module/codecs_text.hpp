#pragma once
// Filling the module's fixed-size texts.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "codecs_module/codecs_abi.h"

namespace bw_codecs {

inline void set_text(bw_codecs_text* out, std::string_view text) {
    if (!out) return;
    size_t n = std::min(text.size(), sizeof out->text - 1);
    // A cut text ends at the start of a UTF-8 sequence, never inside one.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    std::memcpy(out->text, text.data(), n);
    out->text[n] = '\0';
}

}  // namespace bw_codecs
