// @vitest-environment node
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { build } from "vite";
import { split_module, splitSharedModules } from "./split_module";

// The shape of HeroUI's shared style file: helpers imported, one definition
// per component, some built on others, one export list at the end.
const THEME = `import { tv } from "./tv.mjs";
import { ring as focusRing } from "./shared.mjs";

// src/components/button.ts
var button = tv("button " + focusRing);
var buttonGroup = tv(button.base + " group");

// src/components/input.ts
var input = tv("input " + focusRing);

export {
  button,
  buttonGroup as group,
  input,
  focusRing
};
`;

const part = (i: number) => JSON.stringify(`\0bw-split-part:/x/dist/chunk-A.mjs:${i}`);

describe("split_module", () => {
  it("gives each definition a module of its own that imports only what it reads", () => {
    const split = split_module(THEME, "/x/dist/chunk-A.mjs");
    expect(split).not.toBeNull();
    const { facade, parts } = split!;
    expect(parts).toHaveLength(3);
    expect(parts[0]).toContain('import { tv as tv } from "/x/dist/tv.mjs";');
    expect(parts[0]).toContain('import { ring as focusRing } from "/x/dist/shared.mjs";');
    expect(parts[0]).toMatch(/export \{ button \};$/);
    // buttonGroup reads button, not the focus ring.
    expect(parts[1]).toContain(`import { button } from ${part(0)};`);
    expect(parts[1]).not.toContain("shared.mjs");
    expect(facade.split("\n")).toEqual([
      `export { button as button } from ${part(0)};`,
      `export { buttonGroup as group } from ${part(1)};`,
      `export { input as input } from ${part(2)};`,
      'export { ring as focusRing } from "/x/dist/shared.mjs";',
    ]);
  });

  it("splits exported declarations, the shape of an icon set's file", () => {
    const code = `import { GenIcon } from "../lib/index.mjs";
export function IconA (props) {
  return GenIcon({ tag: "svg" })(props);
};
export function IconB (props) {
  return GenIcon({ tag: "svg" })(props);
};
`;
    const { facade, parts } = split_module(code, "/x/bs/index.mjs")!;
    expect(parts).toEqual(
      [0, 1].map((i) =>
        [
          'import { GenIcon as GenIcon } from "/x/lib/index.mjs";',
          `function Icon${"AB"[i]} (props) {\n  return GenIcon({ tag: "svg" })(props);\n}`,
          `export { Icon${"AB"[i]} };`,
        ].join("\n"),
      ),
    );
    expect(facade).toBe(
      [0, 1]
        .map(
          (i) =>
            `export { Icon${"AB"[i]} as Icon${"AB"[i]} } from ${JSON.stringify(`\0bw-split-part:/x/bs/index.mjs:${i}`)};`,
        )
        .join("\n"),
    );
  });

  it.each([
    ["a statement run for its effect", `var a = 1;\nvar b = 2;\nconsole.log(a);\nexport { a, b };`],
    ["definitions that read each other", `var a = () => b;\nvar b = () => a;\nexport { a, b };`],
    ["a destructured definition", `var { a } = {};\nvar b = 2;\nexport { a, b };`],
    ["a namespace import", `import * as ns from "./n.mjs";\nvar a = ns.x;\nvar b = 2;\nexport { a, b };`],
  ])("leaves a module whole when it has %s", (_what, code) => {
    expect(split_module(code, "/x/dist/chunk-B.mjs")).toBeNull();
  });

  it("does not take property names for reads", () => {
    const code = `var input = 1;\nvar select = { input: 2, slots: { base: "x" } };\nvar other = select.input;\nexport { input, select, other };`;
    const { parts } = split_module(code, "/x/c.mjs")!;
    expect(parts[1]).not.toContain("import");
    expect(parts[2]).toContain("import { select }");
    expect(parts[2]).not.toContain("import { input }");
  });
});

describe("splitSharedModules in a build", () => {
  let dir: string;
  beforeEach(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "bw-split-"));
    const dist = path.join(dir, "node_modules", "@heroui", "theme", "dist");
    fs.mkdirSync(dist, { recursive: true });
    fs.writeFileSync(path.join(dist, "tv.mjs"), `export const tv = (s) => ({ base: s });\n`);
    fs.writeFileSync(path.join(dist, "shared.mjs"), `export const ring = "ring";\n`);
    fs.writeFileSync(path.join(dist, "chunk-ABC.mjs"), THEME);
    const theme = JSON.stringify(path.join(dist, "chunk-ABC.mjs"));
    fs.writeFileSync(
      path.join(dir, "main.js"),
      `import { group } from ${theme};\nexport const first = group.base;\nexport const later = () => import("./later.js");\n`,
    );
    fs.writeFileSync(path.join(dir, "later.js"), `import { input } from ${theme};\nexport const text = input.base;\n`);
  });
  afterEach(() => fs.rmSync(dir, { recursive: true, force: true }));

  it("leaves the styles that only a later chunk uses out of the first one, and the code still runs", async () => {
    await build({
      root: dir,
      logLevel: "silent",
      configFile: false,
      plugins: [splitSharedModules()],
      build: {
        outDir: path.join(dir, "out"),
        minify: false,
        lib: { entry: path.join(dir, "main.js"), formats: ["es"], fileName: "main" },
      },
    });
    const out = path.join(dir, "out");
    const text = (f: string) => fs.readFileSync(path.join(out, f), "utf8");
    const entry = fs.readdirSync(out).find((f) => f.startsWith("main"))!;
    // What loads with the entry: the entry and the chunks it imports statically.
    const first = [entry, ...[...text(entry).matchAll(/^import .* from "\.\/(.+)";$/gm)].map((m) => m[1])];
    const with_first = first.map(text).join("\n");
    expect(with_first).toContain('"button "');
    expect(with_first).not.toContain('"input "');
    expect(fs.readdirSync(out).filter((f) => text(f).includes('"input "'))).toHaveLength(1);

    const main = await import(pathToFileURL(path.join(out, entry)).href);
    expect(main.first).toBe("button ring group");
    expect((await main.later()).text).toBe("input ring");
  });
});
