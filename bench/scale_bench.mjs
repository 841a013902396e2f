// The core loop at scale, as a person meets it: the real window under
// WebDriver, FILES small text files (100 bytes, in ten folders, made here)
// chosen through the Processor's file dialog, "File digest" run on them, its
// rows and its result dialog, then four tasks of a quarter each started one
// after the other as fast as a script in the page can drive the Processor
// (its selection's replace method, the bar, the form's Run). In one run it prints:
//   1. choose N files: seconds from the press until the bar offers "File digest";
//   2. the longest gap between frames while choosing, in the 3 s after, and
//      while the N-file task runs (and how many gaps were over 50 ms);
//   3. "File digest" on N files, submit -> ended, beside `sha256sum` on the
//      same files (xargs, median of 3 runs);
//   4. submit -> the task's first result row;
//   5. "Show task result" -> the first data row in its dialog;
//   6. RSS and PSS of the UI and web processes with the ended task (dialog
//      closed, 1 s and 10 s after the end, then open), over the same taken
//      idle on the first screen;
//   7. four tasks of N/4 files: first submit -> last end, every row "ok", and
//      the rate beside the single task's; also the rows done while all four
//      ran (from the last start to the first end) per second.
// Times of events in the page are taken in the page (Date.now() at the press,
// and a requestAnimationFrame loop that notes when each awaited state shows):
// the page's clock is clamped to 1 ms, which is fine for spans this long.
// Every step has a time-out scaled to N; a step that runs out prints
// "timed out after X s" and the steps that need it are not run. A step also
// stops once the UI and web processes hold more than MEMORY_CAP_MB resident
// (8000 by default: the machine is shared). No time fails.
//   node bench/scale_bench.mjs             (FILES=10000 by default; FILES=1000 for a quick run)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createHash } from "node:crypto";

import { ROOT, Session, startDriver, tempDataHome } from "../tests/e2e/webdriver.mjs";
import { median, now, sleep } from "./timing.mjs";

if (!process.env.DISPLAY) {
  // One virtual display for the whole run.
  const r = spawnSync("xvfb-run", ["-a", process.execPath, ...process.argv.slice(1)], { stdio: "inherit" });
  process.exit(r.status ?? 1);
}

const FILES = Number(process.env.FILES ?? 10000);
if (!Number.isInteger(FILES) || FILES < 4) {
  console.error("FILES must be a whole number of at least 4");
  process.exit(2);
}
const FOLDERS = 10;
const FILE_BYTES = 100;
const PROGRAM = process.env.BW_BINARY ?? path.join(ROOT, "build", "brambleway");
const ENV = { LANG: "en_US.UTF-8" };
const TITLE = "File digest";
// Time-outs in seconds: generous for today's window, scaled to N.
const LIMIT = {
  choose: (n) => 60 + 0.03 * n,
  task: (n) => 60 + 0.03 * n,
  dialog: (n) => 30 + 0.01 * n,
};
const AFTER_CHOOSE_MS = 3000;
// Memory is taken 1 s after the task's end and again this long after it.
const SETTLE_MS = 10_000;
const MEMORY_CAP_MB = Number(process.env.MEMORY_CAP_MB ?? 8000);
const SHA_RUNS = 3;
// The test dialog reads its answer file up to this size.
const ANSWER_LIMIT = 1 << 20;

const SEL = {
  nav: '[aria-label="Navigate to Processor page"]',
  page: '[aria-label="ProcessorPage"]',
  landing: '[aria-label="ProcessorPage"] [aria-label="button-file-landing"]',
  clear: '[aria-label="ProcessorPage"] [aria-label="Clear selection"]',
  submit: 'button[type="submit"][form="file_function-form"]',
  show: '[aria-label="Show task result"]',
};

const log = (text) => process.stderr.write(`[${new Date().toISOString().slice(11, 19)}] ${text}\n`);

// What ends a step early: its time-out, or the window's memory passing
// MEMORY_CAP_MB.
class Stop extends Error {}
class TimedOut extends Stop {
  constructor(seconds) {
    super(`timed out after ${seconds.toFixed(0)} s`);
  }
}
class OverMemory extends Stop {
  constructor(mb) {
    super(`stopped: UI + web at ${mb.toFixed(0)} MB resident, over MEMORY_CAP_MB=${MEMORY_CAP_MB}`);
  }
}

