import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../../core/globals";
import type { StateProps } from "../../state/StateContext";
import ZerthBar, { hidden_count } from "./ZerthBar";
import ZerthFinderModal from "./ZerthFinderModal";

const items = {
  "file.a": { name: "file.a", profile: { title: "Alpha" } },
  "file.b": { name: "file.b", profile: { title: "Beta" } },
  "file.c": { name: "file.c", profile: { title: "Gamma" } },
};

function state(over: Partial<StateProps> = {}): StateProps {
  return {
    T: (key: string) => key,
    supportedFileFunctions: { names: ["file.a", "file.b", "file.c"], items },
    setSelectedFileFunctionName: vi.fn(),
    setShowModalZerth: vi.fn(),
    setShowModalZerthFinder: vi.fn(),
    showModalZerthFinder: true,
    updateZerthConfigItems: vi.fn((entries: Record<string, unknown>) => {
      window.app.config.zerths = { ...window.app.config.zerths, ...(entries as any) };
    }),
    ...over,
  } as unknown as StateProps;
}

beforeEach(() => init_globals());
afterEach(() => cleanup());

describe("function bar and finder", () => {
  it("the bar lists starred functions in id order and a press opens the chosen one", () => {
    window.app.config.zerths = { "file.b": { star: false }, "file.c": {} };
    const props = state();
    render(<ZerthBar {...props} />);
    const bar = screen.getByLabelText("BarZerths");
    expect([...bar.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Alpha"]);
    act(() => void fireEvent.click(screen.getByText("Alpha")));
    expect(window.fileTaskManager.prepared.file_function_name).toBe("file.a");
    expect(props.setSelectedFileFunctionName).toHaveBeenCalledWith("file.a");
    expect(props.setShowModalZerth).toHaveBeenCalledWith(true);
  });

  it("a star press stores the flipped entry and says so", () => {
    vi.useFakeTimers();
    const props = state();
    render(<ZerthFinderModal {...props} />);
    const stars = document.querySelectorAll(".file_function-card .star");
    expect(stars.length).toBe(3);
    act(() => void fireEvent.click(stars[0]));
    expect(props.updateZerthConfigItems).toHaveBeenCalledWith({ "file.a": { star: false } });
    expect(document.body.textContent).toContain("app.zerths.un-stared");
    act(() => void fireEvent.click(stars[0]));
    expect(props.updateZerthConfigItems).toHaveBeenLastCalledWith({ "file.a": { star: true } });
    expect(document.body.textContent).toContain("app.zerths.stared");
    // A further press restarts the 800 ms.
    act(() => void vi.advanceTimersByTime(700));
    expect(document.body.textContent).toContain("app.zerths.stared");
    act(() => void vi.advanceTimersByTime(150));
    expect(document.body.textContent).not.toContain("app.zerths.stared");
    vi.useRealTimers();
  });

  it.each([
    [[], 0],
    [[0, 0, 0], 0],
    [[0, 0, 40, 40], 2],
    [[4, 44, 84], 2],
  ])("functions below the first row (tops %j) are counted as hidden: %i", (tops, want) => {
    expect(hidden_count(tops)).toBe(want);
  });

  it("the expand button counts the functions that do not fit in the bar, which Tab cannot reach", () => {
    const tops = new Map([
      ["Alpha", 0],
      ["Beta", 0],
      ["Gamma", 40],
    ]);
    const spy = vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockImplementation(function (this: HTMLElement) {
      return tops.get(this.textContent ?? "") ?? 0;
    });
    render(<ZerthBar {...state()} />);
    expect(screen.getByLabelText("hidden-functions").textContent).toBe("+1");
    // Invisible, not merely clipped: focus would scroll the clipped row.
    const invisible = (title: string) => screen.getByText(title).closest("button")!.classList.contains("invisible");
    expect(["Alpha", "Beta", "Gamma"].map(invisible)).toEqual([false, false, true]);
    spy.mockRestore();
  });

  it("the finder says when nothing fits", () => {
    render(<ZerthFinderModal {...state({ supportedFileFunctions: {} })} />);
    expect(document.body.textContent).toContain("app.zerths.no-matched");
  });
});
