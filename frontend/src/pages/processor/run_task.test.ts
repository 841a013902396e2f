import { beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals, on_app_changed } from "../../core/globals";
import { task_badge, task_flags } from "../../layout/nav_flags";
import type { CreateTask } from "../../tasks/function-task-taker";
import { run_task } from "./run_task";
import { display_name } from "./selection_view";

const definition = { name: "file.convert", worker_file: "/w.js", worker_utils_file: "/u.js", matches: {} };

beforeEach(() => {
  init_globals();
  window.history.replaceState(null, "", "/processor");
});

function start(showTaskResult = false) {
  let given: CreateTask | undefined;
  const create_task = vi.fn(async (args: CreateTask) => {
    given = args;
  });
  const setSelectedTaskId = vi.fn();
  const setShowTaskResult = vi.fn();
  const promise = run_task({
    showTaskResult,
    setSelectedTaskId,
    setShowTaskResult,
    file_function: definition,
    create_task,
  });
  return { promise, given: () => given!, setSelectedTaskId, setShowTaskResult };
}

describe("run_task", () => {
  it("sends the selection, the output place and the values in their first-written order", async () => {
    window.fileProcessor.paths.selected = ["/b.png", "/a.png"];
    const prepared = window.fileTaskManager.prepared;
    prepared.args["@from_format"] = ["png", "/files", "/paths"];
    prepared.args["quality"] = 80;
    prepared.args["@save_to"] = undefined;
    prepared.args["to_format"] = "webp";
    prepared.save_to.output_file = "/b.webp";
    const { promise, given } = start();
    await promise;
    expect(given()).toMatchObject({ task_type: "file", the_function: definition, action_name: "main" });
    expect(Object.keys(given().action_params!)).toEqual([
      "input_paths",
      "output_file",
      "@from_format",
      "quality",
      "@save_to",
      "to_format",
    ]);
    expect(given().action_params!.input_paths).toEqual(["/b.png", "/a.png"]);
    // The parameters are a snapshot: a reset of the selection afterwards changes nothing.
    window.fileTaskManager.init_prepared();
    expect(given().action_params!.quality).toBe(80);
  });

  it("marks running through the row's functions when attached, else on the record", async () => {
    const { promise, given } = start();
    await promise;
    const bare = { task_id: "1", status: { running: false }, progress: {} } as any;
    given().on_task_started!(bare);
    expect(bare.status.running).toBe(true);
    given().on_task_progress!({ task: bare, value: 40, message: "half" });
    expect(bare.progress).toEqual({ value: 40, message: "half" });

    const with_row = { ...bare, update_task_status: vi.fn(), update_task_progress: vi.fn() };
    given().on_task_done!(with_row);
    expect(with_row.update_task_status).toHaveBeenCalledWith({ running: false });
    given().on_task_progress!({ task: with_row, value: 10, message: undefined });
    expect(with_row.update_task_progress).toHaveBeenCalledWith({ value: 10, message: undefined });
  });

  it("tells the views when a task starts and ends, so the running dot clears with the last task", async () => {
    const { promise, given } = start();
    await promise;
    const badges: string[] = [];
    const stop = on_app_changed(() => badges.push(task_badge(task_flags(window.fileTaskManager.tasks), "/processor")));
    const record = { task_id: "7", status: { running: false, result_read: true }, progress: {} } as any;
    window.fileTaskManager.tasks["7"] = record;
    given().on_task_started!(record);
    given().on_task_done!(record);
    stop();
    expect(badges).toEqual(["dot", "none"]);
  });

  it.each([
    ["/tasks", false, true],
    ["/tasks", true, false],
    ["/processor", false, false],
  ])("a task ending on %s (result modal open at submit: %s) opens its result: %s", async (route, was_open, opens) => {
    const { promise, given, setSelectedTaskId, setShowTaskResult } = start(was_open);
    await promise;
    window.history.replaceState(null, "", route);
    given().on_task_error!({ task_id: "42", status: { running: true } } as any);
    if (opens) {
      expect(setSelectedTaskId).toHaveBeenCalledWith("42");
      expect(setShowTaskResult).toHaveBeenCalledWith(true);
    } else {
      expect(setShowTaskResult).not.toHaveBeenCalled();
    }
  });
});

describe("display_name", () => {
  it.each([
    [{ stem: "README", ext: "", is_file: true }, "README"],
    [{ stem: "photo", ext: "PNG", is_file: true }, "photo.PNG"],
    [{ stem: "album.v2", ext: "", is_dir: true, is_file: false }, "album.v2"],
    [{ stem: "gone", ext: "txt", is_file: false }, "gone"],
  ])("%j is listed as %s", (path, want) => {
    expect(display_name(path)).toBe(want);
  });
});
