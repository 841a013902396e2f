import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  date_time_text,
  function_summary,
  function_title,
  human_readable_size,
  localized_text,
  middle_truncate,
  start_time_text,
  time_of_day_text,
} from "./display";
import { init_globals } from "./globals";

beforeEach(() => {
  init_globals();
  window.app.config.ui.lang = "fr";
  window.app.translation = {
    app: { zerths: { file: { rename: { title: "Rename (pack)", summary: "From the pack" } } } },
  };
  history.replaceState(null, "", "/");
});

describe("localized_text", () => {
  it.each([
    [undefined, ""],
    ["", ""],
    ["Plain", "Plain"],
    [{ de: "Nur Deutsch" }, "Nur Deutsch"],
    [{ en: "English", de: "Deutsch" }, "English"],
    [{ fr: "Français", en: "English" }, "Français"],
    [{ de: "Deutsch", it: "Italiano" }, "Deutsch"], // the first member
    [{}, ""],
  ])("%j -> %s", (value, want) => {
    expect(localized_text(value)).toBe(want);
  });
});

describe("human_readable_size", () => {
  beforeEach(() => (window.app.config.ui.lang = "en"));

  it.each([
    [1500, true, "1.5 KB"],
    [1536, false, "1.5 KiB"],
    [1000, true, "1 KB"],
    [999, true, "999 B"],
    [999999, true, "1000 KB"],
    [1048576, false, "1 MiB"],
    [512, false, "512 B"],
    [1e6, true, "1 MB"],
    [1e15, true, "1 PB"],
    [1250, true, "1.3 KB"], // a tie rounds up
    ["2048", false, "2 KiB"],
    [0, true, "0 B"],
    ["0", true, "0 B"],
    ["undefined", true, "0 B"],
    ["lots", true, "0 B"],
    [undefined, true, "0 B"],
    [null, true, "0 B"],
  ])("%j (decimal %s) -> %s", (count, decimal, want) => {
    expect(human_readable_size(count, decimal)).toBe(want);
  });

  it.each([
    ["de", 114900, "114,9 KB"],
    ["de", 1000, "1 KB"],
    ["de", 999999, "1000 KB"],
    ["en", 114900, "114.9 KB"],
  ])("in %s %j reads %s, and follows a change of language at once", (lang, count, want) => {
    window.app.config.ui.lang = lang;
    expect(human_readable_size(count)).toBe(want);
  });
});

describe("times and dates in the interface's language", () => {
  beforeEach(() => vi.stubEnv("TZ", "Europe/Berlin"));
  afterEach(() => vi.unstubAllEnvs());

  it("a time of day follows the language of the moment it is drawn", () => {
    const ms = Date.UTC(2026, 11, 18, 7, 57, 3);
    window.app.config.ui.lang = "en";
    expect(time_of_day_text(ms)).toMatch(/^8:57:03\sAM$/);
    window.app.config.ui.lang = "de";
    expect(time_of_day_text(ms)).toBe("08:57:03");
    expect(start_time_text({ start_time: "8:57:03 AM", started_at: ms })).toBe("08:57:03");
    expect(start_time_text({ start_time: "8:57:03 AM" })).toBe("8:57:03 AM");
  });

  it.each([
    ["2026-12-18 13:27:45 +00:00", "de", "18.12.2026, 14:27:45"],
    ["2026-12-18 14:27:45 +01:00", "de", "18.12.2026, 14:27:45"],
    ["2026-07-01 23:30:00 -02:00", "de", "02.07.2026, 03:30:00"],
    ["2026-12-18 13:27:45 +00:00", "en", /^Dec 18, 2026,? (at )?2:27:45\sPM$/],
    ["yesterday", "de", "yesterday"],
    ["", "de", ""],
  ])("%j in %s reads in local time as %s", (text, lang, want) => {
    window.app.config.ui.lang = lang;
    if (typeof want === "string") expect(date_time_text(text)).toBe(want);
    else expect(date_time_text(text)).toMatch(want);
  });
});

describe("function titles and summaries", () => {
  it("takes the profile's text, then the language's or English, then the pack's key", () => {
    expect(function_title({ name: "file.rename", profile: { title: "Given" } })).toBe("Given");
    expect(function_title({ name: "file.rename", profile: { title: { fr: "Renommer", en: "Rename" } } })).toBe(
      "Renommer",
    );
    expect(function_title({ name: "file.rename", profile: { title: { en: "Rename", de: "Umbenennen" } } })).toBe(
      "Rename",
    );
    // No fall-back to the first language: the pack's text instead.
    expect(function_title({ name: "file.rename", profile: { title: { de: "Umbenennen" } } })).toBe("Rename (pack)");
    expect(function_summary({ name: "file.rename", profile: {} })).toBe("From the pack");
    expect(function_title({ name: "file.other", profile: {} })).toBe("app.zerths.file.other.title");
  });

  it("a missing title shows its key; a missing summary shows nothing", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.app.translation = { raw: {} };
    expect(function_title({ name: "tool.exe.ffmpeg" })).toBe("app.zerths.tool.exe.ffmpeg.title");
    expect(function_summary({ name: "tool.exe.ffmpeg" })).toBe("");
    expect(function_summary({ name: "app.zerths.file.count.files", profile: {} })).toBe("");
  });
});

describe("middle_truncate", () => {
  it.each([
    ["/a/b.txt", 20, "/a/b.txt"],
    ["/home/anna/photos/2024/holiday/a.png", 20, "/home/ann…iday/a.png"],
    ["/home/anna/photos/2024/holiday/a.png", 21, "/home/anna…iday/a.png"],
    ["ääääääääää", 5, "ää…ää"],
  ])("%s in %i characters is %s", (text, max, want) => {
    expect(middle_truncate(text, max)).toBe(want);
    expect([...middle_truncate(text, max)].length).toBeLessThanOrEqual(max);
  });
});
