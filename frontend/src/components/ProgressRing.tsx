// A small ring filled to `value` of 100, in the success colour. It moves
// without a transition: a script may report for every file, and a transition
// that never settles keeps the page repainting and slows every call the task
// makes.
import type { SVGProps } from "react";

const SIZE = 32;
const STROKE = 4;
const RADIUS = (SIZE - STROKE) / 2;
const LENGTH = 2 * Math.PI * RADIUS;

function Circle(props: SVGProps<SVGCircleElement>) {
  return <circle cx={SIZE / 2} cy={SIZE / 2} r={RADIUS} fill="none" strokeWidth={STROKE} {...props} />;
}

export default function ProgressRing({ value, label }: { value: number; label: string }) {
  const shown = Math.min(100, Math.max(0, value));
  return (
    <svg
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(shown)}
      width={SIZE}
      height={SIZE}
      viewBox={`0 0 ${SIZE} ${SIZE}`}
      className="shrink-0 -rotate-90"
    >
      <Circle className="stroke-default-300/50" />
      <Circle
        className="stroke-success"
        strokeLinecap="round"
        strokeDasharray={LENGTH}
        strokeDashoffset={LENGTH * (1 - shown / 100)}
      />
    </svg>
  );
}
