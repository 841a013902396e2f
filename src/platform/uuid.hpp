#pragma once
#include <string>

namespace platform {

// A random (version 4) UUID in its 36-character lower-case hyphenated form.
std::string uuid_v4();

}  // namespace platform
