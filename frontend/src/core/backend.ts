// The three ways into the back end, and the reporter that writes the page's
// failures into the back end's log.
import { invoke } from "../shell/invoke";

// Rejections of the bridge are plain texts; anything else thrown is shown by
// its message.
export function error_text(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// Keeps Error objects readable in the JSON of a report (they serialise as {}).
function report_replacer(_key: string, value: unknown): unknown {
  return value instanceof Error ? error_text(value) : value;
}

// A parsed answer of the back end. Its shape depends on the command and is
// checked where it is read, so the type stays open here, on purpose.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each reader knows the shape it asked for
export type BackendAnswer = any;

// Answers the back end's JSON text parsed; rejections and unparsable answers
// reach the caller unchanged.
export async function call_action(action: string, params: object): Promise<BackendAnswer> {
  const answer = await invoke<string>("action_call", { action, params: JSON.stringify(params) });
  return JSON.parse(answer);
}

export interface ConfigCall {
  scope: "ui" | "file_function";
  action: "get" | "set" | "get_all" | "set_all";
  params?: unknown;
  ok_callback?: (answer: BackendAnswer) => void;
  error_callback?: (error: unknown) => void;
}

export async function call_config({
  scope,
  action,
  params,
  ok_callback,
  error_callback,
}: ConfigCall): Promise<BackendAnswer> {
  try {
    const text = await invoke<string>("config_call", {
      scope,
      action,
      params: params === undefined ? "{}" : JSON.stringify(params),
    });
    const answer = JSON.parse(text);
    ok_callback?.(answer);
    return answer;
  } catch (error) {
    console.error(`config ${action} error:`, error);
    error_callback?.(error);
    throw error;
  }
}

export async function call_file_command(command: string, params?: object | null): Promise<BackendAnswer> {
  const args = { command, params: params == null ? "{}" : JSON.stringify(params) };
  try {
    const text = await invoke<string>("file_function_command_invoke", args);
    return JSON.parse(text);
  } catch (error) {
    log_frontend_error(`${error_text(error)}. Args: ${JSON.stringify(args)}`);
    throw error;
  }
}

// Fire and forget: a failing report is written to the console only.
export function log_frontend_error(value: unknown): void {
  const msg = "[FRONTEND] " + JSON.stringify(value, report_replacer);
  call_action("log.error", { msg }).catch((error) => {
    console.error("Failed to call log error:", error_text(error));
  });
}
