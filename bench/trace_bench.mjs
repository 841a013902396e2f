// Tracing pictures into SVG: "file.image_to_svg" (through build/bw-ipc, one
// process, each picture timed from request to answer, so PNG decoding and the
// file write are counted) beside vtracer-wasm 0.1.0 from npm with the same
// settings (only its to_svg call is timed). Both SVGs are rendered back with
// rsvg-convert, and the RMSE of red, green and blue over white (0..255) is
// taken against the input. Pictures: flat icons rendered from Debian's SVG icon
// themes, a screenshot of our window (when a display or xvfb-run is there), a
// photo-like picture. Prints figures only; it never fails on a time.
// Run: xvfb-run -a node bench/trace_bench.mjs [--bw]   (--bw: black and white)
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const IPC = path.join(ROOT, "build", "bw-ipc");
const PEER_DIR = path.join(ROOT, "bench", ".trace-peer");
const PEER = path.join(PEER_DIR, "node_modules", "vtracer-wasm");
const colour = !process.argv.includes("--bw");
// Pictures, answers and the data folder live in memory where the machine has
// /dev/shm, so that the disk's flush times (the command writes its file
// atomically, the log writes every call) do not stand in for tracing times.
const scratch = fs.existsSync("/dev/shm") ? "/dev/shm" : os.tmpdir();
const work = fs.mkdtempSync(path.join(scratch, "bw-trace-bench-"));

if (!fs.existsSync(IPC)) {
  console.log("build/bw-ipc is missing: build first (scripts/build.sh)");
  process.exit(0);
}

// ---- PNG in and out (8-bit, non-interlaced), enough for these pictures ----
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

function decodePng(buf) {
  let pos = 8, width, height, depth, type, interlace, palette, trns;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString("latin1", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === "IHDR") [width, height, depth, type, interlace] = [data.readUInt32BE(0), data.readUInt32BE(4), data[8], data[9], data[12]];
    else if (kind === "PLTE") palette = data;
    else if (kind === "tRNS") trns = data;
    else if (kind === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  if (depth !== 8 || interlace) throw new Error(`unsupported PNG: depth ${depth}, interlace ${interlace}`);
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const raw = zlib.inflateSync(Buffer.concat(idat)), stride = width * channels;
  const out = new Uint8Array(width * height * 4);
  let prev = new Uint8Array(stride), line = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = src[i];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = p & 255;
    }
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4, s = x * channels;
      if (type === 6) out.set(line.subarray(s, s + 4), o);
      else if (type === 2) out.set([line[s], line[s + 1], line[s + 2], 255], o);
      else if (type === 0) out.set([line[s], line[s], line[s], 255], o);
      else if (type === 4) out.set([line[s], line[s], line[s], line[s + 1]], o);
      else {
        const k = line[s];
        out.set([palette[k * 3], palette[k * 3 + 1], palette[k * 3 + 2], trns && k < trns.length ? trns[k] : 255], o);
      }
    }
    [prev, line] = [line, prev];
  }
  return { width, height, pixels: out };
}

