// What the page does once at start, apart from rendering.
import { call_action, type BackendAnswer } from "./backend";
import { notify_app_changed } from "./globals";
import { get_lang } from "./i18n";
import {
  auto_update_functions,
  auto_update_i18n,
  check_app_updates,
  get_config_all,
  UpdateStateProps,
} from "./settings";

const is_object = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

async function fetch_translation(code: string): Promise<BackendAnswer> {
  return (await call_action("i18n.load.translation", { lang_code: code })).content;
}

// A language the pack has no folder for answers no texts at all; English then
// stands in, so labels never show as bare keys.
async function load_translation(code: string): Promise<BackendAnswer> {
  const texts = await fetch_translation(code);
  if (code === "en" || !is_object(texts) || Object.keys(texts).length > 0) return texts;
  try {
    return await fetch_translation("en");
  } catch (error) {
    console.error(error);
    return texts;
  }
}

// Everything the first screen waits for is asked at once: both settings
// documents, the language list, and the texts of the language the page can
// tell before the "ui" document is here (the desktop's). The answers then come
// while the interface loads, not one after another. A "ui" document that names
// another language asks for that language's texts then.
export function load_start_settings(): Promise<unknown> {
  const app = window.app;
  const ui_document = get_config_all("ui");
  const zerths = get_config_all("file_function").then(
    (document) => {
      app.config.zerths = document;
    },
    (error) => console.error("get_config_all.file_function:", error),
  );
  const languages = call_action("i18n.load.languages", {}).then(
    (answer) => {
      app.languages = answer.content;
      notify_app_changed();
    },
    (error) => {
      app.languages.error = `Failed to load languages: ${error}`;
      console.error(error);
    },
  );
  const guessed_code = get_lang();
  const guessed = load_translation(guessed_code);
  guessed.catch(() => {}); // reported below when it is the language asked for
  const ui = ui_document.then(
    (document) => {
      const settings = is_object(document) ? document : {};
      if (!Object.hasOwn(settings, "switchAutoUpdate")) settings.switchAutoUpdate = true;
      app.config.ui = settings;
      notify_app_changed();
      const code = get_lang();
      return (code === guessed_code ? guessed : load_translation(code)).then(
        (texts) => {
          app.translation = texts;
          notify_app_changed();
        },
        (error) => console.error(error),
      );
    },
    (error) => console.error("get_config_all.ui:", error),
  );
  return Promise.all([ui, zerths, languages]);
}

export interface StartHandlers {
  setIsDebug: (value: boolean) => void;
  setPlatform: (value: string) => void;
  setToolsLoaded: (value: boolean) => void;
}

// The first-render effects. The isLoading flags keep a second run (strict
// mode, a re-render) from sending anything twice. The answer cancels the
// registry loads still waiting for their second, so an unmounted provider
// sends nothing and a remount schedules them again.
export function run_start_requests({ setIsDebug, setPlatform, setToolsLoaded }: StartHandlers): () => void {
  const loading = window.app.isLoading;
  if (!loading.isDebug) {
    loading.isDebug = true;
    call_action("env.is_debug", {})
      .then((answer) => setIsDebug(answer.content))
      .catch((error) => {
        console.error("Failed to get debug status:", error);
        setIsDebug(false);
      });
  }
  if (!loading.platform) {
    loading.platform = true;
    call_action("env.platform", {})
      .then((answer) => setPlatform(answer.content))
      .catch((error) => console.error("Failed to get platform:", error));
  }
  const waiting = new Map<"toolFunctions" | "fileFunctions", ReturnType<typeof setTimeout>>();
  const after_a_second = (flag: "toolFunctions" | "fileFunctions", load: () => Promise<unknown>) => {
    if (loading[flag]) return;
    loading[flag] = true;
    const timer = setTimeout(() => {
      waiting.delete(flag);
      void load().finally(() => {
        loading[flag] = false;
      });
    }, 1000);
    waiting.set(flag, timer);
  };
  after_a_second("toolFunctions", () =>
    call_action("load.tools", {})
      .then(() => setToolsLoaded(true))
      .catch((error) => console.error("load.tools:", error)),
  );
  after_a_second("fileFunctions", () =>
    call_action("load.file.functions", {}).catch((error) => console.error("load.file.functions:", error)),
  );
  return () => {
    for (const [flag, timer] of waiting) {
      clearTimeout(timer);
      loading[flag] = false;
    }
    waiting.clear();
  };
}

// The tool list, each entry with the fields the Tools screen fills in.
export async function load_tool_list(): Promise<void> {
  try {
    const answer = await call_action("tool_data.get_all_tools", {});
    const list = answer.content;
    for (const item of Object.values(list.items ?? {})) {
      Object.assign(item as object, { available: null, version: null, installing: false });
    }
    window.app.tools = list;
    // A Tools screen already open draws its rows (and starts their checks) now.
    notify_app_changed();
  } catch (error) {
    console.error("error", error);
  }
}

// The three checks one after the other; a failure of one does not stop the next.
export async function run_update_chain(props: () => UpdateStateProps): Promise<void> {
  try {
    await check_app_updates({ stateProps: props() });
  } catch (error) {
    console.error("check_app_updates error:", error);
  }
  try {
    await auto_update_functions(12);
  } catch (error) {
    console.error("auto_update_functions error:", error);
  }
  try {
    await auto_update_i18n(12);
  } catch (error) {
    console.error("auto_update_i18n error:", error);
  }
}

// Replaces a pending chain; the chain starts five seconds after the platform is
// known. The answer cancels the chain if it has not started (an unmount).
export function schedule_update_chain(
  pending: { current: ReturnType<typeof setTimeout> | undefined },
  props: () => UpdateStateProps,
): () => void {
  if (pending.current !== undefined) clearTimeout(pending.current);
  pending.current = setTimeout(() => void run_update_chain(props), 5000);
  return () => clearTimeout(pending.current);
}
