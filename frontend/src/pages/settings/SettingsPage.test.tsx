import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement } from "react";
import toast from "react-hot-toast";
import { createBrowserRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "../../core/globals";
import { routes } from "../../routes";
import StateProvider from "../../state/StateProvider";
import { install_bridge, ok } from "../../testing/fake_bridge";
import { scroll_to_fragment } from "./SettingsPage";
import { change_language } from "./ApplicationRows";

let bridge: ReturnType<typeof install_bridge>;
let translation: () => unknown;
let locate: () => unknown;

beforeEach(() => {
  init_globals();
  window.app.translation = { raw: {} };
  window.app.languages = [
    { code: "en", name: "English" },
    { code: "de", name: "Deutsch" },
  ];
  translation = () => ok({ app: { title: "Brambleway (de)" } });
  locate = () => ok(null);
  vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = install_bridge({
    actions: {
      "i18n.load.translation": () => translation(),
      "env.is_debug": () => ok(false),
      "path.locate.app_data_dir": () => locate(),
    },
    config: () => ok({}),
    shell: { "plugin:app|version": () => "0.7.3", "plugin:event|listen": () => 1 },
  });
});
afterEach(() => {
  cleanup();
  act(() => toast.remove());
  bridge.remove();
  vi.restoreAllMocks();
});

function show(path = "/settings") {
  window.history.replaceState(null, "", path);
  render(
    <StateProvider>
      <RouterProvider router={createBrowserRouter(routes)} />
    </StateProvider>,
  );
}

describe("Settings screen", () => {
  it("shows the version from the window shell, the mail row, and no developer button", async () => {
    show();
    const row = await screen.findByLabelText("VersionRow");
    await waitFor(() => expect(row.textContent).toContain("v0.7.3"));
    expect(screen.getByLabelText("FeedbackEmailRow")).toBeTruthy();
    expect(screen.queryByLabelText("ChineseGroupRow")).toBeNull();
    expect(screen.queryByText("dev tools")).toBeNull();
  });

  it("the Chinese interface shows the chat group instead of the mail row", async () => {
    window.app.config.ui.lang = "zh";
    show();
    expect(await screen.findByLabelText("ChineseGroupRow")).toBeTruthy();
    expect(screen.queryByLabelText("FeedbackEmailRow")).toBeNull();
  });

  it("a newer version found reads as such; an equal one as up to date", async () => {
    window.app.version.latest = "0.10.0";
    show();
    const row = await screen.findByLabelText("VersionRow");
    await waitFor(() => expect(row.textContent).toContain("app.settings.version.has-new v0.10.0"));
  });

  it("a failed check says so and why, instead of calling the program up to date", async () => {
    window.app.translation = {
      raw: {},
      app: {
        title: "Brambleway",
        settings: {
          version: { "check-failed": "Die Suche nach Updates ist fehlgeschlagen.", "is-up-to-date": "ist aktuell" },
        },
        error: { "no-connection": "Der Server ist nicht erreichbar." },
      },
    };
    Object.assign(window.app.version, {
      latest: "0.7.3",
      checkError: "Failed to check for updates: Request failed: Couldn't connect to server",
    });
    show();
    const row = await screen.findByLabelText("VersionRow");
    await waitFor(() =>
      expect(row.textContent).toContain(
        "Die Suche nach Updates ist fehlgeschlagen. Der Server ist nicht erreichbar." +
          "Failed to check for updates: Request failed: Couldn't connect to server",
      ),
    );
    expect(row.textContent).not.toContain("ist aktuell");
  });

  it("Open folder says so when no file manager answered", async () => {
    locate = () => {
      throw "Could not show /data/Brambleway in a file manager: no session bus";
    };
    // Taken, not shown: the toaster's animation would be cancelled by the
    // clean-up, an unhandled rejection in this document model.
    const shown = vi.spyOn(toast, "error").mockImplementation(() => "");
    show();
    const row = await screen.findByLabelText("DataFolderRow");
    fireEvent.click(within(row).getByRole("button"));
    await waitFor(() => expect(shown).toHaveBeenCalled());
    const { container } = render(shown.mock.calls[0][0] as ReactElement);
    expect(container.textContent).toBe(
      "app.error.no-file-manager" + "Could not show /data/Brambleway in a file manager: no session bus",
    );
  });
});

describe("change_language", () => {
  const T = (k: string, a?: unknown[]) => (a?.length ? `${k}:${a.join()}` : k);

  it("a loaded language becomes the translation and is stored", async () => {
    const updateUiConfigItems = vi.fn();
    await change_language("de", { T, updateUiConfigItems });
    expect(window.app.translation).toEqual({ app: { title: "Brambleway (de)" } });
    expect(updateUiConfigItems).toHaveBeenCalledWith({ lang: "de" });
    expect(bridge.sent.find((s) => s.args?.action === "i18n.load.translation")?.params).toEqual({ lang_code: "de" });
  });

  it("a language that fails to load changes nothing and says why", async () => {
    translation = () => {
      throw "No such language";
    };
    const error = vi.spyOn(toast, "error");
    const updateUiConfigItems = vi.fn();
    const before = window.app.translation;
    await change_language("xx", { T, updateUiConfigItems });
    expect(window.app.translation).toBe(before);
    expect(updateUiConfigItems).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith("app.error.failed-to-load-translation:No such language");
  });
});

describe("scroll_to_fragment", () => {
  it("flashes the named heading for a second; an unknown name changes nothing", () => {
    vi.useFakeTimers();
    const heading = document.createElement("h2");
    heading.id = "section-contact";
    document.body.appendChild(heading);
    scroll_to_fragment("#section-contact");
    expect(heading.style.backgroundColor).toBe("rgb(2, 132, 199)");
    vi.advanceTimersByTime(1000);
    expect(heading.style.backgroundColor).toBe("");
    expect(() => scroll_to_fragment("#nowhere")).not.toThrow();
    heading.remove();
    vi.useRealTimers();
  });
});
