#pragma once
// The one zip extraction: every entry of an archive written below an output
// folder, under its name reduced to a safe relative path.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace thelib::compress {

// Extracts every entry, in central-directory order. An entry is written under
// a temporary name and moved into place only once its size and CRC-32 match;
// no entry is written outside `output_dir`, and no link already inside it is
// followed (an entry whose path passes through one is refused). Stops at the
// first failure: into a folder that existed before, the entries done before it
// stay; folders that the call created are removed again with all they hold.
Status unzip(const std::string& archive_path, const std::string& output_dir);

// The components under which an entry is written: cut at the first NUL, "/"
// and "\" both separate, drive ("C:") and share ("\\server\share") prefixes,
// the root, "." and ".." are dropped.
std::vector<std::string> sanitize_entry_name(std::string_view name);

}  // namespace thelib::compress
