import { HeroUIProvider } from "@heroui/react";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import toast from "react-hot-toast";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("react-hot-toast", () => ({ default: { error: vi.fn(), dismiss: vi.fn() } }));
vi.mock("../../core/backend", () => ({ call_action: vi.fn(), error_text: String, log_frontend_error: vi.fn() }));
vi.mock("./run_task", () => ({ run_task: vi.fn(async () => {}) }));
vi.mock("../../core/selection", () => ({ update_selected_paths: vi.fn(async () => {}) }));
vi.mock("../tasks/load_tasks_page", () => ({ load_tasks_page: vi.fn(async () => {}) }));

import { call_action } from "../../core/backend";
import { init_globals } from "../../core/globals";
import type { StateProps } from "../../state/StateContext";
import { run_task } from "./run_task";
import ZerthModal from "./ZerthModal";

const clearing = {
  name: "file.clear",
  profile: { title: "Clear" },
  variables: [
    { name: "clear_pattern", type: "text", default: "\\.tmp$", regex_engine: "re2", required: true },
    {
      name: "clear_delete",
      type: "switch",
      default: false,
      deletes_matching: "clear_pattern",
      label: "Delete the matching files",
    },
  ],
};
const needs_tool = {
  name: "file.strip",
  profile: { title: "Strip" },
  variables: [{ name: "@tool", type: "@tool", tool: "tool.exe.x", probe: ["-ver"] }],
};
const sized = {
  name: "file.split",
  profile: { title: "Split" },
  variables: [{ name: "part_size", type: "integer", default: 100, min: 1, required: true }],
};

// Texts show their key and the values they name, so a test reads the count.
const T = (key: string, args: unknown[] = []) => (args.length ? `${key}:${args.join(",")}` : key);

// The back end: "a(" does not compile, the tool is missing, three files match.
function answer(action: string, params: { pattern?: string }) {
  if (action === "text.regex.match") {
    return params.pattern === "a(" ? { status: "error", message: "missing )" } : { status: "ok", content: false };
  }
  if (action === "files.clear") return { status: "ok", content: 3 };
  if (action.startsWith("tool.")) return Promise.reject("Tool `tool.exe.x` not available, please install it first.");
  return { status: "ok", content: null };
}

function draw(definition: { name: string }) {
  const props = {
    T,
    supportedFileFunctions: { names: [definition.name], items: { [definition.name]: definition } },
    selectedFileFunctionName: definition.name,
    showModalZerth: true,
    setShowModalZerth: vi.fn(),
    navigate: vi.fn(),
  } as unknown as StateProps & { navigate: () => void };
  // Without animations: a modal taken down while it still fades in leaves a
  // cancelled animation's rejection behind in the test page.
  render(
    <HeroUIProvider disableAnimation>
      <ZerthModal {...props} />
    </HeroUIProvider>,
  );
  return props;
}

const run_button = () =>
  document.querySelector('button[type="submit"][form="file_function-form"]') as HTMLButtonElement | null;
const field = (name: string) => document.getElementById(`arg-${name}`) as HTMLInputElement;

