// The window against a bare GTK 3 + WebKitGTK 4.1 window (bench/baseline_window.c,
// built here with gcc), interleaved in one run under one display:
//   - spawn -> first bridge call answered, spawn -> first paint of the ready
//     interface: both programs are spawned directly (no automation) and log
//     their events with wall-clock stamps; the spawn time is taken here;
//     starts are short, so there are more of them (the machine's load varies);
//   - resident memory (UI + web process) 6 s after spawn, and the web
//     process's CPU while idle on the first screen (from /proc, 3 s);
//   - the bridge round trip: both windows open at once under WebDriver, 200
//     untimed calls each, then 1,000 timed calls each in 50-call batches that
//     alternate between the two windows (the page's clock is clamped to 1 ms,
//     so a batch is timed whole); the mean and the median of batch means,
//     once as is and once with animations and transitions off.
// Then the bundle: the entry script and style sheet raw and Brotli, and the
// largest chunks.
// The round trip of a call is a few hundred microseconds and varies with the
// machine's moment more than anything else, so it gets more rounds, and its
// batches alternate between the two windows.
//   xvfb-run -a node bench/window_bench.mjs      (START_RUNS=12, RUNS=3, TRIP_RUNS=5 by default)
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { ROOT, Session, startDriver, tempDataHome } from "../tests/e2e/webdriver.mjs";
import { median, now, sleep } from "./timing.mjs";

if (!process.env.DISPLAY) {
  // One virtual display for the whole run.
  const r = spawnSync("xvfb-run", ["-a", process.execPath, ...process.argv.slice(1)], { stdio: "inherit" });
  process.exit(r.status ?? 1);
}

const START_RUNS = Number(process.env.START_RUNS ?? 12);
const RUNS = Number(process.env.RUNS ?? 3);
const TRIP_RUNS = Number(process.env.TRIP_RUNS ?? 5);
const START_TIMEOUT_MS = 20_000;
const CALLS = 1000;
const WARM_UP_CALLS = 200;
const BATCH = 50;
const MEMORY_AT_MS = 6000;
const IDLE_FROM_MS = 6500;
const IDLE_FOR_MS = 3000;
const PROGRAM = process.env.BW_BINARY ?? path.join(ROOT, "build", "brambleway");
const DIST = process.env.BW_DIST ?? path.join(ROOT, "build", "frontend-dist");
// A desktop's language setting (the page asks for its texts by it); the
// C library need not know the locale.
const ENV = { LANG: "en_US.UTF-8" };
const CLK_TCK = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim()) || 100;


// ---- the baseline ------------------------------------------------------------

function build_baseline() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "bw-baseline-"));
  const out = path.join(dir, "baseline_window");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"]).toString().trim().split(/\s+/);
  execFileSync("gcc", ["-O2", path.join(ROOT, "bench", "baseline_window.c"), "-o", out, ...flags], { stdio: "inherit" });
  return { dir, binary: out };
}

// ---- what the two programs print ---------------------------------------------

// "2026-01-02 03:04:05.123456789 +01:00 INFO target: message" -> epoch ms.
function log_line_time(line) {
  const m = line.match(/^(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d)(?:\.(\d+))? ([+-]\d\d:\d\d) /);
  if (!m) return null;
  const fraction = m[3] ? Number(`0.${m[3]}`) * 1000 : 0;
  return Date.parse(`${m[1]}T${m[2]}${m[4]}`) + fraction;
}

