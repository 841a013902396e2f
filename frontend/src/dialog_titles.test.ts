import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

// A dialog's title is read first: drawn faded, it was grey on the grey of the
// dialog and hard to read. Parts inside a title may still be faded.
function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return name.endsWith(".tsx") && !name.includes(".test.") ? [path] : [];
  });
}

describe("dialog titles", () => {
  it("are drawn in the text colour, not faded", () => {
    const root = resolve(__dirname, "..");
    const faded = sources(join(root, "src")).flatMap((file) =>
      [...readFileSync(file, "utf8").matchAll(/<ModalHeader\b[^>]*className="([^"]*)"/g)]
        .filter((match) => /\b(opacity-\d+|text-default-\d+|text-foreground-\d+)\b/.test(match[1]))
        .map((match) => `${file.slice(root.length + 1)}: ${match[1]}`),
    );
    expect(faded).toEqual([]);
  });
});
