import { describe, expect, it } from "vitest";
import { read_language_pack } from "../testing/language_pack";
import { FAILURE_KEYS, failure_words } from "./failure_words";
import { lookup_key_path } from "./i18n";

describe("failure_words", () => {
  it.each([
    ["Failed to check for updates: Request failed: Couldn't connect to server", "app.error.no-connection"],
    ["install failed: Request failed: Failed to connect to example.org port 443", "app.error.no-connection"],
    ["Request failed: Could not resolve host: releases.example.org", "app.error.no-connection"],
    ["Request failed: HTTP 404 from https://example.org/a", "app.error.server-refused"],
    ["Invalid PNG signature", "app.error.not-png"],
    ["not a zip archive: no end of central directory record", "app.error.not-zip"],
    ["Failed to create PixmapMut", "app.error.picture-size"],
    ["Could not show /tmp/a.txt in a file manager: no session bus; open folder failed", "app.error.no-file-manager"],
    ["Failed to find default application for content type ‘inode/directory’", "app.error.no-handler"],
    ["Permission denied (os error 13)", "app.error.no-permission"],
    ["Update refused: Signature verification failed", "app.error.not-signed"],
    ["Handler function not found in worker code after max attempts", "app.error.general"],
    ["", "app.error.general"],
  ])("%j reads as %s, with the text kept as the detail", (text, key) => {
    expect(failure_words(text)).toEqual({ key, detail: text });
  });

  it("takes an Error's message, and nothing from an absent error", () => {
    expect(failure_words(new Error("Invalid PNG signature"))).toEqual({
      key: "app.error.not-png",
      detail: "Invalid PNG signature",
    });
    expect(failure_words(undefined)).toEqual({ key: "app.error.general", detail: "" });
  });

  it.each(["en", "de"])("every sentence has a text in %s", (code) => {
    const pack = read_language_pack(code);
    const missing = FAILURE_KEYS.filter(
      (key) => typeof lookup_key_path(pack, key, true) !== "string" || lookup_key_path(pack, key, true) === "",
    );
    expect(missing).toEqual([]);
  });
});
