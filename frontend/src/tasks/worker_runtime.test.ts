// The worker protocol end to end without a browser: the runner's channel
// (worker_channel.ts) against the frame's runtime (worker_runtime.js) running
// the frame document's scripts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../core/globals";
import { translate } from "../core/i18n";
import { FILE_RESULT_TEMPLATE, HostMethods, TaskRecord, TOOL_RESULT_TEMPLATE } from "./task_types";
import {
  apply_sync,
  MAIN_LOOK_INTERVAL_MS,
  NOT_FOUND_MESSAGE,
  open_worker_channel,
  window_link,
  WorkerChannel,
} from "./worker_channel";
import { FakeFrame, load_frame } from "./worker_frame_harness";
import { worker_document } from "./worker_document";

type Ending = { done: true } | { failed: string } | { not_found: true };

function make_record(task_type: string, methods: Partial<HostMethods> = {}): TaskRecord {
  return {
    task_id: "t1",
    task_type,
    function_name: "file.demo",
    the_function: {
      name: "file.demo",
      worker_file: "/p/worker.js",
      worker_utils_file: "/p/_utils/file.js",
      matches: { extensions: ["txt"] },
    },
    status: { running: false, result_read_times: 0, result_read: false },
    progress: {},
    start_time: "",
    action: { name: "main", parameters: { input_paths: ["/a"] } },
    result: structuredClone(task_type === "tool" ? TOOL_RESULT_TEMPLATE : FILE_RESULT_TEMPLATE),
    counter: { walk: { path_index: 0, path_total: 0 } },
    methods: {
      invoke: vi.fn(async (command: string) => ({ status: "ok", message: "", content: command })),
      get_language: () => "de",
      translate: (key: string) => key,
      progress: vi.fn(async () => {}),
      ...methods,
    },
  };
}

const channels: WorkerChannel[] = [];
afterEach(() => {
  for (const channel of channels.splice(0)) channel.close();
});

// Runs `code` (with `utils` before it) as a task of `record` and answers how it ended.
function run(
  record: TaskRecord,
  code: string,
  {
    utils = "",
    walk_read = async () => ({}),
    prepare = () => {},
  }: {
    utils?: string;
    walk_read?: (command: string, params: object) => Promise<unknown>;
    prepare?: (frame: FakeFrame) => void;
  } = {},
) {
  const frame = load_frame(worker_document(utils, code, "n0nce=="));
  prepare(frame);
  const ending = new Promise<Ending>((resolve) => {
    channels.push(
      open_worker_channel(window_link(frame.target as unknown as Window), record, {
        walk_read,
        on_not_found: () => resolve({ not_found: true }),
        on_done: () => resolve({ done: true }),
        on_failed: (text) => resolve({ failed: text }),
      }),
    );
  });
  return { frame, ending };
}

beforeEach(() => init_globals());

describe("finding main", () => {
  it("calls main with the worker arguments the scripts are written against", async () => {
    const record = make_record("file");
    const { ending } = run(
      record,
      `async function main(args) {
         args.task.result.output = {
           top: Object.keys(args), action: args.action, task: Object.keys(args.task),
           methods: Object.keys(args.task.methods), task_id: args.task.task_id, matches: args.task.matches,
           counter: args.task.counter, template: Object.keys(args.task.result),
           shared: typeof helper,
         };
       }`,
      { utils: "function helper() {}" },
    );
    expect(await ending).toEqual({ done: true });
    expect(record.result.output).toEqual({
      top: ["action", "task"],
      action: { name: "main", parameters: { input_paths: ["/a"] } },
      task: ["task_id", "methods", "counter", "result", "matches"],
      methods: ["invoke", "get_language", "translate", "progress", "walk_path"],
      task_id: "t1",
      matches: { extensions: ["txt"] },
      counter: { walk: { path_index: 0, path_total: 0 } },
      template: ["status", "message", "output", "path_results", "counter"],
      shared: "function",
    });
  });

  it("looks 21 times, 50 ms apart, then fails with the runner's message", async () => {
    let looks = 0;
    const count_looks = (frame: FakeFrame) =>
      Object.defineProperty(frame.window, "task_function_main", {
        get: () => {
          looks += 1;
          return undefined;
        },
      });
    const started = Date.now();
    const { ending } = run(make_record("file"), "const nothing = 1;", { prepare: count_looks });
    expect(await ending).toEqual({ not_found: true });
    expect(looks).toBe(21);
    expect(Date.now() - started).toBeGreaterThanOrEqual(20 * MAIN_LOOK_INTERVAL_MS - 5);
    expect(NOT_FOUND_MESSAGE).toBe("Handler function not found in worker code after max attempts");
  });

  it("finds a main that appears after the first looks", async () => {
    const record = make_record("file");
    const { ending } = run(record, "setTimeout(() => { window.task_function_main = async () => {}; }, 120);");
    expect(await ending).toEqual({ done: true });
  });

  it.each([
    ["a syntax error", "async function main( {"],
    ["a closing script tag in the text", "async function main() { const t = '</script>'; }"],
  ])(
    "%s leaves main unfound",
    async (_name, code) => {
      const { ending } = run(make_record("file"), code);
      expect(await ending).toEqual({ not_found: true });
    },
    5000,
  );
});

