// Starts the chosen function on the selection as a file task.
import { notify_app_changed } from "../../core/globals";
import { create_task as real_create_task, CreateTask } from "../../tasks/function-task-taker";
import type { FunctionDefinition, TaskRecord } from "../../tasks/task_types";
import { build_action_params } from "./variables/variable_rules";

export interface RunTaskProps {
  showTaskResult: boolean;
  setSelectedTaskId: (value: string | null) => void;
  setShowTaskResult: (value: boolean) => void;
  file_function: FunctionDefinition;
  create_task?: (args: CreateTask) => Promise<void>;
}

// The navigation's running dot reads the task table: tell it of the change.
function mark_running(record: TaskRecord, running: boolean): void {
  if (typeof record.update_task_status === "function") record.update_task_status({ running });
  else record.status.running = running;
  notify_app_changed();
}

export function run_task({
  showTaskResult,
  setSelectedTaskId,
  setShowTaskResult,
  file_function,
  create_task,
}: RunTaskProps): Promise<void> {
  const prepared = window.fileTaskManager.prepared;
  // Taken now: the selection is re-set right after this call.
  const action_params = build_action_params(window.fileProcessor.paths.selected, prepared.save_to, prepared.args);
  const result_was_open = showTaskResult;
  const reveal = (record: TaskRecord) => {
    if (window.location.pathname !== "/tasks" || result_was_open) return;
    setSelectedTaskId(record.task_id);
    setShowTaskResult(true);
  };
  const ended = (record: TaskRecord) => {
    mark_running(record, false);
    reveal(record);
  };
  return (create_task ?? real_create_task)({
    task_type: "file",
    the_function: file_function,
    action_name: "main",
    action_params,
    on_task_started: (record) => mark_running(record, true),
    on_task_progress: ({ task, value, message }) => {
      if (typeof task.update_task_progress === "function") task.update_task_progress({ value, message });
      else task.progress = { value, message };
    },
    on_task_error: ended,
    on_task_done: ended,
  });
}
