// Work that only redraws: however often it is asked for, it runs at most once
// per animation frame, with the state of that moment.

type FrameScheduler = (run: () => void) => void;

function next_frame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  else setTimeout(run, 16);
}

// Answers a function that asks for `redraw`; calls between two frames are one.
export function frame_coalesced(redraw: () => void, schedule: FrameScheduler = next_frame): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    schedule(() => {
      pending = false;
      redraw();
    });
  };
}
