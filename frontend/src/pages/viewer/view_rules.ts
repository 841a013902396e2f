// The display rules of the View screen, apart from any drawing: which fact rows
// show, and how a metadata tree becomes labelled groups and rows.
import { date_time_text, human_readable_size } from "../../core/display";
import type { BasicFileInfo, LoadRecord, MetadataTree } from "./file_info";

export type Translate = (key: string, args?: unknown[], split?: boolean) => string;

export interface FactRow {
  key: string;
  label: string;
  value: string;
}

function present(data: BasicFileInfo, key: string): boolean {
  return Object.hasOwn(data, key) && data[key] !== undefined && data[key] !== null;
}

export function basic_rows(data: BasicFileInfo, T: Translate): FactRow[] {
  const rows: FactRow[] = [];
  if (present(data, "LinkTarget")) {
    rows.push({ key: "LinkTarget", label: T("file-info.LinkTarget") + ":", value: String(data.LinkTarget) });
  }
  if (present(data, "FileSize") && Number(data.FileSize) > -1) {
    const type = String(data.PathType ?? "").toLowerCase();
    let value = "";
    if (data.PathType === "FILE") {
      const size = String(data.FileSize);
      value = `${human_readable_size(size)} ( ${size} ${T("file-info.bytes")} )`;
    }
    rows.push({ key: "PathType", label: T(`file-info.${type}`), value });
  }
  for (const key of ["FileCreateDate", "FileModifyDate", "FileAccessDate"]) {
    if (present(data, key))
      rows.push({ key, label: T(`file-info.${key}`) + ":", value: date_time_text(String(data[key])) });
  }
  return rows;
}

export function is_dir(data: BasicFileInfo | undefined): boolean {
  return data?.PathType === "DIR";
}

function as_object(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

// The extension the metadata program found, for the header's icon.
export function type_extension(metadata: MetadataTree | undefined): string {
  const group = as_object(as_object(metadata)?.File);
  const ext = group?.FileTypeExtension;
  return typeof ext === "string" ? ext : "";
}

export function file_group(metadata: MetadataTree | undefined): unknown {
  const tree = as_object(metadata);
  return tree && Object.hasOwn(tree, "File") ? tree.File : undefined;
}

// Facts the basic rows already show, and the program's own bookkeeping.
const SKIPPED = new Set([
  "file",
  "exiftool",
  "sourcefile",
  "directory",
  "filename",
  "filesize",
  "filecreatedate",
  "filemodifydate",
  "fileaccessdate",
]);

export type MetadataNode =
  | { kind: "group"; key: string; label: string; children: MetadataNode[] }
  | { kind: "row"; key: string; label: string; value: string };

// A key without a text of its own shows as itself: the lookup answers the key
// back, prefix and all, and the prefix goes.
export function metadata_label(key: string, T: Translate): string {
  return T(`file-info.${key}`).replace("file-info.", "");
}

// Metadata programs write dates the EXIF way ("2026:12:17 09:05:03"); the
// screen shows every date as the file facts do: a whole date and time in the
// language's form and the computer's zone, a bare date as "2026-12-17".
const EXIF_DATE = /^(\d{4}):(\d{2}):(\d{2})(?=$|[ T])/;

export function value_text(value: unknown): string {
  const text = String(value);
  return typeof value === "string" ? date_time_text(text.replace(EXIF_DATE, "$1-$2-$3")) : text;
}

export function metadata_nodes(value: unknown, T: Translate): MetadataNode[] {
  if (value === null || typeof value !== "object") return [];
  const object = value as Record<string, unknown>;
  if (object.PathType === "DIR") return [];
  const nodes: MetadataNode[] = [];
  for (const [key, member] of Object.entries(object)) {
    if (SKIPPED.has(key.toLowerCase())) continue;
    const label = metadata_label(key, T);
    if (member === null || typeof member === "object") {
      nodes.push({ kind: "group", key, label, children: metadata_nodes(member, T) });
    } else {
      nodes.push({ kind: "row", key, label, value: value_text(member) });
    }
  }
  return nodes;
}

function metadata_tool_entry(tools: unknown): Record<string, unknown> | null {
  const items = as_object(as_object(tools)?.items);
  return items && Object.hasOwn(items, "tool.exe.exiftool") ? as_object(items["tool.exe.exiftool"]) : null;
}

// The hint shows only after the Tools screen found no version of the program.
export function metadata_tool_missing(tools: unknown): boolean {
  return metadata_tool_entry(tools)?.available === false;
}

// The metadata program's answer always names the file ("SourceFile") and the
// program ("ExifTool"); a tree without them is what the back end read itself
// (a picture's type, size and capture date) or nothing at all.
export function from_metadata_program(metadata: MetadataTree | undefined | null): boolean {
  const tree = as_object(metadata);
  return tree !== null && (Object.hasOwn(tree, "SourceFile") || Object.hasOwn(tree, "ExifTool"));
}

// A file's metadata says that more needs the program when the program did not
// read it, unless the program is known to be there (it then failed on this
// file, which installing it again would not mend).
export function file_needs_metadata_tool(metadata: LoadRecord<MetadataTree>, tools: unknown): boolean {
  if (metadata.error) return false;
  return !from_metadata_program(metadata.data) && metadata_tool_entry(tools)?.available !== true;
}

// Groups of the metadata program that describe the file itself rather than
// carry metadata: its own bookkeeping, the file system's facts, values it
// computes, and the format's headers.
const STRUCTURE_GROUPS = new Set([
  "SourceFile",
  "ExifTool",
  "File",
  "Composite",
  "JFIF",
  "ICC_Profile",
  "Extended file attributes",
]);

// Tags that only tell how to show the picture (size, colours, orientation),
// which clearing the metadata keeps or the format always holds.
const STRUCTURE_TAGS = new Set([
  "ImageWidth",
  "ImageHeight",
  "BitDepth",
  "ColorType",
  "Compression",
  "Filter",
  "Interlace",
  "BackgroundColor",
  "Gamma",
  "SRGBRendering",
  "PixelsPerUnitX",
  "PixelsPerUnitY",
  "PixelUnits",
  "Palette",
  "Transparency",
  "SignificantBits",
  "WhitePointX",
  "WhitePointY",
  "RedX",
  "RedY",
  "GreenX",
  "GreenY",
  "BlueX",
  "BlueY",
  "Orientation",
  "XResolution",
  "YResolution",
  "ResolutionUnit",
  "YCbCrPositioning",
  "ExifByteOrder",
  "ColorSpace",
]);

// Whether the file carries metadata that clearing would remove: a group of
// the metadata program with at least one tag beyond the picture's structure.
// Clearing runs that program, so what the back end read itself never counts.
export function carries_metadata(metadata: MetadataTree | undefined | null): boolean {
  const tree = as_object(metadata);
  if (!tree || !from_metadata_program(tree)) return false;
  for (const [group, tags] of Object.entries(tree)) {
    if (STRUCTURE_GROUPS.has(group)) continue;
    const members = as_object(tags);
    if (!members) continue;
    if (Object.keys(members).some((tag) => !STRUCTURE_TAGS.has(tag))) return true;
  }
  return false;
}

// The shipped function that clears metadata, which the View screen's button opens.
export const CLEAR_METADATA_FUNCTION = "file.strip_metadata";
