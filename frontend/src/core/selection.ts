// The Process screen's selection of paths and its analysis by the back end.
import { call_action } from "./backend";
import { translate } from "./i18n";
import { natural_sorted } from "./natural_order";

export interface SelectionStateProps {
  setSelectedTaskId: (value: string | null) => void;
  setSelectedFileFunctionName: (value: string) => void;
  setParsedPaths: (value: unknown[]) => void;
  setSupportedFileFunctions: (value: unknown) => void;
}

export type SelectionAction = "append" | "remove" | "clear" | "replace";

export interface SelectionUpdate {
  action?: SelectionAction | string;
  paths?: string[] | Set<string>;
  notify?: boolean;
  stateProps: SelectionStateProps;
}

// Injected by the layout so this module needs no widget code.
let notice: (text: string) => void = () => {};
export function set_selection_notice(show: (text: string) => void): void {
  notice = show;
}

export function select_file_function({ value, stateProps }: { value?: string; stateProps: SelectionStateProps }) {
  const name = value ?? "";
  window.fileTaskManager.prepared.file_function_name = name;
  stateProps.setSelectedFileFunctionName(name);
}

export async function parse_paths_for_task({ stateProps }: { stateProps: SelectionStateProps }): Promise<void> {
  const selected = window.fileProcessor.paths.selected;
  if (selected.length === 0) return;
  try {
    const answer = await call_action("path.parse_for_task", { input_paths: selected });
    const parsed = answer?.content;
    if (!parsed || !Array.isArray(parsed.paths)) throw new Error(`Malformed answer: ${JSON.stringify(answer)}`);
    // The back end sorts by bytes; the selection is shown in natural order.
    parsed.paths = natural_sorted(parsed.paths as { full?: unknown }[], (path) => String(path?.full ?? ""));
    window.fileProcessor.paths.parsed = parsed;
    stateProps.setParsedPaths(parsed.paths);
    stateProps.setSupportedFileFunctions(parsed.file_functions);
  } catch (error) {
    console.error("path.parse_for_task error:", error);
  }
}

export async function update_selected_paths({
  action = "append",
  paths = [],
  notify = false,
  stateProps,
}: SelectionUpdate): Promise<void> {
  const given = [...paths];
  window.fileTaskManager.init_prepared();
  stateProps.setSelectedTaskId(null);

  const current = window.fileProcessor.paths.selected;
  let next = current;
  switch (action) {
    case "clear":
      next = [];
      break;
    case "replace":
      next = given;
      break;
    case "append":
      next = [...current, ...given];
      break;
    case "remove": {
      const gone = new Set(given);
      next = current.filter((path) => !gone.has(path));
      break;
    }
    default:
      console.error("update_selected_paths action not supported:", action);
  }
  window.fileProcessor.paths.selected = [...new Set(next)];

  if (notify) notice(translate("tasks.selected-files-changed"));
  select_file_function({ value: "", stateProps });
  window.fileProcessor.paths.parsed = [];
  stateProps.setSupportedFileFunctions({});

  if (window.fileProcessor.paths.selected.length > 0) {
    await parse_paths_for_task({ stateProps });
    const parsed = window.fileProcessor.paths.parsed as { file_exts?: unknown };
    if (!Array.isArray(parsed)) window.fileTaskManager.prepared.args["@from_format"] = parsed.file_exts;
  } else {
    stateProps.setParsedPaths([]);
  }
}
