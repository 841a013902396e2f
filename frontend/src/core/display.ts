// Small display rules shared by every screen.
import { get_lang, translate } from "./i18n";

function text_member(object: Record<string, unknown>, key: string): string {
  const value = Object.hasOwn(object, key) ? object[key] : undefined;
  return typeof value === "string" ? value : "";
}

// A text, or a text per language code as definitions give titles and summaries.
export function localized_text(value: unknown): string {
  if (value === undefined || value === null || value === "") return "";
  if (typeof value === "string") return value;
  if (typeof value !== "object" || Array.isArray(value)) return "";
  const texts = value as Record<string, unknown>;
  const picked = text_member(texts, get_lang()) || text_member(texts, "en");
  if (picked) return picked;
  const first = Object.values(texts)[0];
  return typeof first === "string" ? first : "";
}

const UNITS = ["B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"];

export function human_readable_size(count: unknown, decimal = true): string {
  const base = decimal ? 1000 : 1024;
  if (count === undefined || count === null || count === 0 || count === "0" || count === "undefined") return "0 B";
  const bytes = typeof count === "number" ? count : typeof count === "string" ? Number(count) : NaN;
  if (!Number.isFinite(bytes) || bytes === 0) return "0 B";
  const magnitude = Math.abs(bytes);
  let n = magnitude < 1 ? 0 : Math.trunc(Math.log(magnitude) / Math.log(base));
  // The quotient of two logarithms can land a hair off a whole power.
  while (n > 0 && base ** n > magnitude) n--;
  while (n + 1 < UNITS.length && base ** (n + 1) <= magnitude) n++;
  n = Math.min(n, UNITS.length - 1);
  const value = Math.round((bytes / base ** n) * 10) / 10;
  let unit = UNITS[n];
  if (!decimal && n > 0) unit = unit.slice(0, -1) + "iB";
  return `${value} ${unit}`;
}

export interface DefinitionLike {
  name?: string;
  profile?: { title?: unknown; summary?: unknown };
}

function profile_text(definition: DefinitionLike | null | undefined, field: "title" | "summary"): string {
  const lang = get_lang();
  const value = definition?.profile?.[field];
  let text = "";
  if (typeof value === "string" && value) return value;
  if (value && typeof value === "object" && !Array.isArray(value)) {
    const texts = value as Record<string, unknown>;
    text = text_member(texts, lang) || text_member(texts, "en");
  }
  if (text) return text;
  const key = `app.zerths.${definition?.name}.${field}`;
  text = translate(key);
  // A summary is optional: where neither the definition nor the pack has one,
  // nothing is shown rather than the key.
  return field === "summary" && text === key ? "" : text;
}

export const function_title = (definition: DefinitionLike | null | undefined) => profile_text(definition, "title");
export const function_summary = (definition: DefinitionLike | null | undefined) => profile_text(definition, "summary");

// A long text shortened in its middle, so both the start of a path and its
// file name stay readable: "/home/anna/…/photos/a.png". Counts code points.
export function middle_truncate(text: string, max: number): string {
  const chars = [...text];
  if (chars.length <= max || max < 3) return text;
  const keep = max - 1;
  const tail = Math.ceil(keep / 2);
  return chars.slice(0, keep - tail).join("") + "…" + chars.slice(chars.length - tail).join("");
}
