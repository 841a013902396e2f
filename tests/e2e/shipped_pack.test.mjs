// End-to-end: every function of the shipped pack run through the real window
// on sample files the test makes, with the pack shipped beside the program
// (no pack is installed, so the program falls back to it). Each run starts
// from the Processor's bar with the function's default variables unless a
// test sets others, and the files written and the result are checked.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { ROOT, launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { click, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

// A 32x24 baseline JPEG without metadata (made once with libjpeg).
const JPEG = Buffer.from(
  "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0//wAARCAAYACADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDi4rT2q5Fae1aMVp7VcitPavRqYkwwuLM6K09qtxWntWjFae1XIrT2riqYk+lwuLIYrT2q5Fae1FFcU5yPzrC1JFuK09quRWntRRXHUnI+kwtSR//Z",
  "base64",
);

let app;
let dataHome;
let work;

// ---- sample files ----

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
function makePng(width, height, level = 6) {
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

function pngFacts(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString("ascii"), "PNG", `${file} is no PNG`);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), colorType: bytes[25] };
}

function exiftool(...args) {
  return execFileSync("exiftool", args, { encoding: "utf8" });
}

function tagsOf(file) {
  return JSON.parse(exiftool("-j", "-G", file))[0];
}

function write(relative, content) {
  const file = path.join(work, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
  return file;
}

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// ---- driving the window ----

// Closes the open modals and waits until none is left; a modal is pressed only
// once its opening has played.
async function closeDialogs(session) {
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

async function select(session, paths) {
  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Processor page"]');
  await waitForTrue(session, `return document.querySelector('[aria-label="ProcessorPage"]')`);
  await session.executeAsync(`const [p, done] = arguments; window.fileProcessor.pathMethods.replace(p).then(() => done(true));`, [paths]);
  await waitForTrue(session, `return document.querySelectorAll('[aria-label^="PathRow"]').length === ${paths.length}`);
}

function barTitles(session) {
  return session.execute(
    `const bar = document.querySelector('[aria-label="BarZerths"]');
     return bar ? [...bar.querySelectorAll("button")].map((b) => b.textContent.trim()) : [];`,
  );
}

// Runs the function titled `title` on `paths` with `args` set over the
// defaults (and `output_dir` as the save-to folder); answers the ended task's
// result, with the task id.
async function run(session, paths, title, args = {}, output_dir = "") {
  await select(session, paths);
  await waitForTrue(session, `return [...document.querySelectorAll('[aria-label="BarZerths"] button')].some((b) => b.textContent.trim() === ${JSON.stringify(title)})`);
  await session.execute(`Object.assign(window.fileTaskManager.prepared.args, arguments[0]);`, [args]);
  const before = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  await session.execute(
    `[...document.querySelectorAll('[aria-label="BarZerths"] button')].find((b) => b.textContent.trim() === arguments[0]).click();`,
    [title],
  );
  await waitForTrue(session, `return document.querySelector('#file_function-form button[type="submit"]')`);
  if (output_dir) {
    await waitForTrue(session, `return document.getElementById("input-save-to-path")`);
    await session.execute(`window.fileTaskManager.prepared.save_to.output_dir = arguments[0];`, [output_dir]);
  }
  await click(session, '#file_function-form button[type="submit"]');
  await waitForTrue(session, `return location.pathname === "/tasks"`);
  const ids = await session.execute(`return Object.keys(window.fileTaskManager.tasks);`);
  const id = ids.find((k) => !before.includes(k));
  await waitForTrue(session, `return window.fileTaskManager.tasks[${JSON.stringify(id)}]?.result.displayStatus`, 60_000);
  const result = JSON.parse(await session.execute(`return JSON.stringify(window.fileTaskManager.tasks[arguments[0]].result);`, [id]));
  return { id, ...result, rows: result.path_results.map((r) => [r.status, path.basename(r.src_path), r.dest_paths.map((d) => path.basename(d)), r.message]) };
}

// The rows of the result modal, which opens by itself when a task ends on the Tasks screen.
async function modalRows(session) {
  await waitForTrue(session, `return document.querySelector('[aria-label="File Details"] tbody tr')`);
  return session.execute(`return [...document.querySelectorAll('[aria-label="File Details"] tbody tr')].map((r) => r.textContent);`);
}

before(async () => {
  dataHome = tempDataHome("bw-e2e-pack-");
  work = path.join(dataHome, "work");
  fs.mkdirSync(work);
  // The background-removal model installed as the tool, as its install leaves it.
  const model = path.join(dataHome, "Brambleway", "models", "briaai_rmbg", "model.onnx");
  fs.mkdirSync(path.dirname(model), { recursive: true });
  fs.copyFileSync(path.join(ROOT, "build", "test-models", "contract.onnx"), model);
  app = await launch(dataHome);
  // The definitions load one second after start.
  await new Promise((r) => setTimeout(r, 1500));
});

after(async () => {
  if (app) await shutdown(app);
});

test("File digest: each row shows its digest, and the checksum file checks with sha256sum", TEST_TIMEOUT, async () => {
  const { session } = app;
  const a = write("digest/a file.txt", "alpha\n");
  const b = write("digest/b.txt", "beta\n");
  const plain = await run(session, [a, b], "File digest");
  assert.deepEqual(plain.rows, [
    ["ok", "a file.txt", [], `SHA-256: ${sha256("alpha\n")}`],
    ["ok", "b.txt", [], `SHA-256: ${sha256("beta\n")}`],
  ]);
  const shown = await modalRows(session);
  assert.ok(shown[0].includes(`SHA-256: ${sha256("alpha\n")}`), shown[0]);
  assert.deepEqual(fs.readdirSync(path.join(work, "digest")).sort(), ["a file.txt", "b.txt"]);

  const saved = await run(session, [a, b], "File digest", { hash_type: "md5", checksum_file: true });
  assert.equal(saved.rows.length, 3, JSON.stringify(saved.rows));
  assert.deepEqual(saved.rows[2], ["ok", "digest", ["checksums.md5"], "Digests saved: 2"]);
  const sums = fs.readFileSync(path.join(work, "digest", "checksums.md5"), "utf8");
  assert.equal(sums, `${createHash("md5").update("alpha\n").digest("hex")}  a file.txt\n${createHash("md5").update("beta\n").digest("hex")}  b.txt\n`);
  execFileSync("md5sum", ["-c", "--quiet", "checksums.md5"], { cwd: path.join(work, "digest") });
});

test("Copy to folder: files and a folder's files, taken names numbered", TEST_TIMEOUT, async () => {
  const { session } = app;
  const one = write("copy/one.txt", "1");
  write("copy/inner/two.txt", "2");
  const out = path.join(work, "copy-out");
  write("copy-out/one.txt", "old");
  const result = await run(session, [one, path.join(work, "copy", "inner")], "Copy to folder", {}, out);
  assert.deepEqual(result.rows, [
    ["ok", "one.txt", ["one-1.txt"], ""],
    ["ok", "two.txt", ["two.txt"], ""],
  ]);
  assert.equal(fs.readFileSync(path.join(out, "one.txt"), "utf8"), "old");
  assert.equal(fs.readFileSync(path.join(out, "one-1.txt"), "utf8"), "1");
  assert.equal(fs.readFileSync(path.join(out, "two.txt"), "utf8"), "2");
});

test("Rename by pattern: a preview first, then the rename, never overwriting", TEST_TIMEOUT, async () => {
  const { session } = app;
  const folder = path.join(work, "regex");
  write("regex/IMG_001.txt", "1");
  write("regex/IMG_002.txt", "2");
  write("regex/notes.md", "n");
  write("regex/photo-001.txt", "taken");
  const args = { rename_pattern: "^IMG_(\\d+)", rename_to: "photo-$1" };
  const preview = await run(session, [folder], "Rename by pattern", args);
  assert.equal(preview.dry_run, true);
  // Rows follow the folder's listing order.
  const byName = (rows) => rows.slice().sort((x, y) => x[1].localeCompare(y[1]));
  assert.deepEqual(byName(preview.rows), [
    ["ok", "IMG_001.txt", ["photo-001-1.txt"], "Will be renamed to photo-001-1.txt"],
    ["ok", "IMG_002.txt", ["photo-002.txt"], "Will be renamed to photo-002.txt"],
    ["ignored", "notes.md", [], "No match"],
    ["ignored", "photo-001.txt", [], "No match"],
  ]);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["IMG_001.txt", "IMG_002.txt", "notes.md", "photo-001.txt"]);

  const renamed = await run(session, [folder], "Rename by pattern", { ...args, rename_preview: false });
  assert.equal(renamed.dry_run, undefined);
  assert.deepEqual(byName(renamed.rows).slice(0, 2), [
    ["ok", "IMG_001.txt", ["photo-001-1.txt"], "Renamed to photo-001-1.txt"],
    ["ok", "IMG_002.txt", ["photo-002.txt"], "Renamed to photo-002.txt"],
  ]);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["notes.md", "photo-001-1.txt", "photo-001.txt", "photo-002.txt"]);
  assert.equal(fs.readFileSync(path.join(folder, "photo-001.txt"), "utf8"), "taken");
});

