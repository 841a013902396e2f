// What the Settings screen derives from the shared state. Pure rules.
import { FEEDBACK_EMAIL, PRODUCT_SITE } from "../../core/sites";

// True when `a` is later than `b`: parts compared from the left as integers,
// the first difference decides; with all shared parts equal, more parts wins.
export function is_later_version(a: string, b: string): boolean {
  const left = a.split(".");
  const right = b.split(".");
  for (let i = 0; i < Math.min(left.length, right.length); i++) {
    const x = Number.parseInt(left[i], 10) || 0;
    const y = Number.parseInt(right[i], 10) || 0;
    if (x !== y) return x > y;
  }
  return left.length > right.length;
}

export type UpdateState = "checking" | "failed" | "has-new" | "up-to-date" | "none";

export function update_state(version: {
  checking: boolean;
  latest: string;
  current: string;
  checkError?: string;
}): UpdateState {
  if (version.checking) return "checking";
  if (version.checkError) return "failed";
  if (version.latest !== "" && is_later_version(version.latest, version.current)) return "has-new";
  if (version.latest !== "") return "up-to-date";
  return "none";
}

// The notes of the found update in the language, else in English.
export function release_notes(info: unknown, lang: unknown): string {
  if (typeof info === "string") return info;
  if (info === null || typeof info !== "object") return "";
  const notes = info as Record<string, unknown>;
  const pick = (key: unknown) =>
    typeof key === "string" && Object.hasOwn(notes, key) && typeof notes[key] === "string"
      ? (notes[key] as string)
      : "";
  return pick(lang) || pick("en");
}

export function download_page(lang: unknown): string {
  return `${PRODUCT_SITE}/${lang === undefined || lang === null ? "" : String(lang)}`;
}

export function feedback_mail_link(current: string): string {
  return `mailto:${FEEDBACK_EMAIL}?subject=Feedback%20for%20Brambleway%20v${current}`;
}

// The language a change of the select asks for, or null when nothing is to
// load: an emptied selection (Escape, or the shown entry picked again) keeps
// the language in use rather than falling back to English.
export function language_choice(keys: "all" | Set<unknown>, shown: string): string | null {
  if (keys === "all") return null;
  const [code] = [...keys];
  if (typeof code !== "string" || code === "" || code === shown) return null;
  return code;
}
