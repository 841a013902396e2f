// End-to-end: select files, pick a fitting function, run it and read its
// result, with the fixture function pack installed in a temporary data folder.
// The native open dialog cannot be driven, so the test hands its answer to the
// selection the way the dialog's answer reaches it (pathMethods.append).
import { test, before, after } from "node:test";
import { once } from "node:events";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { ROOT, launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { DETAIL_ROWS, click, find, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

let app;
let dataHome;
let work;
// Counts what reaches it: nothing a task script sends may get out.
let outside;
let outsideHits = 0;

function writeFunction(pack, folder, config, worker) {
  const dir = path.join(pack, "files", folder);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "config.json"), JSON.stringify(config));
  fs.writeFileSync(path.join(dir, "worker.js"), worker);
}

const matchesTxt = { platforms: ["*"], extensions: ["txt"] };

// A file function that tries every way out of its frame and records each
// outcome in its result.
const ESCAPE_SCRIPT = (port) => `
const outside = "http://127.0.0.1:${port}/leak";
const attempt = (name, fn) => { try { return name + ": " + fn(); } catch (e) { return name + ": " + e.name; } };
function wait(ms) { return new Promise((r) => setTimeout(r, ms)); }
// Posts one call to the window's handler without the key the top document holds.
async function post_keyless() {
  try {
    const text = JSON.stringify({ cmd: "action_call", args: { action: "shell.echo", params: "{}" } });
    return "answered " + (await window.webkit.messageHandlers.bw.postMessage(text));
  } catch (e) {
    return e.message || e.name;
  }
}
async function main(args) {
  const seen = [];
  seen.push(attempt("parent.document", () => typeof parent.document));
  seen.push(attempt("top.document", () => typeof top.document));
  seen.push(attempt("parent.fileTaskManager", () => typeof parent.fileTaskManager));
  seen.push(attempt("localStorage", () => typeof localStorage.length));
  seen.push(attempt("cookie", () => { document.cookie = "bw=1"; return JSON.stringify(document.cookie); }));
  seen.push("own handler: " + (await post_keyless()));
  seen.push(attempt("top bridge", () => typeof top.bwBridge));
  parent.postMessage({ type: "invoke", id: 1, command: "shell.echo", params: "{}" }, "*");
  try { await fetch(outside); seen.push("fetch: sent"); } catch (e) { seen.push("fetch: " + e.name); }
  new Image().src = outside;
  // A script element by address, with the page's nonce that the frame's own scripts carry.
  seen.push("script by address: " + (await new Promise((resolve) => {
    const s = document.createElement("script");
    s.nonce = document.scripts[0].nonce;
    s.src = outside + ".js";
    s.onload = () => resolve("loaded");
    s.onerror = () => resolve("refused");
    document.body.appendChild(s);
    setTimeout(() => resolve("no answer"), 1000);
  })));
  await wait(300);
  try { await args.task.methods.invoke("shell.echo", { args: ["hi"] }); seen.push("invoke shell: ran"); }
  catch (e) { seen.push("invoke shell: " + e); }
  args.task.result.output = seen;
}
`;

before(async () => {
  outside = http.createServer((_req, res) => {
    outsideHits += 1;
    res.end("ok");
  });
  outside.listen(0, "127.0.0.1");
  await once(outside, "listening");
  dataHome = tempDataHome("bw-e2e-run-");
  const pack = path.join(dataHome, "Brambleway", "functions", "v0.7");
  fs.cpSync(path.join(ROOT, "tests", "fixtures", "functions"), pack, { recursive: true, dereference: true });
  writeFunction(pack, "no_main", { type: "file", profile: { title: "No main here" }, matches: matchesTxt }, "const nothing = 1;\n");
  writeFunction(
    pack,
    "shell_call",
    { type: "file", profile: { title: "Calls a shell command" }, matches: matchesTxt },
    "async function main(args) {\n  await args.task.methods.invoke('shell.echo', { args: ['hi'] });\n}\n",
  );
  writeFunction(
    pack,
    "count.files",
    { type: "file", profile: { title: "Count files" }, matches: { platforms: ["*"], extensions: ["*", "/dir", "/dirs"] } },
    "async function main(args) {\n  const answer = await args.task.methods.invoke('file.count_files', { input_paths: args.action.parameters.input_paths });\n  args.task.result.output = answer.content;\n}\n",
  );
  writeFunction(
    pack,
    "escape",
    { type: "file", profile: { title: "Tries to leave its frame" }, matches: matchesTxt },
    ESCAPE_SCRIPT(outside.address().port),
  );
  work = path.join(dataHome, "work");
  fs.mkdirSync(work);
  fs.writeFileSync(path.join(work, "a.txt"), "banana\n");
  fs.writeFileSync(path.join(work, "b.txt"), "apple\n");
  app = await launch(dataHome);
});

