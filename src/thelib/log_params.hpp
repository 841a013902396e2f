#pragma once
// Parameters as they may appear in a log record: the values of extra download
// headers (credentials, tokens) are replaced, everything else is kept, and a
// long text is cut (a call may carry megabytes that the log has no use for).
#include <string>
#include <string_view>

#include "thelib/json_fwd.hpp"

namespace thelib {

// A copy of `params` whose "headers" object, when there is one, keeps its names
// but has every value replaced by "<redacted>".
Json params_for_log(const Json& params);

// The same for parameters still in their JSON text. The text is kept as it is
// unless it holds such headers; text that does not parse is kept too. The
// result is cut as cut_for_log does.
std::string params_text_for_log(std::string_view params_text);

// How much of a logged parameter text is kept.
inline constexpr size_t kLoggedParamsLimit = 4096;

// `text` when it has at most `limit` bytes; else its first `limit` bytes (less
// a UTF-8 sequence cut in two) followed by "... (cut, {} bytes in all)".
std::string cut_for_log(std::string_view text, size_t limit = kLoggedParamsLimit);

}  // namespace thelib
