import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, ok, settle } from "../testing/fake_bridge";
import { init_globals } from "./globals";
import { auto_update_functions, auto_update_i18n, check_app_updates, UpdateStateProps } from "./settings";
import { schedule_update_chain } from "./startup";

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);

let bridge: ReturnType<typeof install_bridge>;
let offered: unknown; // what the shell's updater check answers
let log: ReturnType<typeof vi.spyOn>;

function props(platform = "linux"): UpdateStateProps & { version: Record<string, unknown> } {
  const version: Record<string, unknown> = {};
  return {
    platform,
    version,
    updateAppVersion: (key, value) => {
      (window.app.version as any)[key] = value;
      version[key] = value;
    },
    setIsNoticeInstallNewApp: vi.fn(),
  };
}

// The bridge commands in the order the page sent them, config writes shown with their keys.
function trail(): string[] {
  return bridge.sent.map((s) => {
    if (s.cmd === "action_call") return s.args.action;
    if (s.cmd === "config_call") return `config.${s.args.action} ${Object.keys(s.params).join(",")}`;
    return s.cmd;
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  init_globals();
  window.app.config.ui = { switchAutoUpdate: true };
  offered = null;
  log = vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = install_bridge({
    actions: {
      "updater.update_functions": () => ok(null),
      "updater.update_i18n": () => ({ ...ok(null), status: "ignored", message: "It's already the latest version" }),
      "updater.download_app_windows_installer": () => ok("/dl/brambleway-installer.exe"),
      "log.error": () => ({}),
    },
    config: ({ params }) => params,
    shell: { "plugin:updater|check": () => offered },
  });
});

afterEach(() => {
  bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("automatic checks", () => {
  it("a first start checks all three, each stamp stored before its check", async () => {
    const state = props();
    await check_app_updates({ stateProps: state });
    await auto_update_functions(12);
    await auto_update_i18n(12);
    expect(trail()).toEqual([
      "config.set appUpdatesCheckingLastTime",
      "plugin:updater|check",
      "config.set functionsUpdateLastTime",
      "updater.update_functions",
      "config.set i18nUpdateLastTime",
      "updater.update_i18n",
    ]);
    expect(window.app.config.ui).toMatchObject({
      appUpdatesCheckingLastTime: NOW,
      functionsUpdateLastTime: NOW,
      i18nUpdateLastTime: NOW,
    });
    expect(bridge.sent[0].params).toEqual({ appUpdatesCheckingLastTime: NOW });
    expect(bridge.sent[0].args.scope).toBe("ui");
    expect(window.app.isUpdating).toEqual({ functions: false, i18n: false });
  });

  it.each([
    [HOUR * 12 - 1, false],
    [HOUR * 12, true],
  ])("%d ms after the last checks, checking again is %s", async (since, checks) => {
    Object.assign(window.app.config.ui, {
      appUpdatesCheckingLastTime: NOW - since,
      functionsUpdateLastTime: NOW - since,
      i18nUpdateLastTime: NOW - since,
    });
    await check_app_updates({ stateProps: props() });
    await auto_update_functions(12);
    await auto_update_i18n(12);
    expect(trail().length).toBe(checks ? 6 : 0);
    if (!checks) {
      expect(log).toHaveBeenCalledWith("Skip check app updates, less than 12 hours");
      expect(log).toHaveBeenCalledWith("Skip update functions, less than 12 hours");
      expect(log).toHaveBeenCalledWith("Skip update i18n, less than 12 hours");
    }
  });

  it("the switch off, or missing, stops every automatic check", async () => {
    for (const ui of [{ switchAutoUpdate: false }, {}]) {
      window.app.config.ui = ui;
      await check_app_updates({ stateProps: props() });
      await auto_update_functions(12);
      await auto_update_i18n(12);
    }
    expect(trail()).toEqual([]);
  });

  it("a manual check runs with the switch off and leaves the stamp alone", async () => {
    window.app.config.ui = { switchAutoUpdate: false, appUpdatesCheckingLastTime: NOW - 1000 };
    window.app.version.current = "0.7.3";
    await check_app_updates({ interval_hours: 0, manual_check: true, stateProps: props() });
    expect(trail()).toEqual(["plugin:updater|check"]);
    expect(window.app.config.ui.appUpdatesCheckingLastTime).toBe(NOW - 1000);
    expect(window.app.version).toMatchObject({ latest: "0.7.3", checking: false });
  });

  it("a failed pack update keeps its new stamp and is reported", async () => {
    bridge.remove();
    bridge = install_bridge({
      actions: {
        "updater.update_functions": () => {
          throw "Failed to download";
        },
        "log.error": () => ({}),
      },
      config: ({ params }) => params,
    });
    await auto_update_functions(12);
    await settle();
    expect(window.app.config.ui.functionsUpdateLastTime).toBe(NOW);
    expect(window.app.isUpdating.functions).toBe(false);
    const report = bridge.sent.find((s) => s.args.action === "log.error");
    expect(report?.params).toEqual({ msg: '[FRONTEND] {"functions.update - error":"Failed to download"}' });
  });

  it("a check under way refuses a second one", async () => {
    window.app.version.checking = true;
    await check_app_updates({ interval_hours: 0, manual_check: true, stateProps: props() });
    window.app.version.checking = false;
    window.app.isUpdating.i18n = true;
    await auto_update_i18n(12);
    expect(trail()).toEqual([]);
  });
});

describe("an offered version", () => {
  const update = { rid: 1, available: true, version: "0.8.0", currentVersion: "0.7.3", date: null, body: "Notes" };

  it("on linux is recorded and nothing more is done", async () => {
    offered = update;
    const state = props("linux");
    await check_app_updates({ stateProps: state });
    expect(state.version).toEqual({ checkError: "", checking: false, latest: "0.8.0", newVerInfo: "Notes" });
    expect(trail()).toEqual(["config.set appUpdatesCheckingLastTime", "plugin:updater|check"]);
  });

  it("a failed check keeps why it failed, and the next check that answers clears it", async () => {
    window.app.version.current = "0.7.3";
    const state = props("linux");
    bridge.remove();
    let fail = true;
    bridge = install_bridge({
      actions: { "log.error": () => ({}) },
      config: ({ params }) => params,
      shell: {
        "plugin:updater|check": () => {
          if (fail) throw "Failed to check for updates: Request failed: Couldn't connect to server";
          return null;
        },
      },
    });
    await check_app_updates({ interval_hours: 0, manual_check: true, stateProps: state });
    expect(state.version).toMatchObject({
      checking: false,
      latest: "0.7.3",
      checkError: "Failed to check for updates: Request failed: Couldn't connect to server",
    });
    fail = false;
    await check_app_updates({ interval_hours: 0, manual_check: true, stateProps: state });
    expect(state.version).toMatchObject({ checking: false, latest: "0.7.3", checkError: "" });
  });

  it("on windows downloads the installer and shows the notice", async () => {
    offered = update;
    const state = props("windows");
    await check_app_updates({ stateProps: state });
    expect(bridge.sent.at(-1)?.params).toEqual({ version: "0.8.0" });
    expect(window.app.version).toMatchObject({
      newAppDownloaded: true,
      installerPath: "/dl/brambleway-installer.exe",
      updating: false,
    });
    expect(state.setIsNoticeInstallNewApp).toHaveBeenCalledWith(true);
  });
});

describe("the start chain", () => {
  it("runs the three checks in order five seconds after it is scheduled, once", async () => {
    const pending = { current: undefined as ReturnType<typeof setTimeout> | undefined };
    const state = props();
    schedule_update_chain(pending, () => state);
    schedule_update_chain(pending, () => state); // a second schedule replaces the first
    await vi.advanceTimersByTimeAsync(4999);
    expect(trail()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle(60);
    expect(trail().filter((t) => !t.startsWith("config."))).toEqual([
      "plugin:updater|check",
      "updater.update_functions",
      "updater.update_i18n",
    ]);
  });

  it("never starts once cancelled (the provider unmounted)", async () => {
    const pending = { current: undefined as ReturnType<typeof setTimeout> | undefined };
    const state = props();
    const cancel = schedule_update_chain(pending, () => state);
    cancel();
    await vi.advanceTimersByTimeAsync(6000);
    await settle(60);
    expect(trail()).toEqual([]);
  });
});
