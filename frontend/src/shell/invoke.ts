/**
 * Calls into the native side of the window.
 *
 * The shell gives the top document, before any of its scripts run, one call
 * function: `window.bwBridge(text)`. It sends the JSON text
 * {"cmd": name, "args": {...}} and its promise resolves with the JSON text of
 * the answer, or rejects with an `Error` whose message is the error text.
 * Same-origin frames call the top document's function; frames of any other
 * origin, such as the task runner's sandboxed worker frames, cannot reach it.
 *
 * API:
 *   invoke<T>(cmd, args = {}): Promise<T>
 *     cmd: "action_call" | "config_call" | "file_function_command_invoke"
 *          or a shell command "plugin:<plugin>|<command>".
 *     Resolves with the decoded answer (for the three back-end commands that is
 *     the back end's JSON *text*, which callers parse themselves); rejects with
 *     the error as a plain string, e.g. "Command plugin:dialog|message not
 *     allowed by ACL".
 */

export const BRIDGE_NAME = "bwBridge";

export type BridgeCall = (text: string) => Promise<unknown>;

declare global {
  interface Window {
    bwBridge?: BridgeCall;
  }
}

function bridge(): BridgeCall {
  // A cross-origin parent throws here; such a frame has no bridge.
  try {
    const call = (window.top ?? window)[BRIDGE_NAME];
    if (typeof call === "function") return call;
  } catch {
    // fall through
  }
  throw "IPC bridge unavailable";
}

function decode(text: unknown): unknown {
  try {
    return JSON.parse(String(text));
  } catch {
    throw `Malformed answer: ${text}`;
  }
}

// The rejection is an Error of the top document's realm (so no instanceof).
function error_text(error: unknown): string {
  const message = error && typeof error === "object" && "message" in error ? error.message : error;
  return String(message);
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge()(JSON.stringify({ cmd, args })).then(decode, (error) => {
      throw error_text(error);
    }) as Promise<T>;
  } catch (e) {
    return Promise.reject(error_text(e));
  }
}
