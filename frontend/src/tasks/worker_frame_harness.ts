// For tests: a task frame without a browser. The frame document's script
// elements run in order against a stand-in for the frame's window, as a page
// would run them (a script that throws, or does not parse, stops there). The
// runner's messages reach it through `target`, as through the real frame's
// window; what it posts to its `parent` arrives at the test's page window as
// a message event whose source is `target`. Both go as a browser sends them:
// cloned, and later, not within the call.

export interface FakeFrame {
  // The frame's global object, as its scripts see it.
  window: Record<string, any>;
  // Stands for the runner's window: the frame's `parent` and the source of
  // the runner's messages.
  runner: { postMessage: (message: unknown, origin: string) => void };
  // What the runner posts to (the frame's contentWindow).
  target: { postMessage: (message: unknown, origin: string) => void };
  // Delivers a message event to the frame's listeners.
  deliver: (event: { source: unknown; data: unknown }) => void;
}

export function frame_scripts(srcdoc: string): string[] {
  return [...srcdoc.matchAll(/<script[^>]*>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
}

export function load_frame(srcdoc: string): FakeFrame {
  const listeners = new Set<(event: unknown) => void>();
  const later = (send: () => void) => void setTimeout(send, 0);
  const target: FakeFrame["target"] = {
    postMessage: (message) => {
      const data = structuredClone(message);
      later(() => deliver({ source: runner, data }));
    },
  };
  const runner: FakeFrame["runner"] = {
    postMessage: (message) => {
      const data = structuredClone(message);
      later(() => window.dispatchEvent(new MessageEvent("message", { data, source: target as unknown as Window })));
    },
  };
  const frame: Record<string, any> = {
    parent: runner,
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
    addEventListener: (type: string, fn: (event: unknown) => void) => {
      if (type === "message") listeners.add(fn);
    },
    removeEventListener: (_type: string, fn: (event: unknown) => void) => listeners.delete(fn),
  };
  const deliver: FakeFrame["deliver"] = (event) => {
    for (const listener of [...listeners]) listener(event);
  };
  for (const text of frame_scripts(srcdoc)) {
    try {
      new Function("window", text)(frame);
    } catch {
      // as a page would: the next script element still runs
    }
  }
  return { window: frame, runner, target, deliver };
}
