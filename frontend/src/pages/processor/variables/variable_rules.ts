// The rules of a function's variables form, free of any widget.
import { human_readable_size, localized_text } from "../../../core/display";

export interface FunctionVariable {
  name?: string;
  type?: string;
  label?: unknown;
  default?: unknown;
  required?: boolean;
  description?: unknown;
  value_descriptions?: Record<string, unknown>;
  placeholder?: unknown;
  unit?: unknown;
  min?: number;
  max?: number;
  step?: number;
  hidden?: boolean;
  style_width?: string;
  validation?: { regex?: string };
  // The value is itself a regular expression, for the named engine: "re2"
  // (the back end's) or "js" (the function script's own).
  regex_engine?: string;
  // A switch that, when on, deletes the files below the selection whose names
  // match the pattern held by the variable named here.
  deletes_matching?: string;
  // "@tool": the tool the function needs, and the arguments that show it runs.
  tool?: string;
  probe?: string[];
  when_matches?: unknown;
  when_not_matches?: unknown;
  options?: { value?: unknown; label?: unknown }[];
  true?: { label?: unknown };
  false?: { label?: unknown };
  filters?: { name?: unknown; extensions?: string[] }[];
  is_dir?: boolean | null;
  to_format?: string;
  [key: string]: unknown;
}

export type Args = Record<string, unknown>;

export const INTEGER_TYPES = ["integer", "int", "number"];
export const TEXT_TYPES = ["text", "string"];
export const INPUT_TYPES = [...INTEGER_TYPES, "float", ...TEXT_TYPES, "color"];
export const NUMBER_TYPES = [...INTEGER_TYPES, "float"];
export const KNOWN_TYPES = [...INPUT_TYPES, "select", "switch", "file", "@save_to", "@tool"];
export const DEFAULT_WIDTH = " w-5/12 max-w-screen-lg min-w-fit ";

function own(object: unknown, key: string): unknown {
  if (object === null || typeof object !== "object") return undefined;
  return Object.hasOwn(object, key) ? (object as Record<string, unknown>)[key] : undefined;
}

const is_empty_valued = (value: unknown) =>
  value === undefined || value === null || value === false || value === 0 || value === "" || Number.isNaN(value);

// A condition counts as given unless it is empty-valued.
const has_condition = (value: unknown) => !is_empty_valued(value);

function checked_condition(
  variable: FunctionVariable,
  which: "when_matches" | "when_not_matches",
): [string, unknown[]][] {
  const condition = variable[which];
  const fine =
    condition !== null &&
    typeof condition === "object" &&
    !Array.isArray(condition) &&
    Object.keys(condition).length > 0 &&
    Object.values(condition).every(Array.isArray);
  if (!fine) throw new Error(`Invalid ${variable.name}.${which} structure`);
  return Object.entries(condition as Record<string, unknown[]>);
}

export function is_variable_shown(variable: FunctionVariable, args: Args): boolean {
  const matches = has_condition(variable.when_matches);
  const not_matches = has_condition(variable.when_not_matches);
  if (!matches && !not_matches) return true;
  const must = matches ? checked_condition(variable, "when_matches") : [];
  const must_not = not_matches ? checked_condition(variable, "when_not_matches") : [];
  for (const [key, list] of must) {
    const value = own(args, key);
    if (is_empty_valued(value)) return false;
    if (Array.isArray(value)) {
      if (!value.some((element) => list.includes(element))) return false;
    } else if (!list.includes(value)) return false;
  }
  for (const [key, list] of must_not) {
    const value = own(args, key);
    if (list.includes(value)) return false;
    if (Array.isArray(value) && list.some((element) => value.includes(element))) return false;
  }
  return true;
}

export function variable_description(value: unknown, variable: FunctionVariable): string {
  let text = localized_text(own(variable.value_descriptions, String(value)));
  if (!text) text = localized_text(variable.description);
  if (text === "@human_readable_byte_size") {
    text = `${human_readable_size(value, true)} (${human_readable_size(value, false)})`;
  }
  return text || " ";
}

// What a typed text stores; undefined keeps the value as it was.
export function read_typed(type: string | undefined, text: string): unknown {
  if (text === "") return undefined;
  if (type !== undefined && INTEGER_TYPES.includes(type)) {
    const number = Number.parseInt(text, 10);
    return Number.isNaN(number) ? undefined : number;
  }
  if (type === "float") {
    const number = Number.parseFloat(text);
    return Number.isNaN(number) ? undefined : number;
  }
  return text;
}

export function cleared_value(type: string | undefined): string {
  return type === "color" ? "transparent" : "";
}

export function has_clear_button(variable: FunctionVariable): boolean {
  const type = variable.type ?? "";
  if (type === "float") return false;
  if (![...INTEGER_TYPES, ...TEXT_TYPES, "color"].includes(type)) return false;
  return !variable.unit;
}

export function width_classes(variable: FunctionVariable, use_style_width = true): string {
  const width =
    use_style_width && typeof variable.style_width === "string" && variable.style_width
      ? variable.style_width
      : DEFAULT_WIDTH;
  return variable.hidden === true ? `${width} hidden` : width;
}

// A pattern that is not a valid regular expression never matches.
export function pattern_matches(pattern: string, value: unknown): boolean {
  try {
    return new RegExp(pattern).test(String(value));
  } catch (error) {
    console.error("Invalid validation pattern:", pattern, error);
    return false;
  }
}

// Writes each variable's default where args hold nothing yet; the key is
// written even without a default, so it keeps its place among the parameters.
export function seed_args(variables: FunctionVariable[], args: Args): void {
  for (const variable of variables) {
    if (variable === null || typeof variable !== "object" || typeof variable.name !== "string") continue;
    const current = own(args, variable.name);
    if (current === undefined || current === null) args[variable.name] = variable.default;
  }
}