function encodePng({ width, height, pixels }) {
  const chunk = (kind, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(kind, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; ++y) Buffer.from(pixels.buffer, pixels.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

function rmseOverWhite(a, b) {
  let sum = 0;
  for (let i = 0; i < a.width * a.height; ++i)
    for (let c = 0; c < 3; ++c) {
      const va = (a.pixels[i * 4 + c] * a.pixels[i * 4 + 3] + 255 * (255 - a.pixels[i * 4 + 3])) / 255;
      const vb = (b.pixels[i * 4 + c] * b.pixels[i * 4 + 3] + 255 * (255 - b.pixels[i * 4 + 3])) / 255;
      sum += (va - vb) ** 2;
    }
  return Math.sqrt(sum / (a.width * a.height * 3));
}

// ---- the pictures ----
function renderIcon(svg, size, name) {
  const file = path.join(work, `${name}.png`);
  execFileSync("rsvg-convert", ["-w", String(size), "-h", String(size), svg, "-o", file]);
  return file;
}

// Smooth colour fields, soft blobs and sensor-like noise, from a fixed seed.
function photoLike(width, height) {
  let seed = 12345;
  const rnd = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
  const blobs = Array.from({ length: 14 }, () => ({
    x: rnd() * width, y: rnd() * height, r: 20 + rnd() * 90, c: [rnd() * 255, rnd() * 255, rnd() * 255],
  }));
  const pixels = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      let c = [90 + 80 * Math.sin(x / 60), 120 + 60 * Math.cos(y / 45), 150 + 50 * Math.sin((x + y) / 80)];
      for (const b of blobs) {
        const k = Math.max(0, 1 - Math.hypot(x - b.x, y - b.y) / b.r) ** 1.5;
        c = c.map((v, i) => v * (1 - k) + b.c[i] * k);
      }
      const o = (y * width + x) * 4;
      for (let i = 0; i < 3; ++i) pixels[o + i] = Math.max(0, Math.min(255, Math.round(c[i] + (rnd() - 0.5) * 14)));
      pixels[o + 3] = 255;
    }
  return { width, height, pixels };
}

async function screenshotOfOurWindow() {
  if (!process.env.DISPLAY) return "no display (run under xvfb-run -a)";
  if (!fs.existsSync(path.join(ROOT, "build", "brambleway"))) return "build/brambleway is missing";
  const { launch, shutdown, tempDataHome } = await import("../tests/e2e/webdriver.mjs");
  let app;
  try {
    // WebDriver's screenshot never answers while WebKit paints without
    // compositing, which the program chooses on a machine without a GPU.
    app = await launch(tempDataHome("bw-trace-bench-"), { WEBKIT_DISABLE_COMPOSITING_MODE: "0" });
    await app.session.waitFor(`return (window.app?.languages?.length ?? 0) > 0`, true);
    await new Promise((r) => setTimeout(r, 1000));
    const shot = await app.session.get("/screenshot");
    const file = path.join(work, "window.png");
    fs.writeFileSync(file, Buffer.from(shot, "base64"));
    return file;
  } catch (e) {
    return `the window could not be captured: ${e.message}`;
  } finally {
    if (app) await shutdown(app);
  }
}

const ICON_THEMES = "/usr/share/icons";
const icons = [
  ["gvim (hicolor)", `${ICON_THEMES}/hicolor/scalable/apps/gvim.svg`, 256],
  ["folder (Adwaita)", `${ICON_THEMES}/Adwaita/scalable/places/folder-symbolic.svg`, 128],
  ["user-trash (Adwaita)", `${ICON_THEMES}/Adwaita/scalable/places/user-trash-symbolic.svg`, 128],
  ["network-server (Adwaita)", `${ICON_THEMES}/Adwaita/scalable/places/network-server-symbolic.svg`, 128],
  ["user-home (Adwaita)", `${ICON_THEMES}/Adwaita/scalable/places/user-home-symbolic.svg`, 256],
  ["start-here (Adwaita)", `${ICON_THEMES}/Adwaita/scalable/places/start-here-symbolic.svg`, 256],
];
const pictures = [];
for (const [name, svg, size] of icons)
  if (fs.existsSync(svg)) pictures.push([name, renderIcon(svg, size, name.split(" ")[0])]);
const shot = await screenshotOfOurWindow();
if (shot.endsWith(".png")) pictures.push(["screenshot of our window", shot]);
else console.log(`(no window screenshot: ${shot})`);
const photoFile = path.join(work, "photo.png");
fs.writeFileSync(photoFile, encodePng(photoLike(512, 384)));
pictures.push(["photo-like", photoFile]);

// ---- the peer, installed here under the npm lock, pinned ----
if (!fs.existsSync(path.join(PEER, "vtracer.wasm"))) {
  fs.mkdirSync(PEER_DIR, { recursive: true });
  execFileSync("flock", ["/tmp/bw-npm.lock", "npm", "install", "--no-save", "--no-package-lock", "--ignore-scripts",
    "--prefix", PEER_DIR, "vtracer-wasm@0.1.0"], { stdio: "inherit" });
}
const peer = await import(path.join(PEER, "vtracer.js"));
peer.initSync({ module: fs.readFileSync(path.join(PEER, "vtracer.wasm")) });
// The same settings in the peer's units: speckle as an area, colour precision
// as bits dropped, angles in radians.
const peerConfig = {
  binary: !colour, hierarchical: "stacked", mode: "spline", filterSpeckle: 16, colorPrecision: 8 - 6,
  layerDifference: 16, cornerThreshold: (60 * Math.PI) / 180, lengthThreshold: 4.0, maxIterations: 10,
  spliceThreshold: (45 * Math.PI) / 180, pathPrecision: 2,
};

// ---- ours, through one bw-ipc process ----
const ipc = spawn(IPC, [], { env: { ...process.env, XDG_DATA_HOME: path.join(work, "data") }, stdio: ["pipe", "pipe", "ignore"] });
let pending = "";
const waiting = [];
ipc.stdout.on("data", (chunk) => {
  pending += chunk;
  let nl;
  while ((nl = pending.indexOf("\n")) >= 0) {
    const line = pending.slice(0, nl);
    pending = pending.slice(nl + 1);
    waiting.shift()(line);
  }
});
const call = (line) => new Promise((resolve) => { waiting.push(resolve); ipc.stdin.write(line + "\n"); });
const traceOurs = async (input, output) => {
  const params = JSON.stringify({ input_file: input, output_file: output, color_colorful: colour });
  const start = performance.now();
  const answer = await call(JSON.stringify(["action_call", "file.image_to_svg", params]));
  const ms = performance.now() - start;
  if (!answer.startsWith("{")) throw new Error(`file.image_to_svg: ${answer}`);
  return ms;
};
await call(JSON.stringify(["action_call", "env.platform", "{}"]));  // start-up is not counted

const best = async (runs, fn) => {
  let low = Infinity;
  for (let i = 0; i < runs; ++i) low = Math.min(low, await fn());
  return low;
};
const renderBack = (svgFile, width, height) => {
  const png = `${svgFile}.png`;
  execFileSync("rsvg-convert", ["-w", String(width), "-h", String(height), svgFile, "-o", png]);
  return decodePng(fs.readFileSync(png));
};
const countPaths = (svg) => (svg.match(/<path\b/g) ?? []).length;

const rows = [];
const total = { ms: 0, vtMs: 0, bytes: 0, vtBytes: 0, paths: 0, vtPaths: 0, sq: 0, vtSq: 0, n: 0 };
for (const [name, file] of pictures) {
  const picture = decodePng(fs.readFileSync(file));
  const oursSvg = path.join(work, `${path.basename(file, ".png")}.ours.svg`);
  const peerSvg = path.join(work, `${path.basename(file, ".png")}.peer.svg`);
  const ms = await best(5, () => traceOurs(file, oursSvg));
  let peerText = "";
  const vtMs = await best(5, async () => {
    const start = performance.now();
    peerText = peer.to_svg(picture.pixels, picture.width, picture.height, peerConfig);
    return performance.now() - start;
  });
  fs.writeFileSync(peerSvg, peerText);
  const oursText = fs.readFileSync(oursSvg, "utf8");
  // Pictures over 1024 pixels are traced smaller: render at the input's size.
  const rmse = rmseOverWhite(picture, renderBack(oursSvg, picture.width, picture.height));
  const vtRmse = rmseOverWhite(picture, renderBack(peerSvg, picture.width, picture.height));
  const pixels = picture.width * picture.height;
  Object.assign(total, {
    ms: total.ms + ms, vtMs: total.vtMs + vtMs, bytes: total.bytes + oursText.length, vtBytes: total.vtBytes + peerText.length,
    paths: total.paths + countPaths(oursText), vtPaths: total.vtPaths + countPaths(peerText),
    sq: total.sq + rmse * rmse * pixels, vtSq: total.vtSq + vtRmse * vtRmse * pixels, n: total.n + pixels,
  });
  rows.push([name, `${picture.width}x${picture.height}`, ms, vtMs, oursText.length, peerText.length,
    countPaths(oursText), countPaths(peerText), rmse, vtRmse]);
}
ipc.stdin.end();
rows.push(["total", "", total.ms, total.vtMs, total.bytes, total.vtBytes, total.paths, total.vtPaths,
  Math.sqrt(total.sq / total.n), Math.sqrt(total.vtSq / total.n)]);

const header = ["picture", "size", "ms ours", "ms vtracer", "time x", "bytes ours", "bytes vtracer", "size x",
  "paths ours", "paths vtracer", "RMSE ours", "RMSE vtracer"];
const table = rows.map(([name, size, ms, vtMs, bytes, vtBytes, paths, vtPaths, rmse, vtRmse]) => [
  name, size, ms.toFixed(1), vtMs.toFixed(1), (ms / vtMs).toFixed(2), String(bytes), String(vtBytes),
  (bytes / vtBytes).toFixed(2), String(paths), String(vtPaths), rmse.toFixed(2), vtRmse.toFixed(2)]);
const widths = header.map((h, i) => Math.max(h.length, ...table.map((r) => r[i].length)));
const show = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join("  ");
console.log(`file.image_to_svg (${colour ? "colour" : "black and white"}) beside vtracer-wasm 0.1.0, best of 5 runs`);
console.log(show(header));
for (const r of table) console.log(show(r));
console.log("time x and size x: ours / vtracer (goals: time at most 0.5, size at most 1.1); RMSE of red, green, blue over white, 0..255");
fs.rmSync(work, { recursive: true, force: true });
