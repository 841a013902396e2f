#pragma once
#include <string>

namespace platform {

// A random (version 4) UUID in its 36-character lower-case hyphenated form.
std::string uuid_v4();

// The same form, for names that need only be unlikely to meet, not
// unpredictable (a temporary file's name, which is retried when taken): each
// thread seeds a generator once, and again after a fork, instead of asking
// the system for fresh randomness and its process and user ids for every
// name, as uuid_v4 does.
std::string quick_uuid_v4();

}  // namespace platform
