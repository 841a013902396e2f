// End-to-end: how a task's outcome reads on the Tasks screen and in its result
// dialog, with the shipped pack: a task where one of two files fails, and the
// preview of a rename.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pack, run, startWindow, stopWindow, write } from "./pack_helpers.mjs";
import { DETAIL_ROWS, text, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

before(() => startWindow("bw-e2e-task-results-"));
after(() => stopWindow());

// A stored zip of the given entries; `spoil` changes one entry's bytes after
// its checksum was taken, so that entry fails while the one before it is
// already written.
function zip(relative, entries, spoil = "") {
  const file = path.join(pack.work, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync("python3", [
    "-c",
    "import json, sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n  for name, data in json.loads(sys.argv[2]): z.writestr(name, data)",
    file,
    JSON.stringify(entries),
  ]);
  if (spoil) {
    const bytes = fs.readFileSync(file);
    const at = bytes.indexOf(Buffer.from(spoil));
    assert.ok(at > 0);
    bytes[at] ^= 1;
    fs.writeFileSync(file, bytes);
  }
  return file;
}

test(
  "one of two archives fails: a warning with the count, and no folder left of the failed one",
  TEST_TIMEOUT,
  async () => {
    const { session } = pack.app;
    const good = zip("mixed/good.zip", [["a.txt", "alpha"]]);
    const bad = zip(
      "mixed/bad.zip",
      [
        ["first.txt", "first"],
        ["second.txt", "second entry"],
      ],
      "second entry",
    );
    const result = await run(session, [good, bad], "Unzip");
    assert.deepEqual(
      result.rows.map((row) => row.slice(0, 3)),
      [
        ["error", "bad.zip", []],
        ["ok", "good.zip", ["good"]],
      ],
    );
    assert.deepEqual(result.displayStatus, {
      isError: false,
      isOk: true,
      errorMessage: "",
    });
    assert.deepEqual(fs.readdirSync(path.join(pack.work, "mixed")).sort(), ["bad.zip", "good", "good.zip"]);

    // The result dialog opens by itself: a warning in place of the tick.
    await waitForTrue(session, `return document.querySelector('#partial-icon')`);
    assert.equal(await text(session, '[role="dialog"] [aria-label="Failed share"]'), "1 of 2 failed");
    assert.equal(await session.execute(`return !!document.querySelector("#done-icon")`), false);

    // The Tasks row: the count beside a warning mark.
    const row = `[aria-label="TaskRow ${result.id}"]`;
    assert.equal(await text(session, `${row} [aria-label="Failed share"]`), "1 of 2 failed");
    assert.equal(
      await session.execute(`return !!document.querySelector(arguments[0])`, [`${row} [aria-label="Partly failed"]`]),
      true,
    );
  },
);

test("a rename preview shows whole names, says it is a preview and how to apply it", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const folder = path.join(pack.work, "preview");
  const long = "IMG_20240613_holiday_at_the_lake_with_the_whole_family";
  for (const n of [10, 2, 1]) write(`preview/${long}_${n}.jpg.txt`, String(n));
  await session.post("/window/rect", { width: 640, height: 480 });
  try {
    const result = await run(session, [folder], "Rename by pattern", {
      rename_pattern: "^IMG_(\\d+)_(.*)",
      rename_to: "$1 $2 (renamed)",
    });
    assert.equal(result.dry_run, true);
    // Natural order: 1, 2, 10.
    assert.deepEqual(
      result.rows.map((row) => row[1]),
      [1, 2, 10].map((n) => `${long}_${n}.jpg.txt`),
    );
    assert.equal(fs.readdirSync(folder).length, 3);

    await waitForTrue(session, `return document.querySelectorAll(${JSON.stringify(DETAIL_ROWS)}).length === 3`);
    // Each cell's text whole: not cut in width, not running past its row.
    const cells = await session.execute(
      `return [...document.querySelectorAll(arguments[0])].map((r) => {
         const c = [...r.querySelectorAll('[role="cell"]')];
         const bottom = r.getBoundingClientRect().bottom;
         const cut = c.some((x) => x.getBoundingClientRect().bottom > bottom + 1 || x.scrollWidth > x.clientWidth + 1);
         return { target: c[3].textContent, message: c[4].textContent, cut, reveal: !!r.querySelector('[aria-label="Show in folder"]') };
       });`,
      [DETAIL_ROWS],
    );
    const renamed = (n) => `20240613 holiday_at_the_lake_with_the_whole_family_${n}.jpg.txt (renamed)`;
    assert.deepEqual(
      cells.map((cell) => ({ ...cell, target: path.basename(cell.target) })),
      [1, 2, 10].map((n) => ({
        target: renamed(n),
        message: `Will be renamed to ${renamed(n)}`,
        cut: false,
        reveal: false,
      })),
    );
    // The table stays inside the window.
    const overflow = await session.execute(
      `const t = document.querySelector('[aria-label="File Details"]').getBoundingClientRect();
       return t.right > window.innerWidth || t.left < 0;`,
    );
    assert.equal(overflow, false);
    const note = await text(session, '[aria-label="Preview note"]');
    assert.match(note, /This was a preview: nothing was changed\./);
    assert.match(note, /To rename the files, run this function again with "Rename the files" turned on\./);

    const row = `[aria-label="TaskRow ${result.id}"]`;
    assert.match(await text(session, row), /Preview/);
  } finally {
    await session.post("/window/rect", { width: 800, height: 600 });
  }
});
