import { describe, expect, it } from "vitest";
import { count_tables } from "./count_tables";

const T = (key: string) => (key === "file-info.bytes" ? "bytes" : key.replace("app.zerths.file.count_files.", "#"));
const stats = (dirs: number, files: number, size: number, types: Record<string, [number, number]> = {}) => ({
  dir_quantity: dirs,
  file_quantity: files,
  file_size_sum: size,
  file_type_quantity: Object.keys(types).length,
  file_quantity_of_types: Object.fromEntries(Object.entries(types).map(([k, v]) => [k, v[0]])),
  file_size_of_types: Object.fromEntries(Object.entries(types).map(([k, v]) => [k, v[1]])),
});
const values = (rows: Record<string, string>[]) => rows.map((row) => Object.values(row));

describe("count_tables", () => {
  it("an empty folder", () => {
    const tables = count_tables({ "~/empty": stats(1, 0, 0), total: stats(1, 0, 0) }, T);
    expect(values(tables.total.rows)).toEqual([
      ["1", "#dir_quantity", "1"],
      ["2", "#file_quantity", "0"],
      ["3", "#file_type_quantity", "0"],
      ["4", "#total_size", "0 B (0 bytes)"],
    ]);
    expect(tables.types.rows).toEqual([]);
    expect(values(tables.paths.rows)).toEqual([["0", "~/empty", "1", "0", "0 B"]]);
  });

  it("two txt files, files without extension and case-distinct extensions", () => {
    const total = stats(1, 5, 2600, { txt: [2, 2000], "": [1, 100], JPG: [1, 250], jpg: [1, 250] });
    const tables = count_tables({ total }, T);
    expect(tables.total.rows[3]["count-file.item-value"]).toBe("2.6 KB (2600 bytes)");
    expect(values(tables.types.rows)).toEqual([
      ["txt", "txt", "2", "2 KB"],
      ["", "", "1", "100 B"],
      ["JPG", "JPG", "1", "250 B"],
      ["jpg", "jpg", "1", "250 B"],
    ]);
    expect(tables.paths.rows).toEqual([]);
  });

  it("paths in the answer's order, without total, and column labels through T", () => {
    const tables = count_tables(
      { "/a": stats(1, 1, 999), "/b": stats(2, 3, 1_250_000), total: stats(3, 4, 1_250_999) },
      T,
    );
    expect(values(tables.paths.rows)).toEqual([
      ["0", "/a", "1", "1", "999 B"],
      ["1", "/b", "2", "3", "1.3 MB"],
    ]);
    expect(tables.paths.columns.map((c) => c.label)).toEqual([
      "#file_path",
      "#dir_quantity",
      "#file_quantity",
      "#file_size_sum",
    ]);
    expect(tables.types.columns.map((c) => c.key)).toEqual([
      "app.zerths.file.count_files.file_type",
      "app.zerths.file.count_files.file_quantity",
      "app.zerths.file.count_files.total_size",
    ]);
    expect(tables.total.columns).toEqual([
      { key: "count-file.item-name", label: "#total_sum" },
      { key: "count-file.item-value", label: "" },
    ]);
  });
});

describe("count tables in another language", () => {
  it("the size's unit comes from the language pack", () => {
    const german = (key: string) => (key === "file-info.bytes" ? "Bytes" : key);
    const tables = count_tables({ total: stats(1, 1, 2004) }, german);
    expect(tables.total.rows[3]["count-file.item-value"]).toBe("2 KB (2004 Bytes)");
  });
});
