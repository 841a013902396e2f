import { middle_truncate } from "../core/display";
import PlainTooltip from "./PlainTooltip";

// A path on one line, shortened in the middle when long, the whole path shown
// on hover. Lists draw many of these at once, so the tooltip is the plain one
// (the kit's runs its hooks for every row drawn).
export default function MiddlePath({ path, max = 36 }: { path: string; max?: number }) {
  const shown = middle_truncate(path, max);
  const text = <span className="whitespace-nowrap">{shown}</span>;
  if (shown === path) return text;
  return (
    <PlainTooltip
      placement="right"
      content={<span className="break-all max-w-[28rem] inline-block">{path}</span>}
      delay={300}
      closeDelay={50}
    >
      {text}
    </PlainTooltip>
  );
}
