import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, ok } from "../testing/fake_bridge";
import { init_globals } from "./globals";
import { SelectionStateProps, update_selected_paths } from "./selection";

let bridge: ReturnType<typeof install_bridge>;
let state: SelectionStateProps & Record<string, ReturnType<typeof vi.fn>>;

beforeEach(() => {
  init_globals();
  vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = install_bridge({
    actions: {
      "path.parse_for_task": (p) =>
        ok({
          paths: p.input_paths.map((full: string) => ({ full })),
          file_exts: ["txt", "/file"],
          file_functions: { names: ["file.rename"], items: {} },
        }),
    },
  });
  state = {
    setSelectedTaskId: vi.fn(),
    setSelectedFileFunctionName: vi.fn(),
    setParsedPaths: vi.fn(),
    setSupportedFileFunctions: vi.fn(),
  } as any;
  window.fileProcessor.paths.selected = ["/a", "/b"];
  window.fileTaskManager.prepared = {
    file_function_name: "file.rename",
    save_to: { output_dir: "/o" },
    args: { x: 1 },
  };
});
afterEach(() => {
  bridge.remove();
  vi.restoreAllMocks();
});

describe("update_selected_paths", () => {
  it.each([
    ["append", ["/c", "/a", "/c"], ["/a", "/b", "/c"]],
    ["remove", ["/a", "/z"], ["/b"]],
    ["replace", ["/b", "/b", "/d"], ["/b", "/d"]],
    ["rename", ["/q"], ["/a", "/b"]], // not an action: the selection stays
  ])("%s %j", async (action, paths, want) => {
    await update_selected_paths({ action, paths, stateProps: state });
    expect(window.fileProcessor.paths.selected).toEqual(want);
    // Every change forgets the prepared run and analyses the selection again.
    expect(window.fileTaskManager.prepared).toEqual({
      file_function_name: "",
      save_to: {},
      args: { "@from_format": ["txt", "/file"] },
    });
    expect(state.setSelectedTaskId).toHaveBeenCalledWith(null);
    expect(bridge.sent.at(-1)?.params).toEqual({ input_paths: want });
    expect(state.setParsedPaths).toHaveBeenLastCalledWith(want.map((full) => ({ full })));
  });

  it("the analysed paths are shown in natural order", async () => {
    await update_selected_paths({
      action: "replace",
      paths: ["/p/photo-10.jpg", "/p/photo-2.jpg", "/p/photo-1.jpg"],
      stateProps: state,
    });
    const want = ["/p/photo-1.jpg", "/p/photo-2.jpg", "/p/photo-10.jpg"].map((full) => ({ full }));
    expect(state.setParsedPaths).toHaveBeenLastCalledWith(want);
  });

  it("a set of paths is taken as a list", async () => {
    await update_selected_paths({ action: "replace", paths: new Set(["/s"]), stateProps: state });
    expect(window.fileProcessor.paths.selected).toEqual(["/s"]);
  });

  it("removing the last path sends no analysis", async () => {
    await update_selected_paths({ action: "remove", paths: ["/a", "/b"], stateProps: state });
    await update_selected_paths({ action: "clear", stateProps: state });
    expect(bridge.sent).toEqual([]);
    expect(state.setParsedPaths).toHaveBeenLastCalledWith([]);
    expect(window.fileProcessor.paths.parsed).toEqual([]);
  });

  it("a failed analysis changes nothing more and leaves no source formats", async () => {
    bridge.remove();
    bridge = install_bridge({ actions: { "path.parse_for_task": () => ok(null) } });
    await update_selected_paths({ action: "append", paths: ["/c"], stateProps: state });
    expect(state.setParsedPaths).not.toHaveBeenCalled();
    expect(window.fileTaskManager.prepared.args).toEqual({});
    expect(window.fileProcessor.paths.parsed).toEqual([]);
  });
});
