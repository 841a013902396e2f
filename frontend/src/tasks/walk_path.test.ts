import { describe, expect, it } from "vitest";
import { FILE_RESULT_TEMPLATE, TaskRecord } from "./task_types";
import { normalise_path, walk_path } from "./walk_path";

// A tiny file tree: folders list their entries, links name their target.
type Node = { dir?: string[]; file?: true; link?: string };

function fake(tree: Record<string, Node>, failing: string[] = []) {
  const calls: string[] = [];
  const record = {
    task_id: "t1",
    counter: { walk: { path_index: 0, path_total: 0 } },
    result: structuredClone(FILE_RESULT_TEMPLATE),
  } as unknown as TaskRecord;
  // Follows links in any component of the path, as the system would.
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
  const invoke = async (command: string, params: any) => {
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
    if (command === "file.info.basic") {
      const node = tree[params.input_file];
      if (node?.link !== undefined) return { content: { PathType: "SYMLINK", LinkTarget: node.link } };
      return { content: { PathType: node?.dir ? "DIR" : "FILE" } };
    }
    throw `Unknown command: ${command}`;
  };
  const deps = { invoke, record: (id: string) => (id === "t1" ? record : undefined) };
  return { deps, record, calls };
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

describe("walk_path", () => {
  it("checks its arguments in order", async () => {
    const { deps } = fake(TREE);
    const fn = async () => {};
    await expect(walk_path(deps, "", [], 1, 3)).rejects.toThrow("Missing task id for walk_path");
    await expect(walk_path(deps, "t1", [], 1, fn)).rejects.toThrow("Missing input paths for walk_path");
    await expect(walk_path(deps, "t1", "/d", 1, fn)).rejects.toThrow("Missing input paths for walk_path");
    await expect(walk_path(deps, "t1", ["/d"], 1, "fn")).rejects.toThrow("Missing process function for walk_path");
  });

  it("depth 0 hands the whole list once and reads nothing", async () => {
    const { deps, record, calls } = fake(TREE);
    const seen: unknown[] = [];
    const answer = await walk_path(deps, "t1", ["/d", "/x.txt"], 0, (paths: unknown) => {
      seen.push(paths);
      return "done";
    });
    expect(answer).toBe("done");
    expect(seen).toEqual([["/d", "/x.txt"]]);
    expect(calls).toEqual([]);
    expect(record.counter.walk).toEqual({ path_index: 0, path_total: 0 });
  });

  it("depth 1 passes the paths as they are and counts once", async () => {
    const { deps, record, calls } = fake(TREE);
    const seen: unknown[] = [];
    await walk_path(deps, "t1", ["/d", "/x.txt", "/missing"], 1, async (path: unknown) => void seen.push(path));
    expect(seen).toEqual(["/d", "/x.txt", "/missing"]);
    expect(calls).toEqual([]);
    expect(record.counter.walk).toEqual({ path_index: 1, path_total: 3 });
  });

  it("depth 1 ends with the first rejection", async () => {
    const { deps } = fake(TREE);
    const seen: unknown[] = [];
    const fn = async (path: unknown) => {
      seen.push(path);
      if (path === "/x.txt") throw new Error("no");
    };
    await expect(walk_path(deps, "t1", ["/d", "/x.txt", "/d2"], 1, fn)).rejects.toThrow("no");
    expect(seen).toEqual(["/d", "/x.txt"]);
  });

  it.each([[-1], [-7], [undefined]])("depth %s walks every level", async (depth) => {
    const { deps, record } = fake(TREE);
    const seen: unknown[] = [];
    await walk_path(deps, "t1", ["/d"], depth as number | undefined, async (path: unknown) => void seen.push(path));
    expect(seen).toEqual(["/d/a.txt", "/d/b.txt"]);
    expect(record.counter.walk).toEqual({ path_index: 4, path_total: 4 });
    expect(record.result.path_results).toEqual([]);
  });

  it("depth 2 takes files directly inside input folders and does not enter deeper ones", async () => {
    const { deps, record } = fake(TREE);
    const seen: unknown[] = [];
    await walk_path(deps, "t1", ["/x.txt", "/d2"], 2, async (path: unknown) => void seen.push(path));
    expect(seen).toEqual(["/x.txt", "/d2/c.txt"]);
    // /x.txt, /d2, /d2/inner (read and listed), /d2/inner/deep.txt (counted, not read), /d2/c.txt
    expect(record.counter.walk).toEqual({ path_index: 5, path_total: 5 });
  });

  it("a second walk sets the total afresh and goes on counting the index", async () => {
    const { deps, record } = fake(TREE);
    await walk_path(deps, "t1", ["/d"], -1, async () => {});
    await walk_path(deps, "t1", ["/x.txt"], -1, async () => {});
    expect(record.counter.walk).toEqual({ path_index: 5, path_total: 1 });
  });

  it("records a missing path and still handles the others", async () => {
    const { deps, record } = fake(TREE);
    const seen: unknown[] = [];
    await walk_path(deps, "t1", ["/gone", "/x.txt"], -1, async (path: unknown) => void seen.push(path));
    expect(seen).toEqual(["/x.txt"]);
    expect(record.result.counter!.path_not_exist).toBe(1);
    expect(record.result.path_results).toEqual([
      { status: "ignored", src_path: "/gone", dest_paths: [], output: null, message: "Path does not exist" },
    ]);
  });

  it("a failure under a root gives one error row for the root and the walk goes on", async () => {
    const { deps, record } = fake(TREE, ["/d2/inner"]);
    const seen: unknown[] = [];
    const fn = async (path: unknown) => {
      seen.push(path);
    };
    await walk_path(deps, "t1", ["/d", "/d2", "/x.txt"], -1, fn);
    expect(seen).toEqual(["/d/a.txt", "/d/b.txt", "/x.txt"]);
    expect(record.result.counter!.file_error).toBe(1);
    expect(record.result.path_results).toEqual([
      { status: "error", src_path: "/d2", dest_paths: [], output: null, message: "Permission denied" },
    ]);
  });

  it("a rejected fn is recorded with the error's message under its root", async () => {
    const { deps, record } = fake(TREE);
    const seen: unknown[] = [];
    const fn = async (path: unknown) => {
      seen.push(path);
      if (path === "/d2/inner/deep.txt") throw new Error("cannot convert");
    };
    await walk_path(deps, "t1", ["/d", "/d2"], -1, fn);
    expect(seen).toEqual(["/d/a.txt", "/d/b.txt", "/d2/inner/deep.txt"]);
    expect(record.result.path_results![0]).toMatchObject({ status: "error", src_path: "/d2", message: "cannot convert" });
  });

  it("does not follow a folder link back into its own folder", async () => {
    const tree: Record<string, Node> = {
      "/loop": { dir: ["/loop/f.txt", "/loop/again"] },
      "/loop/f.txt": { file: true },
      "/loop/again": { link: "/loop" },
      "/rel": { dir: ["/rel/g.txt", "/rel/up"] },
      "/rel/g.txt": { file: true },
      "/rel/up": { link: ".." },
    };
    const { deps } = fake(tree);
    const seen: unknown[] = [];
    await walk_path(deps, "t1", ["/loop", "/rel"], -1, async (path: unknown) => void seen.push(path));
    expect(seen).toEqual(["/loop/f.txt", "/rel/g.txt"]);
  });

  it("enters a folder link that leads elsewhere", async () => {
    const tree: Record<string, Node> = {
      "/a": { dir: ["/a/to_b"] },
      "/a/to_b": { link: "/b" },
      "/b": { dir: ["/b/f.txt"] },
      "/b/f.txt": { file: true },
    };
    const { deps } = fake(tree);
    const seen: unknown[] = [];
    await walk_path(deps, "t1", ["/a"], -1, async (path: unknown) => void seen.push(path));
    expect(seen).toEqual(["/a/to_b/f.txt"]);
  });
});

describe("normalise_path", () => {
  it.each([
    ["/a/b/../c", "/a/c"],
    ["/a/./b/", "/a/b"],
    ["/..", "/"],
    ["a/../../b", "../b"],
  ])("%s -> %s", (given, want) => expect(normalise_path(given)).toBe(want));
});
