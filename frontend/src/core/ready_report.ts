// One line in the back end's log once the first screen has painted with its
// texts, so start-up can be timed from the log. Fire and forget, once a page.
// The same moment is announced on the window (FIRST_PAINT_EVENT) for work
// that waits for it: motion's animation features (motion_features.ts) and,
// through useFirstPaint, parts of the first screen that can come a frame later.
import { useEffect, useState } from "react";
import { call_action } from "./backend";

export const FIRST_PAINT_EVENT = "bw:first-paint";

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

// How long a part that waits for the first paint waits at most, for a page
// that never reports it (its texts did not arrive). The same limit as
// motion_features.ts, which keeps its own copy: it must not import this module.
const LONGEST_WAIT_MS = 1500;

// True once the first screen has painted: for parts of it that need not be
// there at once, so that the first render does not run their code.
export function useFirstPaint(): boolean {
  const [painted, setPainted] = useState(() => window.bwFirstPainted === true);
  useEffect(() => {
    if (painted) return;
    const done = () => setPainted(true);
    window.addEventListener(FIRST_PAINT_EVENT, done, { once: true });
    const timer = setTimeout(done, LONGEST_WAIT_MS);
    return () => {
      window.removeEventListener(FIRST_PAINT_EVENT, done);
      clearTimeout(timer);
    };
  }, [painted]);
  return painted;
}
