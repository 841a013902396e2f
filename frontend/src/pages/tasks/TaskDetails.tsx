import { Tooltip } from "@heroui/react";
import { Fragment, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { CSSProperties, ReactNode, RefObject } from "react";
import { BsCheckCircle, BsFileEarmark, BsFolder2Open, BsSlashCircle, BsXSquare } from "react-icons/bs";
import { failure_lines, FailureLines } from "../../components/FailureText";
import PlainButton from "../../components/PlainButton";
import VirtualRows from "../../components/VirtualRows";
import { locate_paths } from "../../core/commands";
import type { PathResult, TaskResult } from "../../tasks/task_types";
import { LONG_WORD, is_digest_like, result_layout } from "./result_layout";
import { detail_counts, status_mark } from "./task_view";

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

// A path or message that may wrap after each "/" as well as at spaces, and a
// long file name also after "_", "-" and "."; a digest breaks anywhere, where
// the line ends (the same rule as the row heights').
function Breakable({ text }: { text: string }) {
  return (
    <>
      {text.split(/([ /])/).map((word, i, words) => {
        // A "/" that begins a path stays with the name after it.
        if (word === "/" && (i === 1 || words[i - 2] === " ") && words[i - 1] === "") return word;
        if (word === "/")
          return (
            <Fragment key={i}>
              /<wbr />
            </Fragment>
          );
        if (word.length < LONG_WORD) return word;
        if (is_digest_like(word))
          return (
            <span key={i} className="break-all">
              {word}
            </span>
          );
        return (
          <Fragment key={i}>
            {word.split(/(?<=[_.-])/).map((part, j) => (
              <Fragment key={j}>
                {j > 0 ? <wbr /> : null}
                {part}
              </Fragment>
            ))}
          </Fragment>
        );
      })}
    </>
  );
}

function source_of(row: PathResult | undefined): string {
  return String(row?.rel_src_path || row?.src_path || "");
}

function targets_of(row: PathResult | undefined): string[] {
  const paths = Array.isArray(row?.rel_dest_paths)
    ? row.rel_dest_paths
    : Array.isArray(row?.dest_paths)
      ? row.dest_paths
      : [];
  return paths.map(String);
}

function message_of(row: PathResult | undefined, T: Translate): string {
  return row?.message ? T(String(row.message)) : "";
}

const TEXT_CELL = "whitespace-normal [overflow-wrap:anywhere]";

function cell(row: PathResult, index: number, column: string, dry_run: unknown, T: Translate): ReactNode {
  switch (column) {
    case "app.result.detail.file.serial":
      return <span className="opacity-50">{index + 1}</span>;
    case "app.result.detail.file.status":
      return <StatusMark status={row.status} dry_run={dry_run} />;
    case "app.result.detail.file.source": {
      const path = source_of(row);
      if (!path) return null;
      return (
        // A plain button drawn as a link: the table draws a screenful of rows at once.
        <button
          type="button"
          className={`cursor-pointer text-inherit text-small text-left hover:opacity-80 active:opacity-disabled ${TEXT_CELL}`}
          onClick={() => locate_paths([path])}
        >
          <Breakable text={path} />
        </button>
      );
    }
    case "app.result.detail.file.target": {
      const paths = targets_of(row);
      if (paths.length === 0) return null;
      return (
        <div className="flex flex-col">
          {paths.map((path, i) => (
            <div key={i} className={TEXT_CELL}>
              <Breakable text={path} />
              {/* A dry run's targets do not exist yet: nothing to reveal. */}
              {dry_run === true ? null : (
                <PlainButton
                  isIconOnly
                  radius="full"
                  size="sm"
                  variant="light"
                  className="h-5 w-5 min-w-5 ml-1 align-middle"
                  aria-label="Show in folder"
                  onPress={() => locate_paths([path])}
                >
                  <BsFolder2Open size={12} />
                </PlainButton>
              )}
            </div>
          ))}
        </div>
      );
    }
    default: {
      const text = message_of(row, T);
      if (!text) return null;
      if (row.status === "error") return <FailureLines text={text} />;
      return (
        <span title={text} className={`line-clamp-[12] ${TEXT_CELL}`}>
          <Breakable text={text} />
        </span>
      );
    }
  }
}

function grid_style(widths: number[]): CSSProperties {
  return { gridTemplateColumns: widths.map((width) => `${width}px`).join(" ") };
}

const GRID = "grid gap-x-2 px-2";

function ResultRow({
  row,
  index,
  dry_run,
  columns,
  style,
  T,
}: {
  row: PathResult;
  index: number;
  dry_run: unknown;
  columns: string[];
  style: CSSProperties;
  T: Translate;
}) {
  return (
    <div
      role="row"
      aria-rowindex={index + 2}
      style={style}
      className={`${GRID} items-start py-1 h-full overflow-hidden border-b-1 border-default-100 text-small leading-5 ${row?.status === "error" ? "text-danger" : ""}`}
    >
      {columns.map((column) => (
        <div key={column} role="cell" className="min-w-0 overflow-hidden">
          {cell(row, index, column, dry_run, T)}
        </div>
      ))}
    </div>
  );
}

// The average width of a character of the table's text, measured once on a
// sample (never per row); without a canvas, a width that errs wide.
const FALLBACK_CHAR_WIDTH = 8.5;
function char_width(font_family: string): number {
  try {
    const context = document.createElement("canvas").getContext("2d");
    if (!context) return FALLBACK_CHAR_WIDTH;
    context.font = `14px ${font_family}`;
    const sample = "IMG_2024-0613 photo.jpg abcdefghijklmnopqrstuvwxyz 0123456789abcdef ~/Folder/Name";
    const width = context.measureText(sample).width / sample.length;
    // Names run wider than the sample now and then: err wide, a row a little
    // too tall beats a text cut off.
    return width > 0 ? width * 1.15 : FALLBACK_CHAR_WIDTH;
  } catch {
    return FALLBACK_CHAR_WIDTH;
  }
}

// The table's width, followed as the window changes. It starts from the
// width the dialog gives it in a window of this size, so that the rows are
// laid out once when the guess holds; where nothing is laid out (tests) the
// guess stays.
function guessed_width(): number {
  return Math.min(window.innerWidth - DIALOG_MARGINS, DIALOG_MAX) - DIALOG_PADDING;
}
const DIALOG_MARGINS = 48;
const DIALOG_MAX = 1024;
const DIALOG_PADDING = 56;

function useWidth(): [RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(guessed_width);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => {
      const measured = Math.floor(element.clientWidth);
      if (measured > 0) setWidth(measured);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

const NO_ROWS: PathResult[] = [];
// The rows' side padding and room for the list's scroll bar.
const TABLE_INSET = 16 + 14;

export default function TaskDetails({ result, T }: { result: TaskResult; T: Translate }) {
  const rows = Array.isArray(result.path_results) ? result.path_results : NO_ROWS;
  const counts = detail_counts(rows);
  const [box, width] = useWidth();
  const font = useMemo(() => char_width(getComputedStyle(document.body).fontFamily || "sans-serif"), []);
  // Rows may still be added to the same list while it is shown, and their
  // home-relative paths arrive after the task has ended, for all rows at once.
  const count = rows.length;
  const relative = rows[0]?.rel_src_path !== undefined || rows[0]?.rel_dest_paths !== undefined;
  const layout = useMemo(
    () =>
      result_layout(
        (i) => {
          const message = message_of(rows[i], T);
          return {
            source: source_of(rows[i]),
            targets: targets_of(rows[i]),
            message,
            message_lines: rows[i].status === "error" ? failure_lines(message) : 0,
          };
        },
        count,
        width - TABLE_INSET,
        font,
        COLUMNS.map((key) => T(key)),
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `relative` marks the rows' texts changing in place
    [rows, count, relative, width, font, T],
  );
  // An empty target column takes no room.
  const columns = layout.has_targets ? COLUMNS : COLUMNS.filter((key) => key !== "app.result.detail.file.target");
  const style = grid_style(layout.widths);
  const header = (
    <div role="rowgroup" className="sticky top-0 z-10 bg-content1">
      <div
        role="row"
        aria-rowindex={1}
        style={style}
        className={`${GRID} py-2 text-tiny font-semibold text-foreground-500 bg-default-100 rounded-small`}
      >
        {columns.map((key) => (
          <div key={key} role="columnheader" className="min-w-0 truncate">
            {T(key)}
          </div>
        ))}
      </div>
    </div>
  );
  return (
    <div ref={box} className="flex flex-col gap-3 min-w-0">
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
        className="max-h-[max(10rem,min(60vh,calc(100vh-15rem)))] select-text rounded-medium"
        header={header}
        count={count}
        rowHeight={layout.row_height}
        layoutKey={layout}
        renderRow={(index) => (
          <ResultRow row={rows[index]} index={index} dry_run={result.dry_run} columns={columns} style={style} T={T} />
        )}
      />
    </div>
  );
}
