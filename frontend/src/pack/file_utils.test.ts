// The shared script of the shipped file functions, loaded as the worker frame
// loads it: as a classic script whose functions become globals.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { FILE_RESULT_TEMPLATE, type TaskResult } from "../tasks/task_types";

const SCRIPT = readFileSync(resolve(__dirname, "../../../resources/functions/_utils/file.js"), "utf8");
const NAMES = [
  "tr",
  "base_name",
  "parent_dir",
  "split_name",
  "numbered_name",
  "free_path",
  "output_path_for",
  "chosen_folder",
  "for_each_path",
  "for_each_picture",
  "list_files",
  "format_bytes",
  "replace_pairs",
  "parse_replacement_table",
  "checksum_line",
  "date_stem",
  "is_plain_name",
  "require_tool",
  "add_path_result",
] as const;
type Helpers = Record<(typeof NAMES)[number], (...args: any[]) => any>;
const U = new Function(`${SCRIPT}\nreturn { ${NAMES.join(", ")} };`)() as Helpers;

interface Answer {
  status: string;
  message?: string;
  content?: unknown;
}

// A task whose back end is a table of command handlers.
function fakeTask(handlers: Record<string, (params: any) => unknown>, texts: Record<string, string> = {}) {
  const calls: [string, any][] = [];
  const progress: [number, string][] = [];
  const task = {
    task_id: "t1",
    counter: { walk: { path_index: 0, path_total: 0 } },
    result: { ...(structuredClone(FILE_RESULT_TEMPLATE) as Required<TaskResult>), path_results: [] as any[] },
    methods: {
      invoke: async (command: string, params: any): Promise<Answer> => {
        calls.push([command, params]);
        const handler = handlers[command];
        if (!handler) throw `Unknown command: ${command}`;
        const value = handler(params);
        return value && typeof value === "object" && "status" in (value as object)
          ? (value as Answer)
          : { status: "ok", content: value };
      },
      translate: (key: string, args: unknown[] = []) =>
        (texts[key] ?? key).replace(/\{(\d+)\}/g, (whole, i) =>
          Number(i) < args.length ? String(args[Number(i)]) : whole,
        ),
      progress: async (value: number, message: string) => {
        progress.push([value, message]);
      },
      // Depth 1 as the runtime does it: each input path in turn.
      walk_path: async (_id: string, paths: string[], _depth: number, fn: (p: string) => Promise<void>) => {
        task.counter.walk.path_total = paths.length;
        for (const path of paths) await fn(path);
      },
    },
  };
  return { task, calls, progress };
}

describe("names and paths", () => {
  it.each([
    ["photo.jpg", "photo", "jpg"],
    ["archive.tar.gz", "archive.tar", "gz"],
    [".bashrc", ".bashrc", ""],
    ["README", "README", ""],
    ["trailing.", "trailing.", ""],
  ])("split_name(%j)", (name, stem, ext) => {
    expect(U.split_name(name)).toEqual({ stem, ext });
  });

  it("numbers a name the way the back end's make_unused_path does", () => {
    expect([0, 1, 2].map((n) => U.numbered_name("a.txt", n))).toEqual(["a.txt", "a-1.txt", "a-2.txt"]);
    expect(U.numbered_name("album", 3)).toBe("album-3");
  });

  it("reads base names and parent folders", () => {
    expect(U.base_name("/a/b/c.txt")).toBe("c.txt");
    expect(U.base_name("/a/b/")).toBe("b");
    expect(U.parent_dir("/a/b/c.txt")).toBe("/a/b");
    expect(U.parent_dir("/c.txt")).toBe("/");
  });

  it("uses the chosen folder only when the form chose a folder", () => {
    expect(U.chosen_folder({ save_place: "folder", output_dir: "/out" })).toBe("/out");
    expect(U.chosen_folder({ save_place: "beside", output_dir: "/out" })).toBe("");
    expect(U.chosen_folder({ output_dir: "/out" })).toBe("");
  });

  it("is_plain_name refuses separators and dot names", () => {
    expect(["a.txt", "b"].map(U.is_plain_name)).toEqual([true, true]);
    expect(["", ".", "..", "a/b", "x\0"].map(U.is_plain_name)).toEqual([false, false, false, false, false]);
  });
});

