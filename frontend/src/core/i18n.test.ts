import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { init_globals } from "./globals";
import { get_lang, lookup_key_path, set_lang, translate } from "./i18n";

const PACK = {
  app: {
    nav: { view: "View", process: "" },
    tasks: { title: "Tasks" },
    greet: "Hello {0}, {0}! {2}",
    pair: "{0} and {1}",
  },
  "file-info": { FileSize: "Size" },
  raw: {
    "Clean up junk files": "Clean junk",
    "a.b sentence.": "Dotted sentence",
    "tasks.selected-files-changed": "Changed",
  },
};

beforeEach(() => {
  init_globals();
  window.app.translation = structuredClone(PACK);
});

describe("translate", () => {
  it.each([
    ["app.nav.view", "View"], // nested path
    ["app.tasks.title", "Tasks"],
    ["file-info.FileSize", "Size"],
    ["Clean up junk files", "Clean junk"], // raw, whole key
    ["a.b sentence.", "Dotted sentence"], // split finds nothing, raw has the whole sentence
    ["tasks.selected-files-changed", "Changed"],
    ["app.nav", ""], // a group of texts
    ["raw", ""],
    ["app.nav.process", "app.nav.process"], // empty text counts as missing
    ["app.nav.none", "app.nav.none"],
    ["No such sentence", "No such sentence"],
    ["constructor", "constructor"], // never a prototype member
    ["app.nav.view.toString", "app.nav.view.toString"],
  ])("%s -> %s", (key, want) => {
    expect(translate(key)).toBe(want);
  });

  it("fills numbered placeholders from the arguments", () => {
    expect(translate("app.greet", ["Ann"])).toBe("Hello Ann, Ann! {2}");
    expect(translate("app.pair", [1, "two"])).toBe("1 and two");
    // An argument that holds a placeholder is not filled again.
    expect(translate("app.pair", ["{1}.txt", "x"])).toBe("{1}.txt and x");
    expect(translate("Missing {0}", ["key"])).toBe("Missing key");
  });

  it("without split only whole members of raw and top-level groups match", () => {
    expect(translate("Clean up junk files", [], false)).toBe("Clean junk");
    expect(translate("app.nav.view", [], false)).toBe("app.nav.view");
    expect(translate("app", [], false)).toBe("");
  });

  it("answers the empty text until a translation is loaded, then the key when the pack lacks it", () => {
    window.app.translation = undefined;
    expect(translate("app.nav.view")).toBe("");
    expect(translate("Coming Soon")).toBe("");
    window.app.translation = {}; // a code without a folder in the pack
    expect(translate("app.nav.view")).toBe("app.nav.view");
    expect(translate("")).toBe("");
  });
});

describe("lookup_key_path", () => {
  it("refuses a key path that is not a text", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(lookup_key_path(PACK, 5, true)).toBe("");
    expect(error).toHaveBeenCalledWith("key_path is not string", 5);
    error.mockRestore();
  });

  it("gives the empty text for an absent object or key", () => {
    expect(lookup_key_path(undefined, "app", true)).toBe("");
    expect(lookup_key_path(PACK, "", true)).toBe("");
    expect(lookup_key_path(PACK, "app.tasks", true)).toEqual({ title: "Tasks" });
  });
});

describe("get_lang", () => {
  let language: string;
  beforeEach(() => {
    language = "en-US";
    vi.spyOn(navigator, "language", "get").mockImplementation(() => language);
    document.documentElement.removeAttribute("lang");
    history.replaceState(null, "", "/");
  });
  afterEach(() => vi.restoreAllMocks());

  const cases: { name: string; stored?: string; query?: string; root?: string; nav: string; want: string }[] = [
    { name: "stored language, cut to two letters", stored: "zh-CN", nav: "de-DE", want: "zh" },
    { name: "query overrides the stored language", stored: "de", query: "?lang=fr", nav: "en-US", want: "fr" },
    {
      name: "empty query value ignores the stored language",
      stored: "de",
      query: "?lang=",
      root: "it",
      nav: "en",
      want: "it",
    },
    { name: "root element's language", root: "PT-br", nav: "en-US", want: "pt" },
    { name: "web view's language", nav: "en-US", want: "en" },
    { name: "english when nothing is known", nav: "", want: "en" },
    { name: "english under the C locale", nav: "C", want: "en" },
    { name: "english under the POSIX locale", nav: "POSIX", want: "en" },
  ];
  it.each(cases)("$name", ({ stored, query, root, nav, want }) => {
    if (stored !== undefined) window.app.config.ui.lang = stored;
    if (query) history.replaceState(null, "", "/" + query);
    if (root) set_lang(root);
    language = nav;
    expect(get_lang()).toBe(want);
  });

  it("set_lang keeps the code whole and ignores an empty one", () => {
    set_lang("zh-CN");
    set_lang("");
    expect(document.documentElement.getAttribute("lang")).toBe("zh-CN");
  });
});
