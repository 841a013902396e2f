/**
 * Application updates through the window shell.
 *
 * The shell fetches the update manifest over HTTPS and accepts a download only
 * when its minisign signature verifies against the built-in public key.
 *
 * API:
 *   check(): Promise<Update | null>   -- null when no newer version is offered
 *   Update: {available, version, currentVersion, date, body, rid,
 *            download(), install(), downloadAndInstall()}
 *     download() fetches and verifies the package (kept by the shell);
 *     install() places the verified package and answers its path;
 *     downloadAndInstall() does both.
 */
import { invoke } from "./invoke";

export interface UpdateMetadata {
  rid: number;
  available: boolean;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | Record<string, string> | null;
}

export class Update implements UpdateMetadata {
  rid: number;
  available: boolean;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | Record<string, string> | null;

  constructor(meta: UpdateMetadata) {
    this.rid = meta.rid;
    this.available = meta.available;
    this.version = meta.version;
    this.currentVersion = meta.currentVersion;
    this.date = meta.date;
    this.body = meta.body;
  }

  async download(): Promise<void> {
    await invoke("plugin:updater|download", { rid: this.rid });
  }

  install(): Promise<string> {
    return invoke("plugin:updater|install", { rid: this.rid });
  }

  downloadAndInstall(): Promise<string> {
    return invoke("plugin:updater|download_and_install", { rid: this.rid });
  }
}

export async function check(): Promise<Update | null> {
  const meta = await invoke<UpdateMetadata | null>("plugin:updater|check");
  return meta ? new Update(meta) : null;
}
