import { describe, expect, it } from "vitest";
import { display_status, partial_failure } from "./display_status";
import type { TaskResult } from "./task_types";

const row = (status: string, message = "") => ({ status, src_path: "/a", dest_paths: [], output: null, message });
const result = (status: string, message: string, rows: ReturnType<typeof row>[]): TaskResult => ({
  status,
  message,
  output: null,
  path_results: rows,
});
const keep = (key: string) => key;

describe("display_status", () => {
  const cases: [string, TaskResult, boolean, string][] = [
    ["no rows, ok", result("ok", "", []), false, ""],
    ["error status wins over ok rows", result("error", "boom", [row("ok"), row("ok")]), true, "boom"],
    ["one ignored row is a success", result("ok", "", [row("ignored")]), false, ""],
    ["one error row fails with its message", result("ok", "", [row("error", "bad")]), true, "bad"],
    ["two ignored rows fail with no message", result("ok", "", [row("ignored"), row("ignored")]), true, ""],
    ["error, error, ok is a success", result("ok", "", [row("error", "A"), row("error", "B"), row("ok")]), false, ""],
    [
      "the last error message before any ok",
      result("ok", "", [row("error", "A"), row("ignored"), row("error", "B")]),
      true,
      "B",
    ],
    ["an ok row ends the reading", result("ok", "", [row("ok"), row("error", "late")]), false, ""],
    ["a tool result without rows", { status: "ok", message: "", output: null }, false, ""],
    ["capital OK counts as neither", result("ok", "", [row("OK"), row("error", "E")]), true, "E"],
  ];
  it.each(cases)("%s", (_name, given, isError, message) => {
    expect(display_status(given, keep)).toEqual({ isError, isOk: !isError, errorMessage: message });
  });

  it("passes the message through the whole-key translation and never for a success", () => {
    const seen: string[] = [];
    const T = (key: string) => {
      seen.push(key);
      return key === "Path does not exist" ? "Pfad fehlt" : "";
    };
    expect(display_status(result("ok", "", [row("error", "Path does not exist")]), T).errorMessage).toBe("Pfad fehlt");
    expect(display_status(result("ok", "", [row("error", "unknown.key")]), T).errorMessage).toBe("");
    display_status(result("ok", "", []), T);
    expect(seen).toEqual(["Path does not exist", "unknown.key"]);
  });
});

describe("partial_failure", () => {
  const shown = (given: TaskResult): TaskResult => ({ ...given, displayStatus: display_status(given, keep) });
  const cases: [string, TaskResult | undefined, { failed: number; total: number } | null][] = [
    ["one of two failed", shown(result("ok", "", [row("ok"), row("error", "bad")])), { failed: 1, total: 2 }],
    [
      "ignored rows count towards the total",
      shown(result("ok", "", [row("error"), row("ignored"), row("ok"), row("error")])),
      { failed: 2, total: 4 },
    ],
    ["all ok", shown(result("ok", "", [row("ok"), row("ok")])), null],
    ["every row failed is an error, not a warning", shown(result("ok", "", [row("error"), row("error")])), null],
    ["the script's own error", shown(result("error", "boom", [row("ok"), row("error")])), null],
    ["not finished yet", result("ok", "", [row("ok"), row("error")]), null],
    ["no result", undefined, null],
  ];
  it.each(cases)("%s", (_name, given, want) => {
    expect(partial_failure(given)).toEqual(want);
  });
});
