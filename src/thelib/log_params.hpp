#pragma once
// Parameters as they may appear in a log record: the values of extra download
// headers (credentials, tokens) are replaced, everything else is kept.
#include <string>
#include <string_view>

#include "thelib/json_fwd.hpp"

namespace thelib {

// A copy of `params` whose "headers" object, when there is one, keeps its names
// but has every value replaced by "<redacted>".
Json params_for_log(const Json& params);

// The same for parameters still in their JSON text. The text is kept as it is
// unless it holds such headers; text that does not parse is kept too.
std::string params_text_for_log(std::string_view params_text);

}  // namespace thelib
