// The interface's one listener for files dropped onto the window. It is made
// on the first visit of the View screen and serves every screen afterwards, so
// it reads the current location and the latest helpers when a drop arrives.
import { DRAG_DROP, listen, ShellEvent } from "../../shell/event";

export interface DropTargets {
  pathname: () => string;
  view: (path: string) => void;
  append: (paths: string[]) => Promise<void> | void;
  navigate: (to: string) => void;
  // Says that only the first of several dropped paths is shown.
  notify_rest_added?: (count: number) => void;
  // The paths already in the Processor's selection.
  selected?: () => string[];
  // Told at once how many of the dropped paths are new to the selection, and
  // when the selection has taken them in.
  notify_added?: (count: number, done: Promise<void>) => void;
  // Runs the adding and the change of screen; the window lets the notice
  // paint first, since drawing the Processor the first time takes a while.
  later?: (work: () => void) => void;
}

// How many different paths of `paths` the selection does not hold yet.
export function new_path_count(paths: string[], selected: string[]): number {
  const known = new Set(selected);
  return new Set(paths.filter((path) => !known.has(path))).size;
}

export function dropped_paths(payload: unknown): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string" && p !== "") : [];
}

export function handle_drop(event: ShellEvent<unknown>, targets: DropTargets): void {
  console.log("file drop:", event);
  const paths = dropped_paths(event.payload);
  if (paths.length === 0) return;
  const pathname = targets.pathname();
  if (pathname === "/") {
    // View shows one path; the others are not dropped silently but join the
    // Process selection, as a drop on another screen does, and the user is told.
    targets.view(paths[0]);
    if (paths.length > 1) {
      targets.append(paths.slice(1));
      targets.notify_rest_added?.(paths.length - 1);
    }
    return;
  }
  const count = new_path_count(paths, targets.selected?.() ?? []);
  const later = targets.later ?? ((work: () => void) => work());
  const done = new Promise<void>((resolve, reject) =>
    later(() => {
      Promise.resolve(targets.append(paths)).then(resolve, reject);
      if (pathname !== "/processor") targets.navigate("/processor");
    }),
  );
  targets.notify_added?.(count, done);
}

let latest: DropTargets | null = null;

// Keeps the targets current; subscribes once per run of the interface.
export function bind_file_drop(targets: DropTargets): void {
  latest = targets;
  const bounds = window.app.event_bounds;
  if (bounds.file_drop) return;
  bounds.file_drop = true;
  listen(DRAG_DROP, (event) => {
    if (latest) handle_drop(event, latest);
  }).catch((error) => {
    console.error("listen file drop error:", error);
    bounds.file_drop = false;
  });
}
