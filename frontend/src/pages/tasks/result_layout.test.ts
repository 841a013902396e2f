import { describe, expect, it } from "vitest";
import { LINE_HEIGHT, type ResultCells, result_layout, wrapped_lines } from "./result_layout";

const DIGEST = "SHA-256: " + "0123456789abcdef".repeat(4);

describe("wrapped_lines", () => {
  it.each([
    ["", 10, 0],
    ["abc", 10, 1],
    // Words stay whole: "Renamed" is not cut.
    ["Renamed to photo-2.jpg", 12, 2],
    ["Renamed to photo-2.jpg", 22, 1],
    // A path breaks after its separators.
    ["~/a/b/c.txt", 5, 3],
    // A digest goes on after its label and is cut where the line ends.
    [DIGEST, 40, 2],
    [DIGEST, 80, 1],
    ["x".repeat(25), 10, 3],
    // A shorter word longer than the line takes lines of its own.
    ["ab " + "y".repeat(12), 5, 4],
    // A long file name breaks after "_", "-" and "." as well.
    ["IMG_20240613_holiday_at_the_lake.jpg", 20, 3],
    ["~/p/IMG_20240613_holiday_at_the_lake.jpg", 20, 3],
    // A path's leading "/" stays with the name after it.
    ["Failed to open /tmp/x", 15, 2],
    ["/tmp/abc", 5, 2],
  ])("%j in %i characters takes %i lines", (text, per_line, lines) => {
    expect(wrapped_lines(text, per_line)).toBe(lines);
  });
});

const CHAR = 8;
const cells = (list: ResultCells[]) => (i: number) => list[i];
const row = (source: string, message: string, targets: string[] = []): ResultCells => ({ source, targets, message });
const fits = (widths: number[], table: number) => widths.reduce((a, b) => a + b, 0) + 8 * (widths.length - 1) <= table;

describe("result_layout", () => {
  it("keeps a digest on one or two lines at 640 pixels and on one at 1280", () => {
    const list = [row("~/Downloads/big-a.bin", DIGEST), row("~/Downloads/big-b.bin", DIGEST)];
    for (const [table, lines] of [
      [520, 2],
      [1100, 1],
    ]) {
      const layout = result_layout(cells(list), list.length, table, CHAR);
      expect(layout.has_targets).toBe(false);
      expect(layout.widths).toHaveLength(4);
      expect(fits(layout.widths, table)).toBe(true);
      const message_chars = (layout.widths[3] - 4) / CHAR;
      expect(wrapped_lines(DIGEST, message_chars)).toBe(lines);
      expect(layout.row_height(0)).toBe(lines * LINE_HEIGHT + 8);
    }
  });

  it("gives short texts what they need and the message the rest", () => {
    const list = [row("a.txt", "Renamed to b.txt", ["b.txt"])];
    const layout = result_layout(cells(list), 1, 700, CHAR);
    const [, , source, target, message] = layout.widths;
    expect(source).toBe(5 * CHAR + 4);
    expect(target).toBe((5 + 5) * CHAR + 4);
    expect(message).toBeGreaterThan("Renamed to b.txt".length * CHAR);
    expect(fits(layout.widths, 700)).toBe(true);
    expect(layout.row_height(0)).toBe(LINE_HEIGHT + 8);
    // A failure's sentence over its text takes two lines, however short.
    const failed = [{ ...row("a.png", "Invalid PNG signature"), message_lines: 2 }];
    expect(result_layout(cells(failed), 1, 700, CHAR).row_height(0)).toBe(2 * LINE_HEIGHT + 8);
  });

  it("fits long paths into a narrow table, taller rows instead of wider columns", () => {
    const deep = "~/" + "a-long-folder-name/".repeat(6) + "file.txt";
    const list = [row(deep, "Will be renamed to " + deep.slice(2), [deep]), row("~/x", "")];
    const layout = result_layout(cells(list), list.length, 520, CHAR);
    expect(fits(layout.widths, 520)).toBe(true);
    expect(layout.row_height(0)).toBeGreaterThan(3 * LINE_HEIGHT);
    expect(layout.row_height(1)).toBe(LINE_HEIGHT + 8);
  });

  it("a column is never narrower than its header", () => {
    const list = [row("a", "")];
    const headers = ["Nr.", "Status", "Quelle", "Ziel", "Meldung"];
    const layout = result_layout(cells(list), 1, 700, CHAR, headers);
    expect(layout.widths.slice(0, 3)).toEqual(
      headers.slice(0, 3).map((h) => Math.ceil((h.length * 12 * CHAR) / 14) + 4),
    );
  });

  it("a row of several targets is as tall as their lines together", () => {
    const list = [row("~/a.zip", "", ["~/a", "~/b", "~/c"])];
    expect(result_layout(cells(list), 1, 800, CHAR).row_height(0)).toBe(3 * LINE_HEIGHT + 8);
  });
});
