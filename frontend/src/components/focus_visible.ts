// True when the element has the keyboard's focus the way the browser shows a
// focus ring for (:focus-visible); false where the selector is unknown.
export function focus_visible(element: Element): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}
