import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { MotionGlobalConfig } from "framer-motion";
import toast from "react-hot-toast";
import { FIRST_PAINT_EVENT } from "./core/first_paint";
import { init_globals, notify_app_changed } from "./core/globals";
import { routes } from "./routes";
import StateProvider from "./state/StateProvider";
import { install_bridge, ok } from "./testing/fake_bridge";
import { read_language_pack } from "./testing/language_pack";

const english = read_language_pack("en");

// A page module that cannot be fetched.
vi.mock("./pages/tools/ToolsPage", () => {
  throw new Error("Failed to fetch dynamically imported module");
});

// The test document cancels animations by rejecting, which the widgets do not expect.
MotionGlobalConfig.skipAnimations = true;

let bridge: ReturnType<typeof install_bridge>;

beforeEach(() => {
  init_globals();
  window.app.translation = english;
  vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = install_bridge({
    actions: { "env.is_debug": () => ok(true), "env.platform": () => ok("linux") },
  });
});
afterEach(() => {
  cleanup();
  bridge.remove();
  vi.restoreAllMocks();
});

function show(entries: string[], index = entries.length - 1) {
  const router = createMemoryRouter(routes, { initialEntries: entries, initialIndex: index });
  render(
    <StateProvider>
      <RouterProvider router={router} />
    </StateProvider>,
  );
  return router;
}

const label = (name: string) => screen.getByRole("button", { name }).textContent;

describe("navigation", () => {
  it("shows the screens' entries in English and loads a page on press", async () => {
    window.fileTaskManager.tasks = {
      t1: { status: { running: true } },
    } as unknown as typeof window.fileTaskManager.tasks;
    show(["/"]);
    expect(await screen.findByLabelText("Left Navigation")).toBeTruthy();
    expect(label("Navigate to Viewer page")).toBe("View");
    expect(label("Navigate to Processor page")).toBe("Process");
    expect(label("Navigate to Cleaner page")).toBe("Clean");
    expect(label("Navigate to Tasks")).toBe("Tasks");
    expect(label("Navigate to Tools")).toBe("Tools");
    expect(label("Navigate to Settings")).toBe("Settings");
    fireEvent.click(screen.getByRole("button", { name: "Navigate to Cleaner page" }));
    expect(await screen.findByText("Coming Soon")).toBeTruthy();
    expect(
      screen.getByText("This feature is under development and will be available in the next release."),
    ).toBeTruthy();
  });

  it("has no Tasks entry while no task exists", async () => {
    show(["/settings"]);
    await screen.findByLabelText("Left Navigation");
    expect(screen.queryByRole("button", { name: "Navigate to Tasks" })).toBeNull();
  });

  it("shows a key the pack lacks as the key itself", async () => {
    window.app.translation = { app: { nav: { view: "View" } } };
    show(["/cleaner"]);
    expect(await screen.findByText("Coming Soon")).toBeTruthy();
    expect(label("Navigate to Viewer page")).toBe("View");
    expect(label("Navigate to Settings")).toBe("app.settings.title");
  });

  it("shows empty labels until the translation arrives, then its texts at once", async () => {
    window.app.translation = undefined;
    show(["/cleaner"]);
    await screen.findByLabelText("Left Navigation");
    expect(label("Navigate to Viewer page")).toBe("");
    act(() => {
      window.app.translation = english;
      notify_app_changed();
    });
    expect(label("Navigate to Viewer page")).toBe("View");
  });

  it("keeps the navigation's buttons when the first screen reports its paint, so a press then is not lost", async () => {
    delete window.bwFirstPainted;
    const router = show(["/"]);
    const before = await screen.findByRole("button", { name: "Navigate to Cleaner page" });
    act(() => {
      window.bwFirstPainted = true;
      window.dispatchEvent(new Event(FIRST_PAINT_EVENT));
    });
    expect(screen.getByRole("button", { name: "Navigate to Cleaner page" })).toBe(before);
    fireEvent.click(before);
    await screen.findByText("Coming Soon");
    expect(router.state.location.pathname).toBe("/cleaner");
  });

  it("shows a toast raised before the first paint once the toaster joins", async () => {
    delete window.bwFirstPainted;
    show(["/"]);
    await screen.findByRole("button", { name: "Navigate to Cleaner page" });
    act(() => void toast("Raised early", { duration: 60_000 }));
    act(() => {
      window.bwFirstPainted = true;
      window.dispatchEvent(new Event(FIRST_PAINT_EVENT));
    });
    expect(await screen.findByText("Raised early")).toBeTruthy();
    act(() => toast.remove());
  });

  it("shows 404 inside the main layout for unknown addresses", async () => {
    show(["/settings/deeper"]);
    expect(await screen.findByText("404")).toBeTruthy();
    expect(screen.getByLabelText("Main Layout")).toBeTruthy();
    // More than a bare number: a line of text and a way back.
    expect(screen.getByLabelText("NotFoundPage").textContent).toBe("404This page does not existBack to View");
  });

  it("keeps the screen when the history moves back", async () => {
    const router = show(["/", "/cleaner"]);
    await screen.findByText("Coming Soon");
    await act(() => router.navigate(-1));
    expect(router.state.location.pathname).toBe("/cleaner");
    expect(screen.getByText("Coming Soon")).toBeTruthy();
  });

  it("keeps the hidden container for task frames in the root layout", async () => {
    show(["/settings"]);
    await screen.findByLabelText("Left Navigation");
    const container = document.getElementById("function-worker-container");
    expect(container?.className).toBe("hidden");
  });

  it("a page that cannot load shows the error page in place of the root layout", async () => {
    show(["/tools"]);
    expect(await screen.findByText("Page error")).toBeTruthy();
    expect(screen.getByLabelText("Left Navigation")).toBeTruthy();
    expect(document.getElementById("function-worker-container")).toBeNull();
  });
});
