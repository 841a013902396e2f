import { useState } from "react";
import { Button, CircularProgress } from "@heroui/react";
import { BsCheckCircle, BsExclamationCircle, BsExclamationTriangle } from "react-icons/bs";
import { FailureLines } from "../../components/FailureText";
import { locate_paths } from "../../core/commands";
import { frame_coalesced } from "../../core/frame_coalesce";
import ProgressRing from "../../components/ProgressRing";
import { function_title, start_time_text } from "../../core/display";
import { partial_failure } from "../../tasks/display_status";
import type { TaskRecord } from "../../tasks/task_types";
import { first_destination } from "./task_view";

interface Props {
  record: TaskRecord;
  T: (key: string, args?: unknown[], split?: boolean) => string;
  openResult: (task_id: string) => void;
}

// Every row has this height (h-12): the Tasks screen draws only those in view.
export const TASK_ROW_HEIGHT = 48;

export default function TaskRow({ record, T, openResult }: Props) {
  const [status, setStatus] = useState(() => record.status);
  const [progress, setProgress] = useState(() => record.progress);
  // Installed at the first drawing; a running task reaches its row through
  // these even after the screen was left and entered again.
  useState(() => {
    record.update_task_status = (given) => {
      record.status = { ...record.status, ...given };
      setStatus(record.status);
    };
    // A script may report progress for every file: the record takes each
    // report, the row is drawn at most once a frame.
    const redraw = frame_coalesced(() => setProgress(record.progress));
    record.update_task_progress = (given) => {
      record.progress = { ...record.progress, ...given };
      redraw();
    };
    return true;
  });

  const running = status.running === true;
  const display = record.result?.displayStatus;
  const partly = running ? null : partial_failure(record.result);
  const preview = record.result?.dry_run === true;
  const destination = first_destination(record);
  const has_value = typeof progress.value === "number";

  return (
    <div aria-label={`TaskRow ${record.task_id}`} className="flex flex-row items-center gap-2 w-full px-4 h-12">
      <span className="whitespace-nowrap">{function_title(record.the_function)}</span>
      {/* Where the row is short of room, the time gives way before the marks after it. */}
      <span className="text-small opacity-50 whitespace-nowrap truncate min-w-8">({start_time_text(record)})</span>
      {running && (
        <div className="flex flex-row items-center gap-2 min-w-0">
          {/* The kit's spinner until the first report, then a ring without a transition. */}
          {has_value ? (
            <ProgressRing value={progress.value!} label="Task progress" />
          ) : (
            <CircularProgress aria-label="Task progress" size="sm" color="success" strokeWidth={4} isIndeterminate />
          )}
          {progress.message ? <span className="text-small truncate">{T(String(progress.message))}</span> : null}
        </div>
      )}
      {!running && display?.errorMessage ? (
        <FailureLines text={display.errorMessage} className="text-small text-red-500" />
      ) : null}
      {partly ? (
        <span aria-label="Failed share" className="text-small text-warning-600 truncate min-w-0">
          {T("app.result.partly_failed", [partly.failed, partly.total])}
        </span>
      ) : null}
      {!running && preview ? (
        <span className="shrink-0 rounded-full px-2 text-tiny bg-secondary-100 text-secondary-700">
          {T("app.result.preview")}
        </span>
      ) : null}
      {destination !== undefined &&
        (preview ? (
          // What a preview plans does not exist yet: nothing to reveal.
          <span className="text-small truncate min-w-0 opacity-70">{destination}</span>
        ) : (
          <span
            className="text-small truncate min-w-0 cursor-pointer opacity-70"
            onClick={() => locate_paths([destination])}
          >
            {destination}
          </span>
        ))}
      <div className="flex-grow" />
      {!running && record.status.result_read === false && (
        <span
          aria-label="Unread result"
          className="inline-block w-[12px] h-[12px] rounded-full bg-green-300 shrink-0"
        />
      )}
      {!running && record.result && (
        <Button isIconOnly variant="light" aria-label="Show task result" onPress={() => openResult(record.task_id)}>
          {display?.isError ? (
            <BsExclamationCircle size={20} className="text-red-500" />
          ) : partly ? (
            <BsExclamationTriangle size={20} className="text-warning-600" aria-label="Partly failed" />
          ) : (
            <BsCheckCircle size={20} />
          )}
        </Button>
      )}
    </div>
  );
}
