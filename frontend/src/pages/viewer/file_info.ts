// What the View screen learns about a path, kept page-wide in window.fileInfos
// so that returning to an unchanged file keeps its metadata and digests.
import { call_action, error_text, type BackendAnswer } from "../../core/backend";

export type HashType = "md5" | "sha1" | "sha256";
export const HASH_TYPES: HashType[] = ["md5", "sha1", "sha256"];

export interface BasicFileInfo {
  PathName?: string;
  PathType?: string;
  LinkTarget?: string;
  FileSize?: string;
  FileCreateDate?: string;
  FileModifyDate?: string;
  FileAccessDate?: string;
  [key: string]: unknown;
}

export type MetadataTree = Record<string, unknown> | null;

export interface LoadRecord<T> {
  loading: boolean;
  data: T;
  error?: string;
}

export interface HashRecord {
  loading: boolean;
  data: string | null;
  error?: string;
}

export interface FileInfo {
  path: string;
  basic: LoadRecord<BasicFileInfo>;
  metadata: LoadRecord<MetadataTree>;
  hash: Record<HashType, HashRecord>;
  counts: unknown;
}

export type CallAction = (action: string, params: object) => Promise<BackendAnswer>;

export function new_file_info(path: string): FileInfo {
  return {
    path,
    basic: { loading: false, data: {} },
    metadata: { loading: false, data: {} },
    hash: {
      md5: { loading: false, data: "" },
      sha1: { loading: false, data: "" },
      sha256: { loading: false, data: "" },
    },
    counts: null,
  };
}

// A failure's own message when it carries one, else its text.
export function failure_message(error: unknown): string {
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return error_text(error);
}

const EXTENDED_ATTRIBUTES = "Extended file attributes";

// Attribute names such as "user.xdg.origin.url" would be split at their dots
// when looked up as translation keys, so the dots become underscores.
export function normalise_metadata(content: unknown): MetadataTree {
  if (content === null || content === undefined || typeof content !== "object")
    return (content ?? null) as MetadataTree;
  const tree = content as Record<string, unknown>;
  if (!Object.hasOwn(tree, EXTENDED_ATTRIBUTES)) return tree;
  const group = tree[EXTENDED_ATTRIBUTES];
  const renamed: Record<string, unknown> = {};
  if (group !== null && typeof group === "object") {
    for (const [key, value] of Object.entries(group)) renamed[key.replaceAll(".", "_")] = value;
  }
  tree[EXTENDED_ATTRIBUTES] = renamed;
  return tree;
}

function file_infos(): Record<string, FileInfo> {
  if (!window.fileInfos) window.fileInfos = {};
  return window.fileInfos as Record<string, FileInfo>;
}

export function cached_file_info(path: string): FileInfo | undefined {
  const infos = file_infos();
  return Object.hasOwn(infos, path) ? infos[path] : undefined;
}

// True when both answers describe the same content: same size and the same
// modification time. Only then may a cached entry (metadata, digests) serve.
function same_content(a: BasicFileInfo, b: BasicFileInfo): boolean {
  return (
    a.FileSize !== undefined &&
    a.FileModifyDate !== undefined &&
    a.FileSize === b.FileSize &&
    a.FileModifyDate === b.FileModifyDate &&
    a.PathType === b.PathType
  );
}

// Never rejects on a back-end failure: the failure is kept in the entry.
// The basic facts are read again on every call, so a file that changed since
// it was last shown is never described by its old facts, metadata or digests;
// the cached entry serves only while size and modification time are unchanged.
export async function load_file_info(path: string, call: CallAction = call_action): Promise<FileInfo> {
  const info = new_file_info(path);

  try {
    const answer = await call("file.info.basic", { input_file: path });
    info.basic.data = answer?.content ?? {};
  } catch (error) {
    info.basic.error = failure_message(error);
  }
  info.basic.loading = false;
  if (info.basic.error) return info;

  const known = cached_file_info(path);
  if (known && !known.basic.error && same_content(known.basic.data, info.basic.data)) return known;

  try {
    const answer = await call("file.info.metadata", { input_file: path });
    info.metadata.data = normalise_metadata(answer?.content ?? null);
  } catch (error) {
    info.metadata.error = failure_message(error);
  }
  info.metadata.loading = false;

  // Of two loads that raced, the one that finished last describes the file.
  return (file_infos()[path] = info);
}

export function has_digest(record: HashRecord | undefined): boolean {
  return typeof record?.data === "string" && record.data !== "";
}

// Computes one digest of the entry's file, once: a press while it runs or after
// it has a value does nothing. `changed` is told after each step so the screen
// can draw it. A failure is kept with the record; the button comes back.
export async function request_digest(
  info: FileInfo,
  type: HashType,
  changed: () => void,
  call: CallAction = call_action,
): Promise<void> {
  const record = info.hash[type];
  if (record.loading || has_digest(record)) return;
  record.loading = true;
  record.data = null;
  delete record.error;
  changed();
  try {
    const answer = await call("file.hash", { input_file: info.path, hash_type: type });
    record.data = typeof answer?.content === "string" ? answer.content : String(answer?.content ?? "");
  } catch (error) {
    console.error("file.hash error:", error);
    record.data = null;
    record.error = failure_message(error);
  }
  record.loading = false;
  changed();
}
