import { describe, expect, it } from "vitest";
import { availability, compare_versions, manual_links, type ToolEntry } from "./tool_rules";

describe("compare_versions", () => {
  it.each([
    ["12.76", "12.40", 1],
    ["12", "12.1", -1],
    ["1.2", "1.2.0", -1],
    ["1.x", "1.5", 0],
    ["1.2.3", "1.2", 1],
    ["2.0", "10.0", -1],
    ["10", "9", 1],
    ["1.2", "1.2", 0],
    ["7b.1", "7.1", 0],
    ["", "1", 0],
  ])("%s against %s gives %i", (version, bound, want) => {
    expect(compare_versions(version, bound)).toBe(want);
  });
});

const tool = (over: Partial<ToolEntry>): ToolEntry => ({
  name: "tool.exe.x",
  worker_file: "",
  worker_utils_file: "",
  ...over,
});

describe("availability", () => {
  it.each([
    ["no version yet", tool({ version: null }), null],
    ["a check under way", tool({ version: "1", checking: true }), null],
    ["an install under way", tool({ version: "1", installing: true }), null],
    ["an empty version", tool({ version: "" }), { available: false }],
    ["no range", tool({ version: "3" }), { available: true }],
    [
      "inside the range",
      tool({ version: "12.5", required_bin_version: { min: "12.0", max: "13" } }),
      { available: true, checking: false, error: null },
    ],
    [
      "too low",
      tool({ version: "11.9", required_bin_version: { min: "12.0", max: "" } }),
      { available: true, checking: false, error: "The installed version is too low: 11.9, at least 12.0 is required" },
    ],
    [
      "too high wins over too low",
      tool({ version: "5.1", required_bin_version: { min: "5.1.0", max: "5.0" } }),
      { available: true, checking: false, error: "The installed version is too high: 5.1, at most 5.0 is required" },
    ],
  ])("%s", (_name, entry, want) => {
    expect(availability(entry)).toEqual(want);
  });
});

describe("manual_links", () => {
  const entry = tool({
    installation: { auto: false, manual: { en: { links: [{ text: "Site", url: "https://x" }] } } },
  });
  it("gives the links of the current language only", () => {
    expect(manual_links(entry, "en")).toEqual([{ text: "Site", url: "https://x" }]);
    expect(manual_links(entry, "de")).toEqual([]);
    expect(manual_links(tool({}), "en")).toEqual([]);
  });
});
