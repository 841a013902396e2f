// Walks a selection for a function script, one read at a time, and calls the
// script's function for each file it meets.
import type { BackendAnswer } from "../core/backend";
import type { TaskRecord } from "./task_types";
import { reason_text } from "./task_types";

export interface WalkDeps {
  // A back-end call as the task's kind makes it (answers a CommandResult).
  invoke: (command: string, params: object) => Promise<BackendAnswer>;
  // The record the task id names in the container of the task's kind.
  record: (task_id: string) => TaskRecord | undefined;
}

type FileFn = (path: unknown) => Promise<unknown>;

// Lexical "." and ".." handling; enough to follow a link's target text.
export function normalise_path(path: string): string {
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const piece of path.split("/")) {
    if (piece === "" || piece === ".") continue;
    if (piece === "..") {
      if (parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
      else if (!absolute) parts.push("..");
      continue;
    }
    parts.push(piece);
  }
  return (absolute ? "/" : "") + parts.join("/");
}

function parent_of(path: string): string {
  const normal = normalise_path(path);
  const cut = normal.lastIndexOf("/");
  if (cut <= 0) return normal.startsWith("/") ? "/" : ".";
  return normal.slice(0, cut);
}

function name_of(path: string): string {
  const normal = normalise_path(path);
  return normal.slice(normal.lastIndexOf("/") + 1);
}

function is_same_or_inside(path: string, folder: string): boolean {
  if (path === folder) return true;
  const prefix = folder.endsWith("/") ? folder : folder + "/";
  return path.startsWith(prefix);
}

// Where a folder really is, as far as its link target tells: `null` when it
// is a link back into the folder it is reached from, or when links nest
// deeper than the system itself would follow.
async function folder_identity(
  deps: WalkDeps,
  path: string,
  parent_identity: string | null,
  links_followed: number,
): Promise<{ identity: string; links: number } | null> {
  const own = parent_identity === null ? normalise_path(path) : normalise_path(parent_identity + "/" + name_of(path));
  let info: BackendAnswer = null;
  try {
    info = (await deps.invoke("file.info.basic", { input_file: path }))?.content;
  } catch {
    return { identity: own, links: links_followed };
  }
  if (info?.PathType !== "SYMLINK" || typeof info?.LinkTarget !== "string")
    return { identity: own, links: links_followed };
  const base = parent_identity ?? parent_of(path);
  const target = normalise_path(info.LinkTarget.startsWith("/") ? info.LinkTarget : base + "/" + info.LinkTarget);
  if (parent_identity !== null && is_same_or_inside(parent_identity, target)) return null;
  if (parent_identity === null && is_same_or_inside(normalise_path(path), target)) return null;
  if (links_followed + 1 > 40) return null;
  return { identity: target, links: links_followed + 1 };
}

export async function walk_path(
  deps: WalkDeps,
  task_id: string,
  input_paths: unknown,
  depth: number | undefined,
  fn: unknown,
): Promise<unknown> {
  if (!task_id) throw new Error("Missing task id for walk_path");
  if (!Array.isArray(input_paths) || input_paths.length === 0) throw new Error("Missing input paths for walk_path");
  if (typeof fn !== "function") throw new Error("Missing process function for walk_path");
  const call = fn as FileFn;
  const limit = typeof depth !== "number" || Number.isNaN(depth) || depth < 0 ? -1 : depth;

  if (limit === 0) return call(input_paths);

  const record = deps.record(task_id);
  if (!record) throw new Error(`No task ${task_id} for walk_path`);
  const walk = record.counter.walk;
  const result = record.result;

  if (limit === 1) {
    walk.path_total = input_paths.length;
    walk.path_index += 1;
    for (const path of input_paths) await call(path);
    return undefined;
  }

  const add_row = (row: { status: string; src_path: string; message: string }) => {
    if (!Array.isArray(result.path_results)) result.path_results = [];
    result.path_results.push({
      status: row.status,
      src_path: row.src_path,
      dest_paths: [],
      output: null,
      message: row.message,
    });
  };
  const count = (key: "path_not_exist" | "file_error") => {
    if (result.counter) result.counter[key] += 1;
  };

  // Iterative, so a deep tree cannot exhaust the stack; entries are handled in
  // the order the back end lists them.
  const walk_root = async (root: string) => {
    type Item = { path: string; level: number; parent_identity: string | null; links: number };
    const stack: Item[] = [{ path: root, level: 1, parent_identity: null, links: 0 }];
    while (stack.length > 0) {
      const item = stack.pop()!;
      walk.path_index += 1;
      if (limit !== -1 && item.level > limit) continue;
      const answer = await deps.invoke("path.read", { path: item.path, list_sub_paths: true });
      const info = answer?.content ?? {};
      if (!info.is_exists) {
        count("path_not_exist");
        add_row({ status: "ignored", src_path: item.path, message: "Path does not exist" });
        continue;
      }
      if (info.is_dir) {
        const subs: unknown[] = Array.isArray(info.sub_paths) ? info.sub_paths : [];
        // Entries beyond the limit are only counted, so their links need no look.
        const only_counted = limit !== -1 && item.level + 1 > limit;
        const entered = only_counted
          ? { identity: "", links: item.links }
          : await folder_identity(deps, item.path, item.parent_identity, item.links);
        if (entered === null) continue;
        walk.path_total += subs.length;
        for (let i = subs.length - 1; i >= 0; i--) {
          stack.push({
            path: String(subs[i]),
            level: item.level + 1,
            parent_identity: entered.identity,
            links: entered.links,
          });
        }
        continue;
      }
      if (info.is_file) await call(item.path);
    }
  };

  walk.path_total = input_paths.length;
  for (const root of input_paths) {
    try {
      await walk_root(String(root));
    } catch (error) {
      count("file_error");
      add_row({ status: "error", src_path: String(root), message: reason_text(error) });
    }
  }
  return undefined;
}
