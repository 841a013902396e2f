// Stands in for "@heroui/dom-animation" in the built interface (vite.config.ts).
// HeroUI imports motion's animation features from there when its first
// animated part mounts, and every button's ripple is one, so the first screen
// would fetch and run them before it paints. They load once it has painted,
// or a moment later at most when the page never reports it.
import type { FeatureBundle } from "framer-motion";
import { on_first_paint } from "./first_paint";

export function first_paint(): Promise<void> {
  return new Promise((resolve) => void on_first_paint(resolve));
}

// HeroUI takes `default` in a promise callback, which waits for a promise
// given there; a top-level await would make the bundler split the interface.
const features: Promise<FeatureBundle> = first_paint()
  .then(() => import("bw-heroui-dom-animation"))
  .then((module) => module.default);
export default features;
