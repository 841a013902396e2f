import { afterEach, describe, expect, it, vi } from "vitest";
import {
  build_action_params,
  find_problem,
  has_clear_button,
  is_starred,
  is_variable_shown,
  number_problem,
  pending_deletion,
  read_typed,
  regex_fields,
  save_to_mode,
  seed_args,
  toggled_star,
  tool_variables,
  variable_description,
  width_classes,
} from "./variable_rules";

afterEach(() => vi.restoreAllMocks());

describe("is_variable_shown", () => {
  const png = { "@from_format": ["png", "/file"] };
  const cases: [string, object, object, boolean][] = [
    ["no conditions", {}, {}, true],
    ["empty-valued conditions count as none", { when_matches: null, when_not_matches: "" }, {}, true],
    ["@from_format holds png", { when_matches: { "@from_format": ["png", "jpg"] } }, png, true],
    ["@from_format without png", { when_matches: { "@from_format": ["png"] } }, { "@from_format": ["txt"] }, false],
    ["a false switch fails every when_matches", { when_matches: { s: [false] } }, { s: false }, false],
    ["0 is empty-valued", { when_matches: { n: [0] } }, { n: 0 }, false],
    ["an absent value", { when_matches: { n: [1] } }, {}, false],
    ["strict equality: text 3 is not 3", { when_matches: { n: [3] } }, { n: "3" }, false],
    ["a scalar in the list", { when_matches: { mode: ["a", "b"] } }, { mode: "b" }, true],
    ["when_not_matches hides a matching value", { when_not_matches: { s: [false] } }, { s: false }, false],
    ["when_not_matches shows another value", { when_not_matches: { s: [false] } }, { s: true }, true],
    ["when_not_matches on a list", { when_not_matches: { "@from_format": ["png"] } }, png, false],
    ["both must hold", { when_matches: { a: [1] }, when_not_matches: { b: [2] } }, { a: 1, b: 2 }, false],
  ];
  it.each(cases)("%s", (_name, variable, args, want) => {
    expect(is_variable_shown({ name: "v", ...variable }, args as Record<string, unknown>)).toBe(want);
  });

  it.each([
    [{ when_matches: { a: "x" } }, "Invalid v.when_matches structure"],
    [{ when_matches: {} }, "Invalid v.when_matches structure"],
    [{ when_matches: ["a"] }, "Invalid v.when_matches structure"],
    [{ when_not_matches: "a" }, "Invalid v.when_not_matches structure"],
  ])("a malformed condition %j throws", (variable, message) => {
    expect(() => is_variable_shown({ name: "v", ...variable }, {})).toThrow(message);
  });
});

describe("variable_description", () => {
  it("prefers the value's own description, else the general one, else a blank", () => {
    const variable = { description: "any", value_descriptions: { "1": "Low", "2": { en: "High" } } };
    expect(variable_description(2, variable)).toBe("High");
    expect(variable_description(5, variable)).toBe("any");
    expect(variable_description(5, {})).toBe(" ");
  });
  it("formats byte sizes", () => {
    expect(variable_description(1500, { description: "@human_readable_byte_size" })).toBe("1.5 KB (1.5 KiB)");
  });
});

describe("typed values and field details", () => {
  it.each([
    ["integer", "12.7", 12],
    ["number", "12.7", 12],
    ["int", "-3", -3],
    ["float", "12.7", 12.7],
    ["text", "12.7", "12.7"],
    ["color", "#ff0000", "#ff0000"],
    ["integer", "", undefined],
    ["text", "", undefined],
  ])("%s reads %j as %j", (type, text, want) => {
    expect(read_typed(type, text)).toBe(want);
  });

  it.each([
    [{ type: "integer" }, true],
    [{ type: "text", unit: "px" }, false],
    [{ type: "float" }, false],
    [{ type: "color" }, true],
    [{ type: "select" }, false],
  ])("clear button for %j: %s", (variable, want) => {
    expect(has_clear_button(variable)).toBe(want);
  });

  it("hidden fields keep their width and are not displayed", () => {
    expect(width_classes({ hidden: true, style_width: "w-full" })).toBe("w-full hidden");
    expect(width_classes({})).toBe(" w-5/12 max-w-screen-lg min-w-fit ");
  });

  it.each([
    [true, false, "dir"],
    [false, true, "file"],
    [null, true, "dir"],
    [undefined, false, "file"],
  ])("save-to mode with is_dir %s and several files %s is %s", (is_dir, multiple, want) => {
    expect(save_to_mode({ is_dir: is_dir as boolean | null | undefined }, multiple)).toBe(want);
  });
});

