import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { button } from "@heroui/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import PlainButton from "./PlainButton";
import PlainTooltip from "./PlainTooltip";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

function nav_entry(onPress = () => {}) {
  render(
    <PlainTooltip content="View file metadata" delay={800} closeDelay={50} color="success" showArrow placement="right">
      <PlainButton aria-label="Navigate to Viewer page" radius="none" size="lg" onPress={onPress}>
        View
      </PlainButton>
    </PlainTooltip>,
  );
  return screen.getByRole("button", { name: "Navigate to Viewer page" });
}

describe("PlainButton", () => {
  it("is drawn with the kit's button classes and reports hover and press the way the kit's styles read them", () => {
    const onPress = vi.fn();
    const trigger = nav_entry(onPress);
    expect(trigger.className).toBe(button({ radius: "none", size: "lg" }));
    expect(trigger.getAttribute("type")).toBe("button");

    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    expect(trigger.getAttribute("data-hover")).toBe("true");
    fireEvent.pointerDown(trigger);
    expect(trigger.getAttribute("data-pressed")).toBe("true");
    fireEvent.pointerUp(trigger);
    fireEvent.click(trigger);
    expect(trigger.hasAttribute("data-pressed")).toBe(false);
    expect(onPress).toHaveBeenCalledTimes(1);
    // Leaving while pressed clears both.
    fireEvent.pointerDown(trigger);
    fireEvent.pointerLeave(trigger);
    expect(trigger.hasAttribute("data-hover")).toBe(false);
    expect(trigger.hasAttribute("data-pressed")).toBe(false);
  });
});

describe("PlainTooltip", () => {
  it("opens only once the pointer has rested for the delay, beside its trigger, and closes after the close delay", () => {
    const trigger = nav_entry();
    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    advance(799);
    expect(screen.queryByRole("tooltip")).toBeNull();
    advance(1);
    const tip = screen.getByRole("tooltip");
    expect(tip.textContent).toBe("View file metadata");
    expect(trigger.getAttribute("aria-describedby")).toBe(tip.id);
    expect(tip.getAttribute("data-placement")).toBe("right");
    expect(tip.getAttribute("data-arrow")).toBe("true");
    expect(tip.parentElement).toBe(document.body);
    // Fixed by its left edge, the arrow's gap past the trigger's right edge.
    const box = trigger.getBoundingClientRect();
    expect(tip.style.left).toBe(`${box.right + 10}px`);
    expect(tip.style.right).toBe("");

    fireEvent.pointerLeave(trigger);
    advance(49);
    expect(screen.queryByRole("tooltip")).not.toBeNull();
    advance(1);
    expect(screen.queryByRole("tooltip")).toBeNull();
    expect(trigger.hasAttribute("aria-describedby")).toBe(false);
  });

  it("a pointer that leaves before the delay opens nothing; a press or Escape closes an open tooltip at once", () => {
    const trigger = nav_entry();
    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    advance(500);
    fireEvent.pointerLeave(trigger);
    advance(2000);
    expect(screen.queryByRole("tooltip")).toBeNull();

    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    advance(800);
    fireEvent.pointerDown(trigger);
    expect(screen.queryByRole("tooltip")).toBeNull();

    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    advance(800);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("a tooltip on the left is fixed by its right edge, so that its text keeps the room on its own side", () => {
    render(
      <PlainTooltip content="Add folders" placement="left" showArrow closeDelay={50}>
        <PlainButton aria-label="button-folder-add">+</PlainButton>
      </PlainTooltip>,
    );
    const trigger = screen.getByRole("button", { name: "button-folder-add" });
    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    advance(0);
    const tip = screen.getByRole("tooltip");
    const box = trigger.getBoundingClientRect();
    expect(tip.style.right).toBe(`${document.documentElement.clientWidth - (box.left - 10)}px`);
    expect(tip.style.left).toBe("");
  });

  it("a touch does not open it, and nothing is left to fire once it is gone", () => {
    const trigger = nav_entry();
    fireEvent.pointerEnter(trigger, { pointerType: "touch" });
    advance(1000);
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.pointerEnter(trigger, { pointerType: "mouse" });
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
  });
});
