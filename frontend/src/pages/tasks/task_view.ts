// What the Tasks screen derives from the task records.
import type { PathResult, TaskRecord, TaskResult } from "../../tasks/task_types";

export interface DetailCounts {
  path: number;
  path_ok: number;
  path_error: number;
  path_ignore: number;
}

// Worked out from the rows; the script's own counter is not shown.
export function detail_counts(rows: PathResult[] | undefined): DetailCounts {
  const list = Array.isArray(rows) ? rows : [];
  const count = (status: string) => list.filter((row) => row?.status === status).length;
  return { path: list.length, path_ok: count("ok"), path_error: count("error"), path_ignore: count("ignored") };
}

export function has_outputs(result: TaskResult | undefined): boolean {
  const output = result?.output;
  return output !== null && typeof output === "object" && Object.keys(output).length > 0;
}

export function has_details(result: TaskResult | undefined): boolean {
  return Array.isArray(result?.path_results) && result.path_results.length > 0;
}

export type StatusMark = "tick" | "dry_tick" | "ignored" | "cross";

export function status_mark(status: unknown, dry_run: unknown): StatusMark {
  const lower = typeof status === "string" ? status.toLowerCase() : "";
  if (lower === "ok") return dry_run === true ? "dry_tick" : "tick";
  if (lower === "ignored") return "ignored";
  return "cross";
}

export function newest_first(tasks: Record<string, TaskRecord> | undefined): TaskRecord[] {
  return Object.values(tasks ?? {}).reverse();
}

export function first_destination(record: TaskRecord): string | undefined {
  const rows = record.result?.path_results;
  if (!Array.isArray(rows) || rows.length === 0) return undefined;
  const rel = rows[0]?.rel_dest_paths;
  return Array.isArray(rel) && typeof rel[0] === "string" ? rel[0] : undefined;
}

// Showing a result marks it read; the count alone decides the success mark.
export function mark_result_read(record: TaskRecord): void {
  record.status.result_read_times = (record.status.result_read_times ?? 0) + 1;
  record.status.result_read = true;
}

export const COUNT_FILES_FUNCTION = "file.count.files";
