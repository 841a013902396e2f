// The moment the first screen has painted (announced by ready_report.ts), for
// work that should not hold that frame up. No imports: motion_features.ts,
// a chunk of its own, waits through this module too.

export const FIRST_PAINT_EVENT = "bw:first-paint";

// How long a wait lasts at most, for a page that never reports its paint (its
// texts did not arrive).
export const LONGEST_WAIT_MS = 1500;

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