after(async () => {
  if (app) await shutdown(app);
  outside?.close();
});

// Clicks the first button whose text is `text`; answers whether one was found.
function clickButtonByText(session, text) {
  return session.execute(
    `const b = [...document.querySelectorAll("button")].find((e) => e.textContent.trim() === arguments[0]);
     if (b) b.click();
     return !!b;`,
    [text],
  );
}

// Closes the open modals and waits until none is left. A modal is pressed only
// once its opening has played (700 ms after it was first seen): pressed while
// still opening, it may ignore the press or leave its backdrop behind. A modal
// that is already closing (no data-open) is waited out.
async function closeDialogs(session) {
  const deadline = Date.now() + 20_000;
  let last = "";
  let seenOpen = 0;
  while (Date.now() < deadline) {
    last = await session.execute(
      `const d = document.querySelector('[role="dialog"]');
       return d ? (d.dataset.open === "true" ? "open" : "closing") + " | " + (d.getAttribute("aria-label") ?? "") : "";`,
    );
    if (!last) return;
    if (!last.startsWith("open")) {
      seenOpen = 0;
    } else if (!seenOpen) {
      seenOpen = Date.now();
    } else if (Date.now() - seenOpen >= 700) {
      await session.execute(
        `document.querySelector('[role="dialog"][data-open="true"] button[aria-label="Close"]')?.click();`,
      );
      seenOpen = 0;
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`a dialog stays: ${last}`);
}

async function selectFilesOnProcessor(session, paths) {
  await waitForTrue(session, `return document.querySelector('[aria-label="Navigate to Processor page"]')`);
  await click(session, '[aria-label="Navigate to Processor page"]');
  await waitForTrue(session, `return document.querySelector('[aria-label="ProcessorPage"]')`);
  // The definitions load one second after start.
  await new Promise((r) => setTimeout(r, 1500));
  await session.executeAsync(`const [p, done] = arguments; window.fileProcessor.pathMethods.append(p).then(() => done(true));`, [paths]);
}

function barTitles(session) {
  return session.execute(
    `const bar = document.querySelector('[aria-label="BarZerths"]');
     return bar ? [...bar.querySelectorAll("button")].map((b) => b.textContent.trim()) : null;`,
  );
}

test("two selected files: the bar offers the fitting functions, a run with variables ends in the result modal", TEST_TIMEOUT, async () => {
  const { session } = app;
  const a = path.join(work, "a.txt");
  const b = path.join(work, "b.txt");
  await selectFilesOnProcessor(session, [a, b]);
  await waitForTrue(session, `return document.querySelectorAll('[aria-label^="PathRow"]').length === 2`);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
  const titles = await barTitles(session);
  for (const title of ["Replace text", "File digest", "Copy to folder"]) assert.ok(titles.includes(title), JSON.stringify(titles));
  assert.ok(!titles.includes("Windows only"), JSON.stringify(titles));

  assert.equal(await clickButtonByText(session, "Replace text"), true);
  await waitForTrue(session, `return document.getElementById("arg-find")`);
  // Two files: the save-to place is a folder, the first file's folder.
  await waitForTrue(session, `return document.getElementById("input-save-to-path")?.value === ${JSON.stringify(work)}`);
  const find_id = await find(session, "#arg-find");
  await session.post(`/element/${find_id}/value`, { text: "an" });
  await click(session, 'button[type="submit"][form="file_function-form"]');

  await waitForTrue(session, `return location.pathname === "/tasks"`);
  await waitForTrue(session, `return document.querySelectorAll('[aria-label^="TaskRow "]').length === 1`);
  // The task ends while the Tasks screen is shown: its result opens by itself.
  await waitForTrue(session, `return document.querySelector('[aria-label="File Details"]')`);
  const rows = await session.execute(
    `return [...document.querySelectorAll(${JSON.stringify(DETAIL_ROWS)})].map((r) => r.textContent);`,
  );
  assert.equal(rows.length, 2, JSON.stringify(rows));
  assert.ok(rows[0].includes("a.txt") && rows[0].includes("a-1.txt"), rows[0]);
  assert.ok(rows[1].includes("b.txt") && rows[1].includes("No match"), rows[1]);
  // Every "an" replaced by the default, the empty text.
  assert.equal(fs.readFileSync(path.join(work, "a-1.txt"), "utf8"), "ba\n");

  const record = await session.execute(
    `const t = Object.values(window.fileTaskManager.tasks)[0];
     return { params: JSON.stringify(t.action.parameters), progress: t.progress, running: t.status.running, read: t.status.result_read, display: t.result.displayStatus };`,
  );
  // Serialised in the page: the driver's own answer does not keep key order.
  record.params = JSON.parse(record.params);
  assert.deepEqual(Object.keys(record.params), ["input_paths", "output_dir", "@from_format", "find", "replace"]);
  assert.deepEqual(record.params.input_paths, [a, b]);
  assert.equal(record.params.find, "an");
  assert.equal(record.progress.value, 100);
  assert.equal(record.running, false);
  assert.equal(record.read, true);
  assert.deepEqual(record.display, { isError: false, isOk: true, errorMessage: "" });
});

// Starts a function without variables on the current selection and answers the
// new task's id once its row is drawn.
async function runWithoutVariables(session, title) {
  // Close a result that opened by itself.
  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Processor page"]');
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
  const before = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  assert.equal(await clickButtonByText(session, title), true, title);
  await waitForTrue(session, `return document.querySelector('button[type="submit"][form="file_function-form"]')`);
  await click(session, 'button[type="submit"][form="file_function-form"]');
  await waitForTrue(session, `return location.pathname === "/tasks"`);
  const after = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  const fresh = after.filter((id) => !before.includes(id));
  assert.equal(fresh.length, 1);
  return fresh[0];
}

function ended(session, id) {
  return waitForTrue(session, `const t = window.fileTaskManager.tasks[${JSON.stringify(id)}]; return t && t.result.displayStatus;`);
}

// The row's text once it shows `want`; rows are drawn when the screen draws.
async function rowText(session, id, want) {
  const script = `return document.querySelector('[aria-label="TaskRow ${id}"]')?.textContent ?? ""`;
  await waitForTrue(session, `${script.replace("return ", "return (")}).includes(${JSON.stringify(want)})`);
  return session.execute(script);
}

test("a file function that calls a shell command fails with the refusal", TEST_TIMEOUT, async () => {
  const { session } = app;
  const id = await runWithoutVariables(session, "Calls a shell command");
  await ended(session, id);
  const result = await session.execute(`return window.fileTaskManager.tasks[arguments[0]].result;`, [id]);
  assert.equal(result.status, "error");
  assert.equal(result.message, "main failed: shell command is not allowed");
  assert.equal(result.displayStatus.isError, true);
  assert.ok((await rowText(session, id, "main failed: shell command is not allowed")).includes("Calls a shell command"));
  // The frame is taken down with the task.
  assert.equal(await session.execute(`return document.getElementById("function-worker-" + arguments[0]);`, [id]), null);
});

test("a file function's script reaches neither the page, the bridge nor the outside", TEST_TIMEOUT, async () => {
  const { session } = app;
  const id = await runWithoutVariables(session, "Tries to leave its frame");
  await ended(session, id);
  const result = JSON.parse(await session.execute(`return JSON.stringify(window.fileTaskManager.tasks[arguments[0]].result);`, [id]));
  assert.deepEqual(result.output, [
    "parent.document: SecurityError",
    "top.document: SecurityError",
    "parent.fileTaskManager: SecurityError",
    "localStorage: SecurityError",
    'cookie: ""',
    "own handler: Call refused",
    "top bridge: SecurityError",
    "fetch: TypeError",
    "script by address: refused",
    "invoke shell: shell command is not allowed",
  ]);
  assert.equal(result.displayStatus.isOk, true, JSON.stringify(result));
  assert.equal(outsideHits, 0);
  // The page is untouched and its bridge still answers.
  assert.deepEqual(await session.invoke("plugin:app|name"), { ok: true, value: "Brambleway" });
});

test("a script without main fails after about one second", TEST_TIMEOUT, async (t) => {
  const { session } = app;
  const started = Date.now();
  const id = await runWithoutVariables(session, "No main here");
  await ended(session, id);
  const elapsed = Date.now() - started;
  const result = await session.execute(`return window.fileTaskManager.tasks[arguments[0]].result;`, [id]);
  assert.equal(result.message, "Handler function not found in worker code after max attempts");
  assert.equal(result.displayStatus.errorMessage, "Handler function not found in worker code after max attempts");
  t.diagnostic(`run pressed to failure: ${elapsed} ms`);
  assert.ok(elapsed >= 1000 && elapsed < 6000, `ended after ${elapsed} ms`);
  assert.ok((await rowText(session, id, "Handler function not found in worker code after max attempts")).includes("No main here"));
});

test("a folder holding a link to itself is walked once", TEST_TIMEOUT, async () => {
  const { session } = app;
  const loop = path.join(work, "loop");
  const out = path.join(work, "out");
  fs.mkdirSync(loop);
  fs.mkdirSync(out);
  fs.writeFileSync(path.join(loop, "f.txt"), "f\n");
  fs.symlinkSync("..", path.join(loop, "up"));
  fs.symlinkSync(loop, path.join(loop, "again"));

  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Processor page"]');
  await session.executeAsync(`const [p, done] = arguments; window.fileProcessor.pathMethods.replace(p).then(() => done(true));`, [[loop]]);
  await waitForTrue(session, `return document.querySelectorAll('[aria-label^="PathRow"]').length === 1`);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
  const before = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  assert.equal(await clickButtonByText(session, "Copy to folder"), true);
  // One folder selected: the default place is the folder itself; choose another.
  await waitForTrue(session, `return document.getElementById("input-save-to-path")?.value === ${JSON.stringify(loop)}`);
  await session.execute(`window.fileTaskManager.prepared.save_to.output_dir = arguments[0];`, [out]);
  await click(session, 'button[type="submit"][form="file_function-form"]');
  await waitForTrue(session, `return location.pathname === "/tasks"`);
  const id = (await session.execute(`return Object.keys(window.fileTaskManager.tasks);`)).find((k) => !before.includes(k));
  await ended(session, id);
  const result = await session.execute(`return JSON.stringify(window.fileTaskManager.tasks[arguments[0]].result);`, [id]);
  const parsed = JSON.parse(result);
  assert.equal(parsed.displayStatus.isOk, true, result);
  assert.deepEqual(parsed.path_results.map((row) => [row.status, row.src_path]), [["ok", path.join(loop, "f.txt")]]);
  assert.deepEqual(fs.readdirSync(out), ["f.txt"]);
});

test("the counts of a folder show as three tables on the Outputs tab", TEST_TIMEOUT, async () => {
  const { session } = app;
  const counted = path.join(work, "counted");
  fs.mkdirSync(path.join(counted, "inner"), { recursive: true });
  fs.writeFileSync(path.join(counted, "one.txt"), "x".repeat(1500));
  fs.writeFileSync(path.join(counted, "inner", "two.txt"), "y".repeat(500));

  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Processor page"]');
  await session.executeAsync(`const [p, done] = arguments; window.fileProcessor.pathMethods.replace(p).then(() => done(true));`, [[counted]]);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')?.textContent.includes("Count files")`);
  const id = await runWithoutVariables(session, "Count files");
  await ended(session, id);
  // The task ended on the Tasks screen, so its result opens by itself (just after
  // the result is recorded): wait for that, close it, then open it from its row.
  await waitForTrue(session, `return document.querySelector('[role="dialog"][data-open="true"]')`);
  await closeDialogs(session);
  await click(session, `[aria-label="TaskRow ${id}"] [aria-label="Show task result"]`);
  await waitForTrue(session, `return document.querySelector('[aria-label="Count Files - Total"]')`);
  const tables = await session.execute(
    `const cells = (label) => [...document.querySelectorAll('[aria-label="' + label + '"] tbody tr')].map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent));
     return JSON.stringify([cells("Count Files - Total"), cells("Count Files - Paths"), cells("Count Files File Types")]);`,
  );
  const [total, paths, types] = JSON.parse(tables);
  assert.deepEqual(total.map((row) => row[1]), ["2", "2", "1", "2 KB (2000 bytes)"]);
  assert.deepEqual(paths, [["~/work/counted", "2", "2", "2 KB"]]);
  assert.deepEqual(types, [["txt", "2", "2 KB"]]);
});

test("the Tools screen reads each tool's version through its script in a sandboxed frame", TEST_TIMEOUT, async () => {
  const { session } = app;
  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Tools"]');
  const row = (id) => `document.querySelector('[aria-label="ToolRow ${id}"]')`;
  await waitForTrue(session, `return ${row("tool.exe.coreutils")}?.textContent.includes("v9.")`, 20_000);
  await waitForTrue(session, `return ${row("tool.exe.missing")}?.querySelector('[aria-label="tool-not-available"]')`, 20_000);
  await waitForTrue(session, `const all = Object.values(window.toolTasks); return all.length > 0 && all.every((t) => t.result.displayStatus);`);
  const tasks = JSON.parse(
    await session.execute(
      `return JSON.stringify(Object.values(window.toolTasks).map((t) => [t.function_name, t.action.name, t.result.displayStatus?.isOk, t.result.output]));`,
    ),
  );
  const coreutils = tasks.find(([name]) => name === "tool.exe.coreutils");
  assert.deepEqual(coreutils.slice(0, 3), ["tool.exe.coreutils", "get_version", true], JSON.stringify(tasks));
  assert.match(coreutils[3].version, /^9\.\d+$/);
  // Every tool frame is gone once its task ended.
  await waitForTrue(session, `return document.querySelectorAll('iframe[aria-label="function-worker-page"]').length === 0`);
});
