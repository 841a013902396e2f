// A stand-in for the window shell's relay in unit tests: answers the page's
// requests from the test's tables, through the real invoke module's events.
import { REPLY_EVENT, REQUEST_EVENT } from "../shell/invoke";

export interface Sent {
  cmd: string;
  args: Record<string, any>;
  // action_call / config_call / file_function_command_invoke parameters, parsed
  params?: any;
}

// A handler answers a value, or throws (or rejects with) the error text.
export type Handler = (params: any, args: Record<string, any>) => unknown;

export interface Tables {
  actions?: Record<string, Handler>; // action_call by action name: answer is the back end's JSON value
  config?: Handler; // config_call: gets {scope, action, params}
  files?: Record<string, Handler>; // file_function_command_invoke by command
  shell?: Record<string, Handler>; // "plugin:..." commands: answer is the decoded value
}

export const ok = (content: unknown) => ({ content, message: "", output_paths: [], status: "ok" });

export function install_bridge(tables: Tables) {
  const sent: Sent[] = [];
  const relay = (event: Event) => {
    const { id, cmd, args } = JSON.parse((event as CustomEvent).detail);
    const params = typeof args?.params === "string" ? JSON.parse(args.params) : undefined;
    sent.push({ cmd, args, params });
    const reply = (ok: boolean, payload: string) =>
      document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id, ok, payload }) }));
    const run = async () => {
      let handler: Handler | undefined;
      let text = true; // the back end answers JSON text, which the bridge carries as a string
      if (cmd === "action_call") handler = tables.actions?.[args.action];
      else if (cmd === "file_function_command_invoke") handler = tables.files?.[args.command];
      else if (cmd === "config_call") handler = tables.config && ((p) => tables.config!({ ...args, params: p }, args));
      else {
        handler = tables.shell?.[cmd];
        text = false;
      }
      if (!handler) throw cmd === "action_call" ? `Unknown command: ${args.action}` : `Command ${cmd} not found`;
      const value = await handler(params, args);
      return JSON.stringify(text ? JSON.stringify(value) : (value ?? null));
    };
    queueMicrotask(() => {
      run().then(
        (payload) => reply(true, payload),
        (error) => reply(false, String(error)),
      );
    });
  };
  document.addEventListener(REQUEST_EVENT, relay);
  return {
    sent,
    actions: () => sent.filter((s) => s.cmd === "action_call").map((s) => s.args.action as string),
    remove: () => document.removeEventListener(REQUEST_EVENT, relay),
  };
}

// Lets every queued microtask and bridge answer settle (works with fake timers too).
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
