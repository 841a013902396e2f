import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LONGEST_WAIT_MS } from "./first_paint";
import { first_paint } from "./motion_features";
import { report_ready_paint } from "./ready_report";

// Whether a promise has settled by now, without waiting for it.
async function settled(promise: Promise<unknown>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
}

describe("motion features wait for the first paint", () => {
  beforeEach(() => {
    delete window.bwFirstPainted;
    window.app = { translation: undefined } as unknown as typeof window.app;
  });
  afterEach(() => vi.useRealTimers());

  it("load once the ready interface has painted, and at once after that", async () => {
    const waiting = first_paint();
    report_ready_paint(); // no texts yet: nothing is reported
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await settled(waiting)).toBe(false);

    // The report's event ends the wait, long before the time limit would.
    window.app.translation = {};
    report_ready_paint();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await settled(waiting)).toBe(true);
    expect(window.bwFirstPainted).toBe(true);
    expect(await settled(first_paint())).toBe(true);
  });

  it("load a moment later at most when no paint is reported", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const waiting = first_paint();
    vi.advanceTimersByTime(LONGEST_WAIT_MS - 1);
    expect(await settled(waiting)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(await settled(waiting)).toBe(true);
  });

  it("hand HeroUI the library's feature bundle", async () => {
    window.bwFirstPainted = true;
    const features = await (await import("./motion_features")).default;
    const library = (await import("@heroui/dom-animation")).default;
    expect(features).toBe(library);
  });
});

// The build stands in for the module HeroUI's parts import by this name; were
// the name to change, the features would load before the first paint again.
it("HeroUI's ripple imports the animation features by the name the build replaces", () => {
  const dist = resolve(__dirname, "../../node_modules/@heroui/ripple/dist");
  const sources = readdirSync(dist)
    .filter((name) => name.endsWith(".mjs"))
    .map((name) => readFileSync(join(dist, name), "utf8"));
  expect(sources.some((text) => text.includes('import("@heroui/dom-animation")'))).toBe(true);
});
