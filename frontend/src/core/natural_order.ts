// Names in the order people count them: "photo-2" before "photo-10". Texts
// the collator holds equal keep a fixed order by their code units, so a sort
// gives the same list every time.
const collator = new Intl.Collator(undefined, { numeric: true });

export function natural_compare(a: string, b: string): number {
  return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

// A sorted copy; `key` gives each item's text.
export function natural_sorted<T>(items: readonly T[], key: (item: T) => string): T[] {
  return [...items].sort((a, b) => natural_compare(key(a), key(b)));
}