describe("ending", () => {
  it.each([
    ["a rejection", "async function main() { throw new Error('bad input'); }", "bad input"],
    ["a rejection with a text", "function main() { return Promise.reject('plain'); }", "plain"],
    ["a throw before returning", "function main() { throw new TypeError('early'); }", "early"],
    ["no promise", "function main() { return 7; }", "main did not return a promise"],
  ])("%s fails with its text", async (_name, code, text) => {
    const { ending } = run(make_record("file"), code);
    expect(await ending).toEqual({ failed: text });
  });

  it("the record holds what the script wrote when it ends", async () => {
    const record = make_record("file");
    const result = record.result;
    const { ending } = run(
      record,
      `async function main(args) {
         const r = args.task.result;
         r.path_results.push({ status: "ok", src_path: "/a", dest_paths: ["/b"], output: 3, message: "" });
         r.counter.file_ok += 1;
         r.dry_run = true;
         r.message = "all done";
         r.output = { fn: () => 1, n: 1 };
       }`,
    );
    expect(await ending).toEqual({ done: true });
    // The same object, changed in place; a value that cannot travel keeps its JSON form.
    expect(record.result).toBe(result);
    expect(record.result).toMatchObject({
      status: "ok",
      message: "all done",
      dry_run: true,
      output: { n: 1 },
      path_results: [{ status: "ok", src_path: "/a", dest_paths: ["/b"], output: 3, message: "" }],
    });
    expect(record.result.counter!.file_ok).toBe(1);
  });
});

