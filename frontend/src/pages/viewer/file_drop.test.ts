import { describe, expect, it, vi } from "vitest";
import { handle_drop } from "./file_drop";

function targets(pathname: string) {
  const done: string[] = [];
  return {
    done,
    pathname: () => pathname,
    view: (path: string) => done.push(`view ${path}`),
    append: (paths: string[]) => void done.push(`append ${paths.join(",")}`),
    navigate: (to: string) => done.push(`go ${to}`),
    notify_rest_added: (count: number) => done.push(`told ${count}`),
    selected: () => ["/b", "/x"],
    notify_added: (count: number) => done.push(`added ${count}`),
  };
}

describe("handle_drop", () => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  const three = { paths: ["/a", "/b", "/c"], position: { x: 1, y: 2 } };

  it.each([
    [
      "the View screen views the first path and adds the rest, saying so",
      "/",
      three,
      ["view /a", "append /b,/c", "told 2"],
    ],
    ["one path on the View screen is only viewed", "/", { paths: ["/a"] }, ["view /a"]],
    [
      "another screen adds all paths, opens the Processor and tells how many are new",
      "/tasks",
      three,
      ["append /a,/b,/c", "go /processor", "added 2"],
    ],
    ["the Processor itself only adds", "/processor", three, ["append /a,/b,/c", "added 2"]],
    [
      "a path dropped twice, or already selected, is not counted again",
      "/processor",
      { paths: ["/a", "/a", "/x"] },
      ["append /a,/a,/x", "added 1"],
    ],
    ["an empty list does nothing", "/tasks", { paths: [] }, []],
    ["a payload without paths does nothing", "/", null, []],
  ])("%s", (_name, pathname, payload, want) => {
    const t = targets(pathname);
    handle_drop({ event: "bw://drag-drop", id: 1, payload }, t);
    expect(t.done).toEqual(want);
  });
});
