import { describe, expect, it, vi } from "vitest";
import { frame_coalesced } from "./frame_coalesce";

describe("frame_coalesced", () => {
  it("runs many requests between two frames once, and asks again after the frame", () => {
    const frames: (() => void)[] = [];
    const redraw = vi.fn();
    const ask = frame_coalesced(redraw, (run) => frames.push(run));
    for (let i = 0; i < 1000; i++) ask();
    expect(frames).toHaveLength(1);
    expect(redraw).not.toHaveBeenCalled();
    frames.shift()!();
    expect(redraw).toHaveBeenCalledTimes(1);
    ask();
    ask();
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(redraw).toHaveBeenCalledTimes(2);
  });
});
