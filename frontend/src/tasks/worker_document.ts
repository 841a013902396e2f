// The document of a worker frame. The frame is sandboxed (an opaque origin),
// so the runner and the script talk only through the messages of the runtime,
// which runs first as a script element of its own. The shared script and the
// function script then run as one script element; its last line only runs
// when both parsed. The page's Content-Security-Policy, which a srcdoc frame
// inherits, admits inline scripts only with the nonce the page was served; the
// frame's own policy (frame_policy) narrows that to its two scripts.
import worker_runtime from "./worker_runtime.js?raw";

// What the HTML parser makes of a script's text (line breaks as LF, no NUL),
// so that the text hashed is the text the frame runs.
function as_parsed(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/\0/g, "\uFFFD");
}

// The texts of the frame's two script elements: the runtime, then the shared
// script and the function script.
export function frame_scripts(utils_code: string, code: string): [string, string] {
  return [
    worker_runtime,
    ["", as_parsed(utils_code), as_parsed(code), "window.task_function_main=main;", ""].join("\n"),
  ];
}

export function worker_document(utils_code: string, code: string, nonce = "", policy = ""): string {
  const open = nonce ? `<script nonce="${nonce}">` : "<script>";
  const [runtime, task] = frame_scripts(utils_code, code);
  const head = policy
    ? `<head><meta http-equiv="Content-Security-Policy" content="${policy}"></head>`
    : "<head></head>";
  return [
    "",
    "<!DOCTYPE html>",
    "<html>",
    head,
    "<body>",
    open + runtime + "</script>",
    open + task + "</script>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

async function sha256_source(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)));
  let binary = "";
  for (const byte of digest) binary += String.fromCharCode(byte);
  return `'sha256-${btoa(binary)}'`;
}

// The frame's own policy, on top of the page's that it inherits: its two
// script elements, by the hashes of their texts, and nothing else from
// anywhere: no script by address (the page's nonce would admit one from any
// address), no connection, no picture, no frame. A pack's code is then only
// what its signature covers.
export async function frame_policy(utils_code: string, code: string): Promise<string> {
  const hashes = await Promise.all(frame_scripts(utils_code, code).map(sha256_source));
  return `default-src 'none'; script-src ${hashes.join(" ")}; base-uri 'none'; form-action 'none'`;
}

// The nonce the shell served this page with, or "" (no policy, as in tests).
export function script_nonce(doc: Document = document): string {
  const value = doc.querySelector('meta[name="bw-script-nonce"]')?.getAttribute("content") ?? "";
  return /^[A-Za-z0-9+/=]+$/.test(value) ? value : "";
}

export function make_task_id(now: number = Date.now(), random: number = Math.random()): string {
  const fraction = random.toString(16);
  const digits = fraction.includes(".") ? fraction.slice(fraction.indexOf(".") + 1) : "";
  return String(now) + digits;
}
