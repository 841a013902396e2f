import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import toast from "react-hot-toast";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../../core/globals";
import type { CreateTask } from "../../tasks/function-task-taker";
import ToolRow from "./ToolRow";
import type { ToolEntry } from "./tool_rules";

// Each test scripts what a tool's task does per action.
type Script = (args: CreateTask) => void;
let scripts: Record<string, Script> = {};
vi.mock("../../tasks/function-task-taker", () => ({
  create_task: vi.fn(async (args: CreateTask) => {
    const run = scripts[args.action_name];
    if (!run) throw new Error(`no script for ${args.action_name}`);
    args.on_task_started?.({} as any);
    run(args);
  }),
}));

const done = (args: CreateTask, output: unknown, status = "ok", message = "") =>
  args.on_task_done?.({ result: { status, message, output } } as any);

function tool(over: Partial<ToolEntry> = {}): ToolEntry {
  return {
    name: "tool.exe.magick",
    func_type: "tool.exe",
    worker_file: "/w.js",
    worker_utils_file: "/u.js",
    profile: { title: { en: "Magick" }, summary: { en: "Converts pictures" } },
    installation: { auto: true },
    available: null,
    version: null,
    installing: false,
    ...over,
  };
}

function show(entry: ToolEntry) {
  window.app.tools = { exe_names: [entry.name], model_names: [], items: { [entry.name]: entry } };
  return render(
    <ToolRow
      id={entry.name}
      T={(key: string, args?: unknown[]) => (args?.length ? `${key}|${args.join(",")}` : key)}
    />,
  );
}

const text = () => document.body.textContent ?? "";
const settle = () => act(async () => await new Promise((r) => setTimeout(r, 0)));

beforeEach(() => {
  init_globals();
  // A loaded pack without texts: keys come back as themselves.
  window.app.translation = { raw: {} };
  scripts = {};
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "error");
  vi.spyOn(toast, "success");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ToolRow", () => {
  it("shows the check while the script runs, then the version and the check mark", async () => {
    let finish: (() => void) | undefined;
    scripts.get_version = (args) => (finish = () => done(args, { version: "12.76" }));
    show(tool());
    await settle();
    expect(screen.getByLabelText("Progress Circle - Checking")).toBeTruthy();
    await act(async () => finish!());
    expect(screen.queryByLabelText("Progress Circle - Checking")).toBeNull();
    expect(text()).toContain("v12.76");
    expect(screen.getByLabelText("tool-available")).toBeTruthy();
    expect(text()).toContain("Converts pictures");
  });

  it("a tool that reports no version offers the install button", async () => {
    scripts.get_version = (args) => done(args, { version: "" });
    show(tool());
    await settle();
    expect(screen.getByLabelText("install-button-tool.exe.magick")).toBeTruthy();
    expect(screen.getByLabelText("tool-not-available")).toBeTruthy();
  });

  it("a tool that cannot install itself shows the manual note, without links in a language that has none", async () => {
    window.app.config.ui.lang = "de";
    scripts.get_version = (args) => done(args, {});
    show(tool({ installation: { auto: false, manual: { en: { links: [{ text: "Download", url: "https://x" }] } } } }));
    await settle();
    expect(text()).toContain("Please install it manually.");
    expect(text()).not.toContain("Download");
    expect(screen.queryByLabelText("tool-buttons")).toBeNull();
  });

  it("a version below the range shows the red message and still counts as available", async () => {
    scripts.get_version = (args) => done(args, { version: "11.9" });
    show(tool({ required_bin_version: { min: "12.0", max: "" } }));
    await settle();
    expect(text()).toContain("The installed version is too low: 11.9, at least 12.0 is required");
    expect(screen.getByLabelText("tool-available")).toBeTruthy();
    expect(screen.queryByLabelText("tool-buttons")).toBeNull();
  });

  it("a failed check shows its message and no install button", async () => {
    scripts.get_version = (args) => done(args, null, "error", "exit code 127");
    show(tool());
    await settle();
    expect(text()).toContain("Failed to get tool version: exit code 127");
    expect(screen.queryByLabelText("tool-buttons")).toBeNull();
  });

  it("a failed install toasts for four seconds, keeps its error in the row and brings the button back", async () => {
    scripts.get_version = (args) => done(args, { version: "" });
    show(tool());
    await settle();
    const failure = "install failed: Request failed: Failed to connect to example.org port 443";
    scripts.install = (args) => args.on_task_error?.({ result: { status: "error", message: failure } } as any);
    await act(async () => void fireEvent.click(screen.getByLabelText("install-button-tool.exe.magick")));
    await settle();
    expect(toast.error).toHaveBeenCalledWith(expect.anything(), { duration: 4000 });
    const row_error = screen.getByLabelText("install-error");
    expect(row_error.textContent).toContain("Failed to install {0}.|Magick app.error.no-connection");
    expect(row_error.textContent).toContain(failure);
    expect(screen.getByLabelText("install-button-tool.exe.magick")).toBeTruthy();

    // A new try clears the old error while it runs.
    scripts.install = () => {};
    await act(async () => void fireEvent.click(screen.getByLabelText("install-button-tool.exe.magick")));
    expect(screen.queryByLabelText("install-error")).toBeNull();
  });

  it("an install shows its progress; a follow-up check that reports nothing keeps the button", async () => {
    scripts.get_version = (args) => done(args, { version: "" });
    show(tool());
    await settle();
    let finish: (() => void) | undefined;
    scripts.install = (args) => {
      args.on_task_progress?.({ task: {} as any, value: 40, message: "Downloading" });
      finish = () => done(args, null);
    };
    await act(async () => void fireEvent.click(screen.getByLabelText("install-button-tool.exe.magick")));
    expect(screen.getByLabelText("Progress Circle - Installing")).toBeTruthy();
    expect(text()).toContain("Downloading");
    expect(screen.queryByLabelText("tool-buttons")).toBeNull();
    await act(async () => finish!());
    await settle();
    expect(toast.success).toHaveBeenCalledWith("app.tools.install-success", { duration: 3000 });
    expect(screen.getByLabelText("install-button-tool.exe.magick")).toBeTruthy();
  });

  it("a row drawn again keeps the state without a second check", async () => {
    let checks = 0;
    scripts.get_version = (args) => {
      checks++;
      done(args, { version: "3.1" });
    };
    const entry = tool();
    show(entry);
    await settle();
    cleanup();
    render(<ToolRow id={entry.name} T={(k: string) => k} />);
    await settle();
    expect(checks).toBe(1);
    expect(text()).toContain("v3.1");
  });
});
