#include "commands/register_all.hpp"

#include "commands/array_cmd.hpp"
#include "commands/command_router.hpp"
#include "commands/env_cmd.hpp"
#include "commands/exif_cmd.hpp"
#include "commands/file_binary_cmd.hpp"
#include "commands/file_cmd.hpp"
#include "commands/file_count_cmd.hpp"
#include "commands/file_info_cmd.hpp"
#include "commands/font_cmd.hpp"
#include "commands/http_cmd.hpp"
#include "commands/i18n_cmd.hpp"
#include "commands/image_cmd.hpp"
#include "commands/image_rmbg_cmd.hpp"
#include "commands/image_trace_cmd.hpp"
#include "commands/path_cmd.hpp"
#include "commands/semver_cmd.hpp"
#include "commands/template_cmd.hpp"
#include "commands/text_cmd.hpp"
#include "commands/tools_cmd.hpp"
#include "commands/updater_cmd.hpp"
#include "commands/url_cmd.hpp"
#include "commands/zip_cmd.hpp"

namespace commands {

// One line per command family; each family's header declares its register_* function.
// A family marks each command that can take long (it runs a program, downloads,
// unpacks, works on images, walks whole trees: http.download_file,
// zip.unzip_file, file.image.*, file.svg_to_png, file.binary.* ...) when it
// registers it: router.add(name, handler, CallKind::long_running). Such calls
// run on the elastic pool, so quick calls never wait behind them (app/invoke.cpp).
void register_all_commands(Router& router) {
    (void)router;
    register_env_commands(router);
    register_semver_commands(router);
    register_url_commands(router);
    register_tools_commands(router);
    register_path_commands(router);
    register_file_commands(router);
    register_file_info_commands(router);
    register_exif_commands(router);
    register_file_count_commands(router);
    register_i18n_commands(router);
    register_file_binary_commands(router);
    register_text_commands(router);
    register_array_commands(router);
    register_font_commands(router);
    register_template_commands(router);
    register_http_commands(router);
    register_zip_commands(router);
    register_image_rmbg_commands(router);
    register_image_trace_commands(router);
    register_updater_commands(router);
    register_image_commands(router);
}

}  // namespace commands
