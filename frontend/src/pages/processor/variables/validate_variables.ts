import toast from "react-hot-toast";
import { translate } from "../../../core/i18n";
import { find_problem, selector_name } from "./variable_rules";

// The toast's id, so the form's dialog can take it down when it closes.
export const VARIABLE_PROBLEM_TOAST = "variable-problem";

// The field shows as invalid until it is next edited.
function mark_invalid(element: HTMLElement): void {
  element.setAttribute("aria-invalid", "true");
  const clear = () => element.removeAttribute("aria-invalid");
  element.addEventListener("input", clear, { once: true });
  element.addEventListener("change", clear, { once: true });
}

// Puts the field's focus and its invalid mark on the field of the variable.
export function focus_field(selector: string): void {
  const element = document.getElementById(selector.slice(1));
  if (element) {
    mark_invalid(element);
    element.focus();
  } else console.error("Element not found: " + selector);
}

// The check before a run: true when a problem was found (and shown), false
// when the run may start. One toast per press at most; `mark` is handed the
// variable and the text to show under its field.
export function validate_variables(
  definition: { variables?: unknown } | undefined,
  mark?: (name: string, text: string) => void,
): boolean {
  const variables = definition?.variables;
  if (variables === undefined || variables === null) return false;
  if (Array.isArray(variables) && variables.length === 0) return false;
  const prepared = window.fileTaskManager.prepared;
  const problem = find_problem(variables, prepared.args, prepared.save_to);
  if (problem === "not-a-list") return true;
  if (problem === null) return false;
  const text = problem.toast ? translate(problem.toast, problem.args ?? []) : "";
  if (text) toast.error(text, { id: VARIABLE_PROBLEM_TOAST });
  if (!problem.selector) {
    console.error("Element not found: " + problem.selector);
    return true;
  }
  if (text) mark?.(selector_name(problem.selector), text);
  focus_field(problem.selector);
  return true;
}
