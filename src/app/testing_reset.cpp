/*
 * Puts the process-wide objects back one after another, with no lock held across the steps, so no
 * other thread may be using them meanwhile.
 */
#include "app/testing_reset.hpp"

#include "config/caller.hpp"
#include "config/user_config.hpp"
#include "functions/registry.hpp"
#include "thelib/app_status.hpp"
#include "thelib/log.hpp"

namespace app {

void reset_process_state_for_testing() {
    thelib::log::uninstall();
    thelib::app_status().reset_for_testing("unknown");
    // The init functions serve here only to reach the registries.
    functions::init_file_functions().reset_for_testing({});
    functions::init_tool_functions().reset_for_testing({});
    config::user_ui_config().reset_for_testing(config::UserConfig("user", "ui"));
    config::user_zerth_config().reset_for_testing(config::UserConfig("user", "file_function"));
}

}  // namespace app
