#include "thelib/file_find.hpp"

#include <optional>

#include "platform/folder_walk.hpp"
#include "thelib/file_path.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/regex.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::file_find";

using platform::WalkNext;

}  // namespace

Result<std::vector<std::string>> find_files(const FindRequest& request) {
    std::vector<std::string> found;
    if (!file_path::path_kind(request.folder).is_dir) return found;

    std::unique_ptr<RE2> pattern = TRY(compile_regex(request.pattern));

    // The entries' own kinds: a link is neither a plain file nor a plain folder.
    std::optional<platform::WalkFailure> failed;
    auto on_error = [&](const platform::WalkError& failure) {
        // The listing cannot go on after a failed read; what was read stands.
        if (failure.what == platform::WalkFailure::read) {
            LOG_ERROR(kTarget, "Error reading path:{}. {}", debug_quote(request.folder), failure.error.message);
            return WalkNext::go_on;
        }
        failed = failure.what;
        return WalkNext::stop;
    };
    platform::FolderWalker walker({.links = platform::Links::own, .max_depth = 1, .on_error = on_error});
    auto walked = walker.walk(request.folder, [&](const platform::WalkEntry& entry) {
        if (entry.depth == 0) return WalkNext::go_on;
        if (request.ignore_file && entry.kind == platform::FileKind::file) return WalkNext::go_on;
        if (request.ignore_dir && entry.kind == platform::FileKind::folder) return WalkNext::go_on;
        // The pattern sees the name as text; the answer keeps its bytes, so that it names the entry.
        if (!RE2::PartialMatch(to_utf8_lossy(entry.name), *pattern)) return WalkNext::go_on;
        found.push_back(request.is_full_path ? file_path::join_path(request.folder, entry.name)
                                             : std::string(entry.name));
        return WalkNext::go_on;
    });
    if (!walked && failed == platform::WalkFailure::open)
        return fail(fmt::format("Error reading directory:{}. {}", request.folder, walked.error().message));
    if (!walked) return std::unexpected(std::move(walked.error()));
    return found;
}

}  // namespace thelib
