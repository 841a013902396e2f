// tailwind-merge as tailwind-variants, and through it every HeroUI style, sees
// it (vite.config.ts puts this module in the library's place). The merges the
// first screen makes are answered from a table made ahead of time
// (first_screen_merges.json, kept whole by first_screen_merges.test.tsx):
// building the merger's class map and running its first merges made the first
// render 15-30 ms longer. Any other class list goes to the library's own merger,
// which then builds its map once, as before.
import { extendTailwindMerge as extend_library } from "bw-tailwind-merge";
import FIRST_SCREEN from "./first_screen_merges.json";

export * from "bw-tailwind-merge";

const known = new Map<string, string>(Object.entries(FIRST_SCREEN));

// While set, every merge goes to the library and is reported here: how the
// test sees what the first screen merges, and with what result.
let recorder: ((classes: string, merged: string) => void) | null = null;

export function record_merges(record: ((classes: string, merged: string) => void) | null): void {
  recorder = record;
}

export const extendTailwindMerge: typeof extend_library = (...config) => {
  const merge = extend_library(...config);
  return (...lists) => {
    const [classes] = lists;
    if (lists.length !== 1 || typeof classes !== "string") return merge(...lists);
    if (recorder === null) {
      const merged = known.get(classes);
      if (merged !== undefined) return merged;
      return merge(classes);
    }
    const merged = merge(classes);
    recorder(classes, merged);
    return merged;
  };
};
