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

// Numbers, times and dates are written the way the interface's language
// writes them ("1,5 KB" and "13:05:09" in German), read afresh at each call so
// that a change of language shows at the next drawing.
const formats = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();

function cached<T extends Intl.NumberFormat | Intl.DateTimeFormat>(kind: string, make: (lang: string) => T): T {
  const lang = get_lang();
  const key = `${kind}:${lang}`;
  let format = formats.get(key) as T | undefined;
  if (!format) {
    try {
      format = make(lang);
    } catch {
      format = make("en"); // a code the engine does not know
    }
    formats.set(key, format);
  }
  return format;
}

const decimal_format = () =>
  cached("decimal", (lang) => new Intl.NumberFormat(lang, { maximumFractionDigits: 1, useGrouping: false }));

// A time of day, such as a task's start, from milliseconds since 1970.
export function time_of_day_text(ms: number): string {
  return cached("time", (lang) => new Intl.DateTimeFormat(lang, { timeStyle: "medium" })).format(ms);
}

// A task's start as the current language writes it; a record without the
// moment keeps the text it was made with.
export function start_time_text(record: { start_time: string; started_at?: number }): string {
  return typeof record.started_at === "number" ? time_of_day_text(record.started_at) : record.start_time;
}

// The back end's "2026-12-18 13:27:45 +01:00" as a date and time of this
// computer's zone in the language's form; without an offset the time is taken
// as this computer's. A text that does not read as one is shown unchanged.
export function date_time_text(text: string): string {
  const parts = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})(?: ?([+-]\d{2}):?(\d{2})|Z)?$/.exec(text.trim());
  if (!parts) return text;
  const [, y, mo, d, h, mi, s, oh, om] = parts;
  const zone = oh === undefined ? (text.trim().endsWith("Z") ? "Z" : "") : `${oh}:${om}`;
  const ms = Date.parse(`${y}-${mo}-${d}T${h}:${mi}:${s}${zone}`);
  if (Number.isNaN(ms)) return text;
  return cached("date", (lang) => new Intl.DateTimeFormat(lang, { dateStyle: "medium", timeStyle: "medium" })).format(
    ms,
  );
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
  return `${decimal_format().format(value)} ${unit}`;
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