describe("methods", () => {
  it("invoke goes the task's way and answers the CommandResult or the error as the back end gave it", async () => {
    const invoke = vi.fn(async (command: string, params?: object | null) => {
      if (command === "file.fail") throw "File not found: '/x'";
      if (command === "file.broken") throw new Error("Malformed answer");
      return { status: "ok", message: "", content: params };
    });
    const record = make_record("file", { invoke });
    const { ending } = run(
      record,
      `async function main(args) {
         const m = args.task.methods;
         const seen = [];
         seen.push((await m.invoke("file.echo", { a: 1, skip: () => 1 })).content);
         seen.push((await m.invoke("file.echo")).content === undefined);
         try { await m.invoke("file.fail", {}); } catch (e) { seen.push(typeof e, e); }
         try { await m.invoke("file.broken", {}); } catch (e) { seen.push(e instanceof Error, e.message); }
         try { await m.invoke("file.echo", { big: 1n }); } catch (e) { seen.push(e.name); }
         args.task.result.output = seen;
       }`,
    );
    expect(await ending).toEqual({ done: true });
    expect(record.result.output).toEqual([
      { a: 1 },
      true,
      "string",
      "File not found: '/x'",
      true,
      "Malformed answer",
      "TypeError",
    ]);
    expect(invoke.mock.calls.map((call) => call[0])).toEqual(["file.echo", "file.echo", "file.fail", "file.broken"]);
    expect(invoke.mock.calls[1]).toEqual(["file.echo", undefined]);
  });

  it("get_language and translate answer at once, as the interface's own translate with whole keys", async () => {
    window.app.config.ui = { lang: "fr" } as typeof window.app.config.ui;
    window.app.translation = {
      "a.b": "Hello {0} and {1}",
      a: { b: "nested" },
      obj: { x: 1 },
      empty: "",
      raw: { "only.raw": "From raw {0}" },
    } as unknown as typeof window.app.translation;
    const keys = [
      ["a.b", ["x", "y"]],
      ["a.b"],
      ["only.raw", [7]],
      ["missing.key"],
      ["obj"],
      ["empty"],
      [""],
      ["a.b", "not a list"],
    ];
    const record = make_record("file");
    const { ending } = run(
      record,
      `async function main(args) {
         const m = args.task.methods;
         const keys = ${JSON.stringify(keys)};
         args.task.result.output = { lang: m.get_language(), texts: keys.map((k) => m.translate(...k)) };
       }`,
    );
    expect(await ending).toEqual({ done: true });
    const want = keys.map(([key, args]) =>
      translate(key as string, args === undefined ? [] : (args as unknown[]), false),
    );
    expect(record.result.output).toEqual({ lang: "fr", texts: want });
    expect(want[0]).toBe("Hello x and y");
  });

  it("progress reaches the runner with the result so far", async () => {
    const seen: unknown[] = [];
    const record = make_record("file");
    record.methods.progress = vi.fn(async (value: number, message?: string) => {
      seen.push([value, message, record.result.path_results!.map((row) => row.src_path), record.result.counter!.file]);
    });
    const { ending } = run(
      record,
      `async function main(args) {
         const r = args.task.result;
         for (const p of ["/1", "/2", "/3"]) {
           r.path_results.push({ status: "ok", src_path: p, dest_paths: [], output: null, message: "" });
           r.counter.file += 1;
           await args.task.methods.progress(r.path_results.length * 10, "step " + p);
           await new Promise((go) => setTimeout(go, 20));
         }
         r.path_results.splice(0, 1);
       }`,
    );
    expect(await ending).toEqual({ done: true });
    expect(seen).toEqual([
      [10, "step /1", ["/1"], 1],
      [20, "step /2", ["/1", "/2"], 2],
      [30, "step /3", ["/1", "/2", "/3"], 3],
    ]);
    expect(record.result.path_results!.map((row) => row.src_path)).toEqual(["/2", "/3"]);
  });

  it("a burst of reports reaches the runner as its first and its last", async () => {
    const seen: unknown[] = [];
    const record = make_record("file");
    record.methods.progress = vi.fn(async (value: number, message?: string) => {
      seen.push([value, message, record.result.path_results!.length]);
    });
    const { ending } = run(
      record,
      `async function main(args) {
         const r = args.task.result;
         for (let i = 1; i <= 500; i++) {
           r.path_results.push({ status: "ok", src_path: "/" + i, dest_paths: [], output: null, message: "" });
           await args.task.methods.progress(i / 5, "file " + i);
         }
         await new Promise((go) => setTimeout(go, 40));
       }`,
    );
    expect(await ending).toEqual({ done: true });
    expect(seen.length).toBeLessThanOrEqual(4);
    expect(seen[0]).toEqual([0.2, "file 1", 1]);
    expect(seen.at(-1)).toEqual([100, "file 500", 500]);
    expect(record.result.path_results).toHaveLength(500);
  });

  it("at the end every row arrives again, in parts, with the changes made after it was sent", async () => {
    const record = make_record("file");
    const { ending } = run(
      record,
      `async function main(args) {
         const r = args.task.result;
         for (let i = 0; i < 2500; i++) {
           r.path_results.push({ status: "ok", src_path: "/" + i, dest_paths: [], output: null, message: "" });
           if (i === 10) await args.task.methods.progress(1, "");
         }
         r.path_results[3].message = "changed after it was sent";
       }`,
    );
    expect(await ending).toEqual({ done: true });
    const rows = record.result.path_results!;
    expect(rows).toHaveLength(2500);
    expect(rows.every((row, i) => row.src_path === "/" + i)).toBe(true);
    expect(rows[3].message).toBe("changed after it was sent");
  });

  it("a report held back when the script ends still reaches the runner", async () => {
    const seen: unknown[] = [];
    const record = make_record("file");
    record.methods.progress = vi.fn(async (value: number) => {
      seen.push(value);
    });
    const { ending } = run(
      record,
      `async function main(args) {
         await args.task.methods.progress(50, "half");
         await args.task.methods.progress(100, "");
       }`,
    );
    expect(await ending).toEqual({ done: true });
    expect(seen).toEqual([50, 100]);
  });

  it("a tool task invokes through its own route", async () => {
    const invoke = vi.fn(async () => ({ status: "ok", message: "", content: "tar (GNU tar) 1.34" }));
    const record = make_record("tool", { invoke });
    const { ending } = run(
      record,
      `async function main(args) { args.task.result.output = { version: (await args.task.methods.invoke("tool.exe.tar", { arguments: ["--version"] })).content }; }`,
    );
    expect(await ending).toEqual({ done: true });
    expect(invoke).toHaveBeenCalledWith("tool.exe.tar", { arguments: ["--version"] });
    expect(record.result).toEqual({ status: "ok", message: "", output: { version: "tar (GNU tar) 1.34" } });
  });
});