const SUBJECTS = {
  program: {
    label: "program",
    binary: () => PROGRAM,
    // The program's log lines (copied to standard error).
    parse(line) {
      if (line.includes("First page call answered")) return ["first_call", log_line_time(line)];
      if (line.includes("Interface ready and painted")) return ["painted", log_line_time(line)];
      return null;
    },
    // One action_call through the page's bridge, as the interface's invoke()
    // makes it.
    call: `(() => window.bwBridge(JSON.stringify({ cmd: "action_call", args: { action: "env.platform", params: "{}" } }))
        .then((text) => JSON.parse(text)))`,
    ready: `return window.app?.translation !== undefined`,
  },
  bare: {
    label: "bare window",
    binary: null, // set once built
    parse(line) {
      const m = line.match(/^(first-call-answered|painted) (\d+)/);
      if (!m) return null;
      return [m[1] === "painted" ? "painted" : "first_call", Number(m[2])];
    },
    call: `(() => window.webkit.messageHandlers.bw.postMessage("ping"))`,
    ready: `return document.getElementById("title")?.textContent === "A toolbox for files"`,
  },
};

// ---- /proc ---------------------------------------------------------------------

function proc_stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = text.lastIndexOf(")");
    const comm = text.slice(text.indexOf("(") + 1, close);
    const f = text.slice(close + 2).split(" ");
    // f[0] is field 3 (state): ppid is field 4, utime 14, stime 15.
    return { comm, ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

function children(pid) {
  const out = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const st = proc_stat(name);
    if (st && st.ppid === pid) out.push({ pid: Number(name), comm: st.comm });
  }
  return out;
}

function rss_kb(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+) kB/);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// ---- one start, spawned directly -------------------------------------------------

