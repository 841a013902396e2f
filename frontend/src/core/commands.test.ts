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
      locate_paths(["/tmp/a.txt"]);
      await vi.waitFor(() =>
        expect(shown).toHaveBeenCalledWith("Could not show /tmp/a.txt in a file manager: no session bus", {
          duration: 3000,
        }),
      );
    } finally {
      shown.mockRestore();
      logged.mockRestore();
    }
  });
});
