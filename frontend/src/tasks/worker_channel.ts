// The runner's side of a task frame. The frame's runtime (worker_runtime.js)
// calls `main` and answers with window messages; the runner reads only those
// whose source is the frame's own window. Everything the frame sends is data
// from a script of a pack, so each message is checked and only the task's own
// routes are served: the task's `invoke` (file_function_command_invoke for
// file tasks, action_call for tools) and the two reads of walk_path. The
// script can send only what its own methods would send, so nothing it writes
// into a message reaches further than those methods.
import { error_text } from "../core/backend";
import { get_lang } from "../core/i18n";
import type { TaskRecord } from "./task_types";

export const MAIN_LOOKS = 21;
export const MAIN_LOOK_INTERVAL_MS = 50;
// A frame whose runtime does not answer a look this long (it could not run)
// fails as a script without `main` does.
export const LOOK_ANSWER_MS = 2000;
export const NOT_FOUND_MESSAGE = "Handler function not found in worker code after max attempts";

const WALK_COMMANDS = new Set(["path.read", "file.info.basic"]);

export interface ChannelHooks {
  // The back-end call of walk_path's reads (the file-function route).
  walk_read: (command: string, params: object) => Promise<unknown>;
  on_not_found: () => void;
  on_done: () => void;
  on_failed: (error_text: string) => void;
}

export interface WorkerChannel {
  close: () => void;
}

// The two directions between the runner and one frame.
export interface FrameLink {
  send: (message: unknown) => void;
  // Calls `on` with each message from the frame; answers the function that stops it.
  listen: (on: (message: unknown) => void) => () => void;
}

// The link to a frame's window: the frame's origin is opaque, so "*" is the
// only target origin that reaches it, and the message goes to that window
// alone; of the messages the page gets, only those from that window are its.
export function window_link(frame: Window, host: Window = window): FrameLink {
  return {
    send: (message) => frame.postMessage(message, "*"),
    listen: (on) => {
      const handler = (event: MessageEvent) => {
        if (event.source === frame) on(event.data);
      };
      host.addEventListener("message", handler);
      return () => host.removeEventListener("message", handler);
    },
  };
}

type Data = Record<string, unknown>;

const is_data = (value: unknown): value is Data => value !== null && typeof value === "object" && !Array.isArray(value);

// Structured clone where it can, else the JSON form (functions dropped).
function post(send: (message: unknown) => void, message: unknown): void {
  try {
    send(message);
  } catch {
    send(JSON.parse(JSON.stringify(message)));
  }
}

// Copies the frame's fields onto `target` in place; keys the frame no longer
// has go. A "__proto__" key is data here, never a prototype.
function mirror(target: Data, source: Data, keep: string | null): void {
  for (const key of Object.keys(target)) if (key !== keep && !Object.hasOwn(source, key)) delete target[key];
  for (const key of Object.keys(source)) {
    if (key === "__proto__") continue;
    target[key] = source[key];
  }
}

// Brings the record's `counter` and `result` to what the frame reported. The
// rows of `path_results` come from index `rows_from` on; -1 when the frame's
// result holds no list of rows (then `path_results` is an ordinary field).
export function apply_sync(record: TaskRecord, sync: unknown): void {
  if (!is_data(sync)) return;
  // The record's typed parts are written as plain data: the frame reports
  // them field by field, and mirror() copies only what it reported.
  // eslint-disable-next-line no-restricted-syntax
  if (is_data(sync.counter)) mirror(record.counter as unknown as Data, sync.counter, null);
  if (!is_data(sync.result)) return;
  // eslint-disable-next-line no-restricted-syntax
  const result = record.result as unknown as Data;
  const from = sync.rows_from;
  const rows_given = typeof from === "number" && Number.isInteger(from) && from >= 0 && Array.isArray(sync.rows);
  mirror(result, sync.result, rows_given ? "path_results" : null);
  if (rows_given) apply_rows(record, from as number, sync.rows as unknown[]);
}

// The result's rows from index `from` on are `given` (the rows after them go).
export function apply_rows(record: TaskRecord, from: number, given: unknown[]): void {
  // eslint-disable-next-line no-restricted-syntax
  const result = record.result as unknown as Data;
  if (!Array.isArray(result.path_results)) result.path_results = [];
  const rows = result.path_results as unknown[];
  if (rows.length > from) rows.length = from;
  for (const row of given) rows.push(row);
}

