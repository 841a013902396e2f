// The two settings documents and the automatic update checks they drive.
import { check } from "../shell/updater";
import { call_action, call_config, error_text, log_frontend_error, type BackendAnswer } from "./backend";

type Scope = "ui" | "file_function";

const HOUR_MS = 3_600_000;

export async function get_config_all(scope: Scope): Promise<BackendAnswer> {
  try {
    return await call_config({ scope, action: "get_all" });
  } catch (error) {
    console.error("get_config_all error:", error);
    log_frontend_error({ "get_config_all error": error });
    throw error;
  }
}

// Writes never fail towards the caller: the in-memory value stays changed.
export async function set_config_items(scope: Scope, items: Record<string, unknown>): Promise<BackendAnswer> {
  try {
    return await call_config({ scope, action: "set", params: items });
  } catch (error) {
    console.error("set_config_items error:", error);
    log_frontend_error({ "set_config_items error": error });
    return undefined;
  }
}

// What the checks need of the shared state record.
export interface UpdateStateProps {
  platform: string | null;
  updateAppVersion: (key: string, value: unknown) => void;
  setIsNoticeInstallNewApp: (value: boolean) => void;
}

type Stamp = "appUpdatesCheckingLastTime" | "functionsUpdateLastTime" | "i18nUpdateLastTime";

// True when the interval has not passed yet; otherwise the stamp moves to now,
// in memory and in the store, before the caller's check runs.
function too_soon(stamp: Stamp, interval_hours: number, skip_text: string): boolean {
  const ui = window.app.config.ui;
  const last = typeof ui[stamp] === "number" ? (ui[stamp] as number) : 0;
  const now = Date.now();
  if (now - last < interval_hours * HOUR_MS) {
    console.log(`${skip_text}, less than ${interval_hours} hours`);
    return true;
  }
  ui[stamp] = now;
  void set_config_items("ui", { [stamp]: now });
  return false;
}

export interface CheckAppUpdates {
  interval_hours?: number;
  manual_check?: boolean;
  stateProps: UpdateStateProps;
}

export async function check_app_updates({ interval_hours = 12, manual_check = false, stateProps }: CheckAppUpdates) {
  const version = window.app.version;
  if (version.checking || version.updating) return;
  if (window.app.config.ui.switchAutoUpdate !== true && !manual_check) return;
  if (interval_hours > 0 && too_soon("appUpdatesCheckingLastTime", interval_hours, "Skip check app updates")) return;

  const { updateAppVersion } = stateProps;
  console.log("Checking app updates...");
  updateAppVersion("checkError", "");
  updateAppVersion("checking", true);
  let update: Awaited<ReturnType<typeof check>> = null;
  try {
    update = await check();
  } catch (error) {
    console.error("Failed to check app updates:", error);
    log_frontend_error({ "check.updates - error": error_text(error) });
    // Kept for the Settings screen, which says the check failed and why
    // instead of calling the application up to date.
    updateAppVersion("checkError", error_text(error) || "Failed to check for updates");
  } finally {
    updateAppVersion("checking", false);
  }
  if (!update) {
    updateAppVersion("latest", window.app.version.current);
    return;
  }
  updateAppVersion("latest", update.version);
  updateAppVersion("newVerInfo", update.body);

  if (stateProps.platform === "windows") {
    updateAppVersion("updating", true);
    try {
      const answer = await call_action("updater.download_app_windows_installer", { version: update.version });
      updateAppVersion("newAppDownloaded", true);
      updateAppVersion("installerPath", answer.content);
      stateProps.setIsNoticeInstallNewApp(true);
    } catch (error) {
      console.error("updater.download_app_windows_installer error:", error);
      log_frontend_error({ "updater.download_app_windows_installer - error": error });
    } finally {
      updateAppVersion("updating", false);
    }
  } else if (stateProps.platform === "macos") {
    console.log("Downloading and installing update...");
    updateAppVersion("updating", true);
    update
      .downloadAndInstall()
      .then(() => {
        console.log("Downloaded and installed update");
        updateAppVersion("newAppReady", true);
      })
      .catch((error) => {
        console.error("Failed to download and install update:", error);
        log_frontend_error({ "update.downloadAndInstall - error": error_text(error) });
      })
      .finally(() => updateAppVersion("updating", false));
  }
}

interface PackUpdate {
  flag: "functions" | "i18n";
  stamp: Stamp;
  topic: string; // "functions" or "i18n" in the console texts
  command: string;
}

async function auto_update_pack({ flag, stamp, topic, command }: PackUpdate, interval_hours: number) {
  if (window.app.isUpdating[flag] || window.app.config.ui.switchAutoUpdate !== true) return;
  if (too_soon(stamp, interval_hours, `Skip update ${topic}`)) return;
  window.app.isUpdating[flag] = true;
  try {
    const answer = await call_action(command, {});
    console.log(`${topic}.update ok:`, answer);
  } catch (error) {
    console.error(`${topic}.update error:`, error);
    log_frontend_error({ [`${topic}.update - error`]: error_text(error) });
  } finally {
    window.app.isUpdating[flag] = false;
  }
}

export const auto_update_functions = (interval_hours: number) =>
  auto_update_pack(
    { flag: "functions", stamp: "functionsUpdateLastTime", topic: "functions", command: "updater.update_functions" },
    interval_hours,
  );

export const auto_update_i18n = (interval_hours: number) =>
  auto_update_pack(
    { flag: "i18n", stamp: "i18nUpdateLastTime", topic: "i18n", command: "updater.update_i18n" },
    interval_hours,
  );