// ---- the files and the baseline ----------------------------------------------

function make_files(root) {
  const files = [];
  for (let d = 0; d < FOLDERS; ++d) fs.mkdirSync(path.join(root, `d${d}`));
  for (let i = 0; i < FILES; ++i) {
    const file = path.join(root, `d${i % FOLDERS}`, `f${String(i).padStart(6, "0")}.txt`);
    const line = `file ${i} `;
    fs.writeFileSync(file, line.repeat(Math.ceil(FILE_BYTES / line.length)).slice(0, FILE_BYTES - 1) + "\n");
    files.push(file);
  }
  return files;
}

function time_sha256sum(files) {
  const input = files.join("\0");
  const once = () => {
    const t0 = now();
    const r = spawnSync("xargs", ["-0", "sha256sum"], {
      input,
      stdio: ["pipe", "ignore", "inherit"],
    });
    if (r.status !== 0) throw new Error(`sha256sum ended with ${r.status}`);
    return (now() - t0) / 1000;
  };
  once();
  return median(Array.from({ length: SHA_RUNS }, once));
}

// ---- /proc -----------------------------------------------------------------------

// The program WebKitWebDriver started for this run: its binary, with this
// run's data folder in its environment.
function find_program(home) {
  const exe = fs.realpathSync(PROGRAM);
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readlinkSync(`/proc/${name}/exe`) !== exe) continue;
      const env = fs.readFileSync(`/proc/${name}/environ`, "utf8").split("\0");
      if (env.includes(`XDG_DATA_HOME=${home}`)) return Number(name);
    } catch {}
  }
  return null;
}

function web_process(pid) {
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const close = text.lastIndexOf(")");
      const comm = text.slice(text.indexOf("(") + 1, close);
      const ppid = Number(text.slice(close + 2).split(" ")[1]);
      if (ppid === pid && comm.startsWith("WebKitWebProces")) return Number(name);
    } catch {}
  }
  return null;
}

// The processes measured and watched: the UI process and its web process.
let pids = [];

let started = [];

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks.
function start_time(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return text.slice(text.lastIndexOf(")") + 2).split(" ")[19];
  } catch {
    return null;
  }
}

function rss_mb() {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+) kB/)?.[1] ?? 0);
    } catch {}
  }
  return kb / 1024;
}

function check(deadline) {
  if (now() > deadline.at) throw new TimedOut(deadline.seconds);
  const mb = rss_mb();
  if (mb > MEMORY_CAP_MB) throw new OverMemory(mb);
}

// RSS and PSS in MB, of the UI process and its web process together.
// Also each process's own, UI first.
function memory(pids) {
  const total = { rss: 0, pss: 0, each: { rss: [], pss: [] } };
  for (const pid of pids) {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    for (const key of ["rss", "pss"]) {
      const name = key === "rss" ? "Rss" : "Pss";
      const mb = Number(text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0) / 1024;
      total[key] += mb;
      total.each[key].push(mb);
    }
  }
  return total;
}

// ---- the page ----------------------------------------------------------------------

