// End-to-end: the run form of the shipped functions, in the real window. A
// deletion is counted and asked for twice before anything goes, and a field
// that cannot run keeps the form open, marked, with no task started.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { CONFIRM, RUN, pack, select, startWindow, stopWindow, write } from "./pack_helpers.mjs";
import { click, find, text, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };
const MODAL = '[aria-label="Zerth Modal"]';
const SWITCH = `${MODAL} label:has(input[type="checkbox"])`;

before(() => startWindow("bw-e2e-run-form-"));
after(() => stopWindow());

async function openForm(session, paths, title) {
  await select(session, paths);
  await waitForTrue(session, `return [...document.querySelectorAll('[aria-label="BarZerths"] button')].some((b) => b.textContent.trim() === ${JSON.stringify(title)})`);
  await session.execute(
    `[...document.querySelectorAll('[aria-label="BarZerths"] button')].find((b) => b.textContent.trim() === arguments[0]).click();`,
    [title],
  );
  await waitForTrue(session, `const b = document.querySelector(${JSON.stringify(RUN)}); return b && !b.disabled`);
}

// Types into a field as a person does: the old text selected and replaced
// (the driver's own clearing does not reach the page's input handlers).
const CONTROL = "\uE009";
const BACKSPACE = "\uE003";
async function typeInto(session, css, typed) {
  const id = await find(session, css);
  await session.post(`/element/${id}/value`, { text: `${CONTROL}a${CONTROL}${BACKSPACE}` });
  if (typed !== "") await session.post(`/element/${id}/value`, { text: typed });
}

const runText = (session) => text(session, RUN);
const taskCount = (session) => session.execute(`return Object.keys(window.fileTaskManager.tasks).length`);

test("Clear files by pattern: counts by default; deleting on shows the count, a red button and asks once more", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  write("junk/a.tmp", "a");
  write("junk/sub/b.tmp", "b");
  write("junk/keep.txt", "k");
  const folder = path.join(pack.work, "junk");
  const all = ["a.tmp", "keep.txt", "sub"];

  await openForm(session, [folder], "Clear files by pattern");
  assert.equal(await runText(session), "Run");
  assert.equal(await session.execute(`return document.querySelector('${MODAL} input[type="checkbox"]').checked`), false);
  assert.equal((await text(session, SWITCH)).trim(), "Delete the matching files");
  // The default pattern is said in words under its field.
  assert.match(await text(session, MODAL), /named \.DS_Store, Thumbs\.db or desktop\.ini/);

  await click(session, SWITCH);
  await session.waitFor(`return document.querySelector(${JSON.stringify(RUN)})?.textContent ?? null`, "Delete 2 files");
  assert.equal((await text(session, SWITCH)).trim(), "Delete the matching files");
  assert.equal(await text(session, '[aria-label="Deletion Count"]'), "2 files will be deleted for ever.");
  assert.match(await session.execute(`return document.querySelector(${JSON.stringify(RUN)}).className`), /bg-danger/);

  // The red button asks; keeping the files deletes nothing and leaves the form as it was.
  await click(session, RUN);
  await waitForTrue(session, `return document.querySelector(${JSON.stringify(CONFIRM)})`);
  assert.match(await text(session, '[aria-label="Confirm Deletion"]'), /Delete 2 files for ever\?/);
  assert.equal(await session.execute(`return document.activeElement?.textContent`), "Keep the files");
  const tasks = await taskCount(session);
  await click(session, '[aria-label="Confirm Deletion"] button:not([data-confirm])');
  await waitForTrue(session, `return !document.querySelector('[aria-label="Confirm Deletion"]') && document.querySelector(${JSON.stringify(RUN)})`);
  await waitForTrue(session, `return document.activeElement === document.querySelector(${JSON.stringify(RUN)})`);
  assert.equal(await taskCount(session), tasks);
  assert.deepEqual(fs.readdirSync(folder).sort(), all);

  // Another pattern is counted anew.
  await typeInto(session, "#arg-clear_pattern", "\\.txt$");
  await session.waitFor(`return document.querySelector(${JSON.stringify(RUN)})?.textContent ?? null`, "Delete 1 file");

  // Closing the form deletes nothing either.
  await session.execute(`document.querySelector('${MODAL} button[aria-label="Close"]').click();`);
  await waitForTrue(session, `return !document.querySelector(${JSON.stringify(MODAL)})`);
  assert.equal(await taskCount(session), tasks);
  assert.deepEqual(fs.readdirSync(folder).sort(), all);
  assert.deepEqual(fs.readdirSync(path.join(folder, "sub")), ["b.tmp"]);
});

test("a field that cannot run keeps the form open with the field marked, and starts nothing", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const big = write("fields/big.bin", "x".repeat(10));
  const text_file = write("fields/notes.txt", "cat\n");
  const svg = write("fields/pic.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>');
  const cases = [
    { paths: [big], title: "Split into parts", field: "part_size", typed: "-5", says: "At least 1" },
    { paths: [big], title: "Split into parts", field: "part_size", typed: "0", says: "At least 1" },
    { paths: [svg], title: "SVG to PNG", field: "png_width", typed: "99999", says: "At most 16384" },
    { paths: [text_file], title: "Replace text", field: "find", typed: "", says: "Required field is not filled in" },
    { paths: [path.dirname(big)], title: "Clear files by pattern", field: "clear_pattern", typed: "a(", says: "Not a valid regular expression: " },
    { paths: [big], title: "Rename by pattern", field: "rename_pattern", typed: "a(", says: "Not a valid regular expression: " },
  ];
  for (const c of cases) {
    await openForm(session, c.paths, c.title);
    const tasks = await taskCount(session);
    await typeInto(session, `#arg-${c.field}`, c.typed);
    await click(session, RUN);
    const where = `${c.title} ${c.field}=${JSON.stringify(c.typed)}`;
    await waitForTrue(session, `return document.getElementById("arg-${c.field}")?.getAttribute("aria-invalid") === "true"`).catch(() => {
      throw new Error(`not marked: ${where}`);
    });
    // The text under the field says what is wrong; the form stays open and the field keeps the focus.
    await waitForTrue(session, `return document.querySelector(${JSON.stringify(MODAL)})?.textContent.includes(${JSON.stringify(c.says)})`).catch(async () => {
      throw new Error(`${where} does not say ${c.says}: ${await text(session, MODAL)} (${await session.execute(`return document.getElementById("arg-${c.field}").value`)})`);
    });
    assert.equal(await session.execute(`return document.activeElement?.id`), `arg-${c.field}`, where);
    assert.equal(await session.execute(`return location.pathname`), "/processor", where);
    assert.equal(await taskCount(session), tasks, where);
    assert.equal(await session.execute(`return document.getElementById("arg-${c.field}").value`), c.typed, where);
  }
});