describe("find_problem", () => {
  const check = (variables: unknown, args: object, save_to?: object) =>
    find_problem(variables, args as Record<string, unknown>, save_to as Record<string, unknown>);

  it("no variables, or a non-list", () => {
    expect(check(undefined, {})).toBeNull();
    expect(check(null, {})).toBeNull();
    expect(check([], {})).toBeNull();
    expect(check({ a: 1 }, {})).toBe("not-a-list");
  });

  it.each([
    ["a required value missing", [{ name: "q", required: true }], {}, {}, "Required field is not filled in", "#arg-q"],
    [
      "a required empty text",
      [{ name: "q", required: true }],
      { q: "" },
      {},
      "Required field is not filled in",
      "#arg-q",
    ],
    ["a required default 0 passes", [{ name: "q", required: true }], { q: 0 }, {}, null, null],
    [
      "a cleared required save-to place",
      [{ name: "@save_to", required: true }],
      {},
      { output_file: "" },
      "Required field is not filled in",
      "#input-save-to-path",
    ],
    ["a filled save-to place", [{ name: "@save_to", required: true }], {}, { output_dir: "/out" }, null, null],
    [
      "an empty optional text against a digits pattern",
      [{ name: "n", validation: { regex: "^\\d+$" } }],
      { n: "" },
      {},
      "Invalid input, please check the format.",
      "#arg-n",
    ],
    [
      "a never-set value is tested as undefined",
      [{ name: "n", validation: { regex: "^undefined$" } }],
      {},
      {},
      null,
      null,
    ],
    [
      "a list is tested joined by commas",
      [{ name: "n", validation: { regex: "^a,b$" } }],
      { n: ["a", "b"] },
      {},
      null,
      null,
    ],
    [
      "a hidden variable is not checked",
      [{ name: "q", required: true, when_matches: { m: ["x"] } }],
      {},
      {},
      null,
      null,
    ],
    [
      "stops at the first problem",
      [
        { name: "a", required: true },
        { name: "b", validation: { regex: "z" } },
      ],
      { b: "y" },
      {},
      "Required field is not filled in",
      "#arg-a",
    ],
    [
      "a malformed condition is a problem without toast",
      [{ name: "m", when_matches: { x: 1 } }],
      {},
      {},
      null,
      "#arg-m",
    ],
  ])("%s", (_name, variables, args, save_to, toast, selector) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const problem = check(variables, args, save_to);
    if (selector === null) expect(problem).toBeNull();
    else expect(problem).toEqual({ toast, selector });
  });
});

describe("number fields", () => {
  const part = { name: "part_size", type: "integer", min: 1, required: true };
  const width = { name: "png_width", type: "integer", min: 0, max: 16384 };
  const ratio = { name: "ratio", type: "float", min: 0.5, max: 2 };
  it.each([
    ["a size of 0", part, 0, "app.zerths.check.at-least", [1]],
    ["a size of -5", part, -5, "app.zerths.check.at-least", [1]],
    ["the smallest size", part, 1, null, []],
    ["a width above the maximum", width, 99999, "app.zerths.check.at-most", [16384]],
    ["the largest width", width, 16384, null, []],
    ["text that reads as no number", width, "-", "app.zerths.check.whole-number", []],
    ["a fraction where a whole number goes", width, 2.5, "app.zerths.check.whole-number", []],
    ["a decimal out of range", ratio, 2.5, "app.zerths.check.at-most", [2]],
    ["a decimal in range", ratio, 1.5, null, []],
    ["not a number for a decimal", ratio, "x", "app.zerths.check.number", []],
    ["an empty field is left to the required check", part, "", null, []],
    ["a text variable is no number", { name: "t", type: "text", min: 3 }, "1", null, []],
  ])("%s", (_name, variable, value, key, args) => {
    const problem = number_problem(variable, value);
    expect(problem).toEqual(key === null ? null : { key, args });
  });

  it("the run check refuses a number out of range and names the bound", () => {
    expect(find_problem([part, width], { part_size: 5, png_width: 99999 }, {})).toEqual({
      toast: "app.zerths.check.at-most",
      selector: "#arg-png_width",
      args: [16384],
    });
    expect(find_problem([part], { part_size: "" }, {})).toEqual({
      toast: "Required field is not filled in",
      selector: "#arg-part_size",
    });
  });
});

