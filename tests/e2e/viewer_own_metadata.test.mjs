// The View screen where the metadata program is not installed: a photograph
// still shows what the program reads itself, and the way to the Tools screen.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, shutdown, tempDataHome } from "./webdriver.mjs";
import { click, text, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

let app;
let photo;

const u16be = (v) => [v >> 8, v & 0xff];
const u16le = (v) => [v & 0xff, v >> 8];
const u32le = (v) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24];

// A JPEG's header: an Exif segment that stores the capture date, then the
// frame header with the size. The scan itself is left out: nothing decodes it.
function photo_header(width, height, taken) {
  const date = [...Buffer.from(taken + "\0")];
  const tiff = [
    ...[0x49, 0x49, 0x2a, 0x00],
    ...u32le(8),
    ...u16le(1),
    ...[...u16le(0x8769), ...u16le(4), ...u32le(1), ...u32le(26)],
    ...u32le(0),
    ...u16le(1),
    ...[...u16le(0x9003), ...u16le(2), ...u32le(date.length), ...u32le(44)],
    ...u32le(0),
    ...date,
  ];
  const app1 = [...Buffer.from("Exif\0\0", "latin1"), ...tiff];
  const frame = [8, ...u16be(height), ...u16be(width), 1, 1, 0x11, 0];
  return Buffer.from([
    ...[0xff, 0xd8],
    ...[0xff, 0xe1, ...u16be(app1.length + 2), ...app1],
    ...[0xff, 0xc0, ...u16be(frame.length + 2), ...frame],
    ...[0xff, 0xd9],
  ]);
}

before(async () => {
  const home = tempDataHome();
  photo = path.join(home, "holiday.jpg");
  fs.writeFileSync(photo, photo_header(640, 480, "2016:05:04 03:02:01"));
  // The program finds the metadata program on PATH: here it finds only the driver.
  const bin = path.join(home, "bin");
  fs.mkdirSync(bin);
  fs.symlinkSync("/usr/bin/WebKitWebDriver", path.join(bin, "WebKitWebDriver"));
  app = await launch(home, { LANGUAGE: "en_US", PATH: bin });
});

after(async () => {
  if (app) await shutdown(app);
});

test("a photograph shows its type, size and date, and where to get more", TEST_TIMEOUT, async () => {
  const { session } = app;
  await waitForTrue(session, `return document.querySelector('nav[aria-label="Left Navigation"]')`);
  await session.invoke("plugin:event|emit", {
    event: "bw://drag-drop",
    payload: { paths: [photo] },
  });
  await session.waitFor(
    `return document.querySelector('[aria-label="file-header"]')?.textContent ?? null`,
    "holiday.jpg",
  );
  await waitForTrue(
    session,
    `return document.querySelector('[aria-label="file-metadata"] [aria-label="metadata-tool-hint"]')`,
  );
  // A label and its value, however the rows break them apart.
  const metadata = (await text(session, '[aria-label="file-metadata"]')).replace(/:\s+/g, ":");
  for (const row of ["File type:JPEG", "Image width:640", "Image height:480"]) {
    assert.ok(metadata.includes(row), `${row} in ${metadata}`);
  }
  // Dates are written in the interface's form.
  assert.match(metadata, /Date taken:May 4, 2016, 3:02:01\sAM/);
  assert.equal(await session.execute(`return !!document.querySelector('[aria-label="to-clear-metadata"]')`), false);
  await click(session, '[aria-label="file-metadata"] [aria-label="go-to-tools"]');
  await session.waitFor(`return location.pathname`, "/tools");
});
