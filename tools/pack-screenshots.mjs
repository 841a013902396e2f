// Screenshots of the Processor at 800x600 with the shipped pack: the finder
// of fitting functions and each function's form, in English and German.
// Run from the repository: xvfb-run -a node tools/pack-screenshots.mjs [folder]
import fs from "node:fs";
import path from "node:path";
import { launch, shutdown, tempDataHome } from "../tests/e2e/webdriver.mjs";
import { click, waitForTrue } from "../tests/e2e/page.mjs";
const out = process.argv[2] ?? "/tmp/pack-shots";
fs.mkdirSync(out, { recursive: true });
const PACK = new URL("../resources/functions/files", import.meta.url).pathname;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function shot(session, name) {
  await sleep(900);
  fs.writeFileSync(`${out}/${name}.png`, Buffer.from(await session.get("/screenshot"), "base64"));
}
async function closeAll(session) {
  for (let i = 0; i < 10; i++) {
    const open = await session.execute(`return !!document.querySelector('[role="dialog"]')`);
    if (!open) return;
    await session.execute(`document.querySelector('[role="dialog"] button[aria-label="Close"]')?.click();`);
    await sleep(600);
  }
}
async function main() {
  const home = tempDataHome("bw-packshot-");
  const w = path.join(home, "work");
  fs.mkdirSync(path.join(w, "folder"), { recursive: true });
  for (const f of ["pic.png", "logo.svg", "a.zip", "big.bin.001", "notes.txt", "folder/x.txt"]) fs.writeFileSync(path.join(w, f), "x");
  const sel = {
    png: [path.join(w, "pic.png")], svg: [path.join(w, "logo.svg")], zip: [path.join(w, "a.zip")],
    part: [path.join(w, "big.bin.001")], txt: [path.join(w, "notes.txt")], dir: [path.join(w, "folder")],
  };
  const plan = {
    png: ["remove_background", "image_to_svg", "png_optimize", "rename_by_date", "strip_metadata", "copy", "hash", "rename_regex", "split"],
    svg: ["svg_to_png"], zip: ["unzip"], part: ["join_parts"], txt: ["text_replace"], dir: ["clear_files", "list_folder"],
  };
  const app = await launch(home);
  const { session } = app;
  try {
    await session.post("/window/rect", { width: 800, height: 600 });
    await sleep(2500);
    for (const lang of ["en", "de"]) {
      if (lang === "de") {
        await click(session, '[aria-label="Navigate to Settings"]');
        await click(session, 'button[aria-label="Language selection"]');
        await click(session, '[role="option"][data-key="de"]');
        await sleep(800);
      }
      for (const [kind, ids] of Object.entries(plan)) {
        await click(session, '[aria-label="Navigate to Processor page"]');
        await session.executeAsync(`const [p, done] = arguments; window.fileProcessor.pathMethods.replace(p).then(() => done(true));`, [sel[kind]]);
        await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
        await click(session, '[aria-label="Expand all functions"]');
        await sleep(300);
        await shot(session, `${lang}-finder-${kind}`);
        await closeAll(session);
        for (const id of ids) {
          const title = JSON.parse(fs.readFileSync(`${PACK}/${id}/config.json`)).profile.title[lang];
          await session.execute(`[...document.querySelectorAll('[aria-label="BarZerths"] button')].find((b) => b.textContent.trim() === arguments[0]).click();`, [title]);
          await waitForTrue(session, `return document.querySelector('#file_function-form')`);
          await shot(session, `${lang}-${id}`);
          await closeAll(session);
        }
      }
    }
  } finally { await shutdown(app); }
}

await main();