describe("the runner trusts nothing the frame sends", () => {
  // The test stands in the frame's place.
  function raw_channel(record: TaskRecord, walk_read = vi.fn(async () => ({}))) {
    const replies: unknown[] = [];
    let from_frame: ((message: unknown) => void) | undefined;
    const link = {
      send: (message: unknown) => {
        if ((message as { type?: unknown }).type !== "bw-task-start") replies.push(structuredClone(message));
      },
      listen: (on: (message: unknown) => void) => {
        from_frame = on;
        return () => (from_frame = undefined);
      },
    };
    const ended: string[] = [];
    channels.push(
      open_worker_channel(link, record, {
        walk_read,
        on_not_found: () => ended.push("not_found"),
        on_done: () => ended.push("done"),
        on_failed: (text) => ended.push("failed: " + text),
      }),
    );
    const send = async (message: unknown) => {
      from_frame?.(structuredClone(message));
      await new Promise((r) => setTimeout(r, 20));
    };
    return { send, replies, ended, walk_read, close: () => (from_frame = undefined) };
  }

  it("reads only the messages whose source is its frame's window", () => {
    const frame = { postMessage: vi.fn() };
    const ended: string[] = [];
    channels.push(
      open_worker_channel(window_link(frame as unknown as Window), make_record("file"), {
        walk_read: async () => ({}),
        on_not_found: () => ended.push("not_found"),
        on_done: () => ended.push("done"),
        on_failed: (text) => ended.push("failed: " + text),
      }),
    );
    expect(frame.postMessage).toHaveBeenCalledWith(
      expect.objectContaining({ type: "bw-task-start", task_id: "t1" }),
      "*",
    );
    const done = { type: "done", sync: null };
    window.dispatchEvent(
      new MessageEvent("message", { data: done, source: { postMessage() {} } as unknown as Window }),
    );
    window.dispatchEvent(new MessageEvent("message", { data: done }));
    expect(ended).toEqual([]);
    window.dispatchEvent(new MessageEvent("message", { data: done, source: frame as unknown as Window }));
    expect(ended).toEqual(["done"]);
  });

  it("serves only the walk's two reads on the walk route, and only well-formed calls", async () => {
    const record = make_record("file");
    const channel = raw_channel(record);
    await channel.send({ type: "walk", id: 1, command: "shell.cat", params: '{"args":["/etc/passwd"]}' });
    await channel.send({ type: "walk", id: 2, command: "path.read", params: '{"path":"/a","list_sub_paths":true}' });
    await channel.send({ type: "rows", from: -1, rows: [{ status: "ok" }] });
    await channel.send({ type: "rows", from: 0, rows: "not a list" });
    expect(record.result.path_results).toEqual([]);
    await channel.send({ type: "invoke", id: 3, command: 42 });
    await channel.send({ type: "invoke", id: 4, command: "file.hash", params: "{not json" });
    await channel.send({ type: "invoke", id: "5", command: "file.hash" });
    await channel.send({ type: "other", id: 6 });
    expect(channel.replies).toEqual([
      { type: "reply", id: 1, ok: false, error: "Command shell.cat is not a read of walk_path", error_is_text: true },
      { type: "reply", id: 2, ok: true, value: {} },
      { type: "reply", id: 3, ok: false, error: "Malformed call", error_is_text: true },
      { type: "reply", id: 4, ok: false, error: "Malformed call", error_is_text: true },
    ]);
    expect(channel.walk_read).toHaveBeenCalledTimes(1);
    expect(channel.walk_read).toHaveBeenCalledWith("path.read", { path: "/a", list_sub_paths: true });
    expect(record.methods.invoke).not.toHaveBeenCalled();
    channel.close();
  });

  it("a frame that never answers fails as one without main", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const channel = raw_channel(make_record("file"));
      vi.advanceTimersByTime(1999);
      expect(channel.ended).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(channel.ended).toEqual(["not_found"]);
      channel.close();
    } finally {
      vi.useRealTimers();
    }
  });

  it("ends once, and answers nothing after the end", async () => {
    const record = make_record("file");
    const channel = raw_channel(record);
    await channel.send({ type: "done", sync: null });
    await channel.send({ type: "failed", error: "again" });
    await channel.send({ type: "invoke", id: 1, command: "file.hash", params: "{}" });
    expect(channel.ended).toEqual(["done"]);
    expect(channel.replies).toEqual([]);
    channel.close();
  });

  it("a start message from anyone but the runner is ignored", async () => {
    const record = make_record("file");
    const { frame, ending } = run(record, "async function main(args) { args.task.result.output = args.task.task_id; }");
    // The runner's own start has already reached the frame; a second one,
    // from another window or the runner again, changes nothing.
    await new Promise((r) => setTimeout(r, 0));
    frame.deliver({ source: {}, data: { type: "bw-task-start", task_id: "evil" } });
    frame.deliver({ source: frame.runner, data: { type: "bw-task-start", task_id: "evil" } });
    expect(await ending).toEqual({ done: true });
    expect(record.result.output).toBe("t1");
  });

  it("synced fields never reach a prototype", () => {
    const record = make_record("file");
    const sync = JSON.parse(
      '{"counter":{"walk":{"path_index":1,"path_total":2}},"result":{"__proto__":{"polluted":true},"status":"ok"},"rows_from":0,"rows":[]}',
    );
    apply_sync(record, sync);
    expect(Object.getPrototypeOf(record.result)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(record.counter.walk).toEqual({ path_index: 1, path_total: 2 });
    expect(record.result).toEqual({ status: "ok", path_results: [] });
  });
});

