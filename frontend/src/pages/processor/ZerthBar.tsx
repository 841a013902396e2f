import { Button, Tooltip } from "@heroui/react";
import { useLayoutEffect, useRef, useState } from "react";
import { BsArrowsExpand } from "react-icons/bs";
import { function_summary, function_title } from "../../core/display";
import { select_file_function } from "../../core/selection";
import type { StateProps } from "../../state/StateContext";
import { is_starred } from "./variables/variable_rules";

// The bar is one row that wraps: a function that does not fit moves wholly to
// the hidden second row instead of showing a cut label. Those below the first
// row are counted on the expand button, and are made invisible as well: Tab
// would otherwise reach them and scroll the row to show them, which moves the
// first row out of sight while the count still says what it said before.
export function hidden_count(tops: number[]): number {
  if (tops.length === 0) return 0;
  return tops.filter((top) => top > tops[0]).length;
}

function useHiddenCount(row: React.RefObject<HTMLDivElement | null>, deps: unknown[]): number {
  const [hidden, setHidden] = useState(0);
  useLayoutEffect(() => {
    const element = row.current;
    if (!element) return;
    const measure = () =>
      setHidden(hidden_count([...element.children].map((child) => (child as HTMLElement).offsetTop)));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return hidden;
}

export default function ZerthBar(props: StateProps) {
  const { T, supportedFileFunctions, setShowModalZerth, setShowModalZerthFinder } = props;
  const names: string[] = Array.isArray(supportedFileFunctions?.names) ? supportedFileFunctions.names : [];
  const starred = names.filter((id) => is_starred(window.app.config.zerths, id));
  const row = useRef<HTMLDivElement>(null);
  const hidden = useHiddenCount(row, [starred.join("\n")]);
  return (
    <div className="flex flex-row items-center gap-2 w-full py-2">
      <span className="whitespace-nowrap text-small opacity-70">{T("app.zerths.title")}</span>
      <div
        ref={row}
        aria-label="BarZerths"
        // The padding leaves the focus ring of a button room inside the clipping.
        className="flex flex-row flex-wrap gap-2 h-10 p-1 -m-1 overflow-hidden min-w-0 flex-grow"
      >
        {starred.map((id, index) => {
          const definition = supportedFileFunctions.items?.[id];
          const summary = function_summary(definition);
          return (
            <Tooltip key={id} content={summary} isDisabled={!summary} placement="bottom" delay={50} closeDelay={400}>
              <Button
                size="sm"
                radius="full"
                variant="bordered"
                className={"shrink-0 max-w-full" + (index >= starred.length - hidden ? " invisible" : "")}
                onPress={() => {
                  select_file_function({ value: id, stateProps: props });
                  setShowModalZerth(true);
                }}
              >
                <span className="truncate">{function_title(definition)}</span>
              </Button>
            </Tooltip>
          );
        })}
      </div>
      <Tooltip content={T("app.zerths.expand-all")} delay={0} closeDelay={50}>
        <Button
          size="sm"
          variant="light"
          isIconOnly={hidden === 0}
          aria-label="Expand all functions"
          className="shrink-0"
          onPress={() => setShowModalZerthFinder(true)}
        >
          <BsArrowsExpand size={16} />
          {hidden > 0 && <span aria-label="hidden-functions">+{hidden}</span>}
        </Button>
      </Tooltip>
    </div>
  );
}