// What the script sees of the task when its `main` is called.
export function start_message(record: TaskRecord): Data {
  return {
    type: "bw-task-start",
    task_id: record.task_id,
    action: record.action,
    matches: record.the_function.matches,
    counter: record.counter,
    result: record.result,
    language: get_lang(),
    translation: window.app?.translation ?? null,
  };
}

function parse_params(text: unknown): { ok: true; value: unknown } | { ok: false } {
  if (text === undefined) return { ok: true, value: undefined };
  if (typeof text !== "string") return { ok: false };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

// Starts the script in the frame behind `link` (just loaded) and serves its
// messages until the task ends or the channel is closed.
export function open_worker_channel(link: FrameLink, record: TaskRecord, hooks: ChannelHooks): WorkerChannel {
  let ended = false;
  let closed = false;
  let started = false;
  let looks = 0;
  let look_timer: ReturnType<typeof setTimeout> | undefined;
  let answer_timer: ReturnType<typeof setTimeout> | undefined;

  const stop_timers = () => {
    clearTimeout(look_timer);
    clearTimeout(answer_timer);
  };
  const end = () => {
    ended = true;
    stop_timers();
  };
  const not_found = () => {
    end();
    hooks.on_not_found();
  };
  // The start message is the first look; each look waits for its answer.
  const await_answer = () => {
    clearTimeout(answer_timer);
    answer_timer = setTimeout(() => {
      if (!ended && !closed) not_found();
    }, LOOK_ANSWER_MS);
  };
  const on_missing = () => {
    clearTimeout(answer_timer);
    looks += 1;
    if (looks >= MAIN_LOOKS) {
      not_found();
      return;
    }
    look_timer = setTimeout(() => {
      if (ended || closed) return;
      link.send({ type: "look" });
      await_answer();
    }, MAIN_LOOK_INTERVAL_MS);
  };

  const reply = (id: number, settled: { ok: true; value: unknown } | { ok: false; error: unknown }) => {
    if (closed) return;
    if (settled.ok) {
      post(link.send, { type: "reply", id, ok: true, value: settled.value });
      return;
    }
    const text = typeof settled.error === "string";
    const error = text ? settled.error : error_text(settled.error);
    post(link.send, { type: "reply", id, ok: false, error, error_is_text: text });
  };

  const serve = (message: Data, work: (command: string, params: unknown) => Promise<unknown>) => {
    const id = message.id;
    if (typeof id !== "number") return;
    const params = parse_params(message.params);
    if (typeof message.command !== "string" || !params.ok) {
      reply(id, { ok: false, error: "Malformed call" });
      return;
    }
    const command = message.command;
    Promise.resolve()
      .then(() => work(command, params.value))
      .then(
        (value) => reply(id, { ok: true, value }),
        (error) => reply(id, { ok: false, error }),
      );
  };

  const on_message = (message: unknown) => {
    if (closed || ended || !is_data(message)) return;
    switch (message.type) {
      case "started":
        started = true;
        stop_timers();
        return;
      case "missing":
        if (!started) on_missing();
        return;
      case "invoke":
        serve(message, (command, params) => record.methods.invoke(command, params as object | null | undefined));
        return;
      case "walk":
        serve(message, (command, params) => {
          if (!WALK_COMMANDS.has(command) || !is_data(params))
            return Promise.reject(`Command ${command} is not a read of walk_path`);
          return hooks.walk_read(command, params);
        });
        return;
      case "rows": {
        const from = message.from;
        if (typeof from === "number" && Number.isInteger(from) && from >= 0 && Array.isArray(message.rows))
          apply_rows(record, from, message.rows);
        return;
      }
      case "progress":
        apply_sync(record, message.sync);
        void record.methods.progress(message.value as number, message.message as string | undefined);
        return;
      case "done":
        end();
        apply_sync(record, message.sync);
        hooks.on_done();
        return;
      case "failed":
        end();
        apply_sync(record, message.sync);
        hooks.on_failed(typeof message.error === "string" ? message.error : String(message.error));
        return;
    }
  };

  const stop_listening = link.listen(on_message);
  post(link.send, start_message(record));
  await_answer();

  return {
    close: () => {
      closed = true;
      stop_timers();
      stop_listening();
    },
  };
}
