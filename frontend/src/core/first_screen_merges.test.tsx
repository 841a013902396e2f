// The table class_merge.ts answers the first screen's class merges from: it
// must hold exactly the merges the first screen makes, each with the result
// tailwind-merge itself gives. After a change to that screen, rewrite it with
//   BW_UPDATE_MERGE_TABLE=1 npx vitest run src/core/first_screen_merges.test.tsx
import { afterEach, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { createBrowserRouter, RouterProvider } from "react-router";
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { extendTailwindMerge, record_merges } from "./class_merge";
import { init_globals } from "./globals";
import { routes } from "../routes";
import StateProvider from "../state/StateProvider";
import { install_bridge, ok } from "../testing/fake_bridge";
import { read_language_pack } from "../testing/language_pack";

const TABLE = resolve(__dirname, "first_screen_merges.json");

afterEach(() => {
  record_merges(null);
  cleanup();
  vi.restoreAllMocks();
});

it("holds every class merge of the first screen, with the merger's own result", async () => {
  init_globals();
  window.app.translation = read_language_pack("en");
  vi.spyOn(console, "error").mockImplementation(() => {});
  const bridge = install_bridge({
    actions: { "env.is_debug": () => ok(false), "env.platform": () => ok("linux") },
    shell: { "plugin:event|listen": () => 1 },
  });
  const merges: Record<string, string> = {};
  record_merges((classes, merged) => (merges[classes] = merged));
  try {
    window.history.replaceState(null, "", "/");
    render(
      <StateProvider>
        <RouterProvider router={createBrowserRouter(routes)} />
      </StateProvider>,
    );
    await screen.findByRole("button", { name: "button-file-landing" });
  } finally {
    bridge.remove();
  }
  const made = Object.fromEntries(Object.entries(merges).sort(([a], [b]) => (a < b ? -1 : 1)));
  expect(Object.keys(made).length).toBeGreaterThan(0);
  if (process.env.BW_UPDATE_MERGE_TABLE) writeFileSync(TABLE, JSON.stringify(made, null, 2) + "\n");
  const table = JSON.parse(readFileSync(TABLE, "utf8"));
  expect(table, "first_screen_merges.json is out of date: see the head of this test").toEqual(made);
});

it("leaves every other merge to the library's merger", () => {
  const merge = extendTailwindMerge({});
  const [known, merged] = Object.entries(JSON.parse(readFileSync(TABLE, "utf8")))[0] as [string, string];
  expect(merge(known)).toBe(merged);
  expect(merge("px-2 py-1 px-4")).toBe("py-1 px-4");
  expect(merge("p-2", "p-3")).toBe("p-3");
});
