// One line in the back end's log once the first screen has painted with its
// texts, so start-up can be timed from the log. Fire and forget, once a page.
// The same moment is announced on the window (FIRST_PAINT_EVENT) for work
// that waits for it: motion's animation features (motion_features.ts).
import { call_action } from "./backend";

const FIRST_PAINT_EVENT = "bw:first-paint";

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
