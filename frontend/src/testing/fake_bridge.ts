// A stand-in for the window shell's bridge in unit tests: answers the page's
// calls from the test's tables, through the real invoke module.
import { BRIDGE_NAME } from "../shell/invoke";

// Answers a call's text with the JSON text of the answer; a throw (or
// rejection) becomes the shell's rejection, an Error carrying the text.
export type Answer = (call: { cmd: string; args: Record<string, any> }) => string | Promise<string>;

// Puts `answer` where the shell puts the page's call function; the returned
// function takes it away.
export function set_bridge(answer: Answer): () => void {
  // The call is seen at once, as the shell sees it; the answer comes later.
  const call = (text: string) => {
    let answered: Promise<string>;
    try {
      answered = Promise.resolve(answer(JSON.parse(text)));
    } catch (error) {
      answered = Promise.reject(error);
    }
    return new Promise<string>((resolve, reject) =>
      queueMicrotask(() => answered.then(resolve, (error) => reject(new Error(String(error))))),
    );
  };
  Object.defineProperty(window, BRIDGE_NAME, { value: call, configurable: true });
  return () => {
    delete window[BRIDGE_NAME];
  };
}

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
  const remove = set_bridge(async ({ cmd, args }) => {
    const params = typeof args?.params === "string" ? JSON.parse(args.params) : undefined;
    sent.push({ cmd, args, params });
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
  });
  return {
    sent,
    actions: () => sent.filter((s) => s.cmd === "action_call").map((s) => s.args.action as string),
    remove,
  };
}

// Lets every queued microtask and bridge answer settle (works with fake timers too).
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
