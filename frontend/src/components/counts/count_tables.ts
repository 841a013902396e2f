// The three tables of a folder count, rebuilt from the counts at every drawing.
import { human_readable_size } from "../../core/display";
import type { BackendAnswer } from "../../core/backend";

export interface Column {
  key: string;
  label: string;
}
export interface Row {
  key: string;
  [column: string]: string;
}
export interface CountTables {
  total: { columns: Column[]; rows: Row[] };
  paths: { columns: Column[]; rows: Row[] };
  types: { columns: Column[]; rows: Row[] };
}

const K = "app.zerths.file.count_files.";

function record(value: unknown): Record<string, BackendAnswer> {
  return value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, BackendAnswer>)
    : {};
}

const number_text = (value: unknown) => (value === undefined || value === null ? "" : String(value));

export function count_tables(counts: unknown, T: (key: string) => string): CountTables {
  const all = record(counts);
  const total = record(all.total);
  const total_columns = [
    { key: "count-file.item-name", label: T(K + "total_sum") },
    { key: "count-file.item-value", label: "" },
  ];
  const total_rows: Row[] = [
    {
      key: "1",
      "count-file.item-name": T(K + "dir_quantity"),
      "count-file.item-value": number_text(total.dir_quantity),
    },
    {
      key: "2",
      "count-file.item-name": T(K + "file_quantity"),
      "count-file.item-value": number_text(total.file_quantity),
    },
    {
      key: "3",
      "count-file.item-name": T(K + "file_type_quantity"),
      "count-file.item-value": number_text(total.file_type_quantity),
    },
    {
      key: "4",
      "count-file.item-name": T(K + "total_size"),
      "count-file.item-value": `${human_readable_size(total.file_size_sum)} (${number_text(total.file_size_sum ?? 0)} ${T("file-info.bytes")})`,
    },
  ];

  const path_keys = [K + "file_path", K + "dir_quantity", K + "file_quantity", K + "file_size_sum"];
  const path_rows: Row[] = Object.keys(all)
    .filter((key) => key !== "total")
    .map((path, index) => {
      const entry = record(all[path]);
      return {
        key: String(index),
        [path_keys[0]]: path,
        [path_keys[1]]: number_text(entry.dir_quantity),
        [path_keys[2]]: number_text(entry.file_quantity),
        [path_keys[3]]: human_readable_size(entry.file_size_sum),
      };
    });

  const type_keys = [K + "file_type", K + "file_quantity", K + "total_size"];
  const sizes = record(total.file_size_of_types);
  const quantities = record(total.file_quantity_of_types);
  const type_rows: Row[] = Object.keys(sizes).map((ext) => ({
    key: ext,
    [type_keys[0]]: ext,
    [type_keys[1]]: number_text(quantities[ext]),
    [type_keys[2]]: human_readable_size(sizes[ext]),
  }));

  const labelled = (keys: string[]) => keys.map((key) => ({ key, label: T(key) }));
  return {
    total: { columns: total_columns, rows: total_rows },
    paths: { columns: labelled(path_keys), rows: path_rows },
    types: { columns: labelled(type_keys), rows: type_rows },
  };
}
