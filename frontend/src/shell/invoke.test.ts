import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { invoke, REPLY_EVENT, REQUEST_EVENT } from "./invoke";
import { listen, EVENT_EVENT } from "./event";

// A stand-in for the shell's relay: answers each request from a table.
type Answer = { ok: boolean; payload: string };
let answer: (cmd: string, args: Record<string, unknown>) => Answer;
const seen: { cmd: string; args: Record<string, unknown> }[] = [];

function relay(e: Event) {
  const { id, cmd, args } = JSON.parse((e as CustomEvent).detail);
  seen.push({ cmd, args });
  const { ok, payload } = answer(cmd, args);
  queueMicrotask(() =>
    document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id, ok, payload }) })),
  );
}

beforeEach(() => {
  seen.length = 0;
  document.addEventListener(REQUEST_EVENT, relay);
});
afterEach(() => document.removeEventListener(REQUEST_EVENT, relay));

describe("invoke", () => {
  it("resolves with the decoded answer and sends the arguments as given", async () => {
    answer = () => ({ ok: true, payload: JSON.stringify('{"status":"ok","content":"linux"}') });
    const text = await invoke<string>("action_call", { action: "env.platform", params: "{}" });
    expect(JSON.parse(text).content).toBe("linux");
    expect(seen[0]).toEqual({ cmd: "action_call", args: { action: "env.platform", params: "{}" } });
  });

  it("rejects with the plain error text", async () => {
    answer = (cmd) => ({ ok: false, payload: `Command ${cmd} not allowed by ACL` });
    await expect(invoke("plugin:dialog|message")).rejects.toBe("Command plugin:dialog|message not allowed by ACL");
  });

  it("keeps concurrent calls apart when answers come out of order", async () => {
    const held: (() => void)[] = [];
    document.removeEventListener(REQUEST_EVENT, relay);
    const slow = (e: Event) => {
      const { id, args } = JSON.parse((e as CustomEvent).detail);
      held.push(() =>
        document.dispatchEvent(
          new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id, ok: true, payload: JSON.stringify(args.n) }) }),
        ),
      );
    };
    document.addEventListener(REQUEST_EVENT, slow);
    const a = invoke<number>("x", { n: 1 });
    const b = invoke<number>("x", { n: 2 });
    held[1]();
    held[0]();
    expect(await Promise.all([a, b])).toEqual([1, 2]);
    document.removeEventListener(REQUEST_EVENT, slow);
  });

  it("passes over other frames' replies and takes its own in any member order", async () => {
    document.removeEventListener(REQUEST_EVENT, relay);
    const reorder = (e: Event) => {
      const { id } = JSON.parse((e as CustomEvent).detail);
      const reply = (detail: unknown) =>
        document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify(detail) }));
      queueMicrotask(() => {
        reply({ id: id + 1e6, ok: true, payload: "1" });
        reply({ ok: true, payload: "2", id });
      });
    };
    document.addEventListener(REQUEST_EVENT, reorder);
    expect(await invoke<number>("x")).toBe(2);
    document.removeEventListener(REQUEST_EVENT, reorder);
  });

  it("rejects an answer that is not JSON instead of hanging", async () => {
    answer = () => ({ ok: true, payload: "{not json" });
    await expect(invoke("plugin:app|version")).rejects.toMatch(/Malformed answer/);
  });
});

describe("listen", () => {
  it("delivers only the subscribed event to its handler", async () => {
    answer = () => ({ ok: true, payload: "7" });
    const got: unknown[] = [];
    await listen<{ paths: string[] }>("bw://drag-drop", (e) => got.push(e.payload));
    const send = (event: string, payload: unknown) =>
      document.dispatchEvent(new CustomEvent(EVENT_EVENT, { detail: JSON.stringify({ event, payload }) }));
    send("bw://other", { paths: ["/no"] });
    send("bw://drag-drop", { paths: ["/a", "/b"] });
    expect(got).toEqual([{ paths: ["/a", "/b"] }]);
  });
});
