// End-to-end: the file functions of the shipped pack run through the real
// window on sample files the test makes, with the pack shipped beside the
// program (no pack is installed, so the program falls back to it). Each run
// starts from the Processor's bar with the function's default variables
// unless a test sets others; the files written and the result are checked.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { JPEG, barTitles, exiftool, modalRows, pack, run, select, sha256, startWindow, stopWindow, write } from "./pack_helpers.mjs";
import { waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

before(() => startWindow("bw-e2e-pack-files-"));
after(() => stopWindow());

test("File digest: each row shows its digest, and the checksum file checks with sha256sum", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const a = write("digest/a file.txt", "alpha\n");
  const b = write("digest/b.txt", "beta\n");
  const plain = await run(session, [a, b], "File digest");
  assert.deepEqual(plain.rows, [
    ["ok", "a file.txt", [], `SHA-256: ${sha256("alpha\n")}`],
    ["ok", "b.txt", [], `SHA-256: ${sha256("beta\n")}`],
  ]);
  const shown = await modalRows(session);
  assert.ok(shown[0].includes(`SHA-256: ${sha256("alpha\n")}`), shown[0]);
  assert.deepEqual(fs.readdirSync(path.join(pack.work, "digest")).sort(), ["a file.txt", "b.txt"]);

  const saved = await run(session, [a, b], "File digest", { hash_type: "md5", checksum_file: true });
  assert.equal(saved.rows.length, 3, JSON.stringify(saved.rows));
  assert.deepEqual(saved.rows[2], ["ok", "digest", ["checksums.md5"], "Digests saved: 2"]);
  const sums = fs.readFileSync(path.join(pack.work, "digest", "checksums.md5"), "utf8");
  assert.equal(sums, `${createHash("md5").update("alpha\n").digest("hex")}  a file.txt\n${createHash("md5").update("beta\n").digest("hex")}  b.txt\n`);
  execFileSync("md5sum", ["-c", "--quiet", "checksums.md5"], { cwd: path.join(pack.work, "digest") });
});

test("Copy to folder: files and a folder's files, taken names numbered", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const one = write("copy/one.txt", "1");
  write("copy/inner/two.txt", "2");
  const out = path.join(pack.work, "copy-out");
  write("copy-out/one.txt", "old");
  const result = await run(session, [one, path.join(pack.work, "copy", "inner")], "Copy to folder", {}, out);
  // The selection in natural order: the folder "inner" before "one.txt".
  assert.deepEqual(result.rows, [
    ["ok", "two.txt", ["two.txt"], ""],
    ["ok", "one.txt", ["one-1.txt"], ""],
  ]);
  assert.equal(fs.readFileSync(path.join(out, "one.txt"), "utf8"), "old");
  assert.equal(fs.readFileSync(path.join(out, "one-1.txt"), "utf8"), "1");
  assert.equal(fs.readFileSync(path.join(out, "two.txt"), "utf8"), "2");
});

test("Rename by pattern: a preview first, then the rename, never overwriting", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const folder = path.join(pack.work, "regex");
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

  const renamed = await run(session, [folder], "Rename by pattern", { ...args, rename_apply: true });
  assert.equal(renamed.dry_run, undefined);
  assert.deepEqual(byName(renamed.rows).slice(0, 2), [
    ["ok", "IMG_001.txt", ["photo-001-1.txt"], "Renamed to photo-001-1.txt"],
    ["ok", "IMG_002.txt", ["photo-002.txt"], "Renamed to photo-002.txt"],
  ]);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["notes.md", "photo-001-1.txt", "photo-001.txt", "photo-002.txt"]);
  assert.equal(fs.readFileSync(path.join(folder, "photo-001.txt"), "utf8"), "taken");
});

test("Rename photos by date: EXIF dates as names, the same second numbered, a photo without a date fails alone", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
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
  assert.deepEqual(fs.readdirSync(path.join(pack.work, "dates")).sort(), ["2024-03-07_09-05-03-1.jpg", "2024-03-07_09-05-03.jpg", "undated.jpg"]);
});

test("Split into parts and Join parts give back the same bytes", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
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
  assert.ok(fs.readFileSync(path.join(pack.work, "parts", "big-1.bin")).equals(bytes));
});

test("Unzip: into a new folder named after the archive", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const archive = path.join(pack.work, "zips", "album.zip");
  fs.mkdirSync(path.dirname(archive));
  execFileSync("python3", [
    "-c",
    "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n  z.writestr('top.txt', 'top')\n  z.writestr('inner/deep.txt', 'deep')",
    archive,
  ]);
  fs.mkdirSync(path.join(pack.work, "zips", "album"));
  const result = await run(session, [archive], "Unzip");
  assert.deepEqual(result.rows, [["ok", "album.zip", ["album-1"], ""]]);
  assert.equal(fs.readFileSync(path.join(pack.work, "zips", "album-1", "inner", "deep.txt"), "utf8"), "deep");
  assert.equal(fs.readFileSync(path.join(pack.work, "zips", "album-1", "top.txt"), "utf8"), "top");
});

test("Clear files by pattern: a counting dry run first, then the deletion", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const folder = path.join(pack.work, "junk");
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

  const cleared = await run(session, [folder], "Clear files by pattern", { clear_delete: true });
  assert.deepEqual(cleared.rows.at(-1), ["ok", "junk", [], "Deleted files: 3"]);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["keep.txt", "sub"]);
  assert.deepEqual(fs.readdirSync(path.join(folder, "sub")), []);
});

test("Replace text: one text, or a table of replacements, into a copy", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const a = write("text/a.txt", "cat and dog\n");
  const table = write("tables/swap.tsv", "cat\tdog\ndog\tcat\n");
  const one = await run(session, [a], "Replace text", { find: "and", replace: "&" });
  assert.deepEqual(one.rows, [["ok", "a.txt", ["a-1.txt"], "Replacements: 1"]]);
  assert.equal(fs.readFileSync(path.join(pack.work, "text", "a-1.txt"), "utf8"), "cat & dog\n");

  const swapped = await run(session, [a], "Replace text", { replace_source: "table", replace_table: table });
  assert.deepEqual(swapped.rows, [["ok", "a.txt", ["a-2.txt"], "Replacements: 2"]]);
  assert.equal(fs.readFileSync(path.join(pack.work, "text", "a-2.txt"), "utf8"), "dog and cat\n");
  // The result opens by itself once the task ended; it is there before the next screen.
  await modalRows(session);

  // Not offered for a folder, even one of text files (the bar of the one file
  // goes when the folder's arrives).
  await select(session, [path.join(pack.work, "text")]);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')?.textContent.includes("List folder")`);
  const titles = await barTitles(session);
  assert.ok(!titles.includes("Replace text") && titles.includes("List folder"), JSON.stringify(titles));
});

test("List folder: the names into a text file beside the folder", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  write("listed/b.txt", "b");
  write("listed/a.txt", "a");
  const result = await run(session, [path.join(pack.work, "listed")], "List folder");
  assert.deepEqual(result.rows, [["ok", "listed", ["listed.txt"], "Names: 2"]]);
  assert.equal(fs.readFileSync(path.join(pack.work, "listed.txt"), "utf8"), "a.txt\nb.txt\n");
});
