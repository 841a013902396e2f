// End-to-end: the Tools screen with the fixture pack (versions, an install
// from a local HTTPS server with progress), the language switch that holds
// across a restart, and the contact section reached from the Tools screen.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { once } from "node:events";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import { ROOT, launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { click, text, waitForTrue } from "./page.mjs";
import { makeTestCertificate } from "./release_server.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };
const MODEL = Buffer.alloc(3 * 1024 * 1024, 7);

let dataHome;
let server;
let serverEnv;
let requests = [];

// Serves the model slowly enough for the row to show progress, honouring Range.
async function startModelServer(dir) {
  const { keyFile, certFile } = makeTestCertificate(dir);
  const srv = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, async (req, res) => {
    requests.push({ url: req.url, range: req.headers.range ?? null });
    if (req.url !== "/model.onnx") {
      res.writeHead(404);
      res.end();
      return;
    }
    const from = Number(/^bytes=(\d+)-$/.exec(req.headers.range ?? "")?.[1] ?? 0);
    if (from >= MODEL.length) {
      res.writeHead(416, { "content-range": `bytes */${MODEL.length}` });
      res.end();
      return;
    }
    const headers = { "content-type": "application/octet-stream", "content-length": MODEL.length - from };
    if (from > 0) res.writeHead(206, { ...headers, "content-range": `bytes ${from}-${MODEL.length - 1}/${MODEL.length}` });
    else res.writeHead(200, headers);
    for (let at = from; at < MODEL.length; at += 256 * 1024) {
      if (!res.write(MODEL.subarray(at, Math.min(at + 256 * 1024, MODEL.length)))) await once(res, "drain");
      await new Promise((r) => setTimeout(r, 150));
    }
    res.end();
  });
  srv.listen(0, "127.0.0.1");
  await once(srv, "listening");
  return { srv, base: `https://127.0.0.1:${srv.address().port}`, certFile };
}

before(async () => {
  dataHome = tempDataHome("bw-e2e-tools-");
  const pack = path.join(dataHome, "Brambleway", "functions", "v0.7");
  fs.cpSync(path.join(ROOT, "tests", "fixtures", "functions"), pack, { recursive: true, dereference: true });
  const started = await startModelServer(dataHome);
  server = started.srv;
  serverEnv = { BW_UPDATER_CA_FILE: started.certFile };
  const dir = path.join(pack, "models", "downloaded_model");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(
    path.join(dir, "config.json"),
    JSON.stringify({
      type: "tool.model",
      profile: { title: { en: "Downloaded model", de: "Geladenes Modell" }, summary: { en: "Installed from a server." } },
      matches: { platforms: ["*"] },
      bin: { path: { "*": "models/downloaded_model/model.onnx" }, installation: { auto: true } },
    }),
  );
  fs.writeFileSync(
    path.join(dir, "worker.js"),
    `async function main(args) {
  const task = args.task;
  if (args.action.name === 'get_version') {
    task.result.output = { version: await read_model_presence(task, 'tool.model.downloaded_model', '2.0.0') };
    return;
  }
  await install_model_file(task, 'tool.model.downloaded_model', '${started.base}/model.onnx', ${MODEL.length});
}
`,
  );
});

after(async () => {
  server?.closeAllConnections();
  server?.close();
});

const row = (id) => `[aria-label="ToolRow ${id}"]`;

test("Tools: both groups with versions; a model installs from a server with progress, then shows as available", TEST_TIMEOUT, async () => {
  const app = await launch(dataHome, serverEnv);
  try {
    const { session } = app;
    // The tool list loads one second after start.
    await new Promise((r) => setTimeout(r, 1500));
    await click(session, '[aria-label="Navigate to Tools"]');
    await waitForTrue(session, `return document.querySelector('${row("tool.exe.coreutils")} [aria-label=tool-available]')`, 30_000);
    assert.match(await text(session, row("tool.exe.coreutils")), /v\d+\.\d+/);
    await waitForTrue(session, `return /too (low|high)/.test(document.querySelector('${row("tool.exe.tar")}')?.innerText ?? "")`, 30_000);
    assert.ok(await text(session, row("tool.model.tiny_model")), "the model group lists the fixture model");

    await click(session, `[aria-label="install-button-tool.model.downloaded_model"]`);
    await waitForTrue(session, `return document.querySelector('${row("tool.model.downloaded_model")} [aria-label="Progress Circle - Installing"]')`);
    await waitForTrue(session, `return /Downloading/.test(document.querySelector('${row("tool.model.downloaded_model")}')?.innerText ?? "")`);
    await waitForTrue(session, `return document.querySelector('${row("tool.model.downloaded_model")} [aria-label=tool-available]')`, 60_000);
    const installed = path.join(dataHome, "Brambleway", "models", "downloaded_model", "model.onnx");
    assert.ok(fs.readFileSync(installed).equals(MODEL), "the model file is in place, whole");
    assert.ok(!fs.existsSync(installed + ".part"), "no partial file is left");

    // Leaving and coming back shows the last state without a new check.
    const checks = requests.length;
    await click(session, '[aria-label="Navigate to Settings"]');
    await click(session, '[aria-label="Navigate to Tools"]');
    await waitForTrue(session, `return document.querySelector('${row("tool.model.downloaded_model")} [aria-label=tool-available]')`);
    assert.equal(requests.length, checks);

    // The contact link leads to the Settings screen's contact section, flashed.
    // The flash lasts a second, which a poll on a loaded machine can miss: a
    // watcher in the page notes it when it starts.
    await session.execute(`
      window.contactFlashed = false;
      new MutationObserver((records) => {
        for (const { target } of records)
          if (target.id === "section-contact" && target.style.backgroundColor === "rgb(2, 132, 199)")
            window.contactFlashed = true;
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["style"] });`);
    await click(session, '[aria-label="contact-link"]');
    await waitForTrue(session, `return window.contactFlashed === true`);
  } finally {
    await shutdown(app);
  }
});

test("Settings: German switches every text at once and stays after a restart", TEST_TIMEOUT, async () => {
  let app = await launch(dataHome, serverEnv);
  try {
    const { session } = app;
    await click(session, '[aria-label="Navigate to Settings"]');
    await click(session, 'button[aria-label="Language selection"]');
    await click(session, '[role="option"][data-key="de"]');
    await waitForTrue(session, `return document.querySelector('[aria-label="Navigate to Tools"]')?.textContent.trim() === "Werkzeuge"`);
    assert.match(await text(session, '[aria-label="SettingsPage"]'), /Automatische Updates/);
  } finally {
    await shutdown(app);
  }
  app = await launch(dataHome, serverEnv);
  try {
    await app.session.waitFor(`return document.querySelector('[aria-label="Navigate to Tools"]')?.textContent.trim() ?? null`, "Werkzeuge");
  } finally {
    await shutdown(app);
  }
});
