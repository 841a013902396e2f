// The records the task runner keeps and the contract a function script sees.
import type { Root } from "react-dom/client";
import type { BackendAnswer } from "../core/backend";

export interface PathResult {
  status: string;
  src_path: string;
  dest_paths: string[];
  output: unknown;
  message: string;
  rel_src_path?: string;
  rel_dest_paths?: string[];
}

export interface DisplayStatus {
  isError: boolean;
  isOk: boolean;
  errorMessage: string;
}

export interface ResultCounter {
  path_not_exist: number;
  dir: number;
  file: number;
  dir_ok: number;
  file_ok: number;
  dir_error: number;
  file_error: number;
  file_ignored: number;
}

export interface TaskResult {
  status: string;
  message: string;
  output: unknown;
  path_results?: PathResult[];
  counter?: ResultCounter;
  dry_run?: boolean;
  displayStatus?: DisplayStatus;
}

// The methods the script calls. The script's own copies live in its frame
// (worker_runtime.js) and send their calls to the runner, where the record's
// `methods` answer them; walk_path runs in the frame, beside the function it
// calls.
export interface WorkerMethods {
  invoke: (command: string, params?: object | null) => Promise<BackendAnswer>;
  get_language: () => string;
  translate: (key: string, args?: unknown[]) => string;
  progress: (value: number, message?: string) => Promise<void>;
  walk_path: (task_id: string, input_paths: string[], depth: number | undefined, fn: unknown) => Promise<unknown>;
}

export type HostMethods = Omit<WorkerMethods, "walk_path">;

export interface FunctionDefinition {
  name: string;
  worker_file: string;
  worker_utils_file: string;
  matches?: unknown;
  profile?: { title?: unknown; summary?: unknown };
  variables?: unknown;
  [key: string]: unknown;
}

export interface TaskWorker {
  code: string;
  utils_code: string;
  unmount: (task_id: string) => void;
  on_error: (task_id: string, message: string) => void;
  on_done: (task_id: string) => void;
  containerId?: string;
  root?: Root;
}

export interface TaskRecord {
  task_id: string;
  task_type: string;
  function_name: string;
  the_function: FunctionDefinition;
  status: { running: boolean; result_read_times: number; result_read: boolean };
  progress: { value?: number; message?: string };
  start_time: string;
  started_at?: number; // the same moment in milliseconds, drawn in the language of the moment
  action: { name: string; parameters?: Record<string, unknown> };
  result: TaskResult;
  counter: { walk: { path_index: number; path_total: number } };
  methods: HostMethods;
  worker?: TaskWorker;
  update_task_status?: (status: Partial<TaskRecord["status"]>) => void;
  update_task_progress?: (progress: TaskRecord["progress"]) => void;
}

export const TOOL_RESULT_TEMPLATE: TaskResult = { status: "ok", message: "", output: null };

export const FILE_RESULT_TEMPLATE: TaskResult = {
  status: "ok",
  message: "",
  output: null,
  path_results: [],
  counter: {
    path_not_exist: 0,
    dir: 0,
    file: 0,
    dir_ok: 0,
    file_ok: 0,
    dir_error: 0,
    file_error: 0,
    file_ignored: 0,
  },
};

// Errors may come from another realm, where `instanceof Error` does not hold;
// read their message by shape.
export function reason_text(reason: unknown): string {
  if (reason !== null && typeof reason === "object" && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return String(reason);
}