// Installed once (the interface never reloads the page): notes the time of a
// press on an armed element, the time an awaited state first shows (checked
// at every frame) and, per named span, the longest gap between frames.
const PROBE = `
if (!window.__bwScale) {
  const p = { marks: {}, presses: {}, spans: {}, watches: [] };
  const mark = (name) => { if (p.marks[name] === undefined) p.marks[name] = Date.now(); };
  p.arm = (name, selector) => { delete p.marks[name]; p.presses[name] = selector; };
  for (const type of ["pointerdown", "mousedown", "click"])
    document.addEventListener(type, (event) => {
      if (!(event.target instanceof Element)) return;
      for (const [name, selector] of Object.entries(p.presses))
        if (event.target.closest(selector)) { mark(name); delete p.presses[name]; }
    }, true);
  p.span = (name) => { p.spans[name] = { prev: performance.now(), frames: 0, max: 0, long: 0, open: true }; };
  p.close = (name) => {
    const s = p.spans[name];
    if (!s || !s.open) return;
    s.max = Math.max(s.max, performance.now() - s.prev);
    s.open = false;
  };
  p.watch = (name, test, then) => { delete p.marks[name]; p.watches.push({ name, test, then }); };
  p.bar_offers = (title) =>
    [...document.querySelectorAll('[aria-label="BarZerths"] button')].some((b) => b.textContent.trim() === title);
  p.tasks = () => window.fileTaskManager.tasks;
  p.remember_tasks = () => { p.before = new Set(Object.keys(p.tasks())); };
  p.new_tasks = () => Object.keys(p.tasks()).filter((k) => !p.before.has(k));
  p.new_rows = () => p.new_tasks().reduce((n, k) => n + (p.tasks()[k]?.result?.path_results?.length ?? 0), 0);
  // Resolves at the first frame where test() holds, rejects after limit_ms.
  p.until = (test, limit_ms) =>
    new Promise((resolve, reject) => {
      const end = performance.now() + limit_ms;
      const look = () => {
        let ok = false;
        try { ok = !!test(); } catch {}
        if (ok) resolve();
        else if (performance.now() > end) reject(new Error("page step timed out"));
        else requestAnimationFrame(look);
      };
      look();
    });
  // Starts one task per set as fast as the window lets a script do it through
  // the Processor: the selection's own replace method, the bar's button and the
  // form's Run button; notes the rows done while all of them run.
  p.start_sets = async (sets, title, sel, limit_ms) => {
    p.remember_tasks();
    for (const [k, set] of sets.entries()) {
      p.four_step = "set " + (k + 1) + ": to the Processor";
      // The page that is left may stay in the document a moment: go by the address.
      if (location.pathname !== "/processor") document.querySelector(sel.nav).click();
      await p.until(() => location.pathname === "/processor" && document.querySelector(sel.page), limit_ms);
      p.four_step = "set " + (k + 1) + ": choosing";
      await window.fileProcessor.pathMethods.replace(set);
      p.four_step = "set " + (k + 1) + ": waiting for the bar";
      await p.until(() => p.bar_offers(title), limit_ms);
      [...document.querySelectorAll('[aria-label="BarZerths"] button')].find((b) => b.textContent.trim() === title).click();
      p.four_step = "set " + (k + 1) + ": waiting for the form";
      await p.until(() => document.querySelector(sel.submit), limit_ms);
      if (k === 0) mark("four_submit");
      p.four_step = "set " + (k + 1) + ": submitted";
      document.querySelector(sel.submit).click();
      await p.until(() => location.pathname === "/tasks" && p.new_tasks().length >= k + 1, limit_ms);
    }
    p.four_step = "all started";
    mark("four_started");
    p.four_rows_started = p.new_rows();
    const ended = () => p.new_tasks().filter((k) => p.tasks()[k]?.result?.displayStatus).length;
    if (ended() === 0) {
      await p.until(() => ended() > 0, limit_ms);
      mark("four_first_end");
      p.four_rows_first_end = p.new_rows();
    }
    await p.until(() => ended() === sets.length, limit_ms);
    mark("four_end");
  };
  const frame = () => {
    const t = performance.now();
    for (const s of Object.values(p.spans)) {
      if (!s.open) continue;
      const gap = t - s.prev;
      s.prev = t;
      s.frames += 1;
      s.max = Math.max(s.max, gap);
      if (gap > 50) s.long += 1;
    }
    // A watch's follow-up may add watches: they join after this frame's.
    const current = p.watches;
    p.watches = [];
    const left = current.filter((w) => {
      let shown = false;
      try { shown = !!w.test(); } catch {}
      if (!shown) return true;
      mark(w.name);
      w.then?.();
      return false;
    });
    p.watches = left.concat(p.watches);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.__bwScale = p;
}`;

// One WebDriver call that may meet a page too busy to answer in time: any
// failure before `deadline` is retried.
async function until(session, script, deadline, args = []) {
  for (;;) {
    try {
      const value = await session.execute(script, args);
      if (value) return value;
    } catch {}
    check(deadline);
    await sleep(200);
  }
}

