import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../../core/globals";
import { translate } from "../../core/i18n";
import { read_language_pack } from "../../testing/language_pack";
import {
  basic_rows,
  carries_metadata,
  file_needs_metadata_tool,
  metadata_nodes,
  metadata_tool_missing,
  type_extension,
  value_text,
} from "./view_rules";

beforeEach(() => {
  init_globals();
  window.app.translation = read_language_pack("en");
});

// Dates show in the computer's zone: one with an offset of its own.
beforeEach(() => vi.stubEnv("TZ", "America/New_York"));
afterEach(() => vi.unstubAllEnvs());

const T = (key: string, args?: unknown[], split?: boolean) => translate(key, args, split);
const rows = (data: Record<string, unknown>) => basic_rows(data, T).map((r) => [r.label, r.value]);

describe("basic_rows", () => {
  const dates = { FileCreateDate: "2026-01-02 03:04:05 +01:00", FileModifyDate: "m", FileAccessDate: "a" };

  it("a file: type with readable and exact size, then the dates in order, in local time", () => {
    expect(rows({ PathName: "a.txt", PathType: "FILE", FileSize: "1500", ...dates })).toEqual([
      ["File", "1.5 KB ( 1500 bytes )"],
      ["Created:", "Jan 1, 2026, 9:04:05 PM"],
      ["Modified:", "m"],
      ["Last opened:", "a"],
    ]);
  });

  it.each([
    ["a folder shows its type without a size", { PathType: "DIR", FileSize: "4096" }, [["Folder", ""]]],
    [
      "a link shows its target first and its type without a size",
      { PathType: "SYMLINK", LinkTarget: "/t", FileSize: "3" },
      [
        ["Link target:", "/t"],
        ["Symbolic link", ""],
      ],
    ],
    ["a broken link has no size row", { PathType: "SYMLINK", LinkTarget: "/gone" }, [["Link target:", "/gone"]]],
    ["a negative size hides the type row", { PathType: "FILE", FileSize: "-1" }, []],
    [
      "no creation date where the file system has none",
      { PathType: "FILE", FileSize: "0", FileModifyDate: "m" },
      [
        ["File", "0 B ( 0 bytes )"],
        ["Modified:", "m"],
      ],
    ],
  ])("%s", (_name, data, want) => {
    expect(rows(data)).toEqual(want);
  });

  it("a second language labels the rows in that language", () => {
    window.app.translation = read_language_pack("de");
    expect(rows({ PathType: "DIR", FileSize: "0", FileModifyDate: "m" })).toEqual([
      ["Ordner", ""],
      ["Geändert:", "m"],
    ]);
  });
});

type Node = ReturnType<typeof metadata_nodes>[number];
// A compact picture of the tree: rows as "label: value", groups as [title, children].
const outline = (nodes: Node[]): unknown[] =>
  nodes.map((n) => (n.kind === "row" ? `${n.label}: ${n.value}` : [n.label, outline(n.children)]));

describe("metadata_nodes", () => {
  it("skips the bookkeeping keys at every depth, in any case, and keeps the listed order", () => {
    const tree = {
      SourceFile: "/x/a.jpg",
      ExifTool: { ExifToolVersion: 12.57 },
      File: { FileName: "a.jpg", FileTypeExtension: "jpg" },
      EXIF: { Make: "Cam", FILENAME: "inner", Directory: "/x", ISO: 100, Flash: false },
      Composite: { ImageSize: "4x3", FileSize: "9 kB", Megapixels: 0.012 },
    };
    expect(outline(metadata_nodes(tree, T))).toEqual([
      ["EXIF", ["Make: Cam", "ISO: 100", "Flash: false"]],
      ["Composite", ["Image size: 4x3", "Megapixels: 0.012"]],
    ]);
  });

  it("arrays become groups labelled by index, null becomes a bare group", () => {
    const tree = { XMP: { Subject: ["cat", "dog"], Rating: null } };
    expect(outline(metadata_nodes(tree, T))).toEqual([
      [
        "XMP",
        [
          ["Subject", ["0: cat", "1: dog"]],
          ["Rating", []],
        ],
      ],
    ]);
  });

  it("a key with its own text is translated; others, even prototype names, show as themselves", () => {
    // Only the first "file-info." goes, so a key that itself starts with it keeps its own.
    expect(outline(metadata_nodes({ G: { MIMEType: "image/png", constructor: "x", "file-info.odd": 1 } }, T))).toEqual([
      ["G", ["MIME type: image/png", "constructor: x", "file-info.odd: 1"]],
    ]);
  });

  it.each([
    ["null", null],
    ["a text", "x"],
    ["a folder record", { PathType: "DIR", Size: 1 }],
  ])("shows nothing for %s", (_name, value) => {
    expect(metadata_nodes(value, T)).toEqual([]);
  });
});

