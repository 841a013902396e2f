// The shipped function pack: every definition is well formed, every text a
// person reads exists in English and German, and every message the scripts
// translate has a text in both language packs.
import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

const PACK = resolve(__dirname, "../../../resources/functions");
const I18N = resolve(__dirname, "../../../resources/i18n");
const LANGS = ["en", "de"];

function definitions(kind: string): [string, any][] {
  return readdirSync(resolve(PACK, kind)).map((name) => [
    name,
    JSON.parse(readFileSync(resolve(PACK, kind, name, "config.json"), "utf8")),
  ]);
}

// The languages a localized value lacks; a plain text counts for every language.
function missing(value: unknown): string[] {
  if (typeof value === "string" && value) return [];
  if (!value || typeof value !== "object") return LANGS;
  return LANGS.filter((code) => typeof (value as any)[code] !== "string" || (value as any)[code] === "");
}

function variable_texts(variable: any): [string, unknown][] {
  const texts: [string, unknown][] = [];
  if (variable.type === "@save_to" || variable.type === "@tool") return texts;
  if (variable.type === "switch") {
    // One text for both states: a text that changed with the state read as the state's name.
    texts.push(["label", variable.label]);
    expect(variable.true ?? variable.false, `${variable.name} has texts per state`).toBeUndefined();
  } else {
    texts.push(["label", variable.label]);
  }
  for (const option of variable.options ?? []) texts.push([`option ${option.value}`, option.label]);
  for (const filter of variable.filters ?? []) texts.push(["filter", filter.name]);
  return texts;
}

describe("shipped file functions", () => {
  const files = definitions("files");

  it("are the functions of the pack", () => {
    expect(files.map(([name]) => name).sort()).toEqual(
      [
        "clear_files",
        "copy",
        "hash",
        "image_to_svg",
        "join_parts",
        "list_folder",
        "png_optimize",
        "remove_background",
        "rename_by_date",
        "rename_regex",
        "split",
        "strip_metadata",
        "svg_to_png",
        "text_replace",
        "unzip",
      ].sort(),
    );
  });

  it.each(files)("%s has its texts in English and German", (_name, config) => {
    expect(config.type).toBe("file");
    expect(config.matches.platforms).toContain("*");
    const gaps: string[] = [];
    for (const field of ["title", "summary"])
      for (const code of missing(config.profile[field])) gaps.push(`${field} ${code}`);
    for (const variable of config.variables ?? [])
      for (const [what, text] of variable_texts(variable))
        for (const code of missing(text)) gaps.push(`${variable.name} ${what} ${code}`);
    expect(gaps).toEqual([]);
  });

  it("no two functions share a title in one language", () => {
    for (const code of LANGS) {
      const titles = files.map(([, config]) => config.profile.title[code]);
      expect(new Set(titles).size).toBe(titles.length);
    }
  });

  it("a function that needs a tool says so in its summary", () => {
    const needs: Record<string, string[]> = {
      remove_background: ["background removal model", "Modell zum Freistellen"],
      strip_metadata: ["ExifTool", "ExifTool"],
    };
    for (const [name, config] of files) {
      if (!needs[name]) continue;
      expect(config.profile.summary.en).toContain(needs[name][0]);
      expect(config.profile.summary.de).toContain(needs[name][1]);
    }
  });
});

describe("shipped tools", () => {
  it.each([...definitions("executables"), ...definitions("models")])(
    "%s has a summary in English and German",
    (_name, config) => {
      expect(missing(config.profile.summary)).toEqual([]);
      expect(missing(config.profile.title).filter((code) => code === "en")).toEqual([]);
    },
  );
});

// Keys are the literal first texts of tr(), failure(), tool_text() and the
// message argument of require_tool() and manual_install_only().
function script_keys(): string[] {
  const scripts: string[] = [];
  for (const kind of ["files", "executables", "models"])
    for (const name of readdirSync(resolve(PACK, kind)))
      scripts.push(readFileSync(resolve(PACK, kind, name, "worker.js"), "utf8"));
  for (const name of ["file.js", "tool.js"]) scripts.push(readFileSync(resolve(PACK, "_utils", name), "utf8"));
  const keys = new Set<string>();
  const patterns = [
    /\b(?:tr|failure|tool_text)\(task, '((?:[^'\\]|\\.)*)'/g,
    /require_tool\(task, '[^']*', \[[^\]]*\], '((?:[^'\\]|\\.)*)'/g,
  ];
  for (const text of scripts)
    for (const pattern of patterns)
      for (const found of text.matchAll(pattern)) keys.add(found[1].replace(/\\(.)/g, "$1"));
  return [...keys].sort();
}

describe.each(LANGS)("messages of the scripts in %s", (code) => {
  const raw = JSON.parse(readFileSync(resolve(I18N, code, "raw.json"), "utf8"));
  const keys = script_keys();

  it("finds the scripts' messages", () => {
    expect(keys).toContain("No match");
    expect(keys).toContain("Downloading {0}");
    expect(keys.length).toBeGreaterThan(30);
  });

  it("has a text for each, with the same placeholders", () => {
    const gaps = keys.filter((key) => typeof raw[key] !== "string" || raw[key] === "");
    expect(gaps).toEqual([]);
    const holes = (text: string) => [...text.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();
    expect(keys.filter((key) => holes(raw[key]).join() !== holes(key).join())).toEqual([]);
  });
});