const deadline_in = (seconds) => ({ at: now() + seconds * 1000, seconds });

const ELEMENT = "element-6066-11e4-a52f-4a5dc8ecdd4a";
// A real pointer click, repeated while the element is missing, covered or
// redrawn, until `deadline`.
async function press(session, css, deadline) {
  for (;;) {
    try {
      const found = await session.post("/element", {
        using: "css selector",
        value: css,
      });
      const id = found[ELEMENT] ?? Object.values(found)[0];
      await session.post(`/element/${id}/click`);
      return;
    } catch {}
    check(deadline);
    await sleep(200);
  }
}

// Closes the open modals (a modal is pressed only once its opening has played).
async function close_dialogs(session, deadline) {
  let opened = 0;
  for (;;) {
    let state = "busy";
    try {
      state = await session.execute(
        `const d = document.querySelector('[role="dialog"]');
         return d ? (d.dataset.open === "true" ? "open" : "closing") : "";`,
      );
    } catch {}
    if (state === "") return;
    if (state !== "open") opened = 0;
    else if (!opened) opened = now();
    else if (now() - opened >= 700) {
      await session
        .execute(`document.querySelector('[role="dialog"][data-open="true"] button[aria-label="Close"]')?.click();`)
        .catch(() => {});
      opened = 0;
    }
    check(deadline);
    await sleep(150);
  }
}

async function marks(session) {
  return session.execute(`return { marks: window.__bwScale.marks, spans: window.__bwScale.spans };`);
}

// ---- the steps ---------------------------------------------------------------------

async function to_processor(session, deadline) {
  await close_dialogs(session, deadline);
  await press(session, SEL.nav, deadline);
  // The page that is left may stay in the document a moment: go by the address.
  await until(
    session,
    `return location.pathname === "/processor" && !!document.querySelector(${JSON.stringify(SEL.page)})`,
    deadline,
  );
}

// Empties the selection (its toolbar's clear button) until the landing shows.
async function to_landing(session, deadline) {
  await until(
    session,
    `if (document.querySelector(${JSON.stringify(SEL.landing)})) return true;
     const clear = document.querySelector(${JSON.stringify(SEL.clear)});
     if (clear) clear.click(); else window.fileProcessor.pathMethods.clear?.();
     return false;`,
    deadline,
  );
}

// Chooses `files` through the landing's file dialog; answers the milliseconds
// from the press until the bar offers "File digest".
async function choose(session, answers, files, limit_s) {
  fs.writeFileSync(answers, JSON.stringify(files));
  const deadline = deadline_in(limit_s);
  await to_landing(session, deadline);
  await session.execute(
    `const [landing, title] = arguments;
     const p = window.__bwScale;
     p.arm("choose_press", landing);
     p.span("choosing");
     p.watch("bar", () => p.bar_offers(title), () => {
       p.close("choosing");
       p.span("after_choose");
       p.watch("after_choose_end", () => Date.now() - p.marks.bar >= ${AFTER_CHOOSE_MS}, () => p.close("after_choose"));
     });`,
    [SEL.landing, TITLE],
  );
  await press(session, SEL.landing, deadline);
  const started = now();
  let told = started;
  for (;;) {
    const m = await session.execute(`return window.__bwScale.marks;`).catch(() => null);
    if (m?.bar !== undefined && m.choose_press !== undefined) return m.bar - m.choose_press;
    check(deadline);
    if (now() - told > 15_000) {
      log(`  choosing ${files.length} files: ${((now() - started) / 1000).toFixed(0)} s`);
      told = now();
    }
    await sleep(200);
  }
}