beforeEach(() => {
  init_globals();
  window.app.translation = {};
  window.fileProcessor.paths.selected = ["/work/junk"];
  vi.mocked(call_action).mockImplementation(async (action, params) => answer(action, params as { pattern?: string }));
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

// Each test draws a modal with its animations: slow on a busy machine.
describe("the run dialog", { timeout: 20_000 }, () => {
  it("counts only by default; deleting on names the count in red and asks once more", async () => {
    draw(clearing);
    await waitFor(() => expect(run_button()?.textContent).toBe("app.zerths.run"));
    expect(screen.getByText("Delete the matching files")).toBeTruthy();

    act(() => void fireEvent.click(document.querySelector('input[type="checkbox"]')!));
    await waitFor(() => expect(run_button()?.textContent).toBe("app.zerths.delete.many:3"));
    expect(screen.getByText("Delete the matching files")).toBeTruthy();
    expect(screen.getByLabelText("Deletion Count").textContent).toBe("app.zerths.delete.will-many:3");
    expect(call_action).toHaveBeenCalledWith("files.clear", {
      input_paths: ["/work/junk"],
      includes: { name_patterns: ["\\.tmp$"] },
      dry_run: true,
    });

    // The red button only asks; keeping the files starts nothing.
    act(() => void fireEvent.click(run_button()!));
    const confirm = await screen.findByLabelText("Confirm Deletion");
    expect(confirm.textContent).toContain("app.zerths.delete.confirm-title-many:3");
    act(() => void fireEvent.click(screen.getByText("app.zerths.delete.keep")));
    expect(screen.queryByLabelText("Confirm Deletion")).toBeNull();
    expect(run_task).not.toHaveBeenCalled();

    act(() => void fireEvent.click(run_button()!));
    await screen.findByLabelText("Confirm Deletion");
    act(() => void fireEvent.click(document.querySelector('button[data-confirm="delete"]')!));
    await waitFor(() => expect(run_task).toHaveBeenCalledTimes(1));
    expect(window.fileTaskManager.prepared.args.clear_delete).toBe(true);
  });

  it("a pattern the back end cannot compile keeps the form open with the field marked", async () => {
    const props = draw(clearing);
    await waitFor(() => expect(run_button()).not.toBeNull());
    act(() => void fireEvent.change(field("clear_pattern"), { target: { value: "a(" } }));
    act(() => void fireEvent.click(run_button()!));
    await waitFor(() => expect(document.body.textContent).toContain("app.zerths.check.regex:missing )"));
    expect(field("clear_pattern").getAttribute("aria-invalid")).toBe("true");
    expect(document.activeElement).toBe(field("clear_pattern"));
    expect(run_task).not.toHaveBeenCalled();
    expect(props.setShowModalZerth).not.toHaveBeenCalled();
  });

  it.each([
    ["0", "app.zerths.check.at-least"],
    ["-5", "app.zerths.check.at-least"],
    ["", "Required field is not filled in"],
  ])("a part size of %j is refused where it is typed and on run", async (typed, message) => {
    const props = draw(sized);
    await waitFor(() => expect(run_button()).not.toBeNull());
    act(() => void fireEvent.change(field("part_size"), { target: { value: typed } }));
    expect(field("part_size").value).toBe(typed);
    act(() => void fireEvent.click(run_button()!));
    await waitFor(() => expect(document.body.textContent).toContain(message));
    expect(field("part_size").getAttribute("aria-invalid")).toBe("true");
    expect(run_task).not.toHaveBeenCalled();
    expect(props.setShowModalZerth).not.toHaveBeenCalled();
  });

  it("a missing tool is said before Run, with the way to the Tools screen, and Run is not offered", async () => {
    const props = draw(needs_tool);
    const notice = await screen.findByLabelText("Missing Tool");
    expect(notice.textContent).toContain("app.zerths.tool.missing:tool.exe.x");
    expect(run_button()).toBeNull();
    expect(call_action).toHaveBeenCalledWith("tool.exe.x", { arguments: ["-ver"] });
    act(() => void fireEvent.click(screen.getByText("app.zerths.tool.open-tools")));
    expect(props.navigate).toHaveBeenCalledWith("/tools");
    expect(props.setShowModalZerth).toHaveBeenCalledWith(false);
  });

  it("a task that cannot start says so in the interface's words over the runner's text", async () => {
    vi.mocked(run_task).mockRejectedValueOnce("Failed to read worker code: No such file or directory");
    const props = draw(sized);
    await waitFor(() => expect(run_button()).not.toBeNull());
    act(() => void fireEvent.click(run_button()!));
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    const { container } = render(vi.mocked(toast.error).mock.calls[0][0] as ReactElement);
    expect(container.textContent).toBe(
      "app.error.not-found" + "Failed to start task: Failed to read worker code: No such file or directory",
    );
    expect(props.navigate).not.toHaveBeenCalled();
  });

  it("a tool that runs leaves Run as it is", async () => {
    vi.mocked(call_action).mockImplementation(async () => ({ status: "ok", content: "13.10" }));
    draw(needs_tool);
    await waitFor(() => expect(run_button()?.textContent).toBe("app.zerths.run"));
    expect(screen.queryByLabelText("Missing Tool")).toBeNull();
  });
});
