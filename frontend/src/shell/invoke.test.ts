import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { invoke } from "./invoke";
import { listen, EVENT_EVENT } from "./event";
import { set_bridge, type Answer } from "../testing/fake_bridge";

// A stand-in for the shell: answers each call from `answer`.
let answer: Answer;
const seen: { cmd: string; args: Record<string, unknown> }[] = [];
let remove: () => void;

beforeEach(() => {
  seen.length = 0;
  remove = set_bridge((call) => {
    seen.push(call);
    return answer(call);
  });
});
afterEach(() => remove());

describe("invoke", () => {
  it("resolves with the decoded answer and sends the arguments as given", async () => {
    answer = () => JSON.stringify('{"status":"ok","content":"linux"}');
    const text = await invoke<string>("action_call", { action: "env.platform", params: "{}" });
    expect(JSON.parse(text).content).toBe("linux");
    expect(seen[0]).toEqual({ cmd: "action_call", args: { action: "env.platform", params: "{}" } });
  });

  it("rejects with the plain error text", async () => {
    answer = ({ cmd }) => {
      throw `Command ${cmd} not allowed by ACL`;
    };
    await expect(invoke("plugin:dialog|message")).rejects.toBe("Command plugin:dialog|message not allowed by ACL");
  });

  it("keeps concurrent calls apart when answers come out of order", async () => {
    const held: (() => void)[] = [];
    answer = ({ args }) => new Promise<string>((resolve) => held.push(() => resolve(JSON.stringify(args.n))));
    const a = invoke<number>("x", { n: 1 });
    const b = invoke<number>("x", { n: 2 });
    held[1]();
    held[0]();
    expect(await Promise.all([a, b])).toEqual([1, 2]);
  });

  it("rejects an answer that is not JSON instead of hanging", async () => {
    answer = () => "{not json";
    await expect(invoke("plugin:app|version")).rejects.toMatch(/Malformed answer/);
  });

  it("rejects at once where the page has no bridge, and on arguments it cannot send", async () => {
    remove();
    await expect(invoke("plugin:app|version")).rejects.toBe("IPC bridge unavailable");
    remove = set_bridge(() => "1");
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    await expect(invoke("x", loop)).rejects.toMatch(/circular/i);
  });
});

describe("listen", () => {
  it("delivers only the subscribed event to its handler", async () => {
    answer = () => "7";
    const got: unknown[] = [];
    await listen<{ paths: string[] }>("bw://drag-drop", (e) => got.push(e.payload));
    const send = (event: string, payload: unknown) =>
      document.dispatchEvent(new CustomEvent(EVENT_EVENT, { detail: JSON.stringify({ event, payload }) }));
    send("bw://other", { paths: ["/no"] });
    send("bw://drag-drop", { paths: ["/a", "/b"] });
    expect(got).toEqual([{ paths: ["/a", "/b"] }]);
  });
});