test("Rename photos by date: EXIF dates as names, the same second numbered, a photo without a date fails alone", TEST_TIMEOUT, async () => {
  const { session } = app;
  const first = write("dates/first.jpg", JPEG);
  const second = write("dates/second.jpg", JPEG);
  const undated = write("dates/undated.jpg", JPEG);
  exiftool("-q", "-overwrite_original", "-DateTimeOriginal=2024:03:07 09:05:03", first, second);
  const result = await run(session, [first, second, undated], "Rename photos by date");
  assert.deepEqual(result.rows.slice(0, 2), [
    ["ok", "first.jpg", ["2024-03-07_09-05-03.jpg"], "Renamed to 2024-03-07_09-05-03.jpg"],
    ["ok", "second.jpg", ["2024-03-07_09-05-03-1.jpg"], "Renamed to 2024-03-07_09-05-03-1.jpg"],
  ]);
  assert.equal(result.rows[2][0], "error");
  assert.match(result.rows[2][3], /^No date taken in its EXIF data/);
  assert.deepEqual(fs.readdirSync(path.join(work, "dates")).sort(), ["2024-03-07_09-05-03-1.jpg", "2024-03-07_09-05-03.jpg", "undated.jpg"]);
});

test("Split into parts and Join parts give back the same bytes", TEST_TIMEOUT, async () => {
  const { session } = app;
  const bytes = Buffer.alloc(2_500_000);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) % 251;
  const big = write("parts/big.bin", bytes);
  const split = await run(session, [big], "Split into parts", { part_size: 1 });
  assert.deepEqual(split.rows, [["ok", "big.bin", ["big.bin.001", "big.bin.002", "big.bin.003"], "Parts: 3"]]);
  assert.deepEqual(
    ["001", "002", "003"].map((n) => fs.statSync(`${big}.${n}`).size),
    [1_000_000, 1_000_000, 500_000],
  );
  // Splitting again would overwrite the parts: refused.
  const again = await run(session, [big], "Split into parts", { part_size: 1 });
  assert.equal(again.rows[0][0], "error");
  assert.match(again.rows[0][3], /^Parts of this file already exist/);

  const joined = await run(session, [`${big}.001`], "Join parts");
  assert.deepEqual(joined.rows, [["ok", "big.bin.001", ["big-1.bin"], ""]]);
  assert.ok(fs.readFileSync(path.join(work, "parts", "big-1.bin")).equals(bytes));
});

