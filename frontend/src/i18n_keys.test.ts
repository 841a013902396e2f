import { describe, expect, it } from "vitest";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { lookup_key_path } from "./core/i18n";
import { read_language_pack } from "./testing/language_pack";

// Every literal key the interface looks up must have a text in every shipped
// language, so a user never sees a raw key.
const SRC = __dirname;
const PACK = resolve(__dirname, "../../resources/i18n");

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "testing" ? [] : sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

function used_keys(): string[] {
  const keys = new Set<string>();
  const patterns = [/\b(?:T|translate)\(\s*"([^"]+)"/g, /\b(?:label|tooltip):\s*"([^"]+)"/g];
  for (const file of sources(SRC)) {
    const text = readFileSync(file, "utf8");
    for (const pattern of patterns) for (const match of text.matchAll(pattern)) keys.add(match[1]);
  }
  return [...keys].sort();
}

const languages: { code: string }[] = JSON.parse(readFileSync(join(PACK, "languages.json"), "utf8"));

describe("shipped language pack", () => {
  const keys = used_keys();

  it("finds the keys of the navigation and the placeholder page", () => {
    expect(keys).toEqual(expect.arrayContaining(["app.nav.view", "Clean up junk files", "Coming Soon", "Page error"]));
  });

  it.each(languages.map((l) => l.code))("%s has a text for every key", (code) => {
    const translation = read_language_pack(code);
    const missing = keys.filter((key) => {
      const text = lookup_key_path(translation, key, true) || lookup_key_path(translation.raw, key, false);
      return typeof text !== "string" || text === "";
    });
    expect(missing).toEqual([]);
  });
});
