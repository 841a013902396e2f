#pragma once
// The places and facts of the running installation. Nothing is cached and no
// folder is created here: every call computes its answer afresh.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace thelib {

namespace fs = std::filesystem;

Result<fs::path> get_app_data_dir();       // user data folder + "Brambleway"
Result<fs::path> get_downloads_dir();      // data folder + "downloads"
Result<fs::path> get_user_i18n_dir();      // data folder + "i18n" + version folder
Result<fs::path> get_user_functions_dir(); // data folder + "functions" + version folder
// The pack folders in use: the versioned folder when that path exists, else
// "resources/<kind>" beside the executable.
Result<fs::path> get_i18n_dir();
Result<fs::path> get_functions_dir();
Result<fs::path> get_templates_dir();
Result<fs::path> get_functions_sub_path(std::vector<std::string> parts);

std::string get_app_version();     // "" when APP_STATUS stays poisoned for 200 ms
std::string get_version_folder();  // "v0.7" for 0.7.3
std::string get_os_name();         // "linux"
std::string get_os_version();      // the system's version text, or "unknown"
Result<fs::path> get_exe_dir();
Result<fs::path> get_resources_dir();

}  // namespace thelib
