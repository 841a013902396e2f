// Runs one action of a file function or tool definition as a task: reads its
// scripts, places them in a hidden sandboxed frame and has its `main` called
// there; the frame reaches the back end only through the runner's messages.
import { useLayoutEffect, useRef } from "react";
import { createRoot } from "react-dom/client";
import { call_action, call_file_command, error_text } from "../core/backend";
import { notify_app_changed } from "../core/globals";
import { get_lang, translate } from "../core/i18n";
import { display_status } from "./display_status";
import {
  FILE_RESULT_TEMPLATE,
  FunctionDefinition,
  HostMethods,
  PathResult,
  reason_text,
  TaskRecord,
  TOOL_RESULT_TEMPLATE,
} from "./task_types";
import { NOT_FOUND_MESSAGE, open_worker_channel, window_link, WorkerChannel } from "./worker_channel";
import { frame_policy, make_task_id, script_nonce, worker_document } from "./worker_document";

export interface CreateTask {
  task_type: string;
  the_function: FunctionDefinition;
  action_name: string;
  action_params?: Record<string, unknown>;
  on_task_started?: (record: TaskRecord) => void;
  on_task_progress?: (report: { task: TaskRecord; value: number; message?: string }) => void;
  on_task_error?: (record: TaskRecord) => void;
  on_task_done?: (record: TaskRecord) => void;
}

function container_of(task_type: string): Record<string, TaskRecord> {
  if (task_type === "tool") return window.toolTasks;
  return window.fileTaskManager.tasks;
}

const translate_whole = (key: string, args: unknown[] = []) => translate(key, args, false);

export function finish_display_status(record: TaskRecord): void {
  record.result.displayStatus = display_status(record.result, (key) => translate_whole(key));
}

// Started, not awaited: the values land in the rows when they arrive. One
// back-end call takes the paths of every row, sources and targets in row
// order, and the screens are told once.
export function fill_relative_paths(record: TaskRecord): void {
  const rows = record.result.path_results;
  if (!Array.isArray(rows)) return;
  const paths: string[] = [];
  const places: { row: PathResult; kind: "src" | "dest"; count: number }[] = [];
  for (const row of rows) {
    if (typeof row?.src_path === "string" && row.src_path !== "") {
      places.push({ row, kind: "src", count: 1 });
      paths.push(row.src_path);
    }
    // A row whose targets are not all texts keeps its paths as they are.
    const dests = row?.dest_paths;
    if (Array.isArray(dests) && dests.length > 0 && dests.every((dest) => typeof dest === "string")) {
      places.push({ row, kind: "dest", count: row.dest_paths.length });
      for (const dest of row.dest_paths) paths.push(dest);
    }
  }
  if (paths.length === 0) return;
  call_action("path.relative.with_home_dir", { input_paths: paths })
    .then((answer) => {
      const relative = answer?.content;
      if (!Array.isArray(relative) || relative.length !== paths.length)
        throw new Error(`Malformed answer: ${JSON.stringify(answer)?.slice(0, 200)}`);
      let at = 0;
      for (const place of places) {
        if (place.kind === "src") place.row.rel_src_path = relative[at];
        else place.row.rel_dest_paths = relative.slice(at, at + place.count);
        at += place.count;
      }
      notify_app_changed();
    })
    .catch((error) => console.error("Failed to get relative paths:", error));
}

// The runner's side of the script's methods: what the frame's requests reach.
// walk_path runs in the frame itself, which holds the script's function.
function make_methods(
  task_type: string,
  record: () => TaskRecord,
  on_progress: CreateTask["on_task_progress"],
): HostMethods {
  const is_tool = task_type === "tool";
  const invoke = (command: string, params?: object | null) =>
    is_tool ? call_action(command, params as object) : call_file_command(command, params);
  return {
    invoke,
    get_language: () => get_lang(),
    translate: (key, args = []) => translate_whole(key, args),
    progress: async (value, message) => {
      on_progress?.({ task: record(), value, message });
    },
  };
}

async function read_script(path: string, failure_prefix: string): Promise<{ text?: string; error?: string }> {
  try {
    const answer = await call_action("file.read", { input_file: path, format: "text" });
    return { text: typeof answer?.content === "string" ? answer.content : undefined };
  } catch (error) {
    return { error: failure_prefix + error_text(error) };
  }
}

