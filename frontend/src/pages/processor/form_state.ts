// What the run dialog learns about a function before it offers the run: the
// tools it needs that do not run, and how many files a deletion would take.
import { useEffect, useState } from "react";
import { localized_text } from "../../core/display";
import { count_matching, tool_runs } from "./variables/form_checks";
import { type FunctionVariable, pending_deletion, tool_variables } from "./variables/variable_rules";

export interface MissingTool {
  id: string;
  title: string;
}

export interface ToolCheck {
  checking: boolean;
  missing: MissingTool[];
}

function tool_entry(id: string): { available?: unknown; profile?: { title?: unknown } } | null {
  const items = (window.app.tools as { items?: Record<string, unknown> } | null)?.items;
  const entry = items && Object.hasOwn(items, id) ? items[id] : null;
  return entry !== null && typeof entry === "object" ? (entry as { available?: unknown }) : null;
}

export function tool_title(id: string): string {
  return localized_text(tool_entry(id)?.profile?.title) || id;
}

// Asked again each time the dialog opens, since a tool may have been
// installed in between; one the Tools screen found working is not asked.
export function useToolCheck(variables: unknown, open: boolean): ToolCheck {
  const [check, setCheck] = useState<ToolCheck>({ checking: false, missing: [] });
  useEffect(() => {
    const needed = open ? tool_variables(variables, window.fileTaskManager.prepared.args) : [];
    if (needed.length === 0) {
      setCheck({ checking: false, missing: [] });
      return;
    }
    let current = true;
    setCheck({ checking: true, missing: [] });
    const probe = (variable: FunctionVariable) => {
      const id = String(variable.tool);
      if (tool_entry(id)?.available === true) return Promise.resolve(true);
      return tool_runs(id, Array.isArray(variable.probe) ? variable.probe.map(String) : []);
    };
    void Promise.all(needed.map(probe)).then((runs) => {
      if (!current) return;
      const missing = needed.filter((_, i) => !runs[i]).map((variable) => String(variable.tool));
      setCheck({ checking: false, missing: missing.map((id) => ({ id, title: tool_title(id) })) });
    });
    return () => {
      current = false;
    };
  }, [variables, open]);
  return check;
}

export type DeletionCount =
  | { state: "none" }
  | { state: "counting" }
  | { state: "counted"; count: number; pattern: string }
  | { state: "failed"; message: string };

// While the values ask for a deletion, the number of files it would take,
// counted anew when the pattern changes (once typing pauses).
export function useDeletionCount(variables: unknown, open: boolean): DeletionCount {
  const [count, setCount] = useState<DeletionCount>({ state: "none" });
  const deletion = open ? pending_deletion(variables, window.fileTaskManager.prepared.args) : null;
  const pattern = deletion?.pattern ?? null;
  useEffect(() => {
    if (pattern === null) {
      setCount({ state: "none" });
      return;
    }
    if (pattern === "") {
      setCount({ state: "failed", message: "" });
      return;
    }
    let current = true;
    setCount({ state: "counting" });
    const paths = [...window.fileProcessor.paths.selected];
    const timer = setTimeout(() => {
      count_matching(paths, pattern)
        .then((found) => current && setCount({ state: "counted", count: found, pattern }))
        .catch((error: Error) => current && setCount({ state: "failed", message: error.message }));
    }, 250);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [pattern, variables]);
  return count;
}