describe("what the form asks the back end about", () => {
  const pattern = { name: "p", type: "text", regex_engine: "re2" };
  const deleting = { name: "del", type: "switch", deletes_matching: "p" };
  const tool = { name: "@tool", type: "@tool", tool: "tool.exe.x", probe: ["-v"] };
  const hidden = (variable: object) => ({ ...variable, when_matches: { mode: ["other"] } });

  it("checks the shown patterns that hold text", () => {
    expect(regex_fields([pattern, { name: "q", type: "text" }], { p: "a(", q: "b(" })).toEqual([
      { variable: pattern, pattern: "a(" },
    ]);
    expect(regex_fields([pattern], { p: "" })).toEqual([]);
    expect(regex_fields([hidden(pattern)], { p: "a(" })).toEqual([]);
  });

  it.each([
    ["deleting off", [pattern, deleting], { p: "x", del: false }, null],
    ["deleting on", [pattern, deleting], { p: "\\.tmp$", del: true }, { pattern: "\\.tmp$", name: "del" }],
    ["an empty pattern is still a deletion", [pattern, deleting], { del: true }, { pattern: "", name: "del" }],
    ["a switch not shown deletes nothing", [pattern, hidden(deleting)], { p: "x", del: true }, null],
    ["a switch that deletes nothing", [pattern, { name: "del", type: "switch" }], { p: "x", del: true }, null],
  ])("%s", (_name, variables, args, want) => {
    expect(pending_deletion(variables, args)).toEqual(want);
  });

  it("names the tools of the shown tool variables", () => {
    expect(tool_variables([tool, pattern], {})).toEqual([tool]);
    expect(tool_variables([hidden(tool)], {})).toEqual([]);
    expect(tool_variables({ not: "a list" }, {})).toEqual([]);
  });
});

describe("run parameters", () => {
  it("keeps the order input_paths, save_to keys, then args in first-written order", () => {
    const args: Record<string, unknown> = {};
    args["@from_format"] = ["png", "/files", "/paths"];
    seed_args(
      [
        { name: "quality", type: "integer", default: 80 },
        { name: "@save_to", type: "@save_to", is_dir: false, to_format: "webp" },
      ],
      args,
    );
    args["to_format"] = "webp";
    const params = build_action_params(["/b.png", "/a.png"], { output_file: "/b.webp" }, args);
    expect(Object.keys(params)).toEqual([
      "input_paths",
      "output_file",
      "@from_format",
      "quality",
      "@save_to",
      "to_format",
    ]);
    expect(params).toMatchObject({
      input_paths: ["/b.png", "/a.png"],
      output_file: "/b.webp",
      quality: 80,
      to_format: "webp",
    });
    expect(params["@save_to"]).toBeUndefined();
  });

  it("a later key with an earlier name replaces the value in the earlier place", () => {
    const params = build_action_params(["/a"], { output_dir: "/o" }, { output_dir: "/p", x: 1 });
    expect(Object.entries(params)).toEqual([
      ["input_paths", ["/a"]],
      ["output_dir", "/p"],
      ["x", 1],
    ]);
  });

  it("seeding keeps earlier values and fills only absent or null ones", () => {
    const args: Record<string, unknown> = { a: 5, b: null };
    seed_args([{ name: "a", default: 1 }, { name: "b", default: 2 }, { name: "c" }], args);
    expect(args).toEqual({ a: 5, b: 2, c: undefined });
    expect(Object.keys(args)).toEqual(["a", "b", "c"]);
  });
});

describe("stars", () => {
  it.each([
    [{}, true],
    [{ "file.x": null }, true],
    [{ "file.x": {} }, false],
    [{ "file.x": { star: false } }, false],
    [{ "file.x": { star: true } }, true],
    [{ "file.x": { star: "yes" } }, false],
  ])("%j counts as starred: %s", (zerths, want) => {
    expect(is_starred(zerths, "file.x")).toBe(want);
  });

  it("the first press without entry un-stars, the next brings it back", () => {
    const first = toggled_star({}, "file.x");
    expect(first).toEqual({ star: false });
    expect(toggled_star({ "file.x": first }, "file.x")).toEqual({ star: true });
    expect(toggled_star({ "file.x": {} }, "file.x")).toEqual({ star: true });
  });

  it("never reads inherited members as entries", () => {
    expect(is_starred({}, "constructor")).toBe(true);
  });
});