// ---- walk_path, as the script calls it ----

// A tiny file tree: folders list their entries, links name their target.
type Node = { dir?: string[]; file?: true; link?: string };

function fake_reads(tree: Record<string, Node>, failing: string[] = []) {
  const calls: string[] = [];
  const real = (path: string): string => {
    for (const [name, node] of Object.entries(tree)) {
      if (node.link === undefined || !node.link.startsWith("/")) continue;
      if (path === name || path.startsWith(name + "/")) return real(node.link + path.slice(name.length));
    }
    return path;
  };
  const resolve = (path: string): Node | undefined => {
    const node = tree[path];
    if (node?.link !== undefined) return tree[node.link];
    return tree[real(path)];
  };
  const walk_read = async (command: string, params: any) => {
    if (command === "path.read") {
      calls.push(params.path);
      if (failing.includes(params.path)) throw "Permission denied";
      const node = resolve(params.path);
      // Links are walked by their own names, as the system lists them.
      const target = tree[params.path]?.link;
      const subs = node?.dir?.map((entry) => (target ? params.path + entry.slice(target.length) : entry));
      return {
        status: "ok",
        content: { is_exists: !!node, is_dir: !!node?.dir, is_file: !!node?.file, sub_paths: subs ?? [] },
      };
    }
    const node = tree[params.input_file];
    if (node?.link !== undefined) return { content: { PathType: "SYMLINK", LinkTarget: node.link } };
    return { content: { PathType: node?.dir ? "DIR" : "FILE" } };
  };
  return { walk_read, calls };
}

