import { Tooltip } from "@heroui/react";
import type { ReactNode } from "react";
import { BsCheckCircle, BsFileEarmark, BsFolder2Open, BsSlashCircle, BsXSquare } from "react-icons/bs";
import { FailureLines } from "../../components/FailureText";
import MiddlePath from "../../components/MiddlePath";
import PlainButton from "../../components/PlainButton";
import VirtualRows from "../../components/VirtualRows";
import { locate_paths } from "../../core/commands";
import type { PathResult, TaskResult } from "../../tasks/task_types";
import { detail_counts, result_row_height, status_mark } from "./task_view";

type Translate = (key: string, args?: unknown[], split?: boolean) => string;

const COLUMNS = [
  "app.result.detail.file.serial",
  "app.result.detail.file.status",
  "app.result.detail.file.source",
  "app.result.detail.file.target",
  "app.result.detail.file.message",
];

function StatusMark({ status, dry_run }: { status: unknown; dry_run: unknown }) {
  switch (status_mark(status, dry_run)) {
    case "tick":
      return <BsCheckCircle size={14} />;
    case "dry_tick":
      return <span>✓</span>;
    case "ignored":
      return <BsSlashCircle size={14} />;
    default:
      return <BsXSquare size={14} />;
  }
}

function Count({ tip, icon, value }: { tip: string; icon: ReactNode; value: number }) {
  if (value <= 0) return null;
  return (
    <Tooltip content={tip} showArrow>
      <span className="inline-flex flex-row items-center gap-1">
        {icon}
        {value}
      </span>
    </Tooltip>
  );
}

function cell(row: PathResult, index: number, column: string, dry_run: unknown, T: Translate): ReactNode {
  switch (column) {
    case "app.result.detail.file.serial":
      return <span className="opacity-50">{index + 1}</span>;
    case "app.result.detail.file.status":
      return <StatusMark status={row.status} dry_run={dry_run} />;
    case "app.result.detail.file.source": {
      const path = row.rel_src_path || row.src_path;
      if (!path) return null;
      return (
        // A plain button drawn as a link: the table draws a screenful of rows at once.
        <button
          type="button"
          className="cursor-pointer text-inherit text-small text-left hover:opacity-80 active:opacity-disabled"
          onClick={() => locate_paths([path])}
        >
          <MiddlePath path={path} max={26} />
        </button>
      );
    }
    case "app.result.detail.file.target": {
      const paths = Array.isArray(row.rel_dest_paths)
        ? row.rel_dest_paths
        : Array.isArray(row.dest_paths)
          ? row.dest_paths
          : [];
      if (paths.length === 0) return null;
      return (
        <div className="flex flex-col">
          {paths.map((path, i) => (
            <div key={i} className="flex flex-row items-center gap-1 h-7">
              <MiddlePath path={String(path)} max={26} />
              <PlainButton
                isIconOnly
                radius="full"
                size="sm"
                variant="light"
                className="h-6 w-6 min-w-6"
                aria-label="Show in folder"
                onPress={() => locate_paths([String(path)])}
              >
                <BsFolder2Open size={12} />
              </PlainButton>
            </div>
          ))}
        </div>
      );
    }
    default: {
      // A digest or a path in a message is one long word: it wraps rather
      // than widening the table past the window, on two lines at most (the
      // whole text is its title).
      if (!row.message) return null;
      const text = T(String(row.message));
      if (row.status === "error") return <FailureLines text={text} />;
      return (
        <span title={text} className="line-clamp-2 [overflow-wrap:anywhere]">
          {text}
        </span>
      );
    }
  }
}

// The columns' widths: number and mark as wide as they need, the three texts
// share the rest.
const GRID = "grid grid-cols-[3.5rem_3rem_minmax(0,2fr)_minmax(0,2fr)_minmax(0,3fr)] gap-x-2 px-2";

function ResultRow({ row, index, dry_run, T }: { row: PathResult; index: number; dry_run: unknown; T: Translate }) {
  return (
    <div
      role="row"
      aria-rowindex={index + 2}
      className={`${GRID} items-center h-full border-b-1 border-default-100 text-small ${row?.status === "error" ? "text-danger" : ""}`}
    >
      {COLUMNS.map((column) => (
        <div key={column} role="cell" className="min-w-0 overflow-hidden">
          {cell(row, index, column, dry_run, T)}
        </div>
      ))}
    </div>
  );
}

export default function TaskDetails({ result, T }: { result: TaskResult; T: Translate }) {
  const rows = Array.isArray(result.path_results) ? result.path_results : [];
  const counts = detail_counts(rows);
  const header = (
    <div role="rowgroup" className="sticky top-0 z-10 bg-content1">
      <div
        role="row"
        aria-rowindex={1}
        className={`${GRID} py-2 text-tiny font-semibold text-foreground-500 bg-default-100 rounded-small`}
      >
        {COLUMNS.map((key) => (
          <div key={key} role="columnheader" className="min-w-0 truncate">
            {T(key)}
          </div>
        ))}
      </div>
    </div>
  );
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-row justify-center gap-4 opacity-65">
        <Count tip={T("app.result.detail.counter.path")} icon={<BsFileEarmark size={14} />} value={counts.path} />
        <Count tip={T("app.result.detail.counter.ok")} icon={<BsCheckCircle size={14} />} value={counts.path_ok} />
        <Count tip={T("app.result.detail.counter.failed")} icon={<BsXSquare size={14} />} value={counts.path_error} />
        <Count
          tip={T("app.result.detail.counter.ignored")}
          icon={<BsSlashCircle size={14} />}
          value={counts.path_ignore}
        />
      </div>
      <VirtualRows
        label="File Details"
        role="table"
        className="max-h-[60vh] select-text rounded-medium"
        header={header}
        count={rows.length}
        rowHeight={(index) => result_row_height(rows[index])}
        renderRow={(index) => <ResultRow row={rows[index]} index={index} dry_run={result.dry_run} T={T} />}
      />
    </div>
  );
}
