import type { DisplayStatus, TaskResult } from "./task_types";

// A result's outcome as the screens show it. Rows decide only when the script
// itself did not report an error.
export function display_status(result: TaskResult, translate_whole: (key: string) => string): DisplayStatus {
  let isError = false;
  let message = "";
  const rows = Array.isArray(result.path_results) ? result.path_results : [];
  if (result.status === "error") {
    isError = true;
    message = result.message;
  } else if (rows.length === 1) {
    if (rows[0]?.status === "error") {
      isError = true;
      message = rows[0].message;
    }
  } else if (rows.length > 1) {
    isError = true;
    for (const row of rows) {
      if (row?.status === "error") message = row.message;
      if (row?.status === "ok") {
        isError = false;
        break;
      }
    }
  }
  return {
    isError,
    isOk: !isError,
    errorMessage: isError ? translate_whole(typeof message === "string" ? message : String(message ?? "")) : "",
  };
}

// A success in which some rows failed all the same: the screens draw it beside
// the success state as a warning ("1 of 2 failed"), since the specified
// success holds as soon as one row is "ok".
export interface PartialFailure {
  failed: number;
  total: number;
}

export function partial_failure(result: TaskResult | undefined): PartialFailure | null {
  if (!result || result.displayStatus?.isOk !== true) return null;
  const rows = Array.isArray(result.path_results) ? result.path_results : [];
  const failed = rows.filter((row) => row?.status === "error").length;
  return failed > 0 ? { failed, total: rows.length } : null;
}