// Opens the function's form from the bar and presses its submit button; the
// page notes the press, the first row of the new tasks and their end.
async function submit(session, deadline, { first = true, expect = 1 } = {}) {
  await session.execute(
    `[...document.querySelectorAll('[aria-label="BarZerths"] button')].find((b) => b.textContent.trim() === arguments[0]).click();`,
    [TITLE],
  );
  await until(session, `return !!document.querySelector(${JSON.stringify(SEL.submit)})`, deadline);
  if (first)
    await session.execute(
      `const p = window.__bwScale;
       p.remember_tasks();
       p.arm("submit", arguments[0]);
       p.span("task");
       p.watch("first_row", () => p.new_tasks().some((k) => (p.tasks()[k]?.result?.path_results?.length ?? 0) >= 1));
       p.watch("task_end", () => {
         const ids = p.new_tasks();
         return ids.length >= ${expect} && ids.every((k) => p.tasks()[k]?.result?.displayStatus);
       }, () => p.close("task"));`,
      [SEL.submit],
    );
  await press(session, SEL.submit, deadline);
}

// Waits for the new tasks to end, telling their row count now and then.
async function wait_tasks(session, deadline, label) {
  let told = now();
  for (;;) {
    let m = null;
    try {
      m = await session.execute(`return window.__bwScale.marks;`);
    } catch {}
    if (m?.task_end !== undefined) return m;
    check(deadline);
    if (now() - told > 15_000) {
      const rows = await session
        .execute(
          `const p = window.__bwScale;
           return p.new_tasks().map((k) => p.tasks()[k]?.result?.path_results?.length ?? 0);`,
        )
        .catch(() => "page busy");
      log(`  ${label}: rows so far ${JSON.stringify(rows)}`);
      told = now();
    }
    await sleep(250);
  }
}

// Rows per status of each new task, and the first row's digest checked here.
async function task_counts(session) {
  return session.execute(
    `const p = window.__bwScale;
     return p.new_tasks().map((k) => {
       const rows = p.tasks()[k].result.path_results ?? [];
       const by = {};
       for (const r of rows) by[r.status] = (by[r.status] ?? 0) + 1;
       return { rows: rows.length, by, first: rows[0] ? { src: rows[0].src_path, message: String(rows[0].message ?? "") } : null };
     });`,
  );
}

// Presses "Show task result" and waits for a data row in the details table
// (a details tab, where there is one beside others, is chosen on the way).
async function open_result(session, limit_s) {
  const deadline = deadline_in(limit_s);
  await session.execute(
    `const p = window.__bwScale;
     p.arm("show_press", arguments[0]);
     p.watch("dialog_row", () => {
       const table = document.querySelector('[aria-label="File Details"]');
       if (!table) return false;
       for (const row of table.querySelectorAll('[role="row"]')) if (!row.querySelector('[role="columnheader"]')) return true;
       return false;
     });`,
    [SEL.show],
  );
  await press(session, SEL.show, deadline);
  for (;;) {
    const m = await session
      .execute(
        `const m = window.__bwScale.marks;
         if (m.dialog_row === undefined && !document.querySelector('[aria-label="File Details"]')) {
           const tab = [...document.querySelectorAll('[role="dialog"] [role="tab"]')]
             .find((t) => t.dataset.key === "details" || /details/i.test(t.textContent));
           if (tab && tab.getAttribute("aria-selected") !== "true") tab.click();
         }
         return m;`,
      )
      .catch(() => null);
    if (m?.dialog_row !== undefined && m.show_press !== undefined) return m.dialog_row - m.show_press;
    check(deadline);
    await sleep(200);
  }
}

// ---- the run -------------------------------------------------------------------------

const home = tempDataHome("bw-scale-");
const root = path.join(home, "f");
fs.mkdirSync(root);
log(`making ${FILES} files of ${FILE_BYTES} bytes`);
const files = make_files(root);
const answers = path.join(home, "dialog-answer.json");
if (JSON.stringify(files).length > ANSWER_LIMIT) {
  console.error(`the dialog answer for ${FILES} files passes the test dialog's ${ANSWER_LIMIT} bytes: use fewer files`);
  process.exit(2);
}
log("sha256sum on the same files");
const sha_s = time_sha256sum(files);

const fig = {};
const quarter = Math.floor(FILES / 4);
const sets = [0, 1, 2, 3].map((k) => files.slice(k * quarter, k === 3 ? FILES : (k + 1) * quarter));
let stopped = null;

