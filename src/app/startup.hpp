#pragma once
// The window-independent steps of start-up, shared by the program and bw-ipc.
namespace app {

// Logger set-up, "main start", the platform line and the settings load, in that order.
void start_backend();

// The setup hook's first half: stores the package version in APP_STATUS.
void store_app_version();

}  // namespace app
