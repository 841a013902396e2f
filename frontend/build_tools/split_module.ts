// Splits a module of independent top-level definitions into one module per
// definition, so that the bundler places each where it is used.
//
// HeroUI's theme package defines the styles of all its components in one
// shared file, and React Icons every icon of a set in one file. The bundler
// places a module in the chunk of the entry that needs it, so the styles and
// icons that only later screens use were parsed and evaluated with the first
// screen. Split, each definition lands in the chunk that imports it.
import path from "node:path";
import type { Plugin } from "vite";
import { parseAst } from "vite";

type Node = { type: string; start: number; end: number; [key: string]: unknown };

export interface SplitModule {
  // The module's new text: it re-exports every export from the parts.
  facade: string;
  // One module text per definition.
  parts: string[];
}

const PART_PREFIX = "\0bw-split-part:";

// The module id of part `index` of module `id`.
const part_id = (id: string, index: number) => `${PART_PREFIX}${id}:${index}`;

// An identifier's name, or a string literal's value (import { "a-b" as c }).
const name_of = (node: unknown) => ((node as Node).name ?? (node as Node).value) as string;

interface Import {
  imported: string;
  local: string;
  source: string;
}
const import_text = (i: Import) => `import { ${i.imported} as ${i.local} } from ${JSON.stringify(i.source)};`;

// Names a node reads, leaving out property names and the names it declares.
function referenced_names(node: unknown, out: Set<string>): void {
  if (!node || typeof node !== "object") return;
  if (Array.isArray(node)) {
    for (const n of node) referenced_names(n, out);
    return;
  }
  const n = node as Node;
  if (n.type === "Identifier") {
    out.add(n.name as string);
    return;
  }
  for (const [key, value] of Object.entries(n)) {
    if (key === "type" || key === "start" || key === "end") continue;
    // obj.name and { name: value } do not read a variable called name.
    if (key === "property" && n.type === "MemberExpression" && !n.computed) continue;
    if (
      key === "key" &&
      (n.type === "Property" || n.type === "MethodDefinition" || n.type === "PropertyDefinition") &&
      !n.computed
    )
      continue;
    referenced_names(value, out);
  }
}

function declared_names(statement: Node): string[] {
  if (statement.type === "VariableDeclaration") {
    const names: string[] = [];
    for (const d of statement.declarations as Node[]) {
      const id = d.id as Node;
      if (id.type !== "Identifier") return []; // destructuring: not split
      names.push(id.name as string);
    }
    return names;
  }
  if (statement.type === "FunctionDeclaration" || statement.type === "ClassDeclaration")
    return [((statement.id as Node).name as string) ?? ""];
  return [];
}

function has_cycle(deps: number[][]): boolean {
  const state = new Array(deps.length).fill(0); // 0 new, 1 on the path, 2 done
  const visit = (i: number): boolean => {
    if (state[i] === 1) return true;
    if (state[i] === 2) return false;
    state[i] = 1;
    for (const d of deps[i]) if (visit(d)) return true;
    state[i] = 2;
    return false;
  };
  return deps.some((_, i) => visit(i));
}

// Returns null when the module is not made only of imports, declarations and
// one export list, or when its definitions refer to each other in a cycle:
// such a module stays whole.
export function split_module(code: string, id: string): SplitModule | null {
  // eslint-disable-next-line no-restricted-syntax -- walked generically by key, as plain records
  const program = parseAst(code) as unknown as { body: Node[] };
  const imports: Import[] = [];
  const definitions: { names: string[]; text: string; reads: Set<string> }[] = [];
  const exported: [local: string, as: string][] = [];
  const dir = path.dirname(id);
  for (const statement of program.body) {
    if (statement.type === "ImportDeclaration") {
      const source = (statement.source as Node).value as string;
      const specifiers = statement.specifiers as Node[];
      if (specifiers.some((s) => s.type !== "ImportSpecifier")) return null;
      const resolved = source.startsWith(".") ? path.resolve(dir, source) : source;
      for (const s of specifiers)
        imports.push({ imported: name_of(s.imported), local: name_of(s.local), source: resolved });
      continue;
    }
    if (statement.type === "ExportNamedDeclaration" && !statement.declaration && !statement.source) {
      for (const s of statement.specifiers as Node[]) exported.push([name_of(s.local), name_of(s.exported)]);
      continue;
    }
    if (statement.type === "EmptyStatement") continue;
    // export function f() {}: the definition, and its names in the export list.
    const exporting = statement.type === "ExportNamedDeclaration" && statement.declaration;
    const definition = exporting ? (statement.declaration as Node) : statement;
    const names = declared_names(definition);
    if (names.length === 0) return null;
    if (exporting) for (const n of names) exported.push([n, n]);
    const reads = new Set<string>();
    referenced_names(definition, reads);
    definitions.push({ names, text: code.slice(definition.start, definition.end), reads });
  }
  if (definitions.length < 2 || exported.length === 0) return null;

  const owner = new Map<string, number>();
  definitions.forEach((d, i) => d.names.forEach((n) => owner.set(n, i)));
  const deps = definitions.map((d, i) =>
    [...d.reads].map((n) => owner.get(n)).filter((o): o is number => o !== undefined && o !== i),
  );
  if (has_cycle(deps)) return null;

  const parts = definitions.map((d, i) => {
    const lines = imports.filter((imp) => d.reads.has(imp.local)).map(import_text);
    for (const o of new Set(deps[i])) {
      const names = definitions[o].names.filter((n) => d.reads.has(n));
      lines.push(`import { ${names.join(", ")} } from ${JSON.stringify(part_id(id, o))};`);
    }
    lines.push(d.text, `export { ${d.names.join(", ")} };`);
    return lines.join("\n");
  });
  const facade = exported
    .map(([local, as]) => {
      const o = owner.get(local);
      if (o !== undefined) return `export { ${local} as ${as} } from ${JSON.stringify(part_id(id, o))};`;
      const imp = imports.find((i) => i.local === local);
      if (!imp) throw new Error(`split_module: ${id} exports an unknown name ${local}`);
      return `export { ${imp.imported} as ${as} } from ${JSON.stringify(imp.source)};`;
    })
    .join("\n");
  return { facade, parts };
}

// The shared files of this kind that the interface uses.
const SHARED_MODULES = [
  // HeroUI's theme: the styles of its components.
  /[\\/]@heroui[\\/]theme[\\/]dist[\\/]chunk-[^\\/]+\.mjs$/,
  // React Icons' Bootstrap set, the one the screens share.
  /[\\/]react-icons[\\/]bs[\\/]index\.mjs$/,
];

// Splits the shared files; a module that cannot be split stays whole.
export function splitSharedModules(): Plugin {
  const parts = new Map<string, string>();
  return {
    name: "bw-split-shared-modules",
    apply: "build",
    resolveId(source) {
      return source.startsWith(PART_PREFIX) ? source : null;
    },
    // Definitions only, so the bundler may leave out what nothing imports and
    // take each import straight to its part.
    load(id) {
      if (!id.startsWith(PART_PREFIX)) return null;
      const code = parts.get(id);
      return code === undefined ? null : { code, moduleSideEffects: false };
    },
    transform(code, id) {
      if (!SHARED_MODULES.some((pattern) => pattern.test(id))) return null;
      const split = split_module(code, id);
      if (!split) return null;
      split.parts.forEach((text, i) => parts.set(part_id(id, i), text));
      return { code: split.facade, map: null, moduleSideEffects: false };
    },
  };
}
