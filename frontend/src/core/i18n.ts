// The interface language and the lookup of texts in the loaded language pack.
// Nothing is kept here: every call reads window.app afresh.

function own(object: unknown, key: string): unknown {
  if (object === null || typeof object !== "object") return undefined;
  // Own members only, so keys such as "constructor" never reach the prototype.
  return Object.hasOwn(object, key) ? (object as Record<string, unknown>)[key] : undefined;
}

const is_empty = (value: unknown) => value === undefined || value === null || value === "";

export function get_lang(): string {
  let lang = "";
  const stored = window.app?.config?.ui?.lang;
  if (typeof stored === "string") lang = stored;
  const query = new URLSearchParams(window.location.search);
  if (query.has("lang")) lang = query.get("lang") ?? "";
  if (!lang) lang = document.documentElement.getAttribute("lang") ?? "";
  // Under the C or POSIX locale the web view reports "c" or "posix", which name
  // no language; only a language tag ("de", "pt-BR") counts.
  if (!lang && /^[a-z]{2,3}(-|$)/i.test(navigator.language ?? "")) lang = navigator.language;
  if (!lang) lang = "en";
  return lang.toLowerCase().slice(0, 2);
}

export function set_lang(code: string): void {
  if (code) document.documentElement.setAttribute("lang", code);
}

export function lookup_key_path(object: unknown, key_path: unknown, split: boolean): unknown {
  if (object === undefined || object === null || key_path === "") return "";
  if (typeof key_path !== "string") {
    console.error("key_path is not string", key_path);
    return "";
  }
  if (!split) {
    const value = own(object, key_path);
    return is_empty(value) ? "" : value;
  }
  let value: unknown = object;
  for (const piece of key_path.split(".")) {
    value = own(value, piece);
    if (is_empty(value)) return "";
  }
  return value;
}

// One pass over the text, so an argument that itself holds "{1}" stays as given.
function fill_placeholders(text: string, args: unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (whole, index: string) => {
    const i = Number(index);
    return i < args.length ? String(args[i]) : whole;
  });
}

export function translate(key: string, args: unknown[] = [], split = true): string {
  const translation = window.app?.translation;
  if (!translation || !key) return "";
  let text = lookup_key_path(translation, key, split);
  if (is_empty(text)) text = lookup_key_path(own(translation, "raw"), key, false);
  if (is_empty(text)) text = key;
  if (typeof text !== "string") return "";
  return Array.isArray(args) ? fill_placeholders(text, args) : text;
}

export const i18n = { get_lang, set_lang, translate, lookup_key_path };
