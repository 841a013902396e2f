import { ReactNode, useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import type { BackendAnswer } from "../core/backend";
import { on_app_changed } from "../core/globals";
import { get_lang, translate } from "../core/i18n";
import { on_first_paint } from "../core/first_paint";
import { report_ready_paint } from "../core/ready_report";
import { update_selected_paths } from "../core/selection";
import { set_config_items } from "../core/settings";
import { load_tool_list, run_start_requests, schedule_update_chain } from "../core/startup";
import { StateContext, StateProps } from "./StateContext";

export default function StateProvider({ children }: { children: ReactNode }) {
  const app = window.app;
  const [isDebug, setIsDebug] = useState<boolean | null>(null);
  const [platform, setPlatform] = useState<string | null>(null);
  const [uiConfig, setUiConfig] = useState(() => app.config.ui);
  const [parsedPaths, setParsedPaths] = useState<unknown[]>([]);
  const [supportedFileFunctions, setSupportedFileFunctions] = useState<BackendAnswer>({});
  const [selectedFileFunctionName, setSelectedFileFunctionName] = useState("");
  const [isNoticeInstallNewApp, setIsNoticeInstallNewApp] = useState(false);
  const [pathOfFileView, setPathOfFileView] = useState("");
  const [selectedTaskId, setSelectedTaskId] = useState<string | null>(null);
  const [showTaskResult, setShowTaskResult] = useState(false);
  const [showModalZerth, setShowModalZerth] = useState(false);
  const [showModalZerthFinder, setShowModalZerthFinder] = useState(false);
  const [appVersion, setAppVersion] = useState(() => ({ ...app.version }));
  const [toolsLoaded, setToolsLoaded] = useState(false);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const updateTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const seenUi = useRef(app.config.ui);

  const stateProps: StateProps = {
    isDebug,
    platform,
    uiConfig,
    parsedPaths,
    setParsedPaths,
    supportedFileFunctions,
    setSupportedFileFunctions,
    selectedFileFunctionName,
    setSelectedFileFunctionName,
    isNoticeInstallNewApp,
    setIsNoticeInstallNewApp,
    pathOfFileView,
    setPathOfFileView,
    selectedTaskId,
    setSelectedTaskId,
    showTaskResult,
    setShowTaskResult,
    showModalZerth,
    setShowModalZerth,
    showModalZerthFinder,
    setShowModalZerthFinder,
    appVersion,
    T: translate,
    get_lang,
    updateAppVersion(key, value) {
      Object.assign(app.version, { [key]: value });
      setAppVersion({ ...app.version });
    },
    updateUiConfigItems(items) {
      app.config.ui = { ...app.config.ui, ...items };
      setUiConfig((previous) => ({ ...previous, ...app.config.ui }));
      void set_config_items("ui", items);
    },
    updateZerthConfigItems(items) {
      app.config.zerths = { ...app.config.zerths, ...(items as typeof app.config.zerths) };
      setUiConfig((previous) => ({ ...previous, ...app.config.zerths }));
      void set_config_items("file_function", items);
    },
  };
  const latest = useRef(stateProps);
  latest.current = stateProps;

  // Bound anew at every render, so they always act on the latest state.
  window.fileProcessor.pathMethods = {
    append: (paths) => update_selected_paths({ action: "append", paths, stateProps }),
    remove: (paths) => update_selected_paths({ action: "remove", paths, stateProps }),
    replace: (paths) => update_selected_paths({ action: "replace", paths, stateProps }),
    clear: () => update_selected_paths({ action: "clear", paths: [], stateProps }),
  };

  useEffect(() => on_app_changed(rerender), []);

  // Only the Settings screen and the update checks read these two answers, and
  // taking one in draws every screen part again: that waits for the first
  // screen's frame instead of holding it up.
  useEffect(() => {
    const after_paint =
      <T,>(set: (value: T) => void) =>
      (value: T) =>
        void on_first_paint(() => set(value));
    return run_start_requests({
      setIsDebug: after_paint(setIsDebug),
      setPlatform: after_paint(setPlatform),
      setToolsLoaded,
    });
  }, []);

  // After every render on purpose: window.app is changed outside React, and the
  // ref stops the update once the settings are taken in.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (app.config.ui === seenUi.current) return;
    seenUi.current = app.config.ui;
    setUiConfig((previous) => ({ ...previous, ...app.config.ui }));
  });

  // After every commit until the texts are there; then once, never again.
  // Before the browser paints that commit, so the report follows its frame.
  useLayoutEffect(report_ready_paint);

  useEffect(() => {
    if (toolsLoaded) void load_tool_list();
  }, [toolsLoaded]);

  useEffect(() => {
    if (isDebug !== false || app.event_bounds.disable_context_menu) return;
    app.event_bounds.disable_context_menu = true;
    window.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      event.stopPropagation();
    });
    // window.app is no React state: the flag is read when isDebug changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isDebug]);

  useEffect(() => {
    if (platform === null) return;
    return schedule_update_chain(updateTimer, () => latest.current);
  }, [platform]);

  return <StateContext.Provider value={{ passingProps: stateProps }}>{children}</StateContext.Provider>;
}
