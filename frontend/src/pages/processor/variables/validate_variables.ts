import toast from "react-hot-toast";
import { translate } from "../../../core/i18n";
import { find_problem } from "./variable_rules";

// The toast's id, so the form's dialog can take it down when it closes.
export const VARIABLE_PROBLEM_TOAST = "variable-problem";

// The field shows as invalid until it is next edited.
function mark_invalid(element: HTMLElement): void {
  element.setAttribute("aria-invalid", "true");
  const clear = () => element.removeAttribute("aria-invalid");
  element.addEventListener("input", clear, { once: true });
  element.addEventListener("change", clear, { once: true });
}

// The check before a run: true when a problem was found (and shown), false
// when the run may start. One toast per press at most.
export function validate_variables(definition: { variables?: unknown } | undefined): boolean {
  const variables = definition?.variables;
  if (variables === undefined || variables === null) return false;
  if (Array.isArray(variables) && variables.length === 0) return false;
  const prepared = window.fileTaskManager.prepared;
  const problem = find_problem(variables, prepared.args, prepared.save_to);
  if (problem === "not-a-list") return true;
  if (problem === null) return false;
  if (problem.toast) toast.error(translate(problem.toast), { id: VARIABLE_PROBLEM_TOAST });
  const element = problem.selector ? document.getElementById(problem.selector.slice(1)) : null;
  if (element) {
    mark_invalid(element);
    element.focus();
  } else console.error("Element not found: " + problem.selector);
  return true;
}
