#pragma once
// "%XX" escapes of URLs and data: URLs turned back into their bytes.
#include <string>
#include <string_view>

namespace thelib {

// Every "%" followed by two hexadecimal digits becomes that byte; anything
// else, a lone or incomplete "%" included, is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace thelib
