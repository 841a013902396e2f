/*
 * Fills two process-wide maps of definitions from the function pack's folders and answers
 * questions about tools. Loading reads and parses the files into a vector first and takes the
 * map's lock only to store the records. Tool queries copy the map under the lock and work on the
 * copy after releasing it, so a program is run or a file looked up with no lock held.
 * is_tool_available then locks once more to remember a success.
 */
#include "functions/registry.hpp"


#include <fmt/format.h>

#include "thelib/file_path.hpp"
#include "thelib/log.hpp"
#include "thelib/process.hpp"
#include "thelib/sys.hpp"

namespace functions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileRead = "project::functions::file::read";
constexpr std::string_view kToolRead = "project::functions::tool::read";
constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
constexpr const char* kToolLockFailed = "Failed to acquire lock TOOL_FUNCTIONS";

// Reads the definitions below one pack folder ("files", "executables" or
// "models"). Bad definitions are logged and skipped; nothing here takes a lock.
template <class Record, class Parse>
base::Result<std::vector<Record>> read_definitions(const std::string& folder, const std::string& id_prefix,
                                                     const char* utils_script, std::string_view target, Parse parse) {
    fs::path definitions = TRY(thelib::get_functions_sub_path({folder}));
    fs::path pack = TRY(thelib::get_functions_dir());
    const std::string utils = (pack / "_utils" / utils_script).string();
    std::vector<Record> records;
    for (const auto& name : thelib::file_path::list_sub_dirs(definitions)) {
        const fs::path dir = definitions / name;
        // A folder named "resize" under "files" becomes the id "file.resize". Each folder is
        // judged alone, so one bad definition costs only itself.
        const std::string id = id_prefix + name;
        auto config = load_json_file(dir / "config.json");
        if (!config) {
            LOG_WARN(target, "Failed to read config.json: {}", config.error().message);
            continue;
        }
        const fs::path worker = dir / "worker.js";
        if (!thelib::file_path::path_kind(worker).exists) {
            LOG_WARN(target, "Worker file not found: {}", worker.string());
            continue;
        }
        auto record = parse(id, *config, worker.string(), utils);
        if (!record) {
            LOG_WARN(target, "Ignore function {}, {}", id, record.error().message);
            continue;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

// Runs the tool's own check, without any lock held.
base::Result<bool> check_tool(const ToolFunction& tool, const std::string& bin_path) {
    // A failed command gives false, meaning unavailable, and not an error; only an unknown type is
    // a failure.
    if (tool.func_type == "tool.exe") return thelib::exec_command(bin_path, tool.bin_version_args).has_value();
    if (tool.func_type == "tool.model") return thelib::file_path::path_kind(bin_path).exists;
    return base::fail(fmt::format("Unknown tool type: {}", tool.func_type));
}

}  // namespace

thelib::PoisonMutex<FileFunctions>& init_file_functions() {
    static thelib::PoisonMutex<FileFunctions> registry;
    return registry;
}

thelib::PoisonMutex<ToolFunctions>& init_tool_functions() {
    static thelib::PoisonMutex<ToolFunctions> registry;
    return registry;
}

base::Status load_file_functions() {
    // Read before the lock and the clear: if the pack folder cannot be determined, the old content
    // stays.
    auto records = TRY(read_definitions<FileFunction>("files", "file.", "file.js", kFileRead, parse_file_function));
    {
        auto guard = init_file_functions().lock();
        if (guard.poisoned()) return base::fail(kPoisoned);
        guard->clear();
        for (auto& record : records) {
            // The key is copied out first because moving the record also moves its name.
            std::string id = record.name;
            (*guard)[id] = std::move(record);
        }
    }
    // The moved-from records still count, so size is the number loaded.
    LOG_INFO(kFileRead, "Loaded {} file functions", records.size());
    return {};
}

// Adds to the map without clearing it, since load_tool_functions calls it twice for one registry.
// With kind "tool.exe", folder "resize" gets the id "tool.exe.resize".
base::Status load_tool_folder(const std::string& folder, const std::string& kind) {
    LOG_DEBUG(kToolRead, "Loading {} tool functions", folder);
    auto records = TRY(read_definitions<ToolFunction>(folder, kind + ".", "tool.js", kToolRead, parse_tool_function));
    {
        auto guard = init_tool_functions().lock();
        if (guard.poisoned()) return base::fail(kPoisoned);
        for (auto& record : records) {
            std::string id = record.name;
            (*guard)[id] = std::move(record);
        }
    }
    LOG_INFO(kToolRead, "Loaded {} {} tool functions", records.size(), folder);
    return {};
}

base::Status load_tool_functions() {
    {
        // The block ends the lock before load_tool_folder takes the same one; holding it across
        // that call would have this thread lock it twice.
        auto guard = init_tool_functions().lock();
        if (guard.poisoned()) return base::fail(kPoisoned);
        guard->clear();
    }
    TRY_STATUS(load_tool_folder("executables", "tool.exe"));
    return load_tool_folder("models", "tool.model");
}

base::Result<ToolFunctions> copy_tool_functions() {
    auto guard = thelib::lock_with_retry(init_tool_functions());
    if (!guard) return base::fail(kToolLockFailed);
    ToolFunctions copy;
    for (const auto& [id, tool] : **guard) copy.emplace(id, clone_tool_function(tool));
    return copy;
}

base::Result<std::string> get_tool_bin_path(const std::string& id) {
    ToolFunctions tools = TRY(copy_tool_functions());
    // An unknown id is a failure here, while is_tool_available answers false for it.
    auto it = tools.find(id);
    if (it != tools.end()) return it->second.bin_path;
    std::string message = fmt::format("Not found tool bin path for: {}", id);
    LOG_ERROR(kToolRead, "{}", message);
    return base::fail(message);
}

base::Result<bool> is_tool_available(const std::string& id) {
    LOG_DEBUG(kToolRead, "Checking tool available: {}", id);
    ToolFunctions tools = TRY(copy_tool_functions());
    auto it = tools.find(id);
    if (it == tools.end()) {
        LOG_DEBUG(kToolRead, "Not found tool: {} in TOOL_FUNCTIONS", id);
        return false;
    }
    // A tool found missing is checked anew at each call, so one installed later is noticed without
    // a reload.
    if (it->second.available) return true;
    auto bin_path = get_tool_bin_path(id);
    if (!bin_path) return false;
    if (!TRY(check_tool(it->second, *bin_path))) return false;

    auto guard = thelib::lock_with_retry(init_tool_functions());
    if (!guard) return base::fail(kToolLockFailed);
    // Looked up again because the check ran unlocked and a reload may have emptied the map
    // meanwhile. find is used because operator[] would insert a blank tool for a vanished id.
    auto entry = (*guard)->find(id);
    if (entry != (*guard)->end()) entry->second.available = true;
    return true;
}

}  // namespace functions
