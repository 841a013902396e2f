import { beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../../core/globals";
import { ok } from "../../testing/fake_bridge";
import { load_file_info, request_digest } from "./file_info";

beforeEach(() => {
  init_globals();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

// A back end from a table; each call is recorded, and an answer may be held back.
function backend(table: Record<string, (params: any) => unknown>) {
  const calls: string[] = [];
  const call = vi.fn(async (action: string, params: any) => {
    calls.push(action);
    const handler = table[action];
    if (!handler) throw `Unknown command: ${action}`;
    return handler(params);
  });
  return { call, calls };
}

describe("load_file_info", () => {
  it("asks for the basic facts, then the metadata, and keeps the entry while the file is unchanged", async () => {
    const { call, calls } = backend({
      "file.info.basic": (p) =>
        ok({ PathName: "a.txt", PathType: "FILE", FileSize: "3", FileModifyDate: "t1", echo: p.input_file }),
      "file.info.metadata": () => ok({ File: { FileTypeExtension: "txt" } }),
    });
    const info = await load_file_info("/d/a.txt", call);
    expect(calls).toEqual(["file.info.basic", "file.info.metadata"]);
    expect(info.basic).toEqual({
      loading: false,
      data: { PathName: "a.txt", PathType: "FILE", FileSize: "3", FileModifyDate: "t1", echo: "/d/a.txt" },
    });
    expect(info.metadata).toEqual({ loading: false, data: { File: { FileTypeExtension: "txt" } } });
    expect(info.hash.sha256).toEqual({ loading: false, data: "" });
    expect(info.counts).toBeNull();
    expect(await load_file_info("/d/a.txt", call)).toBe(info);
    expect(calls).toEqual(["file.info.basic", "file.info.metadata", "file.info.basic"]);
  });

  it("a file that changed since it was shown gets fresh facts, metadata and no old digest", async () => {
    let size = "3";
    const { call, calls } = backend({
      "file.info.basic": () => ok({ PathName: "a.txt", PathType: "FILE", FileSize: size, FileModifyDate: `t${size}` }),
      "file.info.metadata": () => ok({ File: { FileSize: size } }),
      "file.hash": () => ok(`digest-of-${size}`),
    });
    const first = await load_file_info("/d/a.txt", call);
    await request_digest(first, "sha256", () => {}, call);
    expect(first.hash.sha256.data).toBe("digest-of-3");
    size = "50";
    const second = await load_file_info("/d/a.txt", call);
    expect(second).not.toBe(first);
    expect(second.basic.data.FileSize).toBe("50");
    expect(second.metadata.data).toEqual({ File: { FileSize: "50" } });
    expect(second.hash.sha256.data).toBe("");
    expect(calls.filter((c) => c === "file.info.metadata")).toHaveLength(2);
  });

  it("records failures instead of rejecting; a missing path is asked again at the next choice", async () => {
    const { call, calls } = backend({
      "file.info.basic": () => Promise.reject("File not found"),
    });
    const info = await load_file_info("/gone", call);
    expect(info.basic).toEqual({ loading: false, data: {}, error: "File not found" });
    await load_file_info("/gone", call);
    expect(calls).toEqual(["file.info.basic", "file.info.basic"]);
  });

  it("a metadata failure is kept with the entry", async () => {
    const { call } = backend({
      "file.info.basic": () => ok({ PathName: "a", FileSize: "1", FileModifyDate: "t" }),
      "file.info.metadata": () =>
        Promise.reject(new Error("Tool `tool.exe.exiftool` not available, please install it first.")),
    });
    const info = await load_file_info("/a", call);
    expect(info.metadata).toEqual({
      loading: false,
      data: {},
      error: "Tool `tool.exe.exiftool` not available, please install it first.",
    });
  });

  it("paths are cached exactly as given, not normalised", async () => {
    const { call, calls } = backend({
      "file.info.basic": () => ok({ PathName: "d" }),
      "file.info.metadata": () => ok(null),
    });
    await load_file_info("/d", call);
    await load_file_info("/d/", call);
    expect(calls).toHaveLength(4);
    expect(Object.keys(window.fileInfos)).toEqual(["/d", "/d/"]);
  });

  it("dots in extended attribute names become underscores, order kept", async () => {
    const attributes = { "user.xdg.origin.url": "https://x", "user.b": "2", plain: "3" };
    const { call } = backend({
      "file.info.basic": () => ok({ PathName: "a" }),
      "file.info.metadata": () => ok({ "Extended file attributes": attributes, EXIF: { "a.b": 1 } }),
    });
    const info = await load_file_info("/a", call);
    const tree = info.metadata.data as Record<string, any>;
    expect(Object.entries(tree["Extended file attributes"])).toEqual([
      ["user_xdg_origin_url", "https://x"],
      ["user_b", "2"],
      ["plain", "3"],
    ]);
    expect(tree.EXIF).toEqual({ "a.b": 1 });
  });
});

describe("request_digest", () => {
  async function loaded(hash: (p: any) => unknown) {
    const bk = backend({
      "file.info.basic": () => ok({ PathName: "a", PathType: "FILE" }),
      "file.info.metadata": () => ok({}),
      "file.hash": hash,
    });
    const info = await load_file_info("/a", bk.call);
    return { info, ...bk };
  }

  it("two quick presses send one request; a computed digest is never asked again", async () => {
    let release!: () => void;
    const { info, call } = await loaded(
      (p) => new Promise((r) => (release = () => r(ok(`${p.hash_type}-of-${p.input_file}`)))),
    );
    const changed = vi.fn();
    const first = request_digest(info, "sha256", changed, call);
    expect(info.hash.sha256).toEqual({ loading: true, data: null });
    const second = request_digest(info, "sha256", changed, call);
    release();
    await Promise.all([first, second]);
    expect(info.hash.sha256).toEqual({ loading: false, data: "sha256-of-/a" });
    await request_digest(info, "sha256", changed, call);
    expect(call.mock.calls.filter(([action]) => action === "file.hash")).toEqual([
      ["file.hash", { input_file: "/a", hash_type: "sha256" }],
    ]);
    expect(changed).toHaveBeenCalledTimes(2);
    expect(info.hash.md5).toEqual({ loading: false, data: "" });
  });

  it("a failure is kept with the record and a new press asks again", async () => {
    let fail = true;
    const { info, call } = await loaded(() => (fail ? Promise.reject("Permission denied") : ok("abc")));
    await request_digest(info, "md5", () => {}, call);
    expect(info.hash.md5).toEqual({ loading: false, data: null, error: "Permission denied" });
    expect(console.error).toHaveBeenCalled();
    fail = false;
    await request_digest(info, "md5", () => {}, call);
    expect(info.hash.md5).toEqual({ loading: false, data: "abc" });
  });
});
