#pragma once
// The metadata program's options that run Perl code or read further arguments
// from a file: a file function passes arguments, never code.
#include <string>
#include <vector>

#include "base/error.hpp"

namespace thelib {

// Fails "Option {} is not allowed" for the first argument that is one of
// -if[NUM], -p / -printFormat, -api Filter[W]=..., -config, -@, or a tag copy
// ("-TAG<...") whose text holds an expression ("${TAG;EXPR}"). Names compare
// as the program reads them: case-insensitive but for -p (-P keeps the file
// times), and with "-" or the Unicode minus before them.
Status refuse_code_options(const std::vector<std::string>& args);

}  // namespace thelib
