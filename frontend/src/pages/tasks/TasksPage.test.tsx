import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../layout/MainLayout", () => ({
  default: ({ children }: { children: unknown }) => <div>{children as any}</div>,
}));

import { init_globals } from "../../core/globals";
import { StateContext, StateProps } from "../../state/StateContext";
import { FILE_RESULT_TEMPLATE, TaskRecord } from "../../tasks/task_types";
import TasksPage from "./TasksPage";

function record(id: string, title: string, patch: Partial<TaskRecord> = {}): TaskRecord {
  return {
    task_id: id,
    task_type: "file",
    function_name: "file." + id,
    the_function: { name: "file." + id, worker_file: "", worker_utils_file: "", profile: { title } },
    status: { running: false, result_read_times: 0, result_read: false },
    progress: {},
    start_time: "10:00:00",
    action: { name: "main" },
    result: structuredClone(FILE_RESULT_TEMPLATE),
    counter: { walk: { path_index: 0, path_total: 0 } },
    methods: {} as TaskRecord["methods"],
    ...patch,
  };
}

function props(over: Partial<StateProps> = {}): StateProps {
  return {
    T: (key: string) => key,
    selectedTaskId: null,
    showTaskResult: false,
    setSelectedTaskId: vi.fn(),
    setShowTaskResult: vi.fn(),
    ...over,
  } as unknown as StateProps;
}

function draw(state: StateProps) {
  return render(
    <MemoryRouter>
      <StateContext.Provider value={{ passingProps: state }}>
        <TasksPage />
      </StateContext.Provider>
    </MemoryRouter>,
  );
}

const next_frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

beforeEach(() => init_globals());
afterEach(() => cleanup());

