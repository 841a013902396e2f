import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../core/globals";
import { FIRST_PAINT_EVENT } from "../core/first_paint";
import { install_bridge, ok, settle } from "../testing/fake_bridge";
import StateProvider from "./StateProvider";
import { useStateProps } from "./StateContext";

let bridge: ReturnType<typeof install_bridge>;

function Shown() {
  const { isDebug, platform } = useStateProps();
  return <p aria-label="state">{`${isDebug} ${platform}`}</p>;
}

describe("StateProvider", () => {
  beforeEach(() => {
    init_globals();
    delete window.bwFirstPainted;
    // No texts: the page does not report its paint by itself here.
    window.app.translation = undefined;
    bridge = install_bridge({ actions: { "env.is_debug": () => ok(true), "env.platform": () => ok("linux") } });
  });
  afterEach(() => {
    cleanup();
    bridge.remove();
    vi.useRealTimers();
  });

  it("asks for the debug flag and the platform at once and takes them in once the first screen has painted", async () => {
    render(
      <StateProvider>
        <Shown />
      </StateProvider>,
    );
    await act(settle);
    expect(bridge.actions()).toEqual(["env.is_debug", "env.platform"]);
    expect(screen.getByLabelText("state").textContent).toBe("null null");

    act(() => {
      window.bwFirstPainted = true;
      window.dispatchEvent(new Event(FIRST_PAINT_EVENT));
    });
    expect(screen.getByLabelText("state").textContent).toBe("true linux");
  });
});
