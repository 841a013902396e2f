import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

// Tailwind reads only the style definitions of the HeroUI components we use
// (index.css lists them), so the style sheet carries no rules for the rest.
// A component used without its definitions in that list would render
// unstyled; this test derives the list from the imports and compares.
const root = resolve(__dirname, "..");
const heroui = join(root, "node_modules", "@heroui");

function source_files(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return source_files(path);
    return /\.tsx?$/.test(name) && !name.includes(".test.") ? [path] : [];
  });
}

function files_under(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files_under(path) : path.endsWith(".mjs") ? [path] : [];
  });
}

// The names an ES module exports by name ("a as b" exports b).
function exported_names(text: string): string[] {
  return [...text.matchAll(/export\s*\{([^}]*)\}/g)].flatMap((m) =>
    m[1]
      .split(",")
      .map(
        (part) =>
          part
            .trim()
            .split(/\s+as\s+/)
            .pop() ?? "",
      )
      .filter(Boolean),
  );
}

function imported_names(text: string, from: RegExp): string[] {
  const found: string[] = [];
  for (const m of text.matchAll(/import\s*(?:type\s+)?\{([^}]*)\}\s*from\s*"([^"]+)"/g)) {
    if (!from.test(m[2])) continue;
    for (const part of m[1].split(",")) {
      const name = part
        .trim()
        .replace(/^type\s+/, "")
        .split(/\s+as\s+/)[0];
      if (name) found.push(name);
    }
  }
  return found;
}

const package_index = (name: string) => readFileSync(join(heroui, name, "dist", "index.mjs"), "utf8");

// "@heroui/react" re-exports its packages; find the packages that export the names we import.
function packages_exporting(names: Set<string>): string[] {
  const reexported = [...package_index("react").matchAll(/export \* from "@heroui\/([a-z-]+)"/g)].map((m) => m[1]);
  return reexported.filter(
    (pkg) => pkg !== "theme" && exported_names(package_index(pkg)).some((name) => names.has(name)),
  );
}

// Every theme definition a set of packages uses, following their own HeroUI imports.
function theme_names_used(start: string[]): Set<string> {
  const seen = new Set<string>();
  const used = new Set<string>();
  const queue = [...start];
  while (queue.length > 0) {
    const pkg = queue.pop() as string;
    if (seen.has(pkg)) continue;
    seen.add(pkg);
    for (const file of files_under(join(heroui, pkg, "dist"))) {
      const text = readFileSync(file, "utf8");
      imported_names(text, /^@heroui\/theme$/).forEach((name) => used.add(name));
      for (const m of text.matchAll(/from\s*"@heroui\/([a-z-]+)"/g)) if (m[1] !== "theme") queue.push(m[1]);
    }
  }
  return used;
}

describe("Tailwind's HeroUI sources", () => {
  it("are exactly the style definitions of the components the interface uses", () => {
    const ours = new Set(
      source_files(join(root, "src")).flatMap((file) => imported_names(readFileSync(file, "utf8"), /^@heroui\/react$/)),
    );
    const used = theme_names_used(packages_exporting(ours));
    const components = join(heroui, "theme", "dist", "components");
    const needed = readdirSync(components)
      .filter((name) => name.endsWith(".mjs") && name !== "index.mjs")
      .filter((name) => exported_names(readFileSync(join(components, name), "utf8")).some((n) => used.has(n)))
      .map((name) => name.replace(/\.mjs$/, ""))
      .sort();

    const css = readFileSync(join(root, "src", "index.css"), "utf8");
    const listed = css.match(/@heroui\/theme\/dist\/components\/\{([^}]*)\}\.js/);
    expect(listed, "index.css names the HeroUI component definitions as a {a,b} list").not.toBeNull();
    expect((listed as RegExpMatchArray)[1].split(",").sort()).toEqual(needed);
  });
});
