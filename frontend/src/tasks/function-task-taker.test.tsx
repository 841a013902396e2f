import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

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
    if (action === "path.relative.with_home_dir")
      return { content: params.input_paths.map((p: string) => p.replace("/home/u", "~")) };
    throw `Unknown command: ${action}`;
  }),
  call_file_command: vi.fn(async (command: string) => ({
    status: "ok",
    message: "",
    content: command,
    output_paths: [],
  })),
}));

import { init_globals, on_app_changed } from "../core/globals";
import { create_task, fill_relative_paths } from "./function-task-taker";
import { FakeFrame, load_frame } from "./worker_frame_harness";

const definition = {
  name: "file.demo",
  worker_file: "/p/worker.js",
  worker_utils_file: "/p/_utils/file.js",
  matches: { m: 1 },
};

// Each task frame runs its document in the harness: the frame's window the
// runner posts to is the harness's stand-in.
const frames = new Map<HTMLIFrameElement, FakeFrame>();
beforeEach(() => {
  init_globals();
  document.head.innerHTML = '<meta name="bw-script-nonce" content="Tn9+nonce==">';
  document.body.innerHTML = '<div id="function-worker-container"></div>';
  for (const key of Object.keys(files)) delete files[key];
  frames.clear();
  vi.spyOn(HTMLIFrameElement.prototype, "contentWindow", "get").mockImplementation(function (this: HTMLIFrameElement) {
    if (!frames.has(this)) frames.set(this, load_frame(this.getAttribute("srcdoc") ?? ""));
    return frames.get(this)!.target as unknown as Window;
  });
});
afterEach(() => vi.restoreAllMocks());

// Starts a file task of `definition` with these scripts and waits until its frame is gone.
async function run_file_task(code: string, callbacks: Record<string, (...args: any[]) => void> = {}, utils = "") {
  Object.assign(files, { "/p/worker.js": code, "/p/_utils/file.js": utils });
  await create_task({
    task_type: "file",
    the_function: definition,
    action_name: "main",
    action_params: { input_paths: ["/home/u/a"] },
    ...callbacks,
  });
  const [record] = Object.values(window.fileTaskManager.tasks) as any[];
  await vi.waitFor(() => expect(record.result.displayStatus).toBeDefined(), { timeout: 4000 });
  await new Promise((r) => setTimeout(r, 0));
  return record;
}

