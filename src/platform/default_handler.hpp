#pragma once
// Handing an address to the desktop's default program for it (GIO).
#include <string>

#include "base/error.hpp"

namespace platform {

// The scheme of an address, lower-cased ("https" of "HTTPS://x"); "" when the
// text has none.
std::string uri_scheme(const std::string& text);

// The file:// address of a path.
Result<std::string> file_uri(const std::string& path);

// Starts the default program for the address, passed as data, never through a
// shell. Fails with the desktop's reason.
Status open_with_default_handler(const std::string& uri);

}  // namespace platform
