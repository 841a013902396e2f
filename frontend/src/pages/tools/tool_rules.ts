// What the Tools screen decides from a tool's definition and its reported
// version. Pure rules; the row draws them.

export interface ToolProgress {
  value: number;
  message?: string;
}

export interface ToolEntry {
  name: string;
  func_type?: string;
  worker_file: string;
  worker_utils_file: string;
  matches?: unknown;
  profile?: { title?: unknown; summary?: unknown; website?: string };
  required_bin_version?: { min?: string; max?: string } | null;
  installation?: { auto?: boolean; manual?: Record<string, { links?: { text: string; url: string }[] }> };
  // The screen's own state, kept on the shared entry for the life of the interface.
  available?: boolean | null;
  version?: string | null;
  checking?: boolean;
  installing?: boolean;
  checked?: boolean;
  error?: string | null;
  installProgress?: ToolProgress;
  installError?: string | null; // why the last install failed; cleared when another starts
  update_tool_states?: (state: Partial<ToolEntry>) => void;
  [key: string]: unknown;
}

export interface ToolList {
  exe_names?: string[];
  model_names?: string[];
  items?: Record<string, ToolEntry>;
}

// Leading decimal digits of a component, or null when it starts with none.
function leading_number(component: string | undefined): number | null {
  const digits = /^\d+/.exec(component ?? "");
  return digits ? Number.parseInt(digits[0], 10) : null;
}

// 1 when the version is above the bound, -1 when below, 0 otherwise. A
// shorter version counts as lower (1.2 against 1.2.0 gives -1); a component
// without leading digits compares neither way (1.x against 1.5 gives 0).
export function compare_versions(version: string, bound: string): number {
  const mine = version.split(".");
  const theirs = bound.split(".");
  for (let i = 0; i < mine.length; i++) {
    if (i >= theirs.length) return 1;
    const a = leading_number(mine[i]);
    const b = leading_number(theirs[i]);
    if (a === null || b === null) continue;
    if (a > b) return 1;
    if (a < b) return -1;
  }
  return theirs.length > mine.length ? -1 : 0;
}

// The state the reported version gives, or null while it cannot be decided
// (a check or install under way, or no version known yet).
export function availability(entry: ToolEntry): Partial<ToolEntry> | null {
  if (entry.checking || entry.installing) return null;
  if (entry.version === null || entry.version === undefined) return null;
  const version = entry.version;
  if (version === "") return { available: false };
  const range = entry.required_bin_version;
  if (!range) return { available: true };
  const decided: Partial<ToolEntry> = { available: true, checking: false, error: null };
  const min = range.min ?? "";
  const max = range.max ?? "";
  if (min !== "" && compare_versions(version, min) === -1) {
    decided.error = `The installed version is too low: ${version}, at least ${min} is required`;
  }
  if (max !== "" && compare_versions(version, max) === 1) {
    decided.error = `The installed version is too high: ${version}, at most ${max} is required`;
  }
  return decided;
}

// The manual-install links of one language: no fall-back to another.
export function manual_links(entry: ToolEntry, lang: string): { text: string; url: string }[] {
  const manual = entry.installation?.manual;
  if (!manual || !Object.hasOwn(manual, lang)) return [];
  const links = manual[lang]?.links;
  return Array.isArray(links) ? links : [];
}
