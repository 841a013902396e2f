#pragma once
// Regular expressions as every pattern of the program is read: RE2's syntax
// (linear time, so no look-around and no back-references), where \d, \s and \w
// stand for their Unicode classes and a named group may also be written
// (?<name>...). \b keeps RE2's ASCII meaning.
#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace thelib {

// The pattern rewritten in RE2's own spelling. Inside a bracketed class the
// negated forms \D, \S and \W keep RE2's ASCII meaning.
std::string to_re2_syntax(std::string_view pattern);

// The compiled pattern, or a failure whose message is the engine's own error
// text (which quotes the rewritten pattern).
Result<std::unique_ptr<RE2>> compile_regex(std::string_view pattern);

}  // namespace thelib