const TREE: Record<string, Node> = {
  "/d": { dir: ["/d/a.txt", "/d/sub", "/d/b.txt"] },
  "/d/a.txt": { file: true },
  "/d/b.txt": { file: true },
  "/d/sub": { dir: [] },
  "/x.txt": { file: true },
  "/d2": { dir: ["/d2/inner", "/d2/c.txt"] },
  "/d2/inner": { dir: ["/d2/inner/deep.txt"] },
  "/d2/inner/deep.txt": { file: true },
  "/d2/c.txt": { file: true },
};

// Runs `body` as the script's main (with `walk(paths, depth, fn)` bound to
// its task and `seen` collecting what fn got); answers the record and the reads.
async function walk_script(body: string, tree: Record<string, Node> = TREE, failing: string[] = []) {
  const record = make_record("file");
  const reads = fake_reads(tree, failing);
  const { ending } = run(
    record,
    `async function main(args) {
       const task = args.task;
       const seen = [];
       const walk = (paths, depth, fn) => task.methods.walk_path(task.task_id, paths, depth, fn);
       const collect = async (p) => { seen.push(p); };
       const errors = [];
       ${body}
       task.result.output = { seen, errors };
     }`,
    { walk_read: reads.walk_read },
  );
  const end = await ending;
  return { end, record, calls: reads.calls, output: record.result.output as { seen: unknown[]; errors: string[] } };
}