// Each program keeps one data folder across the runs, as on a user's machine
// (the first run creates its settings, later runs read them). A start run
// ends once the interface has painted; a "settled" run keeps the program
// until its memory and idle CPU are read.
async function run_program(subject, settled) {
  const home = subject.home;
  const events = {};
  const t0 = now();
  const proc = spawn(subject.binary(), [], {
    env: { ...process.env, ...ENV, HOME: home, XDG_DATA_HOME: home },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let pending = "";
  const take = (chunk) => {
    pending += chunk;
    let nl;
    while ((nl = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, nl);
      pending = pending.slice(nl + 1);
      const ev = subject.parse(line);
      if (ev && events[ev[0]] === undefined) events[ev[0]] = ev[1];
    }
  };
  proc.stdout.on("data", take);
  proc.stderr.on("data", take);
  try {
    if (!settled) {
      while (events.painted === undefined && now() - t0 < START_TIMEOUT_MS) await sleep(10);
      if (events.first_call === undefined || events.painted === undefined)
        throw new Error(`${subject.label}: missing start events ${JSON.stringify(events)}`);
      return { first_call: events.first_call - t0, painted: events.painted - t0 };
    }
    await sleep(MEMORY_AT_MS - (now() - t0));
    const web = children(proc.pid).find((c) => c.comm.startsWith("WebKitWebProces"));
    if (!web) throw new Error(`${subject.label}: no web process`);
    const memory_mb = (rss_kb(proc.pid) + rss_kb(web.pid)) / 1024;
    await sleep(IDLE_FROM_MS - (now() - t0));
    const a = proc_stat(web.pid).ticks, ta = now();
    await sleep(IDLE_FOR_MS);
    const b = proc_stat(web.pid).ticks, tb = now();
    return { memory_mb, idle_cpu: ((b - a) / CLK_TCK / ((tb - ta) / 1000)) * 100 };
  } finally {
    const helpers = children(proc.pid);
    proc.kill("SIGTERM");
    await Promise.race([new Promise((r) => proc.once("exit", r)), sleep(3000)]);
    // WebKit's helpers end with their parent; any that linger are ended here.
    for (const c of helpers) {
      if (proc_stat(c.pid)?.comm !== c.comm) continue;
      try {
        process.kill(c.pid, "SIGKILL");
      } catch {}
    }
  }
}

// ---- the round trip, under WebDriver ---------------------------------------------

// Times `count` calls made one after another from the page.
const CALL_BATCH = (call) => `
  const [count, done] = arguments;
  const call = ${call};
  (async () => {
    const start = performance.now();
    for (let k = 0; k < count; ++k) await call();
    done({ ms: performance.now() - start });
  })().catch((e) => done({ error: String(e) }));`;

const NO_MOTION = `
  const style = document.createElement("style");
  style.textContent = "*, *::before, *::after { animation: none !important; transition: none !important; }";
  document.head.appendChild(style);`;

// A window of `subject` under its own WebDriver, on its first screen.
async function open_window(subject) {
  const home = tempDataHome("bw-winbench-");
  const driver = await startDriver({ ...ENV, HOME: home, XDG_DATA_HOME: home });
  let session;
  const close = async () => {
    if (session) await session.close();
    await driver.stop();
  };
  try {
    session = await Session.create(driver, subject.binary());
    await session.navigate("app://localhost/");
    await session.waitFor(subject.ready, true);
    return { session, close };
  } catch (e) {
    await close();
    throw e;
  }
}

async function call_batch(subject, session, count) {
  const r = await session.executeAsync(CALL_BATCH(subject.call), [count]);
  if (r.error) throw new Error(`${subject.label}: ${r.error}`);
  return r.ms;
}

// Both windows are open at once and the timed batches alternate between them,
// so each pair of batches meets the machine in the same moment. The first
// calls are untimed, so that the timed ones meet compiled code on both sides
// (the page's call path, the handler) rather than its first, interpreted runs.
async function measure_round_trips(order) {
  const open = {};
  try {
    for (const key of order) open[key] = await open_window(SUBJECTS[key]);
    // Start-up work (the interface's delayed loads) is over well before this.
    await sleep(IDLE_FROM_MS);
    const run = async () => {
      const batches = { program: [], bare: [] };
      for (const key of order) await call_batch(SUBJECTS[key], open[key].session, WARM_UP_CALLS);
      for (let b = 0; b < CALLS / BATCH; ++b)
        for (const key of b % 2 === 0 ? order : [...order].reverse())
          batches[key].push((await call_batch(SUBJECTS[key], open[key].session, BATCH)) / BATCH);
      const summary = (xs) => ({ mean: xs.reduce((a, x) => a + x, 0) / xs.length, batch_median: median(xs) });
      return { program: summary(batches.program), bare: summary(batches.bare) };
    };
    const live = await run();
    for (const key of order) await open[key].session.execute(NO_MOTION);
    await sleep(500);
    const still = await run();
    return Object.fromEntries(order.map((key) => [key, { live: live[key], still: still[key] }]));
  } finally {
    for (const key of order) await open[key]?.close();
  }
}

// ---- the bundle ----------------------------------------------------------------------

function bundle_report() {
  const html = fs.readFileSync(path.join(DIST, "index.html"), "utf8");
  const entry = html.match(/<script[^>]*src="\/(assets\/[^"]+\.js)"/)?.[1];
  const css = html.match(/<link[^>]*href="\/(assets\/[^"]+\.css)"/)?.[1];
  const size = (rel) => {
    const data = fs.readFileSync(path.join(DIST, rel));
    return { raw: data.length, br: zlib.brotliCompressSync(data).length };
  };
  const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
  const lines = ["", "Bundle (" + path.relative(ROOT, DIST) + "):"];
  for (const [what, rel] of [["entry script", entry], ["entry styles", css]]) {
    if (!rel) continue;
    const s = size(rel);
    lines.push(`  ${what.padEnd(14)} ${kb(s.raw).padStart(7)} raw, ${kb(s.br).padStart(6)} Brotli  ${rel}`);
  }
  const assets = fs
    .readdirSync(path.join(DIST, "assets"))
    .map((f) => `assets/${f}`)
    .filter((f) => f !== entry && f !== css)
    .map((f) => ({ f, ...size(f) }))
    .sort((a, b) => b.raw - a.raw);
  lines.push("  largest other chunks:");
  for (const a of assets.slice(0, 6)) lines.push(`    ${kb(a.raw).padStart(7)} raw, ${kb(a.br).padStart(6)} Brotli  ${a.f}`);
  return lines.join("\n");
}

// ---- the run --------------------------------------------------------------------------

