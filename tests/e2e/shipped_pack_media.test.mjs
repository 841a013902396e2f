// End-to-end: the picture and metadata functions of the shipped pack, the
// View screen's way to clearing metadata, and the pack in German, through the
// real window with the pack shipped beside the program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { JPEG, barTitles, closeDialogs, exiftool, makePng, modalRows, pack, pngFacts, run, select, startWindow, stopWindow, tagsOf, write } from "./pack_helpers.mjs";
import { click, waitForTrue } from "./page.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

before(() => startWindow("bw-e2e-pack-media-"));
after(() => stopWindow());

test("Clear metadata: a clean copy keeps the orientation; the View screen's button leads to it", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const photo = write("meta/photo.jpg", JPEG);
  exiftool("-q", "-overwrite_original", "-Artist=Anna", "-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-XMP:Creator=Anna", "-Orientation#=6", photo);
  const plain = write("meta/plain.txt", "text");

  // The View screen offers the clearing only for the file that carries metadata.
  const view = async (file) => {
    await closeDialogs(session);
    await click(session, '[aria-label="Navigate to Viewer page"]');
    await session.invoke("plugin:event|emit", { event: "bw://drag-drop", payload: { paths: [file] } });
    await session.waitFor(`return document.querySelector('[aria-label="file-header"]')?.textContent ?? null`, path.basename(file));
    await waitForTrue(session, `return document.querySelector('[aria-label="file-metadata"]')?.textContent.includes("MIME")`);
  };
  await view(plain);
  assert.equal(await session.execute(`return !!document.querySelector('[aria-label="to-clear-metadata"]')`), false);
  await view(photo);
  await click(session, '[aria-label="to-clear-metadata"]');
  await waitForTrue(session, `return location.pathname === "/processor"`);
  await waitForTrue(session, `return document.querySelector('[aria-label="Zerth Modal"]')?.textContent.includes("Clear metadata")`);
  await closeDialogs(session);

  const result = await run(session, [photo], "Clear metadata");
  assert.deepEqual(result.rows, [["ok", "photo.jpg", ["photo-1.jpg"], "Metadata cleared in a copy"]]);
  const copy = tagsOf(path.join(pack.work, "meta", "photo-1.jpg"));
  const original = tagsOf(photo);
  assert.equal(original["EXIF:Artist"], "Anna");
  for (const tag of ["EXIF:Artist", "EXIF:GPSLatitude", "XMP:Creator"]) assert.equal(copy[tag], undefined, tag);
  assert.equal(copy["EXIF:Orientation"], "Rotate 90 CW");

  const inPlace = await run(session, [photo], "Clear metadata", { write_mode: "in_place" });
  assert.deepEqual(inPlace.rows, [["ok", "photo.jpg", ["photo.jpg"], "Metadata cleared"]]);
  assert.equal(tagsOf(photo)["EXIF:Artist"], undefined);
});

test("Remove background with the installed model: one picture succeeds, a broken one fails alone", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const good = write("cutout/good.png", makePng(32, 24));
  const broken = write("cutout/broken.png", "not a picture");
  const result = await run(session, [good, broken], "Remove background");
  // In natural order: "broken.png" first.
  assert.deepEqual(result.rows[1], ["ok", "good.png", ["good-1.png"], ""]);
  assert.deepEqual(result.rows[0].slice(0, 2), ["error", "broken.png"]);
  assert.equal(result.displayStatus.isOk, true);
  const facts = pngFacts(path.join(pack.work, "cutout", "good-1.png"));
  assert.deepEqual(facts, { width: 32, height: 24, colorType: 6 });
  const shown = await modalRows(session);
  assert.equal(shown.length, 2);
  const counts = await session.execute(`return document.querySelector('[aria-label="Task Result Modal"]')?.textContent ?? ""`);
  assert.ok(counts.includes("good-1.png"), counts);
});

test("Trace to SVG, SVG to PNG and Optimise PNG write their files", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  const picture = write("images/picture.png", makePng(40, 30));
  const traced = await run(session, [picture], "Trace to SVG");
  assert.deepEqual(traced.rows, [["ok", "picture.png", ["picture.svg"], ""]]);
  assert.match(fs.readFileSync(path.join(pack.work, "images", "picture.svg"), "utf8"), /<svg[\s>]/);

  const bw = await run(session, [picture], "Trace to SVG", { trace_colours: "black_white" });
  assert.deepEqual(bw.rows, [["ok", "picture.png", ["picture-1.svg"], ""]]);

  const logo = write("images/logo.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#36c"/></svg>');
  const rendered = await run(session, [logo], "SVG to PNG");
  assert.deepEqual(rendered.rows, [["ok", "logo.svg", ["logo.png"], ""]]);
  const natural = pngFacts(path.join(pack.work, "images", "logo.png"));
  assert.deepEqual([natural.width, natural.height], [20, 10]);
  // One side given: the other keeps the proportions; both given: as asked.
  await run(session, [logo], "SVG to PNG", { png_width: 60 });
  const wide = pngFacts(path.join(pack.work, "images", "logo-1.png"));
  assert.deepEqual([wide.width, wide.height], [60, 30]);
  await run(session, [logo], "SVG to PNG", { png_width: 0, png_height: 5 });
  const low = pngFacts(path.join(pack.work, "images", "logo-2.png"));
  assert.deepEqual([low.width, low.height], [10, 5]);
  await run(session, [logo], "SVG to PNG", { png_width: 30, png_height: 30 });
  const square = pngFacts(path.join(pack.work, "images", "logo-3.png"));
  assert.deepEqual([square.width, square.height], [30, 30]);

  const fat = write("images/fat.png", makePng(64, 64, 0));
  const before = fs.statSync(fat).size;
  const optimised = await run(session, [fat], "Optimise PNG");
  assert.equal(optimised.rows[0][2][0], "fat-1.png");
  const after = fs.statSync(path.join(pack.work, "images", "fat-1.png")).size;
  assert.ok(after < before, `${after} < ${before}`);
  assert.match(optimised.rows[0][3], new RegExp(`^Saved .* \\(${before - after} bytes, [\\d.]+%\\)$`));
  assert.equal(fs.statSync(fat).size, before);
  const inPlace = await run(session, [fat], "Optimise PNG", { write_mode: "in_place" });
  assert.deepEqual(inPlace.rows[0].slice(0, 3), ["ok", "fat.png", ["fat.png"]]);
  assert.equal(fs.statSync(fat).size, after);
});

test("In German, the bar and the scripts' messages are German", TEST_TIMEOUT, async () => {
  const { session } = pack.app;
  await closeDialogs(session);
  await click(session, '[aria-label="Navigate to Settings"]');
  await click(session, 'button[aria-label="Language selection"]');
  await click(session, '[role="option"][data-key="de"]');
  await waitForTrue(session, `return document.querySelector('[aria-label="Navigate to Tools"]')?.textContent.trim() === "Werkzeuge"`);
  const b = write("german/b.txt", "nichts\n");
  const result = await run(session, [b], "Text ersetzen", { find: "zzz" });
  assert.deepEqual(result.rows, [["ignored", "b.txt", [], "Kein Treffer"]]);
  await select(session, [b]);
  await waitForTrue(session, `return document.querySelector('[aria-label="BarZerths"]')`);
  const titles = await barTitles(session);
  for (const title of ["Prüfsumme", "In Ordner kopieren", "Nach Muster umbenennen", "In Teile zerlegen"]) assert.ok(titles.includes(title), JSON.stringify(titles));
});
