import { describe, expect, it } from "vitest";
import { natural_sorted } from "./natural_order";

describe("natural_sorted", () => {
  it.each([
    [
      "numbers by their value",
      ["photo-10.jpg", "photo-2.jpg", "photo-1.jpg"],
      ["photo-1.jpg", "photo-2.jpg", "photo-10.jpg"],
    ],
    ["paths, folder by folder", ["/a/x10/b", "/a/x9/b", "/a/x9"], ["/a/x9", "/a/x9/b", "/a/x10/b"]],
    ["zero-padded parts keep their order", ["f.010", "f.002", "f.001"], ["f.001", "f.002", "f.010"]],
    ["numbers of equal value still come out in one order", ["x-1", "x-01", "x-2"], ["x-01", "x-1", "x-2"]],
  ])("%s", (_name, given, want) => {
    expect(natural_sorted(given, (item) => item)).toEqual(want);
    expect(natural_sorted([...given].reverse(), (item) => item)).toEqual(want);
  });
});

describe("natural_sorted again", () => {
  it("orders texts it sorted before, and a part of them, as the collator does", () => {
    const given = ["b-10", "b-9", "a-2", "A-1", "b-9/x", "c"];
    const want = natural_sorted(given, (item) => item);
    expect(natural_sorted([...given].reverse(), (item) => item)).toEqual(want);
    const part = ["c", "b-9", "a-2"];
    expect(natural_sorted(part, (item) => item)).toEqual(want.filter((item) => part.includes(item)));
    // A new text among them: sorted by the collator again.
    expect(natural_sorted(["b-10", "b-100", "b-9"], (item) => item)).toEqual(["b-9", "b-10", "b-100"]);
  });
});
