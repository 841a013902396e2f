// The Tools screen's two uses of the task runner: the version check and the
// install. Both act on the shared tool entry and tell the row shown for it.
import toast from "react-hot-toast";
import { failure_toast } from "../../components/FailureText";
import { error_text } from "../../core/backend";
import { localized_text } from "../../core/display";
import { translate } from "../../core/i18n";
import { create_task as real_create_task, type CreateTask } from "../../tasks/function-task-taker";
import type { FunctionDefinition, TaskRecord } from "../../tasks/task_types";
import type { ToolEntry } from "./tool_rules";

type CreateTaskFn = (args: CreateTask) => Promise<void>;

// Tasks end after the row that started them may have gone: the entry is
// looked up again by id, and its current row is told.
export function update_tool(id: string, state: Partial<ToolEntry>): void {
  const entry = (window.app.tools as { items?: Record<string, ToolEntry> } | null)?.items?.[id];
  if (!entry) return;
  Object.assign(entry, state);
  entry.update_tool_states?.(state);
}

function message_of(error: unknown): string {
  if (error instanceof Error) return error.message;
  return error_text(error);
}

function reported_version(record: TaskRecord): string {
  const output = record.result?.output as { version?: unknown } | null | undefined;
  return typeof output?.version === "string" ? output.version : "";
}

// Runs one action of the tool's script; resolves with the record when it
// ends with status other than "error", rejects with the message otherwise.
function run_tool_action(
  entry: ToolEntry,
  action_name: string,
  hooks: Pick<CreateTask, "on_task_started" | "on_task_progress">,
  create_task: CreateTaskFn,
): Promise<TaskRecord> {
  return new Promise((resolve, reject) => {
    create_task({
      task_type: "tool",
      // A tool's entry is its definition with the screen's own fields added;
      // ToolEntry names them without FunctionDefinition's open index signature.
      // eslint-disable-next-line no-restricted-syntax
      the_function: entry as unknown as FunctionDefinition,
      action_name,
      ...hooks,
      on_task_error: (record) => reject(new Error(record.result?.message ?? "")),
      on_task_done: (record) => {
        if (record.result?.status === "error") reject(new Error(record.result.message ?? ""));
        else resolve(record);
      },
    }).catch((error) => reject(new StartFailure(message_of(error))));
  });
}

class StartFailure extends Error {}

export async function check_tool_version(
  entry: ToolEntry,
  create_task: CreateTaskFn = real_create_task,
): Promise<void> {
  if (entry.available || entry.checking || entry.installing || entry.version) return;
  const id = entry.name;
  update_tool(id, { checking: true });
  try {
    const record = await run_tool_action(
      entry,
      "get_version",
      { on_task_started: () => update_tool(id, { checking: true }) },
      create_task,
    );
    update_tool(id, { version: reported_version(record), checking: false });
  } catch (error) {
    console.error("task error:", error);
    update_tool(id, { checking: false, error: "Failed to get tool version: " + message_of(error) });
  }
}

// Told at once, and kept in the tool's row after the toast has gone.
function install_failed(id: string, title: string, message: string): void {
  failure_toast(translate(message), { lead: translate("Failed to install {0}.", [title]) });
  update_tool(id, { installing: false, installError: message });
}

export async function install_tool(entry: ToolEntry, create_task: CreateTaskFn = real_create_task): Promise<void> {
  if (entry.installing || entry.checking) return;
  const id = entry.name;
  const title = localized_text(entry.profile?.title);
  update_tool(id, { installing: true, installError: null });
  let installed: boolean;
  try {
    await run_tool_action(
      entry,
      "install",
      {
        on_task_started: () => update_tool(id, { installing: true, installProgress: { value: 0, message: "" } }),
        on_task_progress: ({ value, message }) => update_tool(id, { installProgress: { value, message } }),
      },
      create_task,
    );
    installed = true;
  } catch (error) {
    console.error("install function error:", error);
    install_failed(id, title, message_of(error));
    installed = false;
  }
  if (!installed) return;
  try {
    const record = await run_tool_action(entry, "get_version", {}, create_task);
    update_tool(id, { installing: false, version: reported_version(record) });
    toast.success(translate("app.tools.install-success", [title]), { duration: 3000 });
  } catch (error) {
    console.error("task error:", error);
    install_failed(id, title, message_of(error));
  }
}
