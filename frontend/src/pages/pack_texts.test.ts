// Every text key of the run, task and form screens has a text in each shipped language.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

const PACK = resolve(__dirname, "../../../resources/i18n");

const APP_KEYS = [
  "tasks.description",
  "result.outputs",
  "result.details",
  "result.task_error",
  ...["serial", "status", "source", "target", "message"].map((k) => `result.detail.file.${k}`),
  ...["path", "ok", "failed", "ignored"].map((k) => `result.detail.counter.${k}`),
  ...["title", "expand-all", "select", "no-matched", "stared", "un-stared", "cancel", "run"].map((k) => `zerths.${k}`),
  ...["total_sum", "dir_quantity", "file_quantity", "file_type_quantity", "total_size", "file_path", "file_size_sum", "file_type"].map(
    (k) => `zerths.file.count_files.${k}`,
  ),
  ...["file-landing-placeholder", "files", "add-files", "add-folders", "clear-selected", "info", "cancel"].map((k) => `paths.${k}`),
  "option.save_to",
  "option.select_save_to_path",
];
const RAW_KEYS = [
  "Required field is not filled in",
  "Invalid input, please check the format.",
  "Invalid file_function/function variables format, must be an array.",
  "Unknown function variable type: ",
  "Handler function not found in worker code after max attempts",
  "Path does not exist",
];

function dotted(object: any, key: string): unknown {
  return key.split(".").reduce((node, piece) => (node && typeof node === "object" ? node[piece] : undefined), object);
}

describe.each(["en", "de"])("language pack %s", (code) => {
  const app = JSON.parse(readFileSync(resolve(PACK, code, "app.json"), "utf8"));
  const raw = JSON.parse(readFileSync(resolve(PACK, code, "raw.json"), "utf8"));
  it("has every interface key", () => {
    expect(APP_KEYS.filter((key) => typeof dotted(app, key) !== "string" || dotted(app, key) === "")).toEqual([]);
  });
  it("has every message phrase", () => {
    expect(RAW_KEYS.filter((key) => typeof raw[key] !== "string" || raw[key] === "")).toEqual([]);
  });
});
