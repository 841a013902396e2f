// End-to-end smoke tests: the real program under a virtual display, driven
// through WebKitWebDriver. Run with `xvfb-run -a node --test tests/e2e/`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { BINARY, launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { makeMinisignKey, startReleaseServer } from "./release_server.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

let app;
let dataHome;

before(async () => {
  dataHome = tempDataHome();
  app = await launch(dataHome);
});

after(async () => {
  if (app) await shutdown(app);
});

test("the window is titled Brambleway and is 800 by 600", TEST_TIMEOUT, async () => {
  const { session } = app;
  assert.equal(await session.get("/title"), "Brambleway");
  const rect = await session.get("/window/rect");
  assert.equal(rect.width, 800);
  assert.equal(rect.height, 600);
  assert.deepEqual(await session.invoke("plugin:window|title"), { ok: true, value: "Brambleway" });
});

test("the interface starts and reaches the back end", TEST_TIMEOUT, async () => {
  const { session } = app;
  await session.waitFor(`return (window.app?.languages?.length ?? 0) > 0`, true);
  await session.waitFor(`return !!document.querySelector('nav[aria-label="Left Navigation"]')`, true);
});

test("/settings reloaded serves the entry page", TEST_TIMEOUT, async () => {
  const { session } = app;
  await session.navigate("app://localhost/settings");
  await session.post("/refresh");
  assert.equal(await session.get("/url"), "app://localhost/settings");
  assert.equal(await session.get("/title"), "Brambleway");
  await session.waitFor(`return (window.app?.languages?.length ?? 0) > 0`, true);
  const missing = await session.executeAsync(
    `const done = arguments[0];
     fetch("/assets/missing.js").then(async (r) => done([r.status, r.headers.get("content-type"), (await r.text()).slice(0, 15)]));`,
  );
  assert.deepEqual(missing, [200, "text/html", "<!doctype html>"]);
  await session.navigate("app://localhost/");
});

test("shell commands pass the access table", TEST_TIMEOUT, async () => {
  const { session } = app;
  assert.deepEqual(await session.invoke("plugin:app|version"), { ok: true, value: "0.7.3" });
  assert.deepEqual(await session.invoke("plugin:app|name"), { ok: true, value: "Brambleway" });
  for (const cmd of ["plugin:dialog|message", "plugin:os|hostname", "plugin:process|exit", "plugin:window|set_title"]) {
    assert.deepEqual(await session.invoke(cmd), { ok: false, value: `Command ${cmd} not allowed by ACL` });
  }
  assert.deepEqual(await session.invoke("no_such_command"), { ok: false, value: "Command no_such_command not found" });
});

test("action_call env.platform answers linux in a CommandResult", TEST_TIMEOUT, async () => {
  const { session } = app;
  const reply = await session.invoke("action_call", { action: "env.platform", params: "{}" });
  assert.equal(reply.ok, true);
  assert.equal(typeof reply.value, "string"); // the back end's JSON text
  const result = JSON.parse(reply.value);
  assert.equal(result.content, "linux");
  assert.equal(result.status, "ok");
  // The handler itself is in the page's world, but a call without the key
  // that only bwBridge holds is refused unread.
  const keyless = await session.executeAsync(
    `const done = arguments[0];
     window.webkit.messageHandlers.bw.postMessage(JSON.stringify({ cmd: "action_call", args: { action: "env.arch", params: "{}" } }))
       .then((v) => done("answered " + v), (e) => done(e.message));`,
  );
  assert.equal(keyless, "Call refused");
});

