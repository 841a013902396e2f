import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("react-hot-toast", () => ({ default: { error: vi.fn() } }));
vi.mock("../../../core/backend", () => ({
  call_action: vi.fn(async () => ({ content: { is_file: true, parent_dir: "/pics" } })),
  error_text: String,
  log_frontend_error: vi.fn(),
}));

import toast from "react-hot-toast";
import { init_globals } from "../../../core/globals";
import type { StateProps } from "../../../state/StateContext";
import VariableFields from "./VariableFields";
import { validate_variables } from "./validate_variables";

function draw(variables: unknown) {
  const definition = { name: "file.x", variables };
  const state = {
    T: (key: string) => key,
    supportedFileFunctions: { names: ["file.x"], items: { "file.x": definition } },
    selectedFileFunctionName: "file.x",
  } as unknown as StateProps;
  const view = render(<VariableFields stateProps={state} />);
  return { view, definition };
}

const input = (name: string) => document.getElementById(`arg-${name}`) as HTMLInputElement | null;

beforeEach(() => {
  init_globals();
  // A loaded pack without texts: keys come back as themselves.
  window.app.translation = {};
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe("VariableFields", () => {
  it("seeds defaults, reads typed numbers by type and keeps an emptied field empty", () => {
    draw([
      { name: "quality", type: "integer", default: 80 },
      { name: "ratio", type: "float" },
      { name: "label", type: "text", validation: { regex: "^\\d+$" } },
    ]);
    const args = window.fileTaskManager.prepared.args;
    expect(args).toEqual({ quality: 80, ratio: undefined, label: undefined });
    act(() => void fireEvent.change(input("quality")!, { target: { value: "12.7" } }));
    expect(args.quality).toBe(12);
    // Emptied, the field stays empty, so what is typed next is not put after the old value.
    act(() => void fireEvent.change(input("quality")!, { target: { value: "" } }));
    expect(args.quality).toBe("");
    expect(input("quality")!.value).toBe("");
    act(() => void fireEvent.change(input("ratio")!, { target: { value: "12.7" } }));
    expect(args.ratio).toBe(12.7);
    act(() => void fireEvent.change(input("label")!, { target: { value: "abc" } }));
    expect(args.label).toBe("abc");
    expect(document.body.textContent).toContain("Invalid input, please check the format.");
  });

  it.each([
    ["a width above its maximum", "99999", "app.zerths.check.at-most"],
    ["a width below its minimum", "-5", "app.zerths.check.at-least"],
    ["a width in bounds", "640", ""],
  ])("marks %s where it is typed", (_name, typed, message) => {
    draw([{ name: "png_width", type: "integer", default: 0, min: 0, max: 16384 }]);
    act(() => void fireEvent.change(input("png_width")!, { target: { value: typed } }));
    expect(input("png_width")!.value).toBe(typed);
    expect(input("png_width")!.getAttribute("aria-invalid")).toBe(message ? "true" : null);
    if (message) expect(document.body.textContent).toContain(message);
  });

  it("a switch with a label keeps it in both states", () => {
    draw([
      {
        name: "go",
        type: "switch",
        default: false,
        label: { en: "Rename the files" },
        true: { label: "On" },
        false: { label: "Off" },
      },
    ]);
    const toggle = document.querySelector('input[type="checkbox"]') as HTMLInputElement;
    expect(document.body.textContent).toContain("Rename the files");
    act(() => void fireEvent.click(toggle));
    expect(window.fileTaskManager.prepared.args.go).toBe(true);
    expect(document.body.textContent).toContain("Rename the files");
    expect(document.body.textContent).not.toContain("On");
  });

  it("draws only shown variables and redraws when a switch changes", () => {
    draw([
      { name: "s", type: "switch", default: false, true: { label: "On" }, false: { label: "Off" } },
      { name: "never", type: "text", when_matches: { s: [false] } },
      { name: "while_on", type: "text", when_not_matches: { s: [false] } },
      { name: "broken", type: "text", when_matches: { s: "x" } },
      { name: "png_only", type: "text", when_matches: { "@from_format": ["png"] } },
    ]);
    expect(input("never")).toBeNull();
    expect(input("while_on")).toBeNull();
    expect(input("broken")).toBeNull();
    expect(input("png_only")).toBeNull();
    const toggle = document.querySelector('input[type="checkbox"]') as HTMLInputElement;
    act(() => void fireEvent.click(toggle));
    expect(window.fileTaskManager.prepared.args.s).toBe(true);
    expect(input("while_on")).not.toBeNull();
    expect(input("never")).toBeNull();
  });

  it("reports a non-list and unknown types by toast, and the run check refuses a non-list", () => {
    const { definition } = draw({ a: 1 });
    expect(toast.error).toHaveBeenCalledWith("Invalid file_function/function variables format, must be an array.");
    expect(validate_variables(definition)).toBe(true);
    cleanup();
    draw([{ name: "odd", type: "slider" }]);
    expect(toast.error).toHaveBeenCalledWith("Unknown function variable type: slider");
    expect(input("odd")).toBeNull();
  });

  it("the run check shows one toast and focuses the first field with a problem", () => {
    const { definition } = draw([
      { name: "a", type: "text", required: true },
      { name: "b", type: "text", required: true },
    ]);
    expect(validate_variables(definition)).toBe(true);
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error).toHaveBeenCalledWith("Required field is not filled in", { id: "variable-problem" });
    expect(document.activeElement).toBe(input("a"));
    expect(input("a")!.getAttribute("aria-invalid")).toBe("true");
    expect(input("b")!.getAttribute("aria-invalid")).toBeNull();
    act(() => void fireEvent.change(input("a")!, { target: { value: "x" } }));
    expect(input("a")!.getAttribute("aria-invalid")).toBeNull();
    act(() => void fireEvent.change(input("b")!, { target: { value: "y" } }));
    expect(validate_variables(definition)).toBe(false);
  });

  it("a save-to place in dir mode defaults to the first file's folder", async () => {
    window.fileProcessor.paths.selected = ["/pics/b.png", "/pics/a.png"];
    window.fileProcessor.paths.parsed = { is_multiple_files: true } as unknown;
    draw([{ name: "@save_to", type: "@save_to", required: true }]);
    await act(async () => {});
    expect(window.fileTaskManager.prepared.save_to).toEqual({ output_dir: "/pics" });
    expect((document.getElementById("input-save-to-path") as HTMLInputElement).value).toBe("/pics");
  });
});