describe("free_path", () => {
  it("skips names on disk and names promised earlier in the same run", async () => {
    const on_disk = new Set(["/d/a.png", "/d/a-1.png"]);
    const { task } = fakeTask({ "path.exists": (p) => on_disk.has(p.path) });
    const reserved = new Set<string>();
    expect(await U.free_path(task, "/d/a.png", reserved)).toBe("/d/a-2.png");
    expect(await U.free_path(task, "/d/a.png", reserved)).toBe("/d/a-3.png");
    expect(await U.free_path(task, "/d/b.png", reserved)).toBe("/d/b.png");
    expect([...reserved]).toEqual(["/d/a-2.png", "/d/a-3.png", "/d/b.png"]);
  });

  it("output_path_for changes the extension and goes into the folder given", async () => {
    const { task } = fakeTask({ "path.exists": (p) => p.path === "/out/pic.png" });
    expect(await U.output_path_for(task, "/out", "/in/pic.jpeg", "png", null)).toBe("/out/pic-1.png");
    expect(await U.output_path_for(task, "", "/in/pic.jpeg", "svg", null)).toBe("/in/pic.svg");
  });
});

describe("for_each_path", () => {
  it("names each file before handling it, and one failure does not stop the others", async () => {
    const { task, progress } = fakeTask({});
    const seen: string[] = [];
    await U.for_each_path(
      { task, action: { parameters: { input_paths: ["/d/a.txt", "/d/b.txt", "/d/c.txt"] } } },
      1,
      async (path: string) => {
        seen.push(`${progress[progress.length - 1][1]} -> ${path}`);
        if (path.endsWith("b.txt")) throw new Error("b is broken");
        U.add_path_result(task, "ok", path, [], null, "");
      },
    );
    expect(seen).toEqual([
      "0 of 3 done: a.txt -> /d/a.txt",
      "1 of 3 done: b.txt -> /d/b.txt",
      "2 of 3 done: c.txt -> /d/c.txt",
    ]);
    expect(progress).toEqual([
      [0, "0 of 3 done: a.txt"],
      [33, "1 of 3 done: b.txt"],
      [67, "2 of 3 done: c.txt"],
      [100, ""],
    ]);
    expect(task.result.path_results.map((r: any) => [r.status, r.src_path, r.message])).toEqual([
      ["ok", "/d/a.txt", ""],
      ["error", "/d/b.txt", "b is broken"],
      ["ok", "/d/c.txt", ""],
    ]);
    expect(task.result.counter.file_ok).toBe(2);
  });

  it("while files run at once, counts those done and names the earliest still running", async () => {
    const { task, progress } = fakeTask({}, { "{0} of {1} done: {2}": "{0} von {1} fertig: {2}" });
    let finish_a = () => {};
    const a_running = new Promise<void>((resolve) => (finish_a = resolve));
    const run = U.for_each_path(
      { task, action: { parameters: { input_paths: ["/d/a.bin", "/d/b.bin"] } } },
      1,
      async (path: string, file_task: any) => {
        if (path.endsWith("a.bin")) await a_running;
        U.add_path_result(file_task, "ok", path, [], null, "");
      },
    );
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(progress).toEqual([
      [0, "0 von 2 fertig: a.bin"],
      [0, "0 von 2 fertig: a.bin"],
      [50, "1 von 2 fertig: a.bin"],
    ]);
    finish_a();
    await run;
    expect(progress.at(-1)).toEqual([100, ""]);
  });

  it("runs independent files several at once and keeps their rows in path order", async () => {
    const { task, progress } = fakeTask({});
    const paths = Array.from({ length: 40 }, (_, i) => `/d/${i}.txt`);
    // The walk itself adds a row for a path that does not exist, between files.
    task.methods.walk_path = async (_id, list, _depth, fn) => {
      task.counter.walk.path_total = list.length;
      for (const path of list) {
        if (path === "/d/20.txt") {
          task.result.path_results.push({
            status: "ignored",
            src_path: "/gone",
            dest_paths: [],
            output: null,
            message: "Path does not exist",
          });
          continue;
        }
        await fn(path);
      }
    };
    let running = 0;
    let most = 0;
    await U.for_each_path(
      { task, action: { parameters: { input_paths: paths } } },
      1,
      async (path: string, file_task: any) => {
        running += 1;
        most = Math.max(most, running);
        const n = Number(path.slice(3, -4));
        // Later files finish first.
        await new Promise((resolve) => setTimeout(resolve, (40 - n) % 9));
        running -= 1;
        file_task.result.counter.file += 1;
        if (n === 7) throw new Error("seven is broken");
        U.add_path_result(file_task, "ok", path, [], n, "");
      },
    );
    const order = paths.filter((p) => p !== "/d/20.txt");
    order.splice(20, 0, "/gone");
    expect(task.result.path_results.map((r: any) => r.src_path)).toEqual(order);
    expect(task.result.path_results[7]).toMatchObject({ status: "error", message: "seven is broken" });
    expect(most).toBeGreaterThan(1);
    expect(most).toBeLessThanOrEqual(8);
    expect(task.result.counter).toMatchObject({ file: 39, file_ok: 38, file_error: 1 });
    expect(progress.at(-1)).toEqual([100, ""]);
  });
});

