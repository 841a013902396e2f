import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import toast from "react-hot-toast";
import { describe, expect, it, vi } from "vitest";
import { link_with_referrer, locate_paths } from "./commands";
import { CODE_SITE, PRODUCT_SITE } from "./sites";

// Every back-end call fails here, as "path.locate" does when no file manager answers.
vi.mock("./backend", () => ({
  call_action: vi.fn(async () => {
    throw "Could not show /tmp/a.txt in a file manager: no session bus";
  }),
  error_text: (e: unknown) => String(e),
  log_frontend_error: vi.fn(),
}));

describe("link_with_referrer", () => {
  it.each([
    ["mailto:team@example.org?subject=Hi", "mailto:team@example.org?subject=Hi"],
    [`${CODE_SITE}/brambleway/issues`, `${CODE_SITE}/brambleway/issues`],
    [`${PRODUCT_SITE}/download`, `${PRODUCT_SITE}/download?referrer=app`],
    [`${PRODUCT_SITE}/download?os=linux`, `${PRODUCT_SITE}/download?os=linux&referrer=app`],
    ["https://example.com/page", `https://example.com/page?referrer=${PRODUCT_SITE}/?app`],
    ["https://example.com/?q=1", `https://example.com/?q=1&referrer=${PRODUCT_SITE}/?app`],
  ])("%s", (url, want) => {
    expect(link_with_referrer(url)).toBe(want);
  });
});

describe("locate_paths", () => {
  it("shows the back end's reason when nothing could show the path", async () => {
    const shown = vi.spyOn(toast, "error").mockImplementation(() => "");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      window.app = { translation: { app: { error: { "no-file-manager": "No file manager answered." } } } } as any;
      locate_paths(["/tmp/a.txt"]);
      await vi.waitFor(() => expect(shown).toHaveBeenCalledWith(expect.anything(), { duration: 3000 }));
      const { container } = render(shown.mock.calls[0][0] as ReactElement);
      expect(container.textContent).toBe(
        "No file manager answered.Could not show /tmp/a.txt in a file manager: no session bus",
      );
    } finally {
      shown.mockRestore();
      logged.mockRestore();
    }
  });
});
