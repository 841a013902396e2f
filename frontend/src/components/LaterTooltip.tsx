import { Tooltip, type TooltipProps } from "@heroui/react";
import { useFirstPaint } from "../core/ready_report";

// A tooltip that joins its trigger once the first screen has painted; until
// then the trigger is drawn alone, so the first render does not run the
// tooltip's code. The trigger is drawn anew at that moment, a frame after the
// screen appeared, before anyone can have pointed at it.
export default function LaterTooltip(props: TooltipProps) {
  const painted = useFirstPaint();
  return painted ? <Tooltip {...props} /> : props.children;
}
