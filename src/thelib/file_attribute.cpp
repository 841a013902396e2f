/*
 * Builds two JSON views of one path: basic attributes from system calls, and a metadata tree from
 * the external program or, when that fails, from the built-in reader. Both first look the path up
 * with links followed, so a dangling link fails like a missing path. Attributes that cannot be had
 * later are left out rather than failing the call.
 */
#include "thelib/file_attribute.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "thelib/file_path.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"
#include "thelib/own_metadata.hpp"
#include "thelib/unicode_text.hpp"

namespace thelib {
namespace {

constexpr std::string_view kTarget = "project::thelib::file_attribute";

// "%Y-%m-%d %H:%M:%S" in local time, then the offset as "+HH:MM" (strftime has
// no portable colon form of %z).
std::string format_local_time(const struct statx_timestamp& stamp) {
    time_t seconds = stamp.tv_sec;
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return "";
    char text[64];
    if (strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "";
    long offset = local.tm_gmtoff;
    // The sign is taken before the absolute value, or a negative offset would lose it: -12600
    // seconds gives 3 hours and 1800 / 60 = 30 minutes, so "-03:30".
    char sign = offset < 0 ? '-' : '+';
    offset = std::labs(offset);
    return fmt::format("{} {}{:02}:{:02}", text, sign, offset / 3600, offset % 3600 / 60);
}

std::string path_type(const std::string& path, const struct stat& followed) {
    struct stat own {};
    // The caller's stat has already gone through the link, so only this lstat can tell one; a link
    // to a folder is "SYMLINK", not "DIR".
    if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return "SYMLINK";
    if (S_ISREG(followed.st_mode)) return "FILE";
    if (S_ISDIR(followed.st_mode)) return "DIR";
    return "UNKNOWN";
}

bool read_link_target(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    while (true) {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        // readlink cuts a long target silently and adds no end mark, so a full buffer may mean a
        // cut one. A 255-byte target fits at once; one of 256 bytes is read again with 512.
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            // A target that is not UTF-8 still counts as read, so "LinkTarget" appears with an
            // empty text.
            if (!is_valid_utf8(target)) target.clear();
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

Result<Json> get_basic_attributes(const std::string& path) {
    struct stat followed {};
    if (path.empty() || stat(path.c_str(), &followed) != 0) return fail("File not found");

    Json info = Json::object();
    // A name that is not valid text is reported as "".
    std::string name = file_path::file_name_of(path).value_or("");
    info["PathName"] = is_valid_utf8(name) ? name : "";
    info["PathType"] = path_type(path, followed);
    std::string target;
    if (read_link_target(path, target)) info["LinkTarget"] = target;

    struct statx x {};
    unsigned wanted = STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME;
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, wanted, &x) != 0) return info;
    // The mask tells which fields were really filled in. Size and times are those of the link's
    // target, because the call follows links.
    if (x.stx_mask & STATX_SIZE) info["FileSize"] = std::to_string(x.stx_size);
    if (x.stx_mask & STATX_MTIME) info["FileModifyDate"] = format_local_time(x.stx_mtime);
    // Many file systems (and older kernels) keep no birth time: the key is left out.
    if (x.stx_mask & STATX_BTIME) info["FileCreateDate"] = format_local_time(x.stx_btime);
    if (x.stx_mask & STATX_ATIME) info["FileAccessDate"] = format_local_time(x.stx_atime);
    return info;
}

Result<Json> get_metadata(const std::string& path, const ToolAccess& tools) {
    struct stat followed {};
    if (path.empty() || stat(path.c_str(), &followed) != 0) return fail("Path not exist");
    Json value = Json::object();
    if (auto read = read_metadata(path, tools)) {
        value = std::move(*read);
    } else {
        LOG_ERROR(kTarget, "Failed to get metadata by exiftool: {}", read.error().message);
        value = read_own_metadata(path);
    }
    Json merged = Json::object();
    merge_json(merged, value);
    return merged;
}

void merge_json(Json& target, const Json& source) {
    if (!target.is_object() || !source.is_object()) {
        target = source;
        return;
    }
    // Indexing creates a missing key as null, which is no object, so the recursion simply assigns
    // it. Merging {"a":{"y":2}} into {"a":{"x":1}} keeps both x and y; merging {"a":[3]} replaces
    // the inner object.
    for (const auto& [key, value] : source.items()) merge_json(target[key], value);
}

}  // namespace thelib