describe("create_task start failures", () => {
  it.each([
    ["missing worker.js", {}, "Failed to read worker code: File not found: '/p/worker.js'"],
    ["empty worker.js", { "/p/worker.js": "" }, "No worker code loaded"],
    [
      "unreadable shared script",
      { "/p/worker.js": "x" },
      "Failed to read worker utils code: File not found: '/p/_utils/file.js'",
    ],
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
      "task_id",
      "task_type",
      "function_name",
      "the_function",
      "status",
      "progress",
      "start_time",
      "action",
      "result",
      "counter",
      "methods",
    ]);
    expect(record.result).toEqual({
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
    });
    expect(record.action).toEqual({ name: "main", parameters: { input_paths: ["/a"] } });
    expect(record.worker).toMatchObject({
      code: "async function main(){}",
      utils_code: "",
      containerId: `function-worker-${record.task_id}`,
    });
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

  it("renders a sandboxed frame holding the runtime and the scripts, with the page's nonce", async () => {
    const code = "function main() { return new Promise(() => {}); }";
    Object.assign(files, { "/p/worker.js": code, "/p/_utils/file.js": "// utils" });
    await create_task({ task_type: "file", the_function: definition, action_name: "main" });
    const frame = await vi.waitFor(() => {
      const found = document.querySelector<HTMLIFrameElement>('iframe[aria-label="function-worker-page"]');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.hidden).toBe(true);
    expect(frame.parentElement!.className).toBe("hidden");
    const doc = frame.getAttribute("srcdoc")!;
    expect(doc).toContain(
      `<script nonce="Tn9+nonce==">\n// utils\n${code}\nwindow.task_function_main=main;\n</script>`,
    );
  });

  it("finishing computes the status and fills relative paths; a throwing on_task_done fails the task", async () => {
    const order: string[] = [];
    const record = await run_file_task(
      `async function main(args) {
         args.task.result.path_results.push({ status: "ok", src_path: "/home/u/a", dest_paths: ["/home/u/b"], output: null, message: "" });
       }`,
      {
        on_task_done: () => {
          order.push("done");
          throw new Error("view broke");
        },
        on_task_error: () => order.push("error"),
      },
    );
    expect(order).toEqual(["done", "error"]);
    expect(record.result.message).toBe("main failed: view broke");
    await vi.waitFor(() =>
      expect(record.result.path_results[0]).toMatchObject({ rel_src_path: "~/a", rel_dest_paths: ["~/b"] }),
    );
    expect(document.getElementById(`function-worker-${record.task_id}`)).toBeNull();
  });
});

describe("fill_relative_paths", () => {
  it("asks once for the paths of every row and puts each answer in its row", async () => {
    const { call_action } = await import("../core/backend");
    const calls = vi.mocked(call_action);
    calls.mockClear();
    const rows: any[] = [];
    for (let i = 0; i < 3000; i++)
      rows.push({
        status: "ok",
        src_path: `/home/u/${i}`,
        dest_paths: i % 2 ? [`/home/u/o${i}`, `/x/${i}`] : [],
        output: null,
        message: "",
      });
    rows.push({ status: "ok", src_path: "", dest_paths: [7], output: null, message: "" });
    fill_relative_paths({ result: { path_results: rows } } as any);
    await vi.waitFor(() => expect(rows[2999].rel_dest_paths).toEqual(["~/o2999", "/x/2999"]));
    expect(calls.mock.calls.filter(([action]) => action === "path.relative.with_home_dir")).toHaveLength(1);
    expect(rows[0].rel_src_path).toBe("~/0");
    expect(rows[0].rel_dest_paths).toBeUndefined();
    expect(rows[1].rel_dest_paths).toEqual(["~/o1", "/x/1"]);
    expect(rows[3000].rel_src_path).toBeUndefined();
    expect(rows[3000].rel_dest_paths).toBeUndefined();
  });

  it("asks the views to draw again once the home-relative paths have arrived", async () => {
    const row: any = { status: "ok", src_path: "/home/u/a", dest_paths: ["/home/u/b"], output: null, message: "" };
    const record = { result: { path_results: [row] } } as any;
    const seen: string[] = [];
    const stop = on_app_changed(() => seen.push(`${row.rel_src_path ?? "-"} ${row.rel_dest_paths?.[0] ?? "-"}`));
    try {
      fill_relative_paths(record);
      await vi.waitFor(() => expect(seen.at(-1)).toBe("~/a ~/b"));
    } finally {
      stop();
    }
  });
});

describe("worker methods", () => {
  it("file tasks invoke through file_function_command_invoke and report progress", async () => {
    const progress = vi.fn();
    const record = await run_file_task(
      `async function main(args) {
         const answer = await args.task.methods.invoke("file.hash", { input_file: "/a" });
         await args.task.methods.progress(40, "half");
         args.task.result.output = answer.content;
       }`,
      { on_task_progress: progress },
    );
    expect(record.result.output).toBe("file.hash");
    expect(progress).toHaveBeenCalledWith({ task: record, value: 40, message: "half" });
    expect(record.result.displayStatus).toEqual({ isError: false, isOk: true, errorMessage: "" });
  });
});

describe("ending a task", () => {
  it.each([
    ["a rejection", "async function main() { throw new Error('bad input'); }", "main failed: bad input"],
    ["a rejection with a text", "function main() { return Promise.reject('plain'); }", "main failed: plain"],
    ["no promise", "function main() { return 7; }", "main failed: main did not return a promise"],
    ["no main", "const nothing = 1;", "Handler function not found in worker code after max attempts"],
  ])("%s fails the task", async (_name, code, message) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const calls: string[] = [];
    const record = await run_file_task(code, {
      on_task_done: () => calls.push("done"),
      on_task_error: () => calls.push("error"),
    });
    expect(calls).toEqual(["error"]);
    expect(record.result).toMatchObject({ status: "error", message, displayStatus: { isError: true, isOk: false } });
    expect(document.getElementById(`function-worker-${record.task_id}`)).toBeNull();
  });

  it("a fulfilment ends the task as done", async () => {
    const calls: string[] = [];
    const record = await run_file_task("async function main() { return 7; }", {
      on_task_done: () => calls.push("done"),
      on_task_error: () => calls.push("error"),
    });
    expect(calls).toEqual(["done"]);
    expect(record.result.displayStatus).toEqual({ isError: false, isOk: true, errorMessage: "" });
  });
});
