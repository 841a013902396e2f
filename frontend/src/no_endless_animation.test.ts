import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

// An effect that runs for ever keeps the web process repainting while the
// window sits idle, and slows every bridge call with it.
function style_files(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return style_files(path);
    return /\.(css|tsx?)$/.test(name) && !name.includes(".test.") ? [path] : [];
  });
}

describe("the interface's own styles", () => {
  const root = resolve(__dirname, "..");
  const files = [...style_files(join(root, "src")), ...style_files(join(root, "public"))];

  it("run no animation for ever", () => {
    const endless = files.filter((file) =>
      /\binfinite\b|\banimate-(spin|ping|pulse|bounce)\b/.test(readFileSync(file, "utf8")),
    );
    expect(endless.map((file) => file.slice(root.length + 1))).toEqual([]);
  });
});
