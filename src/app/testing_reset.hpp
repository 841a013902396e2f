#pragma once
// The process-wide state as a fresh process has it. Unit tests only: the suite
// runs in one process, and every test starts from this state.
namespace app {

// APP_STATUS back to "unknown", empty function and tool registries, both
// settings documents unloaded and no poisoned lock, no logger installed.
void reset_process_state_for_testing();

}  // namespace app
