import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FIRST_PAINT_EVENT } from "../core/first_paint";
import LaterTooltip from "./LaterTooltip";

// What the paint report does (it reports once a page).
function report_paint() {
  window.bwFirstPainted = true;
  window.dispatchEvent(new Event(FIRST_PAINT_EVENT));
}

// A tooltip opens when its trigger gets the keyboard's focus.
function focus_by_keyboard(element: HTMLElement) {
  fireEvent.keyDown(document.body, { key: "Tab" });
  act(() => element.focus());
}

describe("LaterTooltip", () => {
  beforeEach(() => {
    delete window.bwFirstPainted;
    window.app = { translation: {} } as unknown as typeof window.app;
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("draws its trigger alone until the first screen has painted, then shows the tooltip", async () => {
    render(
      <LaterTooltip content="Add folders">
        <button>Add</button>
      </LaterTooltip>,
    );
    focus_by_keyboard(screen.getByRole("button", { name: "Add" }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByRole("tooltip")).toBeNull();

    act(report_paint);
    focus_by_keyboard(screen.getByRole("button", { name: "Add" }));
    expect(await screen.findByRole("tooltip")).toHaveProperty("textContent", "Add folders");
  });

  it("is a tooltip at once on a page that has painted already", async () => {
    window.bwFirstPainted = true;
    render(
      <LaterTooltip content="Settings">
        <button>Gear</button>
      </LaterTooltip>,
    );
    focus_by_keyboard(screen.getByRole("button", { name: "Gear" }));
    expect(await screen.findByRole("tooltip")).toHaveProperty("textContent", "Settings");
  });

  it("stops waiting after a moment on a page that never reports its paint", async () => {
    window.app = { translation: undefined } as unknown as typeof window.app;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(
      <LaterTooltip content="Tasks">
        <button>List</button>
      </LaterTooltip>,
    );
    act(() => vi.advanceTimersByTime(1499));
    focus_by_keyboard(screen.getByRole("button", { name: "List" }));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    focus_by_keyboard(screen.getByRole("button", { name: "List" }));
    expect(await screen.findByRole("tooltip")).toHaveProperty("textContent", "Tasks");
  });
});