describe("type_extension", () => {
  it.each([
    [{ File: { FileTypeExtension: "png" } }, "png"],
    [{ File: { FileType: "PNG" } }, ""],
    [{}, ""],
    [null, ""],
  ])("%j gives %j", (metadata, want) => {
    expect(type_extension(metadata as never)).toBe(want);
  });
});

describe("metadata_tool_missing", () => {
  const tools = (entry: unknown) => ({ items: { "tool.exe.exiftool": entry } });
  it.each([
    ["tool list not loaded", null, false],
    ["no entry for the program", { items: { "tool.exe.other": { available: false } } }, false],
    ["version not checked yet", tools({ available: null }), false],
    ["found", tools({ available: true }), false],
    ["checked and missing", tools({ available: false }), true],
  ])("%s", (_name, list, want) => {
    expect(metadata_tool_missing(list)).toBe(want);
  });
});

describe("file_needs_metadata_tool", () => {
  const own = { File: { FileType: "JPEG", ImageWidth: 4, ImageHeight: 2 } };
  const program = { SourceFile: "/a.jpg", ExifTool: { ExifToolVersion: 12.57 }, File: { FileType: "JPEG" } };
  const tools = (available: unknown) => ({ items: { "tool.exe.exiftool": { available } } });
  it.each([
    ["read by the back end itself, program not checked", { loading: false, data: own }, null, true],
    ["nothing read, program checked and missing", { loading: false, data: {} }, tools(false), true],
    ["read by the program", { loading: false, data: program }, tools(null), false],
    ["program there but it failed on this file", { loading: false, data: {} }, tools(true), false],
    ["the call failed", { loading: false, data: {}, error: "Path not exist" }, null, false],
  ])("%s", (_name, metadata, list, want) => {
    expect(file_needs_metadata_tool(metadata as never, list)).toBe(want);
  });
});

// The facts' labels are built from the type and field names, so the key scan
// of the sources cannot see them.
describe.each(["en", "de"])("language pack %s", (code) => {
  it("has a text for every label of the facts", () => {
    const info = read_language_pack(code)["file-info"];
    const keys = [
      "LinkTarget",
      "file",
      "dir",
      "symlink",
      "unknown",
      "bytes",
      "FileCreateDate",
      "FileModifyDate",
      "FileAccessDate",
    ];
    expect(keys.filter((key) => typeof info[key] !== "string" || info[key] === "")).toEqual([]);
  });
});

describe("value_text", () => {
  it.each([
    ["2026:12:17 09:05:03", "Dec 17, 2026, 9:05:03 AM"],
    ["2026:12:17 09:05:03+01:00", "Dec 17, 2026, 3:05:03 AM"],
    ["2026:12:17", "2026-12-17"],
    ["2026-12-17 09:05:03 +01:00", "Dec 17, 2026, 3:05:03 AM"],
    ["2026:12:17 09:05:03Z", "Dec 17, 2026, 4:05:03 AM"],
    ["2026:12:17 09:05:03.25+01:00", "2026-12-17 09:05:03.25+01:00"],
    ["1:2:3", "1:2:3"],
    ["2026:12:170", "2026:12:170"],
  ])("%s is shown as %s", (value, want) => {
    expect(value_text(value)).toBe(want);
  });
});

describe("carries_metadata", () => {
  const base = {
    SourceFile: "/a",
    ExifTool: { ExifToolVersion: 12.57 },
    File: { FileName: "a", MIMEType: "image/png" },
  };
  it.each([
    ["nothing read (no metadata program)", {}, false],
    ["null", null, false],
    ["only the file's own facts", { ...base, Composite: { ImageSize: "2x2" } }, false],
    ["a bare PNG header", { ...base, PNG: { ImageWidth: 2, ImageHeight: 2, BitDepth: 8, ColorType: "RGB" } }, false],
    [
      "what clearing keeps",
      { ...base, JFIF: { JFIFVersion: 1.01 }, EXIF: { Orientation: "Rotate 90 CW", XResolution: 72 } },
      false,
    ],
    ["a PNG text chunk", { ...base, PNG: { ImageWidth: 2, Artist: "Anna" } }, true],
    ["EXIF dates", { ...base, EXIF: { Orientation: "Horizontal", DateTimeOriginal: "2024:03:07 09:05:03" } }, true],
    ["XMP", { ...base, XMP: { Creator: "Anna" } }, true],
    ["a PDF's authors", { ...base, PDF: { Author: "Anna" } }, true],
    [
      "a capture date read without the metadata program",
      { File: { FileType: "JPEG", ImageWidth: 4 }, EXIF: { DateTimeOriginal: "2024:03:07 09:05:03" } },
      false,
    ],
  ])("%s", (_name, tree, want) => {
    expect(carries_metadata(tree as never)).toBe(want);
  });
});
