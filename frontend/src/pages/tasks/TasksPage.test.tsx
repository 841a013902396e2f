import { act, cleanup, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../layout/MainLayout", () => ({ default: ({ children }: { children: unknown }) => <div>{children as any}</div> }));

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
  return { T: (key: string) => key, selectedTaskId: null, showTaskResult: false, setSelectedTaskId: vi.fn(), setShowTaskResult: vi.fn(), ...over } as unknown as StateProps;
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

beforeEach(() => init_globals());
afterEach(() => cleanup());

describe("TasksPage", () => {
  it("lists the newest task first, with progress while running and the unread mark after", () => {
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
    act(() => tasks["2"].update_task_progress!({ value: 40, message: "halfway" }));
    expect(screen.getByLabelText("TaskRow 2").textContent).toContain("halfway");
    act(() => tasks["2"].update_task_status!({ running: false }));
    expect(tasks["2"].status).toEqual({ running: false, result_read_times: 0, result_read: false });
    expect(screen.getByLabelText("TaskRow 2").querySelector('[aria-label="Unread result"]')).not.toBeNull();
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
});
