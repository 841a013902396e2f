import { describe, expect, it } from "vitest";
import { file_kind } from "./file_kind";

describe("file_kind", () => {
  it.each([
    [true, "png", "folder"],
    [true, undefined, "folder"],
    [false, "jpg", "image"],
    [false, "JPG", "image"],
    [false, "html", "rich_text"],
    [false, "HTM", "rich_text"],
    [false, "js", "code"],
    [false, "rtf", "generic"],
    [false, "rtx", "word"],
    [false, "woff2", "font"],
    [false, "toml", "structured"],
    [false, "csv", "spreadsheet"],
    [false, "key", "presentation"],
    [false, "azw3", "ebook"],
    [false, "7z", "archive"],
    [false, "flac", "audio"],
    [false, "mkv", "video"],
    [false, "env", "text"],
    [false, "pdf", "pdf"],
    [false, "", "generic"],
    [false, undefined, "generic"],
    [false, "constructor", "generic"],
  ])("folder %s, extension %s gives %s", (is_dir, ext, kind) => {
    expect(file_kind(is_dir, ext)).toBe(kind);
  });
});