test("Unzip: into a new folder named after the archive", TEST_TIMEOUT, async () => {
  const { session } = app;
  const archive = path.join(work, "zips", "album.zip");
  fs.mkdirSync(path.dirname(archive));
  execFileSync("python3", [
    "-c",
    "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n  z.writestr('top.txt', 'top')\n  z.writestr('inner/deep.txt', 'deep')",
    archive,
  ]);
  fs.mkdirSync(path.join(work, "zips", "album"));
  const result = await run(session, [archive], "Unzip");
  assert.deepEqual(result.rows, [["ok", "album.zip", ["album-1"], ""]]);
  assert.equal(fs.readFileSync(path.join(work, "zips", "album-1", "inner", "deep.txt"), "utf8"), "deep");
  assert.equal(fs.readFileSync(path.join(work, "zips", "album-1", "top.txt"), "utf8"), "top");
});

test("Clear files by pattern: a counting dry run first, then the deletion", TEST_TIMEOUT, async () => {
  const { session } = app;
  const folder = path.join(work, "junk");
  write("junk/keep.txt", "k");
  write("junk/a.tmp", "a");
  write("junk/sub/b.tmp", "b");
  write("junk/sub/Thumbs.db", "t");
  const dry = await run(session, [folder], "Clear files by pattern");
  assert.equal(dry.dry_run, true);
  assert.deepEqual(dry.rows, [
    ["ok", "a.tmp", [], "Would be deleted"],
    ["ok", "Thumbs.db", [], "Would be deleted"],
    ["ok", "b.tmp", [], "Would be deleted"],
    ["ok", "junk", [], "Matching files: 3 of 4"],
  ]);
  assert.ok((await modalRows(session)).some((row) => row.includes("✓")));
  assert.equal(fs.readdirSync(path.join(folder, "sub")).length, 2);

  const cleared = await run(session, [folder], "Clear files by pattern", { clear_dry_run: false });
  assert.deepEqual(cleared.rows.at(-1), ["ok", "junk", [], "Deleted files: 3"]);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["keep.txt", "sub"]);
  assert.deepEqual(fs.readdirSync(path.join(folder, "sub")), []);
});

