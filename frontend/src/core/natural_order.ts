// Names in the order people count them: "photo-2" before "photo-10". Texts
// the collator holds equal keep a fixed order by their code units, so a sort
// gives the same list every time.
const collator = new Intl.Collator(undefined, { numeric: true });

export function natural_compare(a: string, b: string): number {
  return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

// The place of each text in the last sort. The selection is sorted again each
// time it is described (after every run, with the same paths): when every
// text has a place there, their places order them as the collator would, at
// a small part of its cost (10,000 paths: about 40 ms by the collator).
let last_places = new Map<string, number>();

// A sorted copy; `key` gives each item's text.
export function natural_sorted<T>(items: readonly T[], key: (item: T) => string): T[] {
  const keyed = items.map((item) => ({ item, text: key(item) }));
  const places = last_places;
  if (keyed.length > 0 && keyed.every(({ text }) => places.has(text))) {
    keyed.sort((a, b) => places.get(a.text)! - places.get(b.text)!);
  } else {
    keyed.sort((a, b) => natural_compare(a.text, b.text));
    last_places = new Map(keyed.map(({ text }, place) => [text, place]));
  }
  return keyed.map(({ item }) => item);
}
