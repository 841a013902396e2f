import { useEffect, useRef } from "react";
import { Button, Link } from "@heroui/react";
import type { NavigateFunction } from "react-router";
import type { DeletionCount, ToolCheck } from "./form_state";

type Translate = (key: string, args?: unknown[], split?: boolean) => string;

// Said before the run is offered, so a missing tool is not found only after it.
export function MissingToolNotice({
  T,
  tools,
  navigate,
  close,
}: {
  T: Translate;
  tools: ToolCheck;
  navigate: NavigateFunction;
  close: () => void;
}) {
  if (tools.checking) {
    return (
      <p role="status" className="text-small text-center text-default-500">
        {T("app.zerths.tool.checking")}
      </p>
    );
  }
  if (tools.missing.length === 0) return null;
  const open_tools = () => {
    close();
    navigate("/tools");
  };
  return (
    <div
      role="alert"
      aria-label="Missing Tool"
      className="rounded-medium bg-warning-50 text-warning-700 p-3 text-small"
    >
      {tools.missing.map((tool) => (
        <p key={tool.id}>{T("app.zerths.tool.missing", [tool.title])}</p>
      ))}
      <Link as="button" size="sm" underline="always" className="text-warning-700" onPress={open_tools}>
        {T("app.zerths.tool.open-tools")}
      </Link>
    </div>
  );
}

// What the run is about to delete, where the person sets it up.
export function DeletionNotice({ T, deletion }: { T: Translate; deletion: DeletionCount }) {
  if (deletion.state === "none") return null;
  let text: string;
  if (deletion.state === "counting") text = T("app.zerths.delete.counting");
  else if (deletion.state === "failed") {
    text = deletion.message
      ? T("app.zerths.delete.not-counted", [deletion.message])
      : T("app.zerths.delete.no-pattern");
  } else if (deletion.count === 0) text = T("app.zerths.delete.none");
  else text = T(deletion.count === 1 ? "app.zerths.delete.will-one" : "app.zerths.delete.will-many", [deletion.count]);
  return (
    <p role="status" aria-label="Deletion Count" className="text-small text-danger">
      {text}
    </p>
  );
}

// The second question before files are deleted for ever, in place of the
// dialog's buttons; keeping them is the default.
export function ConfirmDeletion({
  T,
  count,
  onCancel,
  onConfirm,
}: {
  T: Translate;
  count: number;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const keep = useRef<HTMLButtonElement>(null);
  useEffect(() => keep.current?.focus(), []);
  return (
    <div role="alertdialog" aria-label="Confirm Deletion" className="flex flex-col items-center gap-2 w-full">
      <p className="text-medium font-semibold text-danger">
        {T(count === 1 ? "app.zerths.delete.confirm-title-one" : "app.zerths.delete.confirm-title-many", [count])}
      </p>
      <p className="text-small text-center">{T("app.zerths.delete.confirm-text")}</p>
      <div className="flex flex-row justify-center gap-4">
        <Button ref={keep} variant="flat" onPress={onCancel}>
          {T("app.zerths.delete.keep")}
        </Button>
        <Button color="danger" data-confirm="delete" onPress={onConfirm}>
          {T(count === 1 ? "app.zerths.delete.one" : "app.zerths.delete.many", [count])}
        </Button>
      </div>
    </div>
  );
}
