import { describe, expect, it } from "vitest";
import {
  download_page,
  feedback_mail_link,
  is_later_version,
  language_choice,
  release_notes,
  update_state,
} from "./settings_rules";

describe("settings rules", () => {
  it.each([
    ["0.10.0", "0.7.3", true],
    ["0.7.3", "0.7.3", false],
    ["0.7.3.1", "0.7.3", true],
    ["0.7", "0.7.3", false],
    ["1.0", "0.99", true],
  ])("%s is later than %s: %s", (a, b, want) => {
    expect(is_later_version(a, b)).toBe(want);
  });

  it.each([
    [{ checking: true, latest: "0.10.0", current: "0.7.3" }, "checking"],
    [{ checking: false, latest: "0.10.0", current: "0.7.3" }, "has-new"],
    [{ checking: false, latest: "0.7.3", current: "0.7.3" }, "up-to-date"],
    [{ checking: false, latest: "", current: "0.7.3" }, "none"],
    [{ checking: false, latest: "0.7.3", current: "0.7.3", checkError: "Couldn't connect to server" }, "failed"],
    [{ checking: true, latest: "0.7.3", current: "0.7.3", checkError: "Couldn't connect to server" }, "checking"],
    [{ checking: false, latest: "0.7.3", current: "0.7.3", checkError: "" }, "up-to-date"],
  ])("%j reads %s", (version, want) => {
    expect(update_state(version)).toBe(want);
  });

  it.each([
    [{ de: "Neu", en: "New" }, "de", "Neu"],
    [{ de: "Neu", en: "New" }, undefined, "New"],
    [{ fr: "Nouveau" }, "de", ""],
    ["Plain notes", "de", "Plain notes"],
    [null, "en", ""],
  ])("notes %j in %s read %s", (info, lang, want) => {
    expect(release_notes(info, lang)).toBe(want);
  });

  it.each([
    [new Set(["en"]), "de", "en"],
    [new Set<string>(), "de", null],
    [new Set(["de"]), "de", null],
    [new Set([""]), "de", null],
    ["all" as const, "de", null],
  ])("a select change to %j with %s shown loads %s", (keys, shown, want) => {
    expect(language_choice(keys, shown)).toBe(want);
  });

  it("the mail subject names the current version, or ends in v while it is unknown", () => {
    expect(feedback_mail_link("0.7.3")).toBe(
      "mailto:feedback@brambleway.org?subject=Feedback%20for%20Brambleway%20v0.7.3",
    );
    expect(feedback_mail_link("")).toMatch(/v$/);
    expect(download_page("de")).toBe("https://brambleway.org/de");
  });
});
