// The document of a worker frame. The frame is sandboxed (an opaque origin),
// so the runner and the script talk only through the messages of the runtime,
// which runs first as a script element of its own. The shared script and the
// function script then run as one script element; its last line only runs
// when both parsed. The page's Content-Security-Policy, which a srcdoc frame
// inherits, admits inline scripts only with the nonce the page was served.
import worker_runtime from "./worker_runtime.js?raw";

export function worker_document(utils_code: string, code: string, nonce = ""): string {
  const open = nonce ? `<script nonce="${nonce}">` : "<script>";
  return [
    "",
    "<!DOCTYPE html>",
    "<html>",
    "<head></head>",
    "<body>",
    open + worker_runtime + "</script>",
    open,
    utils_code,
    code,
    "window.task_function_main=main;",
    "</script>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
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
