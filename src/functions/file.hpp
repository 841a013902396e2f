#pragma once
// A file function: a definition of the pack's "files" folder that the
// interface runs on a selection of files and folders.
#include <string>

#include "functions/common.hpp"

namespace functions {

struct FileFunction {
    std::string name;  // "file." + folder name
    std::string func_type = "file";
    FunctionProfile profile;
    FunctionMatches matches;
    std::string worker_file;
    std::string worker_utils_file;
    Json variables;  // kept as written; null when absent
};

// A refusal is a failure carrying the one message the loader logs.
base::Result<FileFunction> parse_file_function(const std::string& id, const Json& config, const std::string& worker_file,
                                                 const std::string& worker_utils_file);

Json file_function_to_json(const FileFunction& function);

}  // namespace functions
