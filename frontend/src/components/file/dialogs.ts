// The window shell's file dialogs. Options pass through unchanged; an answer is
// null (cancelled), a path, or with "multiple" a list of paths.
import { invoke } from "../../shell/invoke";

export type DialogAnswer = string | { path: string } | (string | { path: string })[] | null;

function frozen(options: unknown): Record<string, unknown> {
  const given = options ?? {};
  return (typeof given === "object" ? Object.freeze(given) : given) as Record<string, unknown>;
}

export function open_dialog(options: object = {}): Promise<DialogAnswer> {
  return invoke("plugin:dialog|open", { options: frozen(options) });
}

export function save_dialog(options: object = {}): Promise<DialogAnswer> {
  return invoke("plugin:dialog|save", { options: frozen(options) });
}

// Every path of an answer, in order: items are path texts or objects with `path`.
export function dialog_paths(answer: unknown): string[] {
  if (answer === null || answer === undefined) return [];
  const items = Array.isArray(answer) ? answer : [answer];
  const paths: string[] = [];
  for (const item of items) {
    const path = item !== null && typeof item === "object" ? (item as { path?: unknown }).path : item;
    if (typeof path === "string" && path !== "") paths.push(path);
  }
  return paths;
}