const built = build_baseline();
SUBJECTS.bare.binary = () => built.binary;
for (const subject of Object.values(SUBJECTS)) subject.home = tempDataHome("bw-winbench-");
// Interleaved: each round runs both, the order alternating so that neither
// always meets the other's warm caches. `measure` takes the round's order and
// answers both results.
async function rounds(count, what, measure) {
  const out = { program: [], bare: [] };
  for (let i = 0; i < count; ++i) {
    const r = await measure(i % 2 === 0 ? ["program", "bare"] : ["bare", "program"]);
    for (const key of ["program", "bare"]) out[key].push(r[key]);
    process.stderr.write(`\r${what}: ${i + 1}/${count}`);
  }
  process.stderr.write("\n");
  return out;
}

// A round that measures one program after the other.
const in_turn = (measure) => async (order) => {
  const r = {};
  for (const key of order) r[key] = await measure(SUBJECTS[key]);
  return r;
};

let starts, settled, trips;
try {
  starts = await rounds(START_RUNS, "start", in_turn((subject) => run_program(subject, false)));
  settled = await rounds(RUNS, "memory and idle", in_turn((subject) => run_program(subject, true)));
  trips = await rounds(TRIP_RUNS, "round trip", measure_round_trips);
} finally {
  fs.rmSync(built.dir, { recursive: true, force: true });
}

// Figures are medians over the runs; a ratio is the median of the runs' own
// ratios (the two programs of a round ran side by side, under the same load).
const row = (label, results, f, fmt, goal, ratio = true) => {
  const p = median(results.program.map(f)), b = median(results.bare.map(f));
  const r = median(results.program.map((x, i) => f(x) / f(results.bare[i])));
  return `| ${label} | ${fmt(p)} | ${fmt(b)} | ${ratio ? r.toFixed(2) : "—"} | ${goal} |`;
};
const ms = (x) => `${x.toFixed(0)} ms`;
const ms3 = (x) => `${x.toFixed(3)} ms`;
const pct = (x) => `${x.toFixed(1)} %`;
const mb = (x) => `${x.toFixed(0)} MB`;
console.log(
  [
    `Window against a bare WebKitGTK window: medians of ${START_RUNS} interleaved starts, ` +
      `${RUNS} settled runs and ${TRIP_RUNS} round-trip runs (${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)})`,
    "",
    "| measure | program | bare window | ratio | goal |",
    "|---|---|---|---|---|",
    row("spawn → first bridge call answered", starts, (r) => r.first_call, ms, "≤ 1.15"),
    row("spawn → first paint of the ready interface", starts, (r) => r.painted, ms, "≤ 1.25"),
    row("web process CPU while idle on the first screen", settled, (r) => r.idle_cpu, pct, "< 5 %", false),
    row(`bridge round trip (${CALLS} calls, total ÷ ${CALLS})`, trips, (r) => r.live.mean, ms3, "≤ 1.3"),
    row(`bridge round trip, median of ${BATCH}-call batch means`, trips, (r) => r.live.batch_median, ms3, "≤ 1.3"),
    row("the same with page animations switched off", trips, (r) => r.still.mean, ms3, "≤ 1.3"),
    row("resident memory, UI + web process, 6 s after start", settled, (r) => r.memory_mb, mb, "≤ 1.15"),
  ].join("\n"),
);
const each = (results, f) =>
  results.program.map((p, i) => `${f(p)}/${f(results.bare[i])}`).join("  ");
console.log("\nEach run, program/bare:");
console.log(`  first call (ms)  ${each(starts, (r) => r.first_call.toFixed(0))}`);
console.log(`  painted (ms)     ${each(starts, (r) => r.painted.toFixed(0))}`);
console.log(`  round trip (ms)  ${each(trips, (r) => r.live.mean.toFixed(3))}`);
console.log(`  memory (MB)      ${each(settled, (r) => r.memory_mb.toFixed(0))}`);
console.log(`  idle CPU (%)     ${each(settled, (r) => r.idle_cpu.toFixed(1))}`);
console.log(bundle_report());
