import { Tooltip } from "@heroui/react";
import { middle_truncate } from "../core/display";

// A path on one line, shortened in the middle when long, the whole path shown
// on hover.
export default function MiddlePath({ path, max = 36 }: { path: string; max?: number }) {
  const shown = middle_truncate(path, max);
  const text = <span className="whitespace-nowrap">{shown}</span>;
  if (shown === path) return text;
  return (
    <Tooltip content={<span className="break-all max-w-[28rem]">{path}</span>} delay={300} closeDelay={50}>
      {text}
    </Tooltip>
  );
}
