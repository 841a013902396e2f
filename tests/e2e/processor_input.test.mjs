// The Processor's ways in, end to end in the real window: the Tasks screen's
// way there when nothing ran yet, files held over and dropped onto the window,
// and the keyboard through the selection's rows and the functions bar.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { click, KEY, pressKey, text, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

let app;
let files;

before(async () => {
  const home = tempDataHome();
  fs.mkdirSync(path.join(home, "fixture"));
  files = ["a.txt", "b.txt", "c.txt"].map((name) => {
    const file = path.join(home, "fixture", name);
    fs.writeFileSync(file, name);
    return file;
  });
  app = await launch(home, { LANGUAGE: "en_US" });
  await app.session.waitFor(`return !!document.querySelector('nav[aria-label="Left Navigation"]')`, true);
  // The function definitions load one second after start; a selection made
  // before them would offer no functions.
  await new Promise((r) => setTimeout(r, 1500));
});

after(async () => {
  if (app) await shutdown(app);
});

const emit = async (event, payload = {}) => {
  const sent = await app.session.invoke("plugin:event|emit", {
    event,
    payload,
  });
  assert.equal(sent.ok, true, String(sent.value));
};

const toasts = () =>
  app.session.execute(`return [...document.querySelectorAll('[role="status"]')].map((t) => t.textContent)`);

async function waitForToast(want) {
  await app.session.waitFor(
    `return [...document.querySelectorAll('[role="status"]')].some((t) => t.textContent === ${JSON.stringify(want)})`,
    true,
  );
}

test("a drop from another screen adds the files and says how many", TEST_TIMEOUT, async () => {
  const { session } = app;
  await click(session, 'nav [aria-label="Navigate to Settings"]');
  await session.waitFor(`return location.pathname`, "/settings");
  await emit("bw://drag-drop", { paths: files.slice(0, 2) });
  await session.waitFor(`return location.pathname`, "/processor");
  await waitForToast("Added to the selection: 2");
  await session.waitFor(`return document.querySelectorAll('[aria-label^="PathRow "]').length`, 2);
});

test("files held over Process show where they go; a drop tells what was new", TEST_TIMEOUT, async () => {
  const { session } = app;
  const target = '[aria-label="selection-drop-target"][data-drag-over]';
  await emit("bw://drag-enter");
  await waitForTrue(session, `return document.querySelector(${JSON.stringify(target)})`);
  assert.equal(await text(session, target + " .pointer-events-none"), "Drop to add to the selection");
  await emit("bw://drag-leave");
  await session.waitFor(`return !!document.querySelector(${JSON.stringify(target)})`, false);

  await emit("bw://drag-drop", { paths: [files[1], files[2]] });
  await waitForToast("Added to the selection: 1");
  await session.waitFor(`return document.querySelectorAll('[aria-label^="PathRow "]').length`, 3);
  await emit("bw://drag-drop", { paths: [files[0]] });
  await waitForToast("Already in the selection");
  assert.ok((await toasts()).length > 0);
});

const focused = () =>
  app.session.execute(`const e = document.activeElement;
    return { label: e?.getAttribute("aria-label") ?? "", text: e?.textContent ?? "",
      row: e?.closest('[aria-label^="PathRow "]')?.getAttribute("aria-label") ?? "",
      inBar: !!e?.closest('[aria-label="BarZerths"]'),
      visible: !!e && getComputedStyle(e).visibility === "visible" && getComputedStyle(e.parentElement.closest("div")).opacity === "1" };`);

test(
  "Tab reaches each row's buttons, shown while focused, and only the functions the bar shows",
  TEST_TIMEOUT,
  async () => {
    const { session } = app;
      await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"] button')`);
    // The bar holds more functions than fit at this width.
    await waitForTrue(session, `return document.querySelector('[aria-label="hidden-functions"]')`);
    const count = await text(session, '[aria-label="hidden-functions"]');
    await session.execute(`document.querySelector('[aria-label="Clear selection"]').focus()`);

    const reached = [];
    for (let i = 0; i < 40; i++) {
      await pressKey(app.session, KEY.tab);
      const at = await focused();
      if (at.label === "Expand all functions") break;
      reached.push(at);
    }
    const rowButtons = reached.filter((at) => at.row === "PathRow 1").map((at) => at.label);
    assert.deepEqual(rowButtons, ["Path info", "Remove path"]);
    assert.ok(
      reached.filter((at) => at.row).every((at) => at.visible),
      JSON.stringify(reached),
    );
    const bar = reached.filter((at) => at.inBar);
    assert.ok(bar.length > 0);
    assert.ok(
      bar.every((at) => at.visible),
      JSON.stringify(bar),
    );
    assert.equal(await session.execute(`return document.querySelector('[aria-label="BarZerths"]').scrollTop`), 0);
    assert.equal(await text(session, '[aria-label="hidden-functions"]'), count);
    },
);

test("the Tasks screen without tasks says so and leads to Process", TEST_TIMEOUT, async () => {
  const { session } = app;
  // Its entry in the navigation shows only once a task exists. (The page loads
  // anew: the window's drop listener, bound by the View screen, is gone.)
  await session.navigate("app://localhost/tasks");
  await waitForTrue(session, `return document.querySelector('[aria-label="no-tasks"]')`);
  assert.match(await text(session, '[aria-label="no-tasks"]'), /^No tasks yet\./);
  await click(session, '[aria-label="to-processor"]');
  await session.waitFor(`return location.pathname`, "/processor");
});
