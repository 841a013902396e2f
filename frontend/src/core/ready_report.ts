// One line in the back end's log once the first screen has painted with its
// texts, so start-up can be timed from the log. Fire and forget, once a page.
import { call_action } from "./backend";

let reported = false;

export function report_ready_paint(): void {
  if (reported || window.app.translation === undefined) return;
  reported = true;
  // The callback of the next frame runs before that frame is drawn; a task
  // queued from it runs after.
  requestAnimationFrame(() =>
    setTimeout(() => {
      call_action("log.info", { msg: "Interface ready and painted" }).catch(() => {});
    }, 0),
  );
}
