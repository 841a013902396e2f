// End-to-end: the language select of the Settings screen keeps the language in
// use when it is closed with Escape or when the shown language is picked again.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { click, KEY, pressKey, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };
const SELECT = 'button[aria-label="Language selection"]';

// The interface is German, the select shows "Deutsch" and nothing is marked
// as missing; checked twice a little apart, since a fall-back to English would
// come after a language load.
async function assertStaysGerman(session, step) {
  for (let i = 0; i < 2; i++) {
    await new Promise((r) => setTimeout(r, 700));
    const state = await session.execute(`
      const select = document.querySelector(${JSON.stringify(SELECT)});
      const base = select?.closest('[data-slot="base"]');
      return {
        nav: document.querySelector('[aria-label="Navigate to Tools"]')?.textContent.trim() ?? null,
        shown: select?.innerText.trim() ?? null,
        invalid: base?.hasAttribute("data-invalid") ?? false,
        error: base?.querySelector('[data-slot="error-message"]')?.textContent ?? "",
        lang: document.documentElement.lang,
      };`);
    assert.deepEqual(state, { nav: "Werkzeuge", shown: "Deutsch", invalid: false, error: "", lang: "de" }, step);
  }
}

test("Settings: Escape and picking the shown language again keep German chosen", TEST_TIMEOUT, async () => {
  const app = await launch(tempDataHome("bw-e2e-language-"));
  try {
    const { session } = app;
    await click(session, '[aria-label="Navigate to Settings"]');
    await click(session, SELECT);
    await click(session, '[role="option"][data-key="de"]');
    await waitForTrue(
      session,
      `return document.querySelector('[aria-label="Navigate to Tools"]')?.textContent.trim() === "Werkzeuge"`,
    );

    // Escape while the list is open, then again on the closed select.
    await click(session, SELECT);
    await waitForTrue(session, `return document.querySelector('[role="listbox"]')`);
    await pressKey(session, KEY.escape);
    await waitForTrue(session, `return !document.querySelector('[role="listbox"]')`);
    await pressKey(session, KEY.escape);
    await assertStaysGerman(session, "after Escape");

    // The language already shown, picked again.
    await click(session, SELECT);
    await click(session, '[role="option"][data-key="de"]');
    await assertStaysGerman(session, "after picking Deutsch again");

    // The setting is still German.
    assert.equal(await session.execute(`return window.app.config.ui.lang`), "de");
  } finally {
    await shutdown(app);
  }
});
