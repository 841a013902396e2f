// What the widget kit's styles read on an element, for the first screen's
// plain button and tooltip.

// The value the kit's styles select on ("data-[hover=true]:…"); an absent
// attribute for false.
export const kit_flag = (on: boolean) => (on ? "true" : undefined);

// True when the element has the keyboard's focus the way the browser shows a
// focus ring for (:focus-visible); false where the selector is unknown.
export function focus_visible(element: Element): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}
