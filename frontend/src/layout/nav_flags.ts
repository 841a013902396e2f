// What the navigation column derives from the file-function task table.
import type { TaskRecordLike } from "../core/globals";

export interface TaskFlags {
  exist: boolean;
  running: boolean;
  unreadSuccess: boolean;
  unreadFailure: boolean;
}

export function task_flags(tasks: Record<string, TaskRecordLike> | undefined): TaskFlags {
  const records = Object.values(tasks ?? {});
  const unread = (status: string) =>
    records.some((task) => task?.result?.status === status && task?.status?.result_read === false);
  return {
    exist: records.length > 0,
    running: records.some((task) => task?.status?.running === true),
    unreadSuccess: unread("ok"),
    unreadFailure: unread("error"),
  };
}

export type TaskBadge = "none" | "dot" | "failure" | "success";

// The first flag that holds decides; the Tasks screen itself shows no badge.
export function task_badge(flags: TaskFlags, pathname: string): TaskBadge {
  if (pathname === "/tasks") return "none";
  if (flags.running) return "dot";
  if (flags.unreadFailure) return "failure";
  if (flags.unreadSuccess) return "success";
  return "none";
}
