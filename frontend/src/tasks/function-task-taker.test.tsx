import { beforeEach, describe, expect, it, vi } from "vitest";

const files: Record<string, string | Error> = {};
vi.mock("../core/backend", () => ({
  error_text: (e: unknown) => (e instanceof Error ? e.message : String(e)),
  call_action: vi.fn(async (action: string, params: any) => {
    if (action === "file.read") {
      const body = files[params.input_file];
      if (body instanceof Error) throw body.message;
      if (body === undefined) throw `File not found: '${params.input_file}'`;
      return { status: "ok", content: body };
    }
    if (action === "path.relative.with_home_dir") return { content: params.input_paths.map((p: string) => p.replace("/home/u", "~")) };
    throw `Unknown command: ${action}`;
  }),
  call_file_command: vi.fn(async (command: string) => ({ status: "ok", message: "", content: command, output_paths: [] })),
}));

import { init_globals } from "../core/globals";
import { create_task, settle_main } from "./function-task-taker";

const definition = { name: "file.demo", worker_file: "/p/worker.js", worker_utils_file: "/p/_utils/file.js", matches: { m: 1 } };

beforeEach(() => {
  init_globals();
  document.body.innerHTML = '<div id="function-worker-container"></div>';
  for (const key of Object.keys(files)) delete files[key];
});

describe("create_task start failures", () => {
  it.each([
    ["missing worker.js", {}, "Failed to read worker code: File not found: '/p/worker.js'"],
    ["empty worker.js", { "/p/worker.js": "" }, "No worker code loaded"],
    ["unreadable shared script", { "/p/worker.js": "x" }, "Failed to read worker utils code: File not found: '/p/_utils/file.js'"],
  ])("%s", async (_name, given, message) => {
    Object.assign(files, given);
    const started = vi.fn();
    await expect(
      create_task({ task_type: "file", the_function: definition, action_name: "main", on_task_started: started }),
    ).rejects.toThrow(message);
    const [record] = Object.values(window.fileTaskManager.tasks) as any[];
    expect(record.result).toMatchObject({ status: "error", message });
    expect(record.result.displayStatus.isError).toBe(true);
    expect(record.worker).toBeUndefined();
    expect(started).not.toHaveBeenCalled();
    expect(document.getElementById("function-worker-container")!.children.length).toBe(0);
  });
});

describe("create_task records", () => {
  it("stores a file record with the template and the worker part, and starts the frame", async () => {
    Object.assign(files, { "/p/worker.js": "async function main(){}", "/p/_utils/file.js": "" });
    const started = vi.fn();
    await create_task({
      task_type: "file",
      the_function: definition,
      action_name: "main",
      action_params: { input_paths: ["/a"] },
      on_task_started: started,
    });
    const [record] = Object.values(window.fileTaskManager.tasks) as any[];
    expect(Object.keys(record).slice(0, 11)).toEqual([
      "task_id", "task_type", "function_name", "the_function", "status", "progress",
      "start_time", "action", "result", "counter", "methods",
    ]);
    expect(record.result).toEqual({
      status: "ok", message: "", output: null, path_results: [],
      counter: { path_not_exist: 0, dir: 0, file: 0, dir_ok: 0, file_ok: 0, dir_error: 0, file_error: 0, file_ignored: 0 },
    });
    expect(record.action).toEqual({ name: "main", parameters: { input_paths: ["/a"] } });
    expect(record.worker).toMatchObject({ code: "async function main(){}", utils_code: "", containerId: `function-worker-${record.task_id}` });
    expect(started).toHaveBeenCalledWith(record);
    expect(document.getElementById(`function-worker-${record.task_id}`)).not.toBeNull();
  });

  it("keeps tool tasks apart with the tool template and no parameters", async () => {
    Object.assign(files, { "/p/worker.js": "async function main(){}", "/p/_utils/file.js": "" });
    await create_task({ task_type: "tool", the_function: definition, action_name: "get_version" });
    const [record] = Object.values(window.toolTasks) as any[];
    expect(Object.keys(window.fileTaskManager.tasks)).toEqual([]);
    expect(record.result).toEqual({ status: "ok", message: "", output: null });
    expect(record.action).toEqual({ name: "get_version" });
  });

  it("finishing through on_done computes the status and fills relative paths; a throwing on_task_done fails the task", async () => {
    Object.assign(files, { "/p/worker.js": "async function main(){}", "/p/_utils/file.js": "" });
    const order: string[] = [];
    await create_task({
      task_type: "file",
      the_function: definition,
      action_name: "main",
      on_task_done: () => {
        order.push("done");
        throw new Error("view broke");
      },
      on_task_error: () => order.push("error"),
    });
    const [record] = Object.values(window.fileTaskManager.tasks) as any[];
    record.result.path_results.push({ status: "ok", src_path: "/home/u/a", dest_paths: ["/home/u/b"], output: null, message: "" });
    settle_main(record, Promise.resolve());
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(["done", "error"]);
    expect(record.result.message).toBe("main failed: view broke");
    expect(record.result.path_results[0]).toMatchObject({ rel_src_path: "~/a", rel_dest_paths: ["~/b"] });
    expect(document.getElementById(`function-worker-${record.task_id}`)).toBeNull();
  });
});

describe("worker methods", () => {
  it("file tasks invoke through file_function_command_invoke and report progress", async () => {
    Object.assign(files, { "/p/worker.js": "async function main(){}", "/p/_utils/file.js": "" });
    const progress = vi.fn();
    await create_task({ task_type: "file", the_function: definition, action_name: "main", on_task_progress: progress });
    const [record] = Object.values(window.fileTaskManager.tasks) as any[];
    await expect(record.methods.invoke("file.hash", { input_file: "/a" })).resolves.toMatchObject({ content: "file.hash" });
    await expect(record.methods.progress(40, "half")).resolves.toBeUndefined();
    expect(progress).toHaveBeenCalledWith({ task: record, value: 40, message: "half" });
  });
});

describe("settle_main", () => {
  const start = async () => {
    Object.assign(files, { "/p/worker.js": "async function main(){}", "/p/_utils/file.js": "" });
    const calls: string[] = [];
    await create_task({
      task_type: "file",
      the_function: definition,
      action_name: "main",
      on_task_done: () => void calls.push("done"),
      on_task_error: () => void calls.push("error"),
    });
    const [record] = Object.values(window.fileTaskManager.tasks) as any[];
    return { record, calls };
  };
  it.each([
    ["a rejection", () => Promise.reject(new Error("bad input")), "main failed: bad input"],
    ["a rejection with a text", () => Promise.reject("plain"), "main failed: plain"],
    ["no promise", () => undefined, "main failed: main did not return a promise"],
  ])("%s fails the task", async (_name, make, message) => {
    const { record, calls } = await start();
    vi.spyOn(console, "error").mockImplementation(() => {});
    settle_main(record, make());
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["error"]);
    expect(record.result).toMatchObject({ status: "error", message, displayStatus: { isError: true, isOk: false } });
  });
  it("a fulfilment ends the task as done", async () => {
    const { record, calls } = await start();
    settle_main(record, Promise.resolve(7));
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["done"]);
    expect(record.result.displayStatus).toEqual({ isError: false, isOk: true, errorMessage: "" });
  });
});