test("Clear metadata: a clean copy keeps the orientation; the View screen's button leads to it", TEST_TIMEOUT, async () => {
  const { session } = app;
  const photo = write("meta/photo.jpg", JPEG);
  exiftool("-q", "-overwrite_original", "-Artist=Anna", "-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-XMP:Creator=Anna", "-Orientation#=6", photo);
  const plain = write("meta/plain.txt", "text");

  // The View screen offers the clearing only for the file that carries metadata.
  const view = async (file) => {
    await closeDialogs(session);
    await click(session, '[aria-label="Navigate to Viewer page"]');
    await session.invoke("plugin:event|emit", { event: "bw://drag-drop", payload: { paths: [file] } });
    await session.waitFor(`return document.querySelector('[aria-label="file-header"]')?.textContent ?? null`, path.basename(file));
    await waitForTrue(session, `return document.querySelector('[aria-label="file-metadata"]')?.textContent.includes("MIME")`);
  };
  await view(plain);
  assert.equal(await session.execute(`return !!document.querySelector('[aria-label="to-clear-metadata"]')`), false);
  await view(photo);
  await click(session, '[aria-label="to-clear-metadata"]');
  await waitForTrue(session, `return location.pathname === "/processor"`);
  await waitForTrue(session, `return document.querySelector('[aria-label="Zerth Modal"]')?.textContent.includes("Clear metadata")`);
  await closeDialogs(session);

  const result = await run(session, [photo], "Clear metadata");
  assert.deepEqual(result.rows, [["ok", "photo.jpg", ["photo-1.jpg"], "Metadata cleared in a copy"]]);
  const copy = tagsOf(path.join(work, "meta", "photo-1.jpg"));
  const original = tagsOf(photo);
  assert.equal(original["EXIF:Artist"], "Anna");
  for (const tag of ["EXIF:Artist", "EXIF:GPSLatitude", "XMP:Creator"]) assert.equal(copy[tag], undefined, tag);
  assert.equal(copy["EXIF:Orientation"], "Rotate 90 CW");

  const inPlace = await run(session, [photo], "Clear metadata", { write_mode: "in_place" });
  assert.deepEqual(inPlace.rows, [["ok", "photo.jpg", ["photo.jpg"], "Metadata cleared"]]);
  assert.equal(tagsOf(photo)["EXIF:Artist"], undefined);
});

test("Replace text: one text, or a table of replacements, into a copy", TEST_TIMEOUT, async () => {
  const { session } = app;
  const a = write("text/a.txt", "cat and dog\n");
  const table = write("tables/swap.tsv", "cat\tdog\ndog\tcat\n");
  const one = await run(session, [a], "Replace text", { find: "and", replace: "&" });
  assert.deepEqual(one.rows, [["ok", "a.txt", ["a-1.txt"], "Replacements: 1"]]);
  assert.equal(fs.readFileSync(path.join(work, "text", "a-1.txt"), "utf8"), "cat & dog\n");

  const swapped = await run(session, [a], "Replace text", { find: "", replace_table: table });
  assert.deepEqual(swapped.rows, [["ok", "a.txt", ["a-2.txt"], "Replacements: 2"]]);
  assert.equal(fs.readFileSync(path.join(work, "text", "a-2.txt"), "utf8"), "dog and cat\n");

  // Not offered for a folder, even one of text files.
  await select(session, [path.join(work, "text")]);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
  const titles = await barTitles(session);
  assert.ok(!titles.includes("Replace text") && titles.includes("List folder"), JSON.stringify(titles));
});

test("List folder: the names into a text file beside the folder", TEST_TIMEOUT, async () => {
  const { session } = app;
  write("listed/b.txt", "b");
  write("listed/a.txt", "a");
  const result = await run(session, [path.join(work, "listed")], "List folder");
  assert.deepEqual(result.rows, [["ok", "listed", ["listed.txt"], "Names: 2"]]);
  assert.equal(fs.readFileSync(path.join(work, "listed.txt"), "utf8"), "a.txt\nb.txt\n");
});