describe("for_each_picture", () => {
  it("converts pictures into free names beside them and marks other files", async () => {
    const taken = new Set(["/d/a.svg"]);
    const { task } = fakeTask({ "path.exists": (p: any) => taken.has(p.path) });
    const made: [string, string][] = [];
    const args = { task, action: { parameters: { input_paths: ["/d/a.PNG", "/d/notes.txt", "/d/b.jpg"] } } };
    await U.for_each_picture(args, "svg", async (path: string, output: string) => {
      made.push([path, output]);
      return { status: "ok", content: output };
    });
    expect(made).toEqual([
      ["/d/a.PNG", "/d/a-1.svg"],
      ["/d/b.jpg", "/d/b.svg"],
    ]);
    expect(task.result.path_results.map((r: any) => [r.status, r.src_path, r.message])).toEqual([
      ["ok", "/d/a.PNG", ""],
      ["ignored", "/d/notes.txt", "Not a picture"],
      ["ok", "/d/b.jpg", ""],
    ]);
    expect(task.result.counter.file).toBe(3);
  });
});

describe("list_files", () => {
  it("walks a folder depth first in name order and does not enter linked folders", async () => {
    const tree: Record<string, string[] | "file"> = {
      "/r": ["/r/b", "/r/a.txt", "/r/link"],
      "/r/b": ["/r/b/c.tmp"],
      "/r/b/c.tmp": "file",
      "/r/a.txt": "file",
      "/r/link": ["/r/link/inside.tmp"],
    };
    const { task } = fakeTask({
      "path.read": (p) => {
        const node = tree[p.path];
        if (!node) return { is_exists: false };
        return node === "file"
          ? { is_exists: true, is_file: true }
          : { is_exists: true, is_dir: true, sub_paths: node };
      },
      "file.info.basic": (p) => ({ PathType: p.path === "/r/link" ? "SYMLINK" : "DIR" }),
    });
    expect(await U.list_files(task, "/r")).toEqual(["/r/a.txt", "/r/b/c.tmp"]);
    expect(await U.list_files(task, "/r/a.txt")).toEqual(["/r/a.txt"]);
  });
});

