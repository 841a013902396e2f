/**
 * The native file dialogs (GTK file chooser).
 *
 * API:
 *   open(options?): Promise<string | string[] | null>
 *     options: {title, filters: [{name, extensions: ["png"]}], multiple,
 *               directory, defaultPath, recursive, canCreateDirectories}
 *     Answers null when cancelled, a path, or with `multiple` a list of paths.
 *   save(options?): Promise<string | null>
 *     options: {title, filters, defaultPath, canCreateDirectories}
 */
import { invoke } from "./invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  recursive?: boolean;
  canCreateDirectories?: boolean;
}
export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  canCreateDirectories?: boolean;
}

export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}
