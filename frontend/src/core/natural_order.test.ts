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
