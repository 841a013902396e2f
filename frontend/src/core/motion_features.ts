// Stands in for "@heroui/dom-animation" in the built interface (vite.config.ts).
// HeroUI imports motion's animation features from there when its first
// animated part mounts, and every button's ripple is one, so the first screen
// would fetch and run them before it paints. They load once it has painted,
// or a moment later at most when the page never reports it.
// No import of ready_report.ts: sharing a module with the interface would
// split the interface's chunk.
import type { FeatureBundle } from "framer-motion";

const FIRST_PAINT_EVENT = "bw:first-paint"; // ready_report.ts
export const LONGEST_WAIT_MS = 1500;

export function first_paint(): Promise<void> {
  return new Promise((resolve) => {
    if (window.bwFirstPainted) return resolve();
    window.addEventListener(FIRST_PAINT_EVENT, () => resolve(), { once: true });
    setTimeout(resolve, LONGEST_WAIT_MS);
  });
}

// HeroUI takes `default` in a promise callback, which waits for a promise
// given there; a top-level await would make the bundler split the interface.
const features: Promise<FeatureBundle> = first_paint()
  .then(() => import("bw-heroui-dom-animation"))
  .then((module) => module.default);
export default features;
