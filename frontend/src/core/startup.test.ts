import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, ok, settle, Tables } from "../testing/fake_bridge";
import { init_globals, on_app_changed } from "./globals";
import { load_start_settings, load_tool_list, run_start_requests } from "./startup";

let bridge: ReturnType<typeof install_bridge>;
let error: ReturnType<typeof vi.spyOn>;

const TABLES: Tables = {
  actions: {
    "i18n.load.languages": () => ok([{ code: "en", name: "English" }]),
    "i18n.load.translation": (p) => ok({ app: { lang: p.lang_code } }),
    "env.is_debug": () => ok(false),
    "env.platform": () => ok("linux"),
    "load.tools": () => "ok",
    "load.file.functions": () => "ok",
  },
  config: ({ scope }) => (scope === "ui" ? { lang: "de-AT" } : { "file.rename": { star: false } }),
};

function use(tables: Tables) {
  bridge?.remove();
  bridge = install_bridge(tables);
}

beforeEach(() => {
  init_globals();
  history.replaceState(null, "", "/");
  error = vi.spyOn(console, "error").mockImplementation(() => {});
  use(TABLES);
});
afterEach(() => {
  bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start settings", () => {
  it("asks for everything at once; a stored language other than the desktop's is asked for then", async () => {
    const done = load_start_settings();
    // Sent before any answer is read: the desktop's language (happy-dom's en-US) is the guess.
    expect(bridge.sent.map((s) => [s.cmd, s.args.scope ?? s.args.action, s.params?.lang_code])).toEqual([
      ["config_call", "ui", undefined],
      ["config_call", "file_function", undefined],
      ["action_call", "i18n.load.languages", undefined],
      ["action_call", "i18n.load.translation", "en"],
    ]);
    await done;
    await settle();
    expect(bridge.sent.slice(4).map((s) => [s.args.action, s.params])).toEqual([
      ["i18n.load.translation", { lang_code: "de" }],
    ]);
    // The missing switch counts as on in memory and is not written back.
    expect(window.app.config.ui).toEqual({ lang: "de-AT", switchAutoUpdate: true });
    expect(bridge.sent.filter((s) => s.args.action === "set")).toEqual([]);
    expect(window.app.config.zerths).toEqual({ "file.rename": { star: false } });
    expect(window.app.languages).toEqual([{ code: "en", name: "English" }]);
    expect(window.app.translation).toEqual({ app: { lang: "de" } });
  });

  // fr: the guess (en), fr, then en again for the fallback; en: the guess is used.
  it.each([
    ["fr", { app: { lang: "en" } }, 3],
    ["en", {}, 1],
  ])("a language without texts in the pack (%s) falls back to English", async (lang, want, asked) => {
    use({
      ...TABLES,
      config: ({ scope }) => (scope === "ui" ? { lang } : {}),
      actions: {
        ...TABLES.actions,
        "i18n.load.translation": (p) => ok(p.lang_code === "en" && lang !== "en" ? { app: { lang: "en" } } : {}),
      },
    });
    await load_start_settings();
    await settle();
    expect(window.app.translation).toEqual(want);
    expect(bridge.actions().filter((a) => a === "i18n.load.translation")).toHaveLength(asked);
  });

  it("without the ui document loads no texts and keeps the placeholder", async () => {
    use({
      ...TABLES,
      config: ({ scope }) => {
        if (scope === "ui") throw "Failed to get_all config: broken";
        return {};
      },
      actions: { ...TABLES.actions, "log.error": () => ({}) },
    });
    await load_start_settings();
    await settle();
    expect(bridge.actions()).toEqual(["i18n.load.languages", "i18n.load.translation", "log.error"]);
    expect(window.app.config.ui).toEqual({});
    expect(window.app.translation).toBeUndefined();
    expect(error).toHaveBeenCalledWith("get_config_all.ui:", "Failed to get_all config: broken");
  });

  it("a failed language list keeps its error text", async () => {
    use({
      ...TABLES,
      actions: {
        ...TABLES.actions,
        "i18n.load.languages": () => {
          throw "No such file or directory";
        },
      },
    });
    await load_start_settings();
    await settle();
    expect([...window.app.languages]).toEqual([]);
    expect(window.app.languages.error).toBe("Failed to load languages: No such file or directory");
    expect(window.app.translation).toEqual({ app: { lang: "de" } });
  });
});

describe("start requests", () => {
  it("are sent once however often the effect runs; the registries load after one second", async () => {
    vi.useFakeTimers();
    const handlers = { setIsDebug: vi.fn(), setPlatform: vi.fn(), setToolsLoaded: vi.fn() };
    run_start_requests(handlers);
    run_start_requests(handlers);
    await settle();
    expect(bridge.actions()).toEqual(["env.is_debug", "env.platform"]);
    expect(handlers.setIsDebug).toHaveBeenCalledWith(false);
    expect(handlers.setPlatform).toHaveBeenCalledWith("linux");
    await vi.advanceTimersByTimeAsync(999);
    expect(bridge.actions()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(bridge.actions().slice(2)).toEqual(["load.tools", "load.file.functions"]);
    expect(handlers.setToolsLoaded).toHaveBeenCalledWith(true);
    expect(window.app.isLoading).toEqual({ isDebug: true, platform: true, toolFunctions: false, fileFunctions: false });
  });

  it("an unmount before the second cancels the registry loads, and a remount schedules them again", async () => {
    vi.useFakeTimers();
    const handlers = { setIsDebug: vi.fn(), setPlatform: vi.fn(), setToolsLoaded: vi.fn() };
    const cancel = run_start_requests(handlers);
    await vi.advanceTimersByTimeAsync(500);
    cancel();
    await vi.advanceTimersByTimeAsync(2000);
    expect(bridge.actions()).toEqual(["env.is_debug", "env.platform"]);
    run_start_requests(handlers);
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(bridge.actions()).toEqual(["env.is_debug", "env.platform", "load.tools", "load.file.functions"]);
  });

  it("a failed debug question counts as not debugging; a failed platform stays unknown", async () => {
    use({
      actions: {
        "env.is_debug": () => {
          throw "x";
        },
        "env.platform": () => {
          throw "y";
        },
      },
    });
    const handlers = { setIsDebug: vi.fn(), setPlatform: vi.fn(), setToolsLoaded: vi.fn() };
    run_start_requests(handlers);
    await settle();
    expect(handlers.setIsDebug).toHaveBeenCalledWith(false);
    expect(handlers.setPlatform).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith("Failed to get platform:", "y");
  });
});

describe("tool list", () => {
  it("tells the views when the list has arrived, so an open Tools screen draws its rows", async () => {
    use({
      ...TABLES,
      actions: {
        ...TABLES.actions,
        "tool_data.get_all_tools": () =>
          ok({ exe_names: ["tool.exe.a"], model_names: [], items: { "tool.exe.a": {} } }),
      },
    });
    const seen: unknown[] = [];
    const stop = on_app_changed(() => seen.push(window.app.tools));
    try {
      await load_tool_list();
    } finally {
      stop();
    }
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({
      exe_names: ["tool.exe.a"],
      items: { "tool.exe.a": { available: null, version: null, installing: false } },
    });
  });
});