export type SaveMode = "dir" | "file";

export function save_to_mode(variable: FunctionVariable, is_multiple_files: unknown): SaveMode {
  if (variable.is_dir === true) return "dir";
  if (variable.is_dir === false) return "file";
  return is_multiple_files === true ? "dir" : "file";
}

export interface Problem {
  toast: string | null; // the key of the error toast, or none
  selector: string | null; // the field to focus
  args?: unknown[]; // the values the toast's text names
}

export function field_selector(name: unknown): string {
  return name === "@save_to" ? "#input-save-to-path" : `#arg-${String(name)}`;
}

// The variable whose field a selector names.
export function selector_name(selector: string): string {
  return selector === "#input-save-to-path" ? "@save_to" : selector.replace(/^#arg-/, "");
}

// What is wrong with a number field's value, as the key of its text and the
// values it names; null when it is fine. An empty field is left to the
// required check.
export function number_problem(variable: FunctionVariable, value: unknown): { key: string; args: unknown[] } | null {
  if (!NUMBER_TYPES.includes(variable.type ?? "")) return null;
  if (value === undefined || value === null || value === "") return null;
  const whole = INTEGER_TYPES.includes(variable.type ?? "");
  if (typeof value !== "number" || !Number.isFinite(value) || (whole && !Number.isInteger(value))) {
    return { key: whole ? "app.zerths.check.whole-number" : "app.zerths.check.number", args: [] };
  }
  if (typeof variable.min === "number" && value < variable.min)
    return { key: "app.zerths.check.at-least", args: [variable.min] };
  if (typeof variable.max === "number" && value > variable.max)
    return { key: "app.zerths.check.at-most", args: [variable.max] };
  return null;
}

// The shown "@tool" variables: the tools the function's script needs to run at all.
export function tool_variables(variables: unknown, args: Args): FunctionVariable[] {
  if (!Array.isArray(variables)) return [];
  return (variables as FunctionVariable[]).filter(
    (variable) => variable?.type === "@tool" && typeof variable.tool === "string" && shown_safely(variable, args),
  );
}

function shown_safely(variable: FunctionVariable, args: Args): boolean {
  try {
    return is_variable_shown(variable, args);
  } catch {
    return false;
  }
}

// The shown variables whose values are regular expressions, with their values.
export function regex_fields(variables: unknown, args: Args): { variable: FunctionVariable; pattern: string }[] {
  if (!Array.isArray(variables)) return [];
  return (variables as FunctionVariable[])
    .filter((variable) => typeof variable?.regex_engine === "string" && shown_safely(variable, args))
    .map((variable) => ({ variable, pattern: String(own(args, String(variable.name)) ?? "") }))
    .filter(({ pattern }) => pattern !== "");
}

export interface Deletion {
  pattern: string; // the names the run deletes, as a regular expression
  name: string; // the switch that turns deleting on
}

// The deletion a run makes with the current values, or null when it deletes nothing.
export function pending_deletion(variables: unknown, args: Args): Deletion | null {
  if (!Array.isArray(variables)) return null;
  for (const variable of variables as FunctionVariable[]) {
    if (variable?.type !== "switch" || typeof variable.deletes_matching !== "string") continue;
    if (own(args, String(variable.name)) !== true || !shown_safely(variable, args)) continue;
    return { pattern: String(own(args, variable.deletes_matching) ?? ""), name: String(variable.name) };
  }
  return null;
}

// The first problem of the shown variables, or null when the run may start.
export function find_problem(
  variables: unknown,
  args: Args,
  save_to: Record<string, unknown> | undefined,
): Problem | null | "not-a-list" {
  if (variables === undefined || variables === null) return null;
  if (!Array.isArray(variables)) return "not-a-list";
  for (const variable of variables as FunctionVariable[]) {
    const name = variable?.name;
    try {
      if (!is_variable_shown(variable ?? {}, args)) continue;
    } catch (error) {
      console.error(error);
      return { toast: null, selector: field_selector(name) };
    }
    if (variable.required === true) {
      if (name === "@save_to") {
        const filled = (key: string) => {
          const value = own(save_to, key);
          return typeof value === "string" && value !== "";
        };
        if (!save_to || (!filled("output_dir") && !filled("output_file"))) {
          return { toast: "Required field is not filled in", selector: field_selector(name) };
        }
      } else {
        const value = own(args, String(name));
        if (value === undefined || value === null || value === "") {
          return { toast: "Required field is not filled in", selector: field_selector(name) };
        }
      }
    }
    const pattern = variable.validation?.regex;
    if (typeof pattern === "string" && !pattern_matches(pattern, own(args, String(name)))) {
      return { toast: "Invalid input, please check the format.", selector: field_selector(name) };
    }
    const number = number_problem(variable, own(args, String(name)));
    if (number) return { toast: number.key, selector: field_selector(name), args: number.args };
  }
  return null;
}

// The action parameters of a run: the selection, the output place, then the
// values in the order their keys were first written.
export function build_action_params(
  selected: string[],
  save_to: Record<string, unknown>,
  args: Args,
): Record<string, unknown> {
  return { input_paths: [...selected], ...save_to, ...args };
}

export function is_starred(zerths: unknown, id: string): boolean {
  const entry = own(zerths, id);
  if (entry === undefined || entry === null) return true;
  return (entry as { star?: unknown }).star === true;
}

// The entry a press on the star stores.
export function toggled_star(zerths: unknown, id: string): Record<string, unknown> {
  const entry = own(zerths, id);
  const base = entry !== null && typeof entry === "object" ? (entry as Record<string, unknown>) : { star: true };
  return { ...base, star: !(base.star === true) };
}
