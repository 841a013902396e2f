#include "functions/tool.hpp"

#include <fmt/format.h>

#include "thelib/sys.hpp"

namespace functions {
namespace {

// The entry of the current platform, else of "*". A key that exists is taken
// even when it holds null, which then counts as no entry.
base::Result<std::string> platform_path_text(const Json& paths) {
    if (!paths.is_object()) return base::fail("Not found bin path for current platform");
    auto it = paths.find(thelib::get_os_name());
    if (it == paths.end()) it = paths.find("*");
    if (it == paths.end() || it->is_null()) return base::fail("Not found bin path for current platform");
    return it->is_string() ? it->get<std::string>() : std::string();
}

// True when `path` (normalised) lies below `folder` (normalised), not at it.
bool is_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (const auto& part : folder) {
        if (part.empty()) break;  // a trailing separator ends the folder
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    for (; p != path.end(); ++p)
        if (!p->empty()) return true;
    return false;
}

// A relative text with "/" names a place inside the data folder, one path
// component per piece; ".." may not lead out of it. An absolute path or a bare
// program name is kept as it is; process creation finds a bare name on PATH.
base::Result<std::string> resolve_bin_path(const std::string& text) {
    if (text.find('/') == std::string::npos || text.starts_with('/')) return text;
    const std::filesystem::path data = TRY(thelib::get_app_data_dir());
    std::filesystem::path path = data;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        path /= text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    path = path.lexically_normal();
    if (!is_below(path, data.lexically_normal()))
        return base::fail(fmt::format("Invalid bin path `{}`: a relative path must stay inside the data folder", text));
    return path.string();
}

std::vector<std::string> version_arguments(const Json* value) {
    std::vector<std::string> out;
    if (!value || !value->is_array()) return out;
    for (const auto& item : *value) out.push_back(item.is_string() ? item.get<std::string>() : std::string());
    return out;
}

}  // namespace

base::Result<ToolFunction> parse_tool_function(const std::string& id, const Json& config, const std::string& worker_file,
                                                 const std::string& worker_utils_file) {
    std::string type = text_at(config, "type");
    if (type != "tool.exe" && type != "tool.model")
        return base::fail(fmt::format("Ignore the function, unknown type: {}", type));
    CommonParts parts = TRY(parse_common_parts(config));

    const Json bin = value_at(config, "bin");
    const Json* paths = find_key(bin, "path");
    if (!paths) return base::fail("Not found `bin.path` key in config data");
    std::string bin_path = TRY(resolve_bin_path(TRY(platform_path_text(*paths))));

    std::vector<std::string> args = version_arguments(find_key(bin, "version_arguments"));
    if (type == "tool.exe" && args.empty())
        return base::fail("Missing `version_arguments` in config data for tool.exe");

    ToolFunction out;
    out.name = id;
    out.func_type = type;
    out.profile = std::move(parts.profile);
    out.matches = std::move(parts.matches);
    out.worker_file = worker_file;
    out.worker_utils_file = worker_utils_file;
    out.bin_path = std::move(bin_path);
    out.bin_version_args = std::move(args);
    const Json required = value_at(bin, "required_version");
    out.required_bin_version_min = text_at(required, "min");
    out.required_bin_version_max = text_at(required, "max");
    out.installation = value_at(bin, "installation");
    return out;
}

Json tool_function_to_json(const ToolFunction& tool) {
    return Json{{"available", tool.available},
                {"bin_path", tool.bin_path},
                {"bin_version_args", tool.bin_version_args},
                {"func_type", tool.func_type},
                {"installation", tool.installation},
                {"matches", function_matches_to_json(tool.matches)},
                {"name", tool.name},
                {"profile", function_profile_to_json(tool.profile)},
                {"required_bin_version", Json{{"max", tool.required_bin_version_max}, {"min", tool.required_bin_version_min}}},
                {"version", tool.version},
                {"worker_file", tool.worker_file},
                {"worker_utils_file", tool.worker_utils_file}};
}

ToolFunction clone_tool_function(const ToolFunction& tool) { return tool; }

}  // namespace functions
