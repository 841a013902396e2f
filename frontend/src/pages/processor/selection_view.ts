export interface ParsedPath {
  full: string;
  rel_full: string;
  dir: string;
  stem: string;
  ext: string;
  is_dir: boolean;
  is_file: boolean;
  is_exist: boolean;
}

// A file shows its extension; folders, missing paths and bare names do not.
export function display_name(path: Partial<ParsedPath>): string {
  const stem = typeof path.stem === "string" ? path.stem : "";
  if (path.is_file === true && typeof path.ext === "string" && path.ext !== "") return `${stem}.${path.ext}`;
  return stem;
}
