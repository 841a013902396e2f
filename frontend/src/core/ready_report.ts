// One line in the back end's log once the first screen has painted with its
// texts, so start-up can be timed from the log. Fire and forget, once a page.
// The same moment is announced on the window (FIRST_PAINT_EVENT) for work
// that waits for it: motion's animation features (motion_features.ts) and,
// through on_first_paint and useFirstPaint, parts of the first screen that
// can come a frame later and state that the first screen does not show.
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

// Calls `done` once the first screen has painted: at once on a page that has,
// after LONGEST_WAIT_MS on a page that never reports it. Answers a function
// that cancels the wait.
export function on_first_paint(done: () => void): () => void {
  if (window.bwFirstPainted === true) {
    done();
    return () => {};
  }
  const cancel = () => {
    window.removeEventListener(FIRST_PAINT_EVENT, finish);
    clearTimeout(timer);
  };
  const finish = () => {
    cancel();
    done();
  };
  window.addEventListener(FIRST_PAINT_EVENT, finish);
  const timer = setTimeout(finish, LONGEST_WAIT_MS);
  return cancel;
}

// True once the first screen has painted: for parts of it that need not be
// there at once, so that the first render does not run their code.
export function useFirstPaint(): boolean {
  const [painted, setPainted] = useState(() => window.bwFirstPainted === true);
  useEffect(() => (painted ? undefined : on_first_paint(() => setPainted(true))), [painted]);
  return painted;
}
