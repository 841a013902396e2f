// End-to-end: a shipped function over a selection of thousands of files, as a
// person meets it: the selection's count, every row of the result in the
// selection's order, and the result table that draws the rows in view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pack, run, select, sha256, startWindow, stopWindow, write } from "./pack_helpers.mjs";
import { DETAIL_ROWS, waitForTrue } from "./page.mjs";

const FILES = 2000;
const FOLDERS = 4;

before(() => startWindow("bw-e2e-many-"));
after(() => stopWindow());

test(`File digest over ${FILES} files: every row, in order, and the count shown`, { timeout: 240_000 }, async () => {
  const { session } = pack.app;
  const files = [];
  for (let i = 0; i < FILES; i++) {
    const name = `many/f${i % FOLDERS}/file ${String(i).padStart(4, "0")}.txt`;
    files.push(write(name, `content ${i}\n`));
  }
  // The list beside the count draws the rows in view, not thousands.
  await select(session, files);
  const drawn = await session.execute(`return document.querySelectorAll('[aria-label^="PathRow "]').length`);
  assert.ok(drawn > 0 && drawn < 100, `${drawn} path rows drawn`);
  const result = await run(session, files, "File digest", { checksum_file: true }, "", 180_000);

  // One row per file in the selection's natural order (folder by folder),
  // then one per folder's checksum file.
  assert.equal(result.path_results.length, FILES + FOLDERS);
  const ordered = files.slice().sort((a, b) => a.localeCompare(b, undefined, { numeric: true }));
  for (let i = 0; i < FILES; i++) {
    const row = result.path_results[i];
    const want = sha256(`content ${Number(path.basename(ordered[i]).slice(5, 9))}\n`);
    if (row.status !== "ok" || row.src_path !== ordered[i] || row.message !== `SHA-256: ${want}`)
      assert.fail(`row ${i}: ${JSON.stringify(row)}`);
  }
  assert.equal(result.counter.file, FILES);
  assert.equal(result.counter.file_ok, FILES);
  for (let f = 0; f < FOLDERS; f++) {
    const folder = path.join(pack.work, "many", `f${f}`);
    assert.deepEqual(result.path_results[FILES + f].dest_paths, [path.join(folder, "checksums.sha256")]);
    const lines = fs.readFileSync(path.join(folder, "checksums.sha256"), "utf8").trimEnd().split("\n");
    assert.equal(lines.length, FILES / FOLDERS);
    assert.ok(lines[0].endsWith(`  file ${String(f).padStart(4, "0")}.txt`), lines[0]);
    execFileSync("sha256sum", ["-c", "--quiet", "checksums.sha256"], { cwd: folder });
  }

  // The result opens by itself on the Tasks screen: its counters name all the
  // paths, and its table draws the first rows, not thousands.
  await waitForTrue(session, `return document.querySelector(${JSON.stringify(DETAIL_ROWS)})`, 30_000);
  const shown = JSON.parse(
    await session.execute(
      `const rows = [...document.querySelectorAll(arguments[0])];
       return JSON.stringify({ count: rows.length, first: rows[0].textContent });`,
      [DETAIL_ROWS],
    ),
  );
  assert.ok(shown.count > 0 && shown.count < 100, `${shown.count} rows drawn`);
  assert.ok(shown.first.includes("file 0000.txt") && shown.first.includes(sha256("content 0\n").slice(0, 16)), shown.first);
  const counts = await session.execute(`return document.querySelector('[role="dialog"]').textContent`);
  assert.ok(counts.includes(String(FILES + FOLDERS)), "the path count is shown");
});
