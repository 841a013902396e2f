// The shared script of the shipped tools, loaded as the worker frame loads it:
// as a classic script whose functions become globals.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

const SCRIPT = readFileSync(resolve(__dirname, "../../../resources/functions/_utils/tool.js"), "utf8");
const NAMES = [
  "read_tool_version",
  "read_model_presence",
  "install_model_file",
  "manual_install_only",
  "megabytes",
] as const;
type Helpers = Record<(typeof NAMES)[number], (...args: any[]) => any>;
const U = new Function(`${SCRIPT}\nreturn { ${NAMES.join(", ")} };`)() as Helpers;

// A task whose back end is a table of command handlers; a handler that
// throws makes the call fail with its text.
function fakeTask(handlers: Record<string, (params: any) => unknown>) {
  const calls: [string, any][] = [];
  const progress: [number, string][] = [];
  const task = {
    methods: {
      invoke: async (command: string, params: any) => {
        calls.push([command, params]);
        const handler = handlers[command];
        if (!handler) throw `Unknown command: ${command}`;
        return { status: "ok", content: handler(params) };
      },
      translate: (key: string, args: unknown[] = []) =>
        key.replace(/\{(\d+)\}/g, (whole, i) => (Number(i) < args.length ? String(args[Number(i)]) : whole)),
      progress: async (value: number, text: string) => {
        progress.push([value, text]);
      },
    },
  };
  return { task, calls, progress };
}

const failing = (text: string) => () => {
  throw text;
};

describe("read_tool_version", () => {
  it.each([
    ["12.57\n", "12.57"],
    ["ExifTool version 13.0.1 (Perl)", "13.0.1"],
    ["no number here", ""],
    ["", ""],
  ])("reads %j as %j", async (printed, want) => {
    const { task, calls } = fakeTask({ "tool.exe.exiftool": () => printed });
    expect(await U.read_tool_version(task, "tool.exe.exiftool", ["-ver"])).toBe(want);
    expect(calls).toEqual([["tool.exe.exiftool", { arguments: ["-ver"] }]]);
  });

  it("reports a missing or failing program as no version", async () => {
    const { task } = fakeTask({ "tool.exe.exiftool": failing("Program not found: exiftool") });
    expect(await U.read_tool_version(task, "tool.exe.exiftool", ["-ver"])).toBe("");
  });
});

describe("read_model_presence", () => {
  const place = "/data/Brambleway/models/m/model.onnx";
  it.each([
    ["the file is in place", true, "1.4.0"],
    ["the file is missing", false, ""],
  ])("%s", async (_name, exists, want) => {
    const { task, calls } = fakeTask({
      "tool_data.get_bin_path": () => place,
      "path.exists": () => exists,
      "tool.model.m": failing("not available"),
    });
    expect(await U.read_model_presence(task, "tool.model.m", "1.4.0")).toBe(want);
    // The tool's own command, which fails (and logs) for a missing file, is not asked.
    expect(calls.map(([command]) => command)).toEqual(["tool_data.get_bin_path", "path.exists"]);
    expect(calls[1][1]).toEqual({ input_path: place });
  });

  it("reports a tool without a place as absent", async () => {
    const { task } = fakeTask({ "tool_data.get_bin_path": failing("Tool not found: tool.model.m") });
    expect(await U.read_model_presence(task, "tool.model.m", "1.4.0")).toBe("");
  });
});

describe("megabytes", () => {
  it.each([
    ["de", 3_140_000, "3,1 MB"],
    ["en", 3_140_000, "3.1 MB"],
    ["de", 0, "0,0 MB"],
    ["", 3_140_000, "3.1 MB"],
  ])("in %j %d bytes read %s", (lang, bytes, want) => {
    expect(U.megabytes(bytes, { methods: { get_language: () => lang } })).toBe(want);
  });
});

describe("install_model_file", () => {
  const place = "/data/Brambleway/models/m/model.onnx";

  it("downloads beside the place, resuming, and renames the file into place when complete", async () => {
    const { task, calls, progress } = fakeTask({
      "tool_data.get_bin_path": () => place,
      "http.download_file": () => "File downloaded successfully",
      "file.rename": () => place,
    });
    await U.install_model_file(task, "tool.model.m", "https://models.example/m.onnx", 0);
    expect(calls.filter(([command]) => command !== "file.info.basic")).toEqual([
      ["tool_data.get_bin_path", { tool_name: "tool.model.m" }],
      ["http.download_file", { url: "https://models.example/m.onnx", output_file: `${place}.part`, resume: true }],
      ["file.rename", { input_file: `${place}.part`, output_file: place }],
    ]);
    expect(progress[0]).toEqual([0, "Downloading"]);
    expect(progress.at(-1)).toEqual([100, ""]);
  });

  it("fails with the download's error and leaves the part file unnamed", async () => {
    const { task, calls } = fakeTask({
      "tool_data.get_bin_path": () => place,
      "http.download_file": failing("rejected: 404 Not Found"),
      "file.rename": () => place,
    });
    await expect(U.install_model_file(task, "tool.model.m", "https://models.example/m.onnx", 0)).rejects.toBe(
      "rejected: 404 Not Found",
    );
    expect(calls.some(([command]) => command === "file.rename")).toBe(false);
  });
});

describe("manual_install_only", () => {
  it("refuses with the translated note", async () => {
    const { task } = fakeTask({});
    await expect(U.manual_install_only("ExifTool", task)).rejects.toThrow(
      "ExifTool is installed by hand; see the links on the Tools screen.",
    );
  });
});
