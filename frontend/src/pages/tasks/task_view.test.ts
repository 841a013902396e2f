import { describe, expect, it } from "vitest";
import { detail_counts, has_details, has_outputs, mark_result_read, newest_first, status_mark } from "./task_view";

const row = (status: string) => ({ status, src_path: "/a", dest_paths: [], output: null, message: "" });

describe("task_view", () => {
  it("counts rows by their exact status", () => {
    expect(detail_counts([row("ok"), row("ok"), row("error"), row("ignored")])).toEqual({
      path: 4,
      path_ok: 2,
      path_error: 1,
      path_ignore: 1,
    });
    expect(detail_counts([row("OK")])).toEqual({ path: 1, path_ok: 0, path_error: 0, path_ignore: 0 });
    expect(detail_counts(undefined).path).toBe(0);
  });

  it.each([
    [null, false],
    [{}, false],
    [[], false],
    ["text", false],
    [{ total: {} }, true],
    [[1], true],
  ])("output %j has outputs: %s", (output, want) => {
    expect(has_outputs({ status: "ok", message: "", output })).toBe(want);
  });

  it("details need rows", () => {
    expect(has_details({ status: "ok", message: "", output: null, path_results: [] })).toBe(false);
    expect(has_details({ status: "ok", message: "", output: null, path_results: [row("ok")] })).toBe(true);
  });

  it.each([
    ["ok", false, "tick"],
    ["OK", false, "tick"],
    ["ok", true, "dry_tick"],
    ["ignored", true, "ignored"],
    ["error", false, "cross"],
    ["weird", false, "cross"],
  ])("status %s (dry run %s) shows %s", (status, dry, mark) => {
    expect(status_mark(status, dry)).toBe(mark);
  });

  it("lists the newest task first", () => {
    const tasks = { "1a": { task_id: "1a" }, "2b": { task_id: "2b" }, "3c": { task_id: "3c" } } as any;
    expect(newest_first(tasks).map((t) => t.task_id)).toEqual(["3c", "2b", "1a"]);
  });

  it("each showing counts up and marks read", () => {
    const record = { status: { running: false, result_read_times: 0, result_read: false } } as any;
    mark_result_read(record);
    mark_result_read(record);
    expect(record.status).toEqual({ running: false, result_read_times: 2, result_read: true });
  });
});
