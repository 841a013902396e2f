/**
 * Process control.
 *
 * API:
 *   relaunch(): Promise<void>  -- starts a fresh copy of the program and closes this one.
 */
import { invoke } from "./invoke";

export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}
