// End-to-end: what the page may load and where the window may go. Every app://
// answer carries a Content-Security-Policy that holds loads and connections to
// the page's own origin; the window shows app://localhost only.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { once } from "node:events";
import http from "node:http";
import { launch, shutdown, tempDataHome } from "./webdriver.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

let app;
let outside;
let outsideHits = 0;

before(async () => {
  outside = http.createServer((_req, res) => {
    outsideHits += 1;
    res.end("ok");
  });
  outside.listen(0, "127.0.0.1");
  await once(outside, "listening");
  app = await launch(tempDataHome("bw-e2e-policy-"));
  await app.session.waitFor(`return (window.app?.languages?.length ?? 0) > 0`, true);
});

after(async () => {
  if (app) await shutdown(app);
  outside?.close();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("every app:// answer carries the policy; the page's own nonce admits only its task frames' scripts", TEST_TIMEOUT, async () => {
  const { session } = app;
  const seen = await session.executeAsync(
    `const done = arguments[0];
     const script = document.querySelector('script[type="module"]').getAttribute("src");
     Promise.all(["/", "/settings", script, "/basic.css", "/missing.png"].map((p) => fetch(p).then((r) => r.headers.get("content-security-policy"))))
       .then((headers) => done({ headers, nonce: document.querySelector('meta[name="bw-script-nonce"]')?.content ?? null }));`,
  );
  const base =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; " +
    "form-action 'self'; frame-ancestors 'none'";
  assert.match(seen.nonce, /^[A-Za-z0-9+/]{22}==$/);
  const [home, settings, script, css, missing] = seen.headers;
  for (const html of [home, settings, missing]) {
    // A fresh nonce per HTML document.
    assert.match(html, /^default-src 'self'; script-src 'self' 'nonce-[A-Za-z0-9+/]{22}=='; style-src/);
    assert.equal(html.replace(/ 'nonce-[^']+'/, ""), base);
  }
  assert.notEqual(home, settings);
  assert.equal(script, base);
  assert.equal(css, base);
});

test("the page sends nothing out, and an inline script without the nonce does not run", TEST_TIMEOUT, async () => {
  const { session } = app;
  const url = `http://127.0.0.1:${outside.address().port}/leak`;
  const seen = await session.executeAsync(
    `const [url, done] = arguments;
     const outcome = [];
     fetch(url).then(() => outcome.push("fetch sent"), (e) => outcome.push("fetch " + e.name));
     new Image().src = url;
     const s = document.createElement("script"); s.src = url; document.head.appendChild(s);
     window.__inline_ran = false;
     const inline = document.createElement("script"); inline.textContent = "window.__inline_ran = true"; document.head.appendChild(inline);
     const frame = document.createElement("iframe");
     frame.setAttribute("sandbox", "allow-scripts");
     frame.srcdoc = "<script>parent.postMessage('ran', '*')</" + "script>";
     window.addEventListener("message", (e) => { if (e.source === frame.contentWindow) outcome.push("frame without nonce ran"); });
     document.body.appendChild(frame);
     setTimeout(() => { frame.remove(); done({ outcome, inline: window.__inline_ran }); }, 1000);`,
    [url],
  );
  assert.deepEqual(seen, { outcome: ["fetch TypeError"], inline: false });
  assert.equal(outsideHits, 0);
});

test("the window cannot be taken to about:blank or about:srcdoc", TEST_TIMEOUT, async () => {
  const { session } = app;
  for (const how of [
    `location.href = "about:blank"`,
    `location.href = "about:srcdoc"`,
    `const a = document.createElement("a"); a.href = "about:srcdoc"; a.target = "_top"; document.body.appendChild(a); a.click();`,
    `location.replace("about:srcdoc")`,
  ]) {
    await session.execute(`window.__marker = "kept";`);
    await session.execute(how);
    await sleep(1000);
    await session.waitFor(`return location.href`, "app://localhost/");
    assert.equal(await session.get("/url"), "app://localhost/", how);
    // Refused, or taken back to the page as it was; a replaced page is loaded afresh.
    const marker = await session.execute(`return window.__marker ?? null`);
    assert.equal(marker, how.startsWith("location.replace") ? null : "kept", how);
    await session.waitFor(`return (window.app?.languages?.length ?? 0) > 0`, true);
    assert.deepEqual(await session.invoke("plugin:app|name"), { ok: true, value: "Brambleway" }, how);
  }
});
