// The page-wide objects that screens, the task runner and the settings share.
// They live as long as the page; a reload starts again from these values.
import type { TaskRecord } from "../tasks/task_types";

export interface Language {
  code: string;
  name: string;
}

// The texts of one language as the back end answers them.
export interface Translation {
  app?: unknown;
  "file-info"?: unknown;
  raw?: unknown;
}

export interface UiSettings {
  lang?: string;
  switchAutoUpdate?: boolean;
  appUpdatesCheckingLastTime?: number;
  functionsUpdateLastTime?: number;
  i18nUpdateLastTime?: number;
  [key: string]: unknown;
}

export type ZerthSettings = Record<string, { star?: boolean } | undefined>;

export interface AppVersion {
  current: string;
  latest: string;
  checking: boolean;
  updating: boolean;
  newAppReady: boolean;
  newVerInfo: unknown;
  newAppDownloaded?: boolean;
  installerPath?: string;
  checkError?: string; // why the last update check failed; empty after one that answered
}

// What the navigation needs of a task record.
export interface TaskRecordLike {
  status?: { running?: boolean; result_read?: boolean };
  result?: { status?: string };
}

export interface PreparedRun {
  file_function_name: string;
  save_to: Record<string, unknown>;
  args: Record<string, unknown>;
}

export interface FileTaskManager {
  tasks: Record<string, TaskRecord>;
  prepared: PreparedRun;
  init_prepared: () => void;
}

export interface PathMethods {
  append?: (paths: string[]) => Promise<void>;
  remove?: (paths: string[]) => Promise<void>;
  replace?: (paths: string[]) => Promise<void>;
  clear?: () => Promise<void>;
}

export interface FileProcessor {
  pathMethods: PathMethods;
  paths: { selected: string[]; parsed: unknown };
}

export interface AppState {
  languages: Language[] & { error?: string };
  translation?: Translation;
  isLoading: { isDebug?: boolean; platform?: boolean; toolFunctions?: boolean; fileFunctions?: boolean };
  isUpdating: { functions?: boolean; i18n?: boolean };
  version: AppVersion;
  config: { ui: UiSettings; zerths: ZerthSettings };
  event_bounds: { disable_context_menu?: boolean; file_drop?: boolean };
  tools: Record<string, unknown> | null;
}

declare global {
  interface Window {
    fileTaskManager: FileTaskManager;
    toolTasks: Record<string, TaskRecord>;
    fileInfos: Record<string, unknown>;
    fileProcessor: FileProcessor;
    app: AppState;
    // Set once the first screen has painted (ready_report.ts).
    bwFirstPainted?: boolean;
  }
}

export function fresh_prepared(): PreparedRun {
  return { file_function_name: "", save_to: {}, args: {} };
}

// Created in this order at start; init_prepared runs once right after its owner.
export function init_globals(): void {
  window.fileTaskManager = {
    tasks: {},
    prepared: fresh_prepared(),
    init_prepared() {
      this.prepared = fresh_prepared();
    },
  };
  window.fileTaskManager.init_prepared();
  window.toolTasks = {};
  window.fileInfos = {};
  window.fileProcessor = { pathMethods: {}, paths: { selected: [], parsed: [] } };
  window.app = {
    languages: [],
    translation: undefined,
    isLoading: {},
    isUpdating: {},
    version: { current: "", latest: "", checking: false, updating: false, newAppReady: false, newVerInfo: {} },
    config: { ui: {}, zerths: {} },
    event_bounds: {},
    tools: null,
  };
}

// Views read the globals while rendering; a change that must show at once (the
// translation arriving) asks the state provider for a render through this.
const listeners = new Set<() => void>();

export function on_app_changed(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function notify_app_changed(): void {
  for (const listener of listeners) listener();
}