test("Remove background with the installed model: one picture succeeds, a broken one fails alone", TEST_TIMEOUT, async () => {
  const { session } = app;
  const good = write("cutout/good.png", makePng(32, 24));
  const broken = write("cutout/broken.png", "not a picture");
  const result = await run(session, [good, broken], "Remove background");
  assert.deepEqual(result.rows[0], ["ok", "good.png", ["good-1.png"], ""]);
  assert.equal(result.rows[1][0], "error");
  assert.equal(result.displayStatus.isOk, true);
  const facts = pngFacts(path.join(work, "cutout", "good-1.png"));
  assert.deepEqual(facts, { width: 32, height: 24, colorType: 6 });
  const shown = await modalRows(session);
  assert.equal(shown.length, 2);
  const counts = await session.execute(`return document.querySelector('[aria-label="Task Result Modal"]')?.textContent ?? ""`);
  assert.ok(counts.includes("good-1.png"), counts);
});

test("Trace to SVG, SVG to PNG and Optimise PNG write their files", TEST_TIMEOUT, async () => {
  const { session } = app;
  const picture = write("images/picture.png", makePng(40, 30));
  const traced = await run(session, [picture], "Trace to SVG");
  assert.deepEqual(traced.rows, [["ok", "picture.png", ["picture.svg"], ""]]);
  assert.match(fs.readFileSync(path.join(work, "images", "picture.svg"), "utf8"), /<svg[\s>]/);

  const bw = await run(session, [picture], "Trace to SVG", { trace_colours: "black_white" });
  assert.deepEqual(bw.rows, [["ok", "picture.png", ["picture-1.svg"], ""]]);

  const logo = write("images/logo.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#36c"/></svg>');
  const rendered = await run(session, [logo], "SVG to PNG");
  assert.deepEqual(rendered.rows, [["ok", "logo.svg", ["logo.png"], ""]]);
  const natural = pngFacts(path.join(work, "images", "logo.png"));
  assert.deepEqual([natural.width, natural.height], [20, 10]);
  // One side given: the other keeps the proportions; both given: as asked.
  await run(session, [logo], "SVG to PNG", { png_width: 60 });
  const wide = pngFacts(path.join(work, "images", "logo-1.png"));
  assert.deepEqual([wide.width, wide.height], [60, 30]);
  await run(session, [logo], "SVG to PNG", { png_width: 0, png_height: 5 });
  const low = pngFacts(path.join(work, "images", "logo-2.png"));
  assert.deepEqual([low.width, low.height], [10, 5]);
  await run(session, [logo], "SVG to PNG", { png_width: 30, png_height: 30 });
  const square = pngFacts(path.join(work, "images", "logo-3.png"));
  assert.deepEqual([square.width, square.height], [30, 30]);

  const fat = write("images/fat.png", makePng(64, 64, 0));
  const before = fs.statSync(fat).size;
  const optimised = await run(session, [fat], "Optimise PNG");
  assert.equal(optimised.rows[0][2][0], "fat-1.png");
  const after = fs.statSync(path.join(work, "images", "fat-1.png")).size;
  assert.ok(after < before, `${after} < ${before}`);
  assert.match(optimised.rows[0][3], new RegExp(`^Saved .* \\(${before - after} bytes, [\\d.]+%\\)$`));
  assert.equal(fs.statSync(fat).size, before);
});

test("In German, the bar and the scripts' messages are German", TEST_TIMEOUT, async () => {
  const { session } = app;
  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Settings"]');
  await click(session, 'button[aria-label="Language selection"]');
  await click(session, '[role="option"][data-key="de"]');
  await waitForTrue(session, `return document.querySelector('[aria-label="Navigate to Tools"]')?.textContent.trim() === "Werkzeuge"`);
  const b = write("german/b.txt", "nichts\n");
  const result = await run(session, [b], "Text ersetzen", { find: "zzz" });
  assert.deepEqual(result.rows, [["ignored", "b.txt", [], "Kein Treffer"]]);
  await select(session, [b]);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
  const titles = await barTitles(session);
  for (const title of ["Prüfsumme", "In Ordner kopieren", "Nach Muster umbenennen", "In Teile zerlegen"]) assert.ok(titles.includes(title), JSON.stringify(titles));
});
