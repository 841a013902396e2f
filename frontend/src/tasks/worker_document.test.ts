import { describe, expect, it } from "vitest";
import { createHash } from "node:crypto";
import { frame_policy, make_task_id, script_nonce, worker_document } from "./worker_document";
import worker_runtime from "./worker_runtime.js?raw";

describe("worker_document", () => {
  it("is the thirteen lines the scripts are written against, after the runtime's own script element", () => {
    const lines = worker_document("UTILS", "CODE").split("\n");
    const runtime_lines = worker_runtime.split("\n").length;
    expect(lines.slice(0, 5)).toEqual(["", "<!DOCTYPE html>", "<html>", "<head></head>", "<body>"]);
    expect(lines.slice(5, 5 + runtime_lines).join("\n")).toBe("<script>" + worker_runtime + "</script>");
    expect(lines.slice(5 + runtime_lines)).toEqual([
      "<script>",
      "UTILS",
      "CODE",
      "window.task_function_main=main;",
      "</script>",
      "</body>",
      "</html>",
      "",
    ]);
  });

  it("carries the page's nonce on both script elements", () => {
    const doc = worker_document("U", "C", "Ab+/9==");
    expect(doc.match(/<script nonce="Ab\+\/9==">/g)).toHaveLength(2);
    expect(doc.match(/<script/g)).toHaveLength(2);
  });

  it("has a policy that admits its two scripts by the hashes of their texts as parsed, and nothing else", async () => {
    const utils = "function helper() {}\r\nconst s = 'a\0b';";
    const code = "async function main() {}\r";
    const policy = await frame_policy(utils, code);
    const doc = new DOMParser().parseFromString(worker_document(utils, code, "Ab+/9==", policy), "text/html");
    const meta = doc.querySelector('meta[http-equiv="Content-Security-Policy"]');
    expect(meta?.getAttribute("content")).toBe(policy);
    const hashes = [...doc.querySelectorAll("script")].map(
      (script) =>
        `'sha256-${createHash("sha256")
          .update(script.textContent ?? "")
          .digest("base64")}'`,
    );
    expect(hashes).toHaveLength(2);
    expect(policy).toBe(`default-src 'none'; script-src ${hashes.join(" ")}; base-uri 'none'; form-action 'none'`);
  });

  it("the runtime never closes its own script element early", () => {
    expect(worker_runtime.toLowerCase()).not.toContain("</script");
  });
});

describe("script_nonce", () => {
  it.each([
    ['<meta name="bw-script-nonce" content="Ab+/9==">', "Ab+/9=="],
    ['<meta name="bw-script-nonce" content="x&quot;><script>">', ""],
    ["", ""],
  ])("%s", (head, want) => {
    const doc = document.implementation.createHTMLDocument("t");
    doc.head.innerHTML = head;
    expect(script_nonce(doc)).toBe(want);
  });
});

describe("make_task_id", () => {
  it("is the milliseconds followed by the hexadecimal digits of the random fraction", () => {
    expect(make_task_id(1700000000000, 0.5)).toBe("17000000000008");
    expect(make_task_id(1700000000000, 0.75)).toBe("1700000000000c");
  });
  it("differs within one millisecond through the random part", () => {
    expect(make_task_id(5, Math.random())).not.toBe(make_task_id(5, Math.random()));
  });
});
