// Screenshots of the program's own window, one PNG per screen, for the PNG
// optimisation benchmark. Runs the program under WebDriver (start it with
// xvfb-run when there is no display).
//   usage: node bench/window_screenshots.mjs OUTPUT_FOLDER
import fs from "node:fs";
import path from "node:path";

import { launch, shutdown, tempDataHome } from "../tests/e2e/webdriver.mjs";
// WebDriver's screenshot never answers while WebKit paints without
// compositing, which the program chooses on a machine without a GPU: these
// screenshots are taken with compositing on.
const SHOTS_ENV = { WEBKIT_DISABLE_COMPOSITING_MODE: "0" };

const out = process.argv[2];
if (!out) {
  console.error("usage: node bench/window_screenshots.mjs OUTPUT_FOLDER");
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });
const app = await launch(tempDataHome("bw-bench-shots-"), SHOTS_ENV);
try {
  for (const route of ["/", "/tasks", "/tools", "/settings"]) {
    await app.session.navigate(`app://localhost${route}`);
    await new Promise((r) => setTimeout(r, 1500));
    const base64 = await app.session.get("/screenshot");
    const name = route === "/" ? "view" : route.slice(1);
    fs.writeFileSync(path.join(out, `window-${name}.png`), Buffer.from(base64, "base64"));
  }
} finally {
  await shutdown(app);
}
