import { describe, expect, it } from "vitest";
import { dialog_paths } from "./dialogs";

describe("dialog_paths", () => {
  it.each([
    ["cancelled", null, []],
    ["one path", "/a.png", ["/a.png"]],
    ["an object", { path: "/a.png" }, ["/a.png"]],
    ["a list of both", ["/a", { path: "/b" }, "/c"], ["/a", "/b", "/c"]],
    ["junk items are skipped", [7, { name: "x" }, "", "/ok"], ["/ok"]],
  ])("%s", (_name, answer, want) => {
    expect(dialog_paths(answer)).toEqual(want);
  });
});
