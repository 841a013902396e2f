// One line in the back end's log once the first screen has painted with its
// texts, so start-up can be timed from the log. Fire and forget, once a page.
// The same moment is announced on the window (FIRST_PAINT_EVENT) for work
// that waits for it (first_paint.ts): motion's animation features, parts of
// the first screen that can come a frame later (useFirstPaint), and state
// that the first screen does not show.
import { useEffect, useState } from "react";
import { call_action } from "./backend";
import { FIRST_PAINT_EVENT, on_first_paint } from "./first_paint";

let reported = false;

export function report_ready_paint(): void {
  if (reported || window.app.translation === undefined) return;
  reported = true;
  // The callback of the next frame runs before that frame is drawn; a task
  // queued from it runs after.
  requestAnimationFrame(() =>
    setTimeout(() => {
      call_action("log.info", { msg: "Interface ready and painted" }).catch(() => {});
      window.bwFirstPainted = true;
      window.dispatchEvent(new Event(FIRST_PAINT_EVENT));
    }, 0),
  );
}

// True once the first screen has painted: for parts of it that need not be
// there at once, so that the first render does not run their code.
export function useFirstPaint(): boolean {
  const [painted, setPainted] = useState(() => window.bwFirstPainted === true);
  useEffect(() => (painted ? undefined : on_first_paint(() => setPainted(true))), [painted]);
  return painted;
}