log("starting the window");
const driver = await startDriver({
  ...ENV,
  HOME: home,
  XDG_DATA_HOME: home,
  BW_TEST_DIALOG_ANSWERS: answers,
});
let session;
try {
  session = await Session.create(driver, PROGRAM);
  await session.navigate("app://localhost/");
  await session.waitFor(`return window.app?.translation !== undefined`, true, 30_000);
  // The function definitions load one second after start.
  await sleep(3000);
  const ui = find_program(home);
  const web = ui && web_process(ui);
  if (!ui || !web) throw new Error(`no program or web process found (ui ${ui}, web ${web})`);
  pids = [ui, web];
  started = pids.map(start_time);
  fig.idle = memory(pids);
  await session.execute(PROBE);

  // 1, 2: choose N files.
  await to_processor(session, deadline_in(30));
  try {
    log(`choosing ${FILES} files`);
    fig.choose_ms = await choose(session, answers, files, LIMIT.choose(FILES));
    fig.frames_choosing = (await marks(session)).spans.choosing;
    await sleep(AFTER_CHOOSE_MS + 500);
    await until(session, `return window.__bwScale.marks.after_choose_end !== undefined`, deadline_in(60)).then(
      async () => (fig.frames_after = (await marks(session)).spans.after_choose),
      (e) => {
        if (!(e instanceof Stop)) throw e;
        fig.frames_after = e;
      },
    );
  } catch (e) {
    if (!(e instanceof Stop)) throw e;
    fig.choose_ms = e;
    stopped = `choosing ${e.message}`;
  }

  // 3, 4: run "File digest" on them.
  if (!stopped) {
    const limit = LIMIT.task(FILES);
    const deadline = deadline_in(limit);
    try {
      log(`running "${TITLE}" on ${FILES} files`);
      await submit(session, deadline);
      const m = await wait_tasks(session, deadline, "task");
      fig.task_ms = m.task_end - m.submit;
      fig.first_row_ms = m.first_row - m.submit;
      fig.frames_task = (await marks(session)).spans.task;
      fig.task_counts = await task_counts(session);
    } catch (e) {
      if (!(e instanceof Stop)) throw e;
      fig.task_ms = e;
      const seen = await session
        .execute(
          `const p = window.__bwScale;
           return { marks: p.marks, now: Date.now(), rows: p.new_tasks().map((k) => p.tasks()[k]?.result?.path_results?.length ?? 0) };`,
        )
        .catch(() => null);
      const m = seen?.marks ?? {};
      if (m.first_row !== undefined && m.submit !== undefined) fig.first_row_ms = m.first_row - m.submit;
      if (seen && m.submit !== undefined)
        fig.task_when_stopped = `${((seen.now - m.submit) / 1000).toFixed(0)} s after submit, rows ${seen.rows.join(", ")}`;
      stopped = `the task ${e.message}`;
    }
  }

  // 6, 5: memory with the ended task, then its result dialog.
  if (!stopped) {
    try {
      // The result dialog opens by itself when a task ends on the Tasks screen.
      await close_dialogs(session, deadline_in(LIMIT.dialog(FILES)));
      await sleep(1000);
      fig.ended = memory(pids);
      // And once the page has been left alone a while (its collector runs).
      await sleep(SETTLE_MS - 1000);
      fig.settled = memory(pids);
      log("opening the result dialog");
      fig.dialog_ms = await open_result(session, LIMIT.dialog(FILES));
      await sleep(1000);
      fig.dialog_open = memory(pids);
      await close_dialogs(session, deadline_in(LIMIT.dialog(FILES)));
    } catch (e) {
      if (!(e instanceof Stop)) throw e;
      fig.dialog_ms = e;
      stopped = `the result dialog ${e.message}`;
    }
  }

  // 7: four tasks of a quarter each, started one after the other as fast as
  // a script in the page can drive the Processor (a person's clicks would
  // space them out by seconds, so that the tasks would hardly overlap).
  if (!stopped) {
    const limit = 4 * LIMIT.choose(quarter) + LIMIT.task(FILES);
    const deadline = deadline_in(limit);
    try {
      log(`four tasks: starting ${sets.length} sets of ${quarter} files`);
      await to_processor(session, deadline);
      await session.execute(
        `const [sets, title, sel, limit_ms] = arguments;
         const p = window.__bwScale;
         p.four_error = null;
         p.start_sets(sets, title, sel, limit_ms).catch((e) => (p.four_error = String(e)));`,
        [sets, TITLE, SEL, limit * 1000],
      );
      let told = now();
      for (;;) {
        let got = null;
        try {
          got = await session.execute(
            `const p = window.__bwScale;
             return { m: p.marks, error: p.four_error, rows: p.new_tasks().map((k) => p.tasks()[k]?.result?.path_results?.length ?? 0), step: p.four_step,
                      started: p.four_rows_started, first_end: p.four_rows_first_end };`,
          );
        } catch {}
        if (got?.error) throw new Error(got.error);
        if (got?.m.four_end !== undefined) {
          const m = got.m;
          fig.four_start_s = (m.four_started - m.four_submit) / 1000;
          fig.four_ms = m.four_end - m.four_submit;
          if (m.four_first_end !== undefined && m.four_first_end > m.four_started)
            fig.four_overlap = {
              ms: m.four_first_end - m.four_started,
              rows: got.first_end - got.started,
            };
          break;
        }
        check(deadline);
        if (now() - told > 15_000) {
          log(`  four tasks: ${got ? `${got.step}, rows so far ${JSON.stringify(got.rows)}` : "page busy"}`);
          told = now();
        }
        await sleep(250);
      }
      fig.four_counts = await task_counts(session);
    } catch (e) {
      if (!(e instanceof Stop)) throw e;
      fig.four_ms = e instanceof TimedOut ? new TimedOut(limit) : e;
      stopped = `the four tasks ${e.message}`;
    }
  }
} catch (e) {
  stopped = `failed: ${e.message}`;
  console.error(e);
} finally {
  if (session) await session.close();
  await driver.stop();
  // A program too busy to end with its session is ended here (the same
  // processes: a number freed by an ended one may have been taken since).
  for (const [pid, start] of pids.map((pid, i) => [pid, started[i]])) {
    if (start_time(pid) !== start) continue;
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
}

// ---- the report ----------------------------------------------------------------------

const not_run = "not run";
const shown = (v, fmt) => (v instanceof Stop ? v.message : v === undefined ? not_run : fmt(v));
const secs = (ms) => `${(ms / 1000).toFixed(1)} s`;
const frames = (s) =>
  s instanceof Stop ? s.message : s ? `${s.max.toFixed(0)} ms (${s.long} gaps > 50 ms in ${s.frames} frames)` : not_run;
const rate = (ms, n) => n / (ms / 1000);
const mb = (x) => `${x >= 0 ? "+" : ""}${x.toFixed(0)} MB`;
const over_idle = (m, key) =>
  m
    ? `${mb(m[key] - fig.idle[key])} (${m[key].toFixed(0)} MB: UI ${m.each[key][0].toFixed(0)}, web ${m.each[key][1].toFixed(0)})`
    : not_run;
const digest_ok = (() => {
  const first = fig.task_counts?.[0]?.first;
  if (!first) return null;
  const want = createHash("sha256").update(fs.readFileSync(first.src)).digest("hex");
  return first.message.includes(want);
})();
const counts_text = (counts, sizes) =>
  counts
    ? counts.map((c, i) => `${c.by.ok ?? 0}/${sizes[i]}`).join(", ") +
      (counts.every((c, i) => c.by.ok === sizes[i] && c.rows === sizes[i]) ? " (all ok)" : " (NOT all ok)")
    : not_run;

const single_ms = typeof fig.task_ms === "number" ? fig.task_ms : null;
const four_ms = typeof fig.four_ms === "number" ? fig.four_ms : null;
const rows = [
  [`1. choose ${FILES} files: press → bar offers "${TITLE}"`, shown(fig.choose_ms, secs), "", ""],
  ["2. longest frame while choosing", frames(fig.frames_choosing), "", ""],
  [`2. longest frame in the ${AFTER_CHOOSE_MS / 1000} s after choosing`, frames(fig.frames_after), "", ""],
  [`2. longest frame while the ${FILES}-file task runs`, frames(fig.frames_task), "", ""],
  [
    `3. "${TITLE}" on ${FILES} files: submit → ended`,
    shown(fig.task_ms, (ms) => `${secs(ms)}, ${rate(ms, FILES).toFixed(0)} files/s`),
    `sha256sum ${sha_s.toFixed(3)} s, ${(FILES / sha_s).toFixed(0)} files/s`,
    single_ms ? `${(single_ms / 1000 / sha_s).toFixed(0)}× the time` : "",
  ],
  [
    "3. its rows",
    fig.task_when_stopped ??
      counts_text(fig.task_counts, [FILES]) + (digest_ok === false ? ", first digest WRONG" : ""),
    "",
    "",
  ],
  ["4. submit → first result row", shown(fig.first_row_ms, (ms) => `${ms.toFixed(0)} ms`), "", ""],
  [
    `5. "Show task result" → first data row (${FILES} rows)`,
    shown(fig.dialog_ms, (ms) => `${ms.toFixed(0)} ms`),
    "",
    "",
  ],
  [
    "6. RSS, UI + web, task ended, over idle",
    over_idle(fig.ended, "rss"),
    fig.idle
      ? `idle ${fig.idle.rss.toFixed(0)} MB (UI ${fig.idle.each.rss[0].toFixed(0)}, web ${fig.idle.each.rss[1].toFixed(0)})`
      : "",
    "",
  ],
  [
    "6. PSS, UI + web, task ended, over idle",
    over_idle(fig.ended, "pss"),
    fig.idle ? `idle ${fig.idle.pss.toFixed(0)} MB` : "",
    "",
  ],
  [`6. RSS, UI + web, ${SETTLE_MS / 1000} s after the end, over idle`, over_idle(fig.settled, "rss"), "", ""],
  [`6. PSS, UI + web, ${SETTLE_MS / 1000} s after the end, over idle`, over_idle(fig.settled, "pss"), "", ""],
  ["6. RSS, UI + web, result dialog open, over idle", over_idle(fig.dialog_open, "rss"), "", ""],
  ["6. PSS, UI + web, result dialog open, over idle", over_idle(fig.dialog_open, "pss"), "", ""],
  [
    `7. four tasks of ${quarter} files: first submit → last ended`,
    shown(fig.four_ms, (ms) => `${secs(ms)}, ${rate(ms, FILES).toFixed(0)} files/s`),
    single_ms ? `single task ${rate(single_ms, FILES).toFixed(0)} files/s` : "",
    single_ms && four_ms ? `${(rate(four_ms, FILES) / rate(single_ms, FILES)).toFixed(2)}× the rate` : "",
  ],
  [
    "7. while all four ran: rows done ÷ time",
    fig.four_overlap
      ? `${fig.four_overlap.rows} rows in ${secs(fig.four_overlap.ms)}, ${rate(fig.four_overlap.ms, fig.four_overlap.rows).toFixed(0)} files/s`
      : typeof fig.four_ms !== "number"
        ? shown(fig.four_ms, () => "")
        : "the first ended before the last started",
    single_ms ? `single task ${rate(single_ms, FILES).toFixed(0)} files/s` : "",
    single_ms && fig.four_overlap
      ? `${(rate(fig.four_overlap.ms, fig.four_overlap.rows) / rate(single_ms, FILES)).toFixed(2)}× the rate`
      : "",
  ],
  [
    "7. time to start all four (choose + submit each)",
    fig.four_start_s !== undefined ? `${fig.four_start_s.toFixed(1)} s` : not_run,
    "",
    "",
  ],
  [
    "7. their rows ok",
    counts_text(
      fig.four_counts,
      sets.map((s) => s.length),
    ),
    "",
    "",
  ],
];
console.log(
  [
    `The core loop at scale: ${FILES} files of ${FILE_BYTES} bytes in ${FOLDERS} folders ` +
      `(${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)})`,
    "",
    "| measure | Brambleway | baseline | ratio |",
    "|---|---|---|---|",
    ...rows.map((r) => `| ${r.join(" | ")} |`),
  ].join("\n"),
);
if (stopped) console.log(`\nStopped early (the steps after it were not run): ${stopped}.`);