test("navigation to another origin is refused", TEST_TIMEOUT, async () => {
  const { session } = app;
  await session.execute(`location.href = "https://example.org/";`);
  await new Promise((r) => setTimeout(r, 700));
  assert.match(await session.get("/url"), /^app:\/\/localhost\//);
});

// Inline scripts run only with the nonce the page was served (see page_policy.test.mjs).
const NONCE = `document.querySelector('meta[name="bw-script-nonce"]').content`;

test("a sandboxed frame cannot reach the bridge", TEST_TIMEOUT, async () => {
  const { session } = app;
  const outcome = await session.executeAsync(
    `const done = arguments[0];
     const frame = document.createElement("iframe");
     frame.setAttribute("sandbox", "allow-scripts");
     frame.srcdoc = "<script nonce=" + ${NONCE} + ">" +
       "const seen = []; try { seen.push(typeof parent.bwBridge); } catch (e) { seen.push(e.name); }" +
       "window.webkit.messageHandlers.bw.postMessage(JSON.stringify({cmd: 'plugin:app|version', args: {}}))" +
       ".then((v) => seen.push('answered ' + v), (e) => seen.push(e.message)).then(() => parent.postMessage(seen, '*'));<\\/script>";
     window.addEventListener("message", (e) => { frame.remove(); done(e.data); }, { once: true });
     document.body.appendChild(frame);`,
  );
  assert.deepEqual(outcome, ["SecurityError", "Call refused"]);
});

test("a same-origin frame of the page reaches the bridge through the top document", TEST_TIMEOUT, async () => {
  const { session } = app;
  const outcome = await session.executeAsync(
    `const done = arguments[0];
     const frame = document.createElement("iframe");
     frame.srcdoc = "<script nonce=" + ${NONCE} + ">" +
       "parent.bwBridge(JSON.stringify({cmd: 'plugin:app|version', args: {}})).then((v) => parent.postMessage(v, '*'));<\\/script>";
     window.addEventListener("message", (e) => { frame.remove(); done(e.data); }, { once: true });
     document.body.appendChild(frame);`,
  );
  assert.equal(outcome, '"0.7.3"');
});

test("a config_call set survives a restart", TEST_TIMEOUT, async () => {
  const home = tempDataHome();
  let run = await launch(home);
  try {
    const set = await run.session.invoke("config_call", { scope: "ui", action: "set", params: '{"e2eKey":"kept"}' });
    assert.deepEqual(set, { ok: true, value: '{"e2eKey":"kept"}' });
  } finally {
    await shutdown(run);
  }
  run = await launch(home);
  try {
    const got = await run.session.invoke("config_call", { scope: "ui", action: "get", params: '["e2eKey"]' });
    assert.deepEqual(got, { ok: true, value: '{"e2eKey":"kept"}' });
  } finally {
    await shutdown(run);
  }
});

test("update check finds the newer version; a tampered download is refused", TEST_TIMEOUT, async () => {
  const home = tempDataHome();
  const key = makeMinisignKey();
  const packageBytes = Buffer.from("brambleway 0.8.0 package");
  const server = await startReleaseServer(home, { version: "0.8.0", packageBytes, key });
  const run = await launch(home, server.env);
  const updates = path.join(home, "Brambleway", "updates");
  try {
    const check = await run.session.invoke("plugin:updater|check");
    assert.equal(check.ok, true, String(check.value));
    assert.equal(check.value.available, true);
    assert.equal(check.value.version, "0.8.0");
    assert.equal(check.value.currentVersion, "0.7.3");

    server.serve(Buffer.from("brambleway 0.8.0 package, altered"));
    const tampered = await run.session.invoke("plugin:updater|download_and_install", { rid: check.value.rid });
    assert.deepEqual(tampered, { ok: false, value: "Update refused: Signature verification failed" });
    assert.deepEqual(fs.existsSync(updates) ? fs.readdirSync(updates) : [], []);

    server.serve(packageBytes);
    const good = await run.session.invoke("plugin:updater|download_and_install", { rid: check.value.rid });
    assert.equal(good.ok, true, String(good.value));
    assert.equal(fs.readFileSync(good.value, "utf8"), "brambleway 0.8.0 package");
  } finally {
    await shutdown(run);
    await server.close();
  }
});

// Processes running our binary with the given data folder (read from /proc).
function programsUsing(home) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (fs.realpathSync(`/proc/${pid}/exe`) !== fs.realpathSync(BINARY)) continue;
      const env = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (env.includes(`XDG_DATA_HOME=${home}`)) found.push(Number(pid));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

test("restart starts a fresh copy that outlives the old window", TEST_TIMEOUT, async () => {
  const home = tempDataHome();
  const run = await launch(home);
  const [oldPid] = programsUsing(home);
  let newPid;
  try {
    // The window goes 300 ms after answering; on a busy machine WebDriver's own
    // round trip may lose that race and report the closed window instead.
    const answer = await run.session.invoke("plugin:process|restart").catch((e) => ({ webdriver: String(e) }));
    if (!answer.webdriver) assert.deepEqual(answer, { ok: true, value: null });
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline) {
      const others = programsUsing(home).filter((p) => p !== oldPid);
      if (others.length && !programsUsing(home).includes(oldPid)) {
        newPid = others[0];
        break;
      }
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.ok(newPid, "a new copy is running and the old one has ended");
    await new Promise((r) => setTimeout(r, 1000));
    assert.ok(programsUsing(home).includes(newPid), "the new copy is still running");
  } finally {
    // Whatever this test started with its own data folder ends here.
    for (const pid of programsUsing(home)) process.kill(pid, "SIGTERM");
    await run.driver.stop();
  }
});
