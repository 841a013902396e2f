#pragma once
// Linux names are bytes; the system reports only names that are valid UTF-8 text.
#include <string_view>

namespace thelib {

bool is_valid_utf8(std::string_view text);

}  // namespace thelib