describe("replace_pairs", () => {
  it.each([
    ["one text, every occurrence", "banana", [["an", "AN"]], "bANANa", 2],
    [
      "a table swaps two words in one pass",
      "cat and dog",
      [
        ["cat", "dog"],
        ["dog", "cat"],
      ],
      "dog and cat",
      2,
    ],
    [
      "the longest key at a place wins",
      "abc ab",
      [
        ["ab", "1"],
        ["abc", "2"],
      ],
      "2 1",
      2,
    ],
    ["replaced text is not searched again", "aaa", [["a", "aa"]], "aaaaaa", 3],
    ["empty keys are ignored", "abc", [["", "x"]], "abc", 0],
    ["no match leaves the text", "abc", [["z", "y"]], "abc", 0],
  ])("%s", (_name, text, pairs, want, count) => {
    expect(U.replace_pairs(text, pairs)).toEqual({ text: want, count });
  });
});

describe("parse_replacement_table", () => {
  it("reads tab-separated and CSV lines, skipping empty ones", () => {
    const table = 'colour\tcolor\r\n\n"a, b",c\n"say ""hi""",hello\nx,\n\uFEFFnot first\tline\n';
    expect(U.parse_replacement_table(table)).toEqual({
      pairs: [
        ["colour", "color"],
        ["a, b", "c"],
        ['say "hi"', "hello"],
        ["x", ""],
        ["\uFEFFnot first", "line"],
      ],
    });
    expect(U.parse_replacement_table("\uFEFFa\tb\n").pairs).toEqual([["a", "b"]]);
  });

  it.each([
    ["lonely\n", 1],
    ["a,b\nthree,fields,here\n", 2],
    ['"open,b\n', 1],
    ["\tno key\n", 1],
  ])("names the bad line of %j", (table, line) => {
    expect(U.parse_replacement_table(table)).toEqual({ error_line: line });
  });
});

describe("small formats", () => {
  it("writes checksum lines as sha256sum does", () => {
    expect(U.checksum_line("ab12", "a file.txt")).toBe("ab12  a file.txt");
    expect(U.checksum_line("ab12", "back\\slash\nnl")).toBe("\\ab12  back\\\\slash\\nnl");
  });

  it("formats sizes like the interface", () => {
    expect([0, 999, 1500, 2_500_000].map(U.format_bytes)).toEqual(["0 B", "999 B", "1.5 KB", "2.5 MB"]);
    const in_language = (lang: string) => ({ methods: { get_language: () => lang } });
    expect(U.format_bytes(114_900, in_language("de"))).toBe("114,9 KB");
    expect(U.format_bytes(2_000_000, in_language("de"))).toBe("2 MB");
    expect(U.format_bytes(114_900, in_language("en"))).toBe("114.9 KB");
    expect(U.format_bytes(114_900, in_language("not a language"))).toBe("114.9 KB");
  });

  it("builds a file stem from the parts of a date", () => {
    const parts = {
      "{year}": "2024",
      "{month}": "3",
      "{day}": "07",
      "{hour}": "9",
      "{minute}": "05",
      "{second}": "03",
    };
    expect(U.date_stem(parts)).toBe("2024-03-07_09-05-03");
  });

  it("translates through the task and fills the values without a language pack", () => {
    const { task } = fakeTask({}, { "Parts: {0}": "Teile: {0}" });
    expect(U.tr(task, "Parts: {0}", [3])).toBe("Teile: 3");
    expect(U.tr({ methods: { translate: () => "" } }, "Parts: {0}", [3])).toBe("Parts: 3");
  });
});

describe("require_tool", () => {
  it("fails once with the translated message when the tool is missing", async () => {
    const missing = fakeTask({}, { "Tool missing": "Werkzeug fehlt" });
    await expect(U.require_tool(missing.task, "tool.exe.x", ["-v"], "Tool missing")).rejects.toThrow("Werkzeug fehlt");
    const present = fakeTask({ "tool.exe.x": () => "1.0" });
    await expect(U.require_tool(present.task, "tool.exe.x", ["-v"], "Tool missing")).resolves.toBeUndefined();
    expect(present.calls).toEqual([["tool.exe.x", { arguments: ["-v"] }]]);
  });
});
