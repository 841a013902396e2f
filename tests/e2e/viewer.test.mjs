// The View screen end to end: the real program, its real back end and a file
// and a folder on disk. The file dialog answers from BW_TEST_DIALOG_ANSWERS
// (test mode only), since a native dialog cannot be driven through WebDriver.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, shutdown, tempDataHome } from "./webdriver.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
// SHA-256 of the three bytes "abc" (FIPS 180-2, appendix B.1).
const SHA256_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

let app;
let home;
let answers;
let fixture;

function answerDialogWith(value) {
  fs.writeFileSync(answers, JSON.stringify(value));
}

// A real pointer click through WebDriver, after the element has appeared.
async function click(selector) {
  const { session } = app;
  await session.waitFor(`return !!document.querySelector(${JSON.stringify(selector)})`, true);
  const found = await session.post("/element", { using: "css selector", value: selector });
  await session.post(`/element/${found[ELEMENT]}/click`);
}

const textOf = (selector) => `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`;

before(async () => {
  home = tempDataHome();
  fixture = path.join(home, "fixture");
  fs.mkdirSync(path.join(fixture, "docs", "sub"), { recursive: true });
  fs.writeFileSync(path.join(fixture, "abc.txt"), "abc");
  fs.writeFileSync(path.join(fixture, "docs", "a.txt"), Buffer.alloc(1500, 97));
  fs.writeFileSync(path.join(fixture, "docs", "b.txt"), Buffer.alloc(500, 98));
  fs.writeFileSync(path.join(fixture, "docs", "sub", "c.md"), "# c\n");
  answers = path.join(home, "dialog-answer.json");
  app = await launch(home, { BW_TEST_DIALOG_ANSWERS: answers });
});

after(async () => {
  if (app) await shutdown(app);
});

test("view a file and compute its SHA-256", TEST_TIMEOUT, async () => {
  const { session } = app;
  answerDialogWith(path.join(fixture, "abc.txt"));
  await click("#file-landing");
  await session.waitFor(textOf('[aria-label="file-header"]'), "abc.txt");
  const facts = await session.execute(textOf('[aria-label="file-facts"]'));
  assert.match(facts, /3 B \( 3 bytes \)/);
  // In the computer's zone and the interface's form, without the back end's offset.
  assert.match(facts, /Modified:[A-Z][a-z]{2} \d{1,2}, \d{4},? (at )?\d{1,2}:\d\d:\d\d\s[AP]M/);
  assert.doesNotMatch(facts, /[+-]\d\d:\d\d/);

  await click('[aria-label="calculate-sha256"]');
  await session.waitFor(textOf('[aria-label="digest-sha256"]'), SHA256_ABC);
  // The other digests stay uncomputed until asked for.
  assert.equal(await session.execute(`return !!document.querySelector('[aria-label="calculate-md5"]')`), true);
});

test("view a folder and count it", TEST_TIMEOUT, async () => {
  const { session } = app;
  await click('[aria-label="close-file-view"]');
  answerDialogWith(path.join(fixture, "docs"));
  await click('[aria-label="button-folder-add"]');
  await session.waitFor(textOf('[aria-label="file-header"]'), "docs");
  assert.equal(await session.execute(`return !!document.querySelector('[aria-label="file-digests"]')`), false);

  await click('[aria-label="count-files"]');
  await session.waitFor(`return !!document.querySelector('[aria-label="Count Files - Total"]')`, true);
  const cells = (label) =>
    session.execute(
      `return [...document.querySelectorAll('[aria-label=${JSON.stringify(label)}] tbody tr')].map((r) => [...r.cells].map((c) => c.textContent));`,
    );
  assert.deepEqual(await cells("Count Files - Total"), [
    ["Folders", "2"],
    ["Files", "3"],
    ["File types", "2"],
    ["Total size", "2 KB (2004 bytes)"],
  ]);
  assert.deepEqual(await cells("Count Files File Types"), [
    ["md", "1", "4 B"],
    ["txt", "2", "2 KB"],
  ]);
});

test("a file dropped onto the window is viewed", TEST_TIMEOUT, async () => {
  const { session } = app;
  const dropped = [path.join(fixture, "docs", "b.txt"), path.join(fixture, "abc.txt")];
  const sent = await session.invoke("plugin:event|emit", { event: "bw://drag-drop", payload: { paths: dropped } });
  assert.equal(sent.ok, true, String(sent.value));
  await session.waitFor(textOf('[aria-label="file-header"]'), "b.txt");
});

test("files dropped on another screen join the Processor's selection", TEST_TIMEOUT, async () => {
  const { session } = app;
  await click('[aria-label="Navigate to Settings"]');
  await session.waitFor(`return location.pathname`, "/settings");
  const dropped = [path.join(fixture, "abc.txt"), path.join(fixture, "docs")];
  const sent = await session.invoke("plugin:event|emit", { event: "bw://drag-drop", payload: { paths: dropped } });
  assert.equal(sent.ok, true, String(sent.value));
  await session.waitFor(`return location.pathname`, "/processor");
  await session.waitFor(`return document.querySelectorAll('[aria-label^="PathRow "]').length`, 2);

  // The row's info button (shown on hover) brings the path back to the View screen.
  await session.execute(`document.querySelector('[aria-label="PathRow 1"] [aria-label="Path info"]').click()`);
  await session.waitFor(`return location.pathname`, "/");
  await session.waitFor(textOf('[aria-label="file-header"]'), "abc.txt");
  await session.waitFor(textOf('[aria-label="digest-sha256"]'), SHA256_ABC);
});
