// Shared by the end-to-end tests of the shipped function pack: sample files
// made at test time and the steps that run a function through the window.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { ROOT, launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { DETAIL_ROWS, click, waitForTrue } from "./page.mjs";

// A 32x24 baseline JPEG without metadata (made once with libjpeg).
export const JPEG = Buffer.from(
  "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0//wAARCAAYACADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDi4rT2q5Fae1aMVp7VcitPavRqYkwwuLM6K09qtxWntWjFae1XIrT2riqYk+lwuLIYrT2q5Fae1FFcU5yPzrC1JFuK09quRWntRRXHUnI+kwtSR//Z",
  "base64",
);

export const pack = { app: null, work: "" };

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}

// An RGB gradient; `level` 0 stores the pixels uncompressed.
export function makePng(width, height, level = 6) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) raw.set([(x * 255) / width, (y * 255) / height, 90], y * (width * 3 + 1) + 1 + x * 3);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", zlib.deflateSync(raw, { level })),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

export function pngFacts(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString("ascii"), "PNG", `${file} is no PNG`);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), colorType: bytes[25] };
}

export function exiftool(...args) {
  return execFileSync("exiftool", args, { encoding: "utf8" });
}

export function tagsOf(file) {
  return JSON.parse(exiftool("-j", "-G", file))[0];
}

export function write(relative, content) {
  const file = path.join(pack.work, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
  return file;
}

export const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// ---- driving the window ----

// Closes the open modals and waits until none is left; a modal is pressed only
// once its opening has played.
export async function closeDialogs(session) {
  const deadline = Date.now() + 20_000;
  let seenOpen = 0;
  let last = "";
  while (Date.now() < deadline) {
    last = await session.execute(
      `const d = document.querySelector('[role="dialog"]');
       return d ? (d.dataset.open === "true" ? "open" : "closing") : "";`,
    );
    if (!last) return;
    if (last !== "open") seenOpen = 0;
    else if (!seenOpen) seenOpen = Date.now();
    else if (Date.now() - seenOpen >= 700) {
      await session.execute(`document.querySelector('[role="dialog"][data-open="true"] button[aria-label="Close"]')?.click();`);
      seenOpen = 0;
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`a dialog stays: ${last}`);
}

export async function select(session, paths) {
  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Processor page"]');
  await waitForTrue(session, `return document.querySelector('[aria-label="ProcessorPage"]')`);
  await session.executeAsync(`const [p, done] = arguments; window.fileProcessor.pathMethods.replace(p).then(() => done(true));`, [paths]);
  // The list draws only the rows in view; the count beside it is the whole selection's.
  await waitForTrue(session, `return document.querySelector('[aria-label="Selection count"]')?.textContent === "${paths.length}"`);
}

export function barTitles(session) {
  return session.execute(
    `const bar = document.querySelector('[aria-label="BarZerths"]');
     return bar ? [...bar.querySelectorAll("button")].map((b) => b.textContent.trim()) : [];`,
  );
}

// The function form's run button, and the confirmation's delete button.
export const RUN = 'button[type="submit"][form="file_function-form"]';
export const CONFIRM = '[aria-label="Confirm Deletion"] button[data-confirm="delete"]';

// Runs the function titled `title` on `paths` with `args` set over the
// defaults (and `output_dir` as the save-to folder); answers the ended task's
// result, with the task id.
export async function run(session, paths, title, args = {}, output_dir = "", timeoutMs = 60_000) {
  await select(session, paths);
  return runSelected(session, title, args, output_dir, timeoutMs);
}

// The same on the paths already selected.
export async function runSelected(session, title, args = {}, output_dir = "", timeoutMs = 60_000) {
  await waitForTrue(session, `return [...document.querySelectorAll('[aria-label="BarZerths"] button')].some((b) => b.textContent.trim() === ${JSON.stringify(title)})`);
  await session.execute(`Object.assign(window.fileTaskManager.prepared.args, arguments[0]);`, [args]);
  const before = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  await session.execute(
    `[...document.querySelectorAll('[aria-label="BarZerths"] button')].find((b) => b.textContent.trim() === arguments[0]).click();`,
    [title],
  );
  // Run is offered once the tools are found and a deletion is counted.
  await waitForTrue(session, `const b = document.querySelector(${JSON.stringify(RUN)}); return b && !b.disabled`);
  if (output_dir) {
    await waitForTrue(session, `return document.getElementById("input-save-to-path")`);
    await session.execute(`window.fileTaskManager.prepared.save_to.output_dir = arguments[0];`, [output_dir]);
  }
  await click(session, RUN);
  // A deletion asks once more.
  await waitForTrue(session, `return location.pathname === "/tasks" || document.querySelector(${JSON.stringify(CONFIRM)})`);
  if (await session.execute(`return !!document.querySelector(${JSON.stringify(CONFIRM)})`)) await click(session, CONFIRM);
  await waitForTrue(session, `return location.pathname === "/tasks"`);
  const ids = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  const id = ids.find((k) => !before.includes(k));
  await waitForTrue(session, `return window.fileTaskManager.tasks[${JSON.stringify(id)}]?.result.displayStatus`, timeoutMs);
  const result = JSON.parse(await session.execute(`return JSON.stringify(window.fileTaskManager.tasks[arguments[0]].result);`, [id]));
  return { id, ...result, rows: result.path_results.map((r) => [r.status, path.basename(r.src_path), r.dest_paths.map((d) => path.basename(d)), r.message]) };
}

// The rows of the result modal, which opens by itself when a task ends on the Tasks screen.
export async function modalRows(session) {
  await waitForTrue(session, `return document.querySelector(${JSON.stringify(DETAIL_ROWS)})`);
  return session.execute(`return [...document.querySelectorAll(${JSON.stringify(DETAIL_ROWS)})].map((r) => r.textContent);`);
}

// Starts the program with no installed pack (the shipped one beside the
// program is used) and the background-removal model installed as the tool.
export async function startWindow(prefix) {
  const dataHome = tempDataHome(prefix);
  pack.work = path.join(dataHome, "work");
  fs.mkdirSync(pack.work);
  const model = path.join(dataHome, "Brambleway", "models", "briaai_rmbg", "model.onnx");
  fs.mkdirSync(path.dirname(model), { recursive: true });
  fs.copyFileSync(path.join(ROOT, "build", "test-models", "contract.onnx"), model);
  pack.app = await launch(dataHome);
  // The definitions load one second after start.
  await new Promise((r) => setTimeout(r, 1500));
  return pack.app;
}

export async function stopWindow() {
  if (pack.app) await shutdown(pack.app);
  pack.app = null;
}
