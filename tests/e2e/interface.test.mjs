// The interface in the real program: navigation, page loading and the
// language pack. Run with `xvfb-run -a node --test tests/e2e/`.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, shutdown, tempDataHome } from "./webdriver.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };
// The web view takes its preferred language from the environment.
const ENGLISH = { LANGUAGE: "en_US" };

const runs = [];
after(async () => {
  for (const run of runs) await shutdown(run);
});

async function start(dataHome) {
  const run = await launch(dataHome, ENGLISH);
  runs.push(run);
  return run.session;
}

const labels = `return [...document.querySelectorAll('nav[aria-label="Left Navigation"] button')]
  .map((b) => b.getAttribute("aria-label") + "=" + b.textContent).join("|")`;

const press = (session, name) =>
  session.execute(`document.querySelector('nav button[aria-label="${name}"]').click()`);

test("the navigation column shows the screens in English and loads a page per route", TEST_TIMEOUT, async () => {
  const session = await start(tempDataHome());
  await session.waitFor(
    labels,
    "Navigate to Viewer page=View|Navigate to Processor page=Process|Navigate to Cleaner page=Clean|" +
      "Navigate to Tools=Tools|Navigate to Settings=Settings",
  );

  // The Tasks entry joins once a task exists, from the next screen on.
  await session.execute(`window.fileTaskManager.tasks = { e2e: { status: { running: true } } }`);
  await press(session, "Navigate to Tools");
  await session.waitFor(
    labels,
    "Navigate to Viewer page=View|Navigate to Processor page=Process|Navigate to Cleaner page=Clean|" +
      "Navigate to Tasks=Tasks|Navigate to Tools=Tools|Navigate to Settings=Settings",
  );

  await press(session, "Navigate to Cleaner page");
  await session.waitFor(`return document.querySelector("main")?.innerText.split("\\n")[0] ?? null`, "Coming Soon");
  assert.equal(await session.get("/url"), "app://localhost/cleaner");

  // A history move back leaves the screen in place.
  await session.post("/back");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await session.get("/url"), "app://localhost/cleaner");

  await session.navigate("app://localhost/settings/deeper");
  await session.waitFor(
    `return document.querySelector("[aria-label=NotFoundPage]")?.innerText.split("\\n")[0].trim() ?? null`,
    "404",
  );
});

test("a text missing from the installed language pack shows its key", TEST_TIMEOUT, async () => {
  const home = tempDataHome();
  const pack = path.join(home, "Brambleway", "i18n", "v0.7");
  fs.mkdirSync(path.join(pack, "en"), { recursive: true });
  fs.writeFileSync(path.join(pack, "version.txt"), "0.7.0");
  fs.writeFileSync(path.join(pack, "languages.json"), JSON.stringify([{ code: "en", name: "English" }]));
  fs.writeFileSync(
    path.join(pack, "en", "app.json"),
    JSON.stringify({ nav: { view: "View", process: "Process", clean: "Clean" }, tools: { title: "Tools" } }),
  );
  const session = await start(home);
  await session.waitFor(
    labels,
    "Navigate to Viewer page=View|Navigate to Processor page=Process|Navigate to Cleaner page=Clean|" +
      "Navigate to Tools=Tools|Navigate to Settings=app.settings.title",
  );
  await press(session, "Navigate to Cleaner page");
  // No raw.json in this pack: the English phrases are their own keys.
  await session.waitFor(`return document.querySelector("main")?.innerText.split("\\n")[0] ?? null`, "Coming Soon");
});