describe("TasksPage", () => {
  it("lists the newest task first, with progress while running and the unread mark after", async () => {
    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    tasks["1"] = record("1", "First");
    tasks["2"] = record("2", "Second", { status: { running: true, result_read_times: 0, result_read: false } });
    tasks["3"] = record("3", "Third");
    tasks["3"].result.displayStatus = { isError: true, isOk: false, errorMessage: "went wrong" };
    draw(props());
    const rows = screen.getAllByLabelText(/^TaskRow /);
    expect(rows.map((row) => row.getAttribute("aria-label"))).toEqual(["TaskRow 3", "TaskRow 2", "TaskRow 1"]);
    expect(rows[0].textContent).toContain("went wrong");
    expect(rows[1].querySelector('[aria-label="Unread result"]')).toBeNull();
    expect(rows[2].querySelector('[aria-label="Unread result"]')).not.toBeNull();

    // The row put its update functions on the record: a progress report redraws it.
    await act(async () => {
      tasks["2"].update_task_progress!({ value: 40, message: "halfway" });
      await next_frame();
    });
    expect(screen.getByLabelText("TaskRow 2").textContent).toContain("halfway");
    act(() => tasks["2"].update_task_status!({ running: false }));
    expect(tasks["2"].status).toEqual({ running: false, result_read_times: 0, result_read: false });
    expect(screen.getByLabelText("TaskRow 2").querySelector('[aria-label="Unread result"]')).not.toBeNull();
  });

  it("draws a running task's row at most once a frame however often it reports", async () => {
    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    tasks["1"] = record("1", "Busy", { status: { running: true, result_read_times: 0, result_read: false } });
    draw(props());
    const frames = vi.spyOn(window, "requestAnimationFrame");
    await act(async () => {
      for (let i = 1; i <= 500; i++) tasks["1"].update_task_progress!({ value: i / 5, message: `file ${i}` });
      await next_frame();
    });
    // One frame asked for by the reports, one by the test itself.
    expect(frames).toHaveBeenCalledTimes(2);
    expect(tasks["1"].progress).toEqual({ value: 100, message: "file 500" });
    expect(screen.getByLabelText("TaskRow 1").textContent).toContain("file 500");
    frames.mockRestore();
  });

  it("draws only the rows in view of a long list of tasks", () => {
    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    for (let i = 0; i < 5000; i++) tasks[String(i)] = record(String(i), `Task ${i}`);
    draw(props());
    const rows = screen.getAllByLabelText(/^TaskRow /);
    expect(rows.length).toBeGreaterThan(5);
    expect(rows.length).toBeLessThan(60);
    expect(rows[0].getAttribute("aria-label")).toBe("TaskRow 4999");
  });

  it("drawing the result of the selected task marks it read and counts each drawing", () => {
    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    tasks["7"] = record("7", "Seven");
    tasks["7"].result.displayStatus = { isError: false, isOk: true, errorMessage: "" };
    const view = draw(props({ selectedTaskId: "7", showTaskResult: false }));
    expect(tasks["7"].status).toMatchObject({ result_read: true, result_read_times: 1 });
    view.rerender(
      <MemoryRouter>
        <StateContext.Provider value={{ passingProps: props({ selectedTaskId: "7" }) }}>
          <TasksPage />
        </StateContext.Provider>
      </MemoryRouter>,
    );
    expect(tasks["7"].status.result_read_times).toBe(2);
  });
  it("without tasks says so and leads to Process; the first task replaces that line", () => {
    const state = props();
    const page = (
      <MemoryRouter initialEntries={["/tasks"]}>
        <StateContext.Provider value={{ passingProps: state }}>
          <Routes>
            <Route path="/tasks" element={<TasksPage />} />
            <Route path="/processor" element={<p>processor screen</p>} />
          </Routes>
        </StateContext.Provider>
      </MemoryRouter>
    );
    const view = render(page);
    expect(screen.getByLabelText("no-tasks").textContent).toContain("app.tasks.empty");
    expect(screen.queryAllByLabelText(/^TaskRow /)).toEqual([]);
    fireEvent.click(screen.getByLabelText("to-processor"));
    expect(screen.getByText("processor screen")).toBeTruthy();

    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    tasks["1"] = record("1", "First");
    view.unmount();
    render(page);
    expect(screen.getByLabelText("TaskRow 1")).toBeTruthy();
    expect(screen.queryByLabelText("no-tasks")).toBeNull();
  });

  it("a success with failed rows shows a warning and the failed share, in the row and the result", async () => {
    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    const rows = [
      { status: "ok", src_path: "/d/a.zip", dest_paths: ["/d/a"], output: null, message: "" },
      { status: "error", src_path: "/d/b.zip", dest_paths: [], output: null, message: "Failed to read zip archive" },
    ];
    tasks["5"] = record("5", "Unzip");
    tasks["5"].result = { ...tasks["5"].result, path_results: rows };
    tasks["5"].result.displayStatus = { isError: false, isOk: true, errorMessage: "" };
    const T = (key: string, args: unknown[] = []) =>
      key === "app.result.partly_failed" ? `${args[0]} of ${args[1]} failed` : key;
    draw(props({ T, selectedTaskId: "5", showTaskResult: true }));
    const row = screen.getByLabelText("TaskRow 5");
    expect(row.querySelector('[aria-label="Failed share"]')?.textContent).toBe("1 of 2 failed");
    expect(row.querySelector('[aria-label="Partly failed"]')).not.toBeNull();
    const dialog = await screen.findByRole("dialog");
    expect(dialog.querySelector("#partial-icon")).not.toBeNull();
    expect(dialog.querySelector("#done-icon")).toBeNull();
    expect(dialog.querySelector('[aria-label="Failed share"]')?.textContent).toBe("1 of 2 failed");
  });

  it("a preview is marked on its row and says so in its result, with nothing to reveal", async () => {
    const tasks = window.fileTaskManager.tasks as unknown as Record<string, TaskRecord>;
    const rows = [
      {
        status: "ok",
        src_path: "/d/IMG_1.jpg",
        dest_paths: ["/d/photo-1.jpg"],
        rel_dest_paths: ["~/d/photo-1.jpg"],
        output: null,
        message: "Will be renamed to photo-1.jpg",
      },
    ];
    tasks["6"] = record("6", "Rename");
    tasks["6"].result = { ...tasks["6"].result, dry_run: true, message: "Turn the preview off", path_results: rows };
    tasks["6"].result.displayStatus = { isError: false, isOk: true, errorMessage: "" };
    draw(props({ selectedTaskId: "6", showTaskResult: true }));
    const row = screen.getByLabelText("TaskRow 6");
    expect(row.textContent).toContain("app.result.preview");
    expect(row.textContent).toContain("~/d/photo-1.jpg");
    const dialog = await screen.findByRole("dialog");
    expect(dialog.querySelector('[aria-label="Preview note"]')?.textContent).toBe(
      "app.result.preview_noteTurn the preview off",
    );
    const table = await screen.findByLabelText("File Details");
    expect(table.textContent).toContain("~/d/photo-1.jpg");
    expect(table.querySelector('[aria-label="Show in folder"]')).toBeNull();
  });
});
