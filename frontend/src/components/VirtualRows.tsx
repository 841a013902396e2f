// A scrolling list that draws only the rows in view (and a few around them).
// Row heights come from the data, never from measuring the drawn text, so a
// list of tens of thousands of rows costs no more to draw than a screenful.
import { useVirtualizer } from "@tanstack/react-virtual";
import { ReactNode, useCallback, useLayoutEffect, useRef } from "react";

interface Props {
  count: number;
  // Pixels; the same for every row, or a rule that reads the row's data.
  rowHeight: number | ((index: number) => number);
  renderRow: (index: number) => ReactNode;
  className?: string;
  label?: string;
  role?: string;
  // Drawn above the rows inside the scrolling area (a table's header).
  header?: ReactNode;
  // Changes when the size rule gives new heights (the same rows laid out
  // for another width): every row's position is worked out again.
  layoutKey?: unknown;
}

// Where no layout exists yet (tests, a hidden screen) a screenful is assumed.
const ASSUMED_VIEW = { width: 800, height: 600 };

export default function VirtualRows({
  count,
  rowHeight,
  renderRow,
  className = "",
  label,
  role,
  header,
  layoutKey,
}: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  // The same size rule from one drawing to the next, so the list keeps its
  // computed row positions instead of working them out again for every row.
  const rule = useRef(rowHeight);
  rule.current = rowHeight;
  const size = useCallback(
    (index: number) => (typeof rule.current === "number" ? rule.current : rule.current(index)),
    [],
  );
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: size,
    overscan: 8,
    initialRect: ASSUMED_VIEW,
  });
  const first_layout = useRef(layoutKey);
  useLayoutEffect(() => {
    if (first_layout.current === layoutKey) return;
    first_layout.current = layoutKey;
    virtualizer.measure();
  }, [virtualizer, layoutKey]);
  return (
    <div ref={scroller} aria-label={label} role={role} className={`overflow-y-auto min-h-0 ${className}`}>
      {header}
      <div
        role={role ? "rowgroup" : undefined}
        className="relative w-full"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={item.key}
            className="absolute left-0 top-0 w-full"
            style={{ height: item.size, transform: `translateY(${item.start}px)` }}
          >
            {renderRow(item.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