interface FrameProps {
  record: TaskRecord;
  nonce: string;
  policy: string;
}

// The hidden frame; its load event starts the script.
function WorkerFrame({ record, nonce, policy }: FrameProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  // A layout effect runs before the frame's document can finish loading, so
  // the load event cannot be missed.
  useLayoutEffect(() => {
    const element = frame.current;
    if (!element) return;
    let channel: WorkerChannel | undefined;
    const on_load = () => {
      const target = element.contentWindow;
      if (channel || !target) return;
      channel = open_worker_channel(window_link(target), record, {
        walk_read: (command, params) => call_file_command(command, params),
        on_not_found: () => record.worker?.on_error(record.task_id, NOT_FOUND_MESSAGE),
        on_done: () => {
          try {
            record.worker?.on_done(record.task_id);
          } catch (error) {
            fail_task(record, error);
          }
        },
        on_failed: (text) => fail_task(record, text),
      });
    };
    element.addEventListener("load", on_load);
    return () => {
      element.removeEventListener("load", on_load);
      channel?.close();
    };
  }, [record]);
  const doc = record.worker ? worker_document(record.worker.utils_code, record.worker.code, nonce, policy) : "";
  return (
    <div className="hidden">
      <iframe ref={frame} hidden aria-label="function-worker-page" sandbox="allow-scripts" srcDoc={doc} />
    </div>
  );
}

export function fail_task(record: TaskRecord, error: unknown): void {
  const message = `${record.action.name} failed: ${reason_text(error)}`;
  console.error(message);
  record.worker?.on_error(record.task_id, message);
}

export async function create_task({
  task_type,
  the_function,
  action_name,
  action_params,
  on_task_started,
  on_task_progress,
  on_task_error,
  on_task_done,
}: CreateTask): Promise<void> {
  const task_id = make_task_id();
  const template = task_type === "tool" ? TOOL_RESULT_TEMPLATE : FILE_RESULT_TEMPLATE;
  const container = container_of(task_type);
  const action: TaskRecord["action"] = { name: action_name };
  if (action_params !== undefined && action_params !== null) action.parameters = action_params;
  const started_at = Date.now();
  const record: TaskRecord = {
    task_id,
    task_type,
    function_name: the_function.name,
    the_function,
    status: { running: false, result_read_times: 0, result_read: false },
    progress: {},
    start_time: new Date(started_at).toLocaleTimeString(get_lang()),
    action,
    result: structuredClone(template),
    counter: { walk: { path_index: 0, path_total: 0 } },
    methods: make_methods(task_type, () => record, on_task_progress),
    started_at,
  };
  container[task_id] = record;

  const fail_start = (message: string): never => {
    record.result.status = "error";
    record.result.message = message;
    finish_display_status(record);
    throw new Error(message);
  };

  const code = await read_script(the_function.worker_file, "Failed to read worker code: ");
  if (code.error !== undefined) fail_start(code.error);
  if (!code.text) fail_start("No worker code loaded");
  const utils = await read_script(the_function.worker_utils_file, "Failed to read worker utils code: ");
  if (utils.error !== undefined) fail_start(utils.error);

  // The frame's own policy admits exactly these two scripts.
  const policy = await frame_policy(utils.text ?? "", code.text!);

  const take_down = () => {
    record.worker?.root?.unmount();
    document.getElementById(`function-worker-${task_id}`)?.remove();
  };
  record.worker = {
    code: code.text!,
    utils_code: utils.text ?? "",
    unmount: () => take_down(),
    on_error: (_id, message) => {
      record.result.status = "error";
      record.result.message = message;
      finish_display_status(record);
      fill_relative_paths(record);
      try {
        on_task_error?.(record);
      } finally {
        take_down();
      }
    },
    on_done: () => {
      finish_display_status(record);
      fill_relative_paths(record);
      on_task_done?.(record);
      take_down();
    },
  };

  const wrapper = document.createElement("div");
  wrapper.id = `function-worker-${task_id}`;
  const host = document.getElementById("function-worker-container");
  if (!host) fail_start("function-worker-container not found");
  host!.appendChild(wrapper);
  record.worker.containerId = wrapper.id;
  record.worker.root = createRoot(wrapper);

  on_task_started?.(record);
  record.worker.root.render(<WorkerFrame record={record} nonce={script_nonce()} policy={policy} />);
}