describe("walk_path", () => {
  it("checks its arguments in order", async () => {
    const { output } = await walk_script(`
      for (const call of [() => task.methods.walk_path("", [], 1, 3), () => walk([], 1, collect), () => walk("/d", 1, collect),
                          () => walk(["/d"], 1, "fn"), () => task.methods.walk_path("other-task", ["/d"], 1, collect)]) {
        try { await call(); } catch (e) { errors.push(e.message); }
      }`);
    expect(output.errors).toEqual([
      "Missing task id for walk_path",
      "Missing input paths for walk_path",
      "Missing input paths for walk_path",
      "Missing process function for walk_path",
      "No task other-task for walk_path",
    ]);
  });

  it("depth 0 hands the whole list once and reads nothing", async () => {
    const { output, calls, record } = await walk_script(
      `errors.push(await walk(["/d", "/x.txt"], 0, (paths) => { seen.push(paths); return "done"; }));`,
    );
    expect(output).toEqual({ seen: [["/d", "/x.txt"]], errors: ["done"] });
    expect(calls).toEqual([]);
    expect(record.counter.walk).toEqual({ path_index: 0, path_total: 0 });
  });

  it("depth 1 passes the paths in natural order, counts once and ends with the first rejection", async () => {
    const { output, calls, record } = await walk_script(`
      await walk(["/d", "/x.txt", "/missing"], 1, collect);
      try { await walk(["/d", "/x.txt", "/d2"], 1, async (p) => { seen.push(p); if (p === "/x.txt") throw new Error("no"); }); }
      catch (e) { errors.push(e.message); }`);
    expect(output).toEqual({ seen: ["/d", "/missing", "/x.txt", "/d", "/d2", "/x.txt"], errors: ["no"] });
    expect(calls).toEqual([]);
    expect(record.counter.walk).toEqual({ path_index: 2, path_total: 3 });
  });

  it.each([["-1"], ["-7"], ["undefined"]])("depth %s walks every level", async (depth) => {
    const { output, record } = await walk_script(`await walk(["/d"], ${depth}, collect);`);
    expect(output.seen).toEqual(["/d/a.txt", "/d/b.txt"]);
    expect(record.counter.walk).toEqual({ path_index: 4, path_total: 4 });
    expect(record.result.path_results).toEqual([]);
  });

  it("depth 2 takes files directly inside input folders; the script reads the counters as the walk moves", async () => {
    const { output, record } = await walk_script(
      `await walk(["/x.txt", "/d2"], 2, async (p) => { seen.push([p, task.counter.walk.path_index, task.counter.walk.path_total]); });`,
    );
    expect(output.seen).toEqual([
      ["/d2/c.txt", 2, 4],
      ["/x.txt", 5, 5],
    ]);
    expect(record.counter.walk).toEqual({ path_index: 5, path_total: 5 });
  });

  it("a second walk sets the total afresh and goes on counting the index", async () => {
    const { record } = await walk_script(`await walk(["/d"], -1, collect); await walk(["/x.txt"], -1, collect);`);
    expect(record.counter.walk).toEqual({ path_index: 5, path_total: 1 });
  });

  it("takes the paths and each folder's entries in natural order", async () => {
    const tree: Record<string, Node> = {
      "/p": { dir: ["/p/photo-10.jpg", "/p/sub-2", "/p/photo-2.jpg", "/p/sub-10"] },
      "/p/photo-10.jpg": { file: true },
      "/p/photo-2.jpg": { file: true },
      "/p/sub-2": { dir: ["/p/sub-2/b.txt", "/p/sub-2/a.txt"] },
      "/p/sub-2/a.txt": { file: true },
      "/p/sub-2/b.txt": { file: true },
      "/p/sub-10": { dir: [] },
      "/q-1.txt": { file: true },
      "/q-01.txt": { file: true },
    };
    const { output } = await walk_script(`await walk(["/q-1.txt", "/p", "/q-01.txt"], -1, collect);`, tree);
    expect(output.seen).toEqual([
      "/p/photo-2.jpg",
      "/p/photo-10.jpg",
      "/p/sub-2/a.txt",
      "/p/sub-2/b.txt",
      "/q-01.txt",
      "/q-1.txt",
    ]);
  });

  it("records a missing path and still handles the others", async () => {
    const { output, record } = await walk_script(`await walk(["/gone", "/x.txt"], -1, collect);`);
    expect(output.seen).toEqual(["/x.txt"]);
    expect(record.result.counter!.path_not_exist).toBe(1);
    expect(record.result.path_results).toEqual([
      { status: "ignored", src_path: "/gone", dest_paths: [], output: null, message: "Path does not exist" },
    ]);
  });

  it("a failed read or a rejected fn gives one error row for its root and the walk goes on", async () => {
    const failed_read = await walk_script(`await walk(["/d", "/d2", "/x.txt"], -1, collect);`, TREE, ["/d2/inner"]);
    expect(failed_read.output.seen).toEqual(["/d/a.txt", "/d/b.txt", "/d2/c.txt", "/x.txt"]);
    expect(failed_read.record.result.counter!.file_error).toBe(1);
    expect(failed_read.record.result.path_results).toEqual([
      { status: "error", src_path: "/d2", dest_paths: [], output: null, message: "Permission denied" },
    ]);
    const rejected = await walk_script(
      `await walk(["/d", "/d2"], -1, async (p) => { seen.push(p); if (p === "/d2/inner/deep.txt") throw new Error("cannot convert"); });`,
    );
    expect(rejected.output.seen).toEqual(["/d/a.txt", "/d/b.txt", "/d2/c.txt", "/d2/inner/deep.txt"]);
    expect(rejected.record.result.path_results![0]).toMatchObject({
      status: "error",
      src_path: "/d2",
      message: "cannot convert",
    });
  });

  it("does not follow a folder link back into its own folder, and enters one that leads elsewhere", async () => {
    const tree: Record<string, Node> = {
      "/loop": { dir: ["/loop/f.txt", "/loop/again"] },
      "/loop/f.txt": { file: true },
      "/loop/again": { link: "/loop" },
      "/rel": { dir: ["/rel/g.txt", "/rel/up"] },
      "/rel/g.txt": { file: true },
      "/rel/up": { link: ".." },
      "/a": { dir: ["/a/to_b"] },
      "/a/to_b": { link: "/b" },
      "/b": { dir: ["/b/f.txt"] },
      "/b/f.txt": { file: true },
    };
    const { output } = await walk_script(`await walk(["/loop", "/rel", "/a"], -1, collect);`, tree);
    expect(output.seen).toEqual(["/a/to_b/f.txt", "/loop/f.txt", "/rel/g.txt"]);
  });
});
