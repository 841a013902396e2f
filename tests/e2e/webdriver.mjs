// A small WebDriver client for WebKitWebDriver, and helpers to start the
// program under it. Every HTTP call has a timeout: a program that does not
// allow automation makes session creation hang instead of failing.
import { spawn } from "node:child_process";
import { once } from "node:events";
import net from "node:net";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const BINARY = process.env.BW_BINARY ?? path.join(ROOT, "build", "brambleway");
const CALL_TIMEOUT_MS = 30_000;

async function freePort() {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  return port;
}

// The data folders made here (settings, logs, caches and the tests' own files
// of each program started) go when the test process ends.
const dataHomes = new Set();
process.once("exit", () => {
  for (const dir of dataHomes) {
    try {
      fs.rmSync(dir, { recursive: true, force: true });
    } catch (e) {
      console.error(`could not remove ${dir}: ${e.message}`);
    }
  }
});

export function tempDataHome(prefix = "bw-e2e-") {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  dataHomes.add(dir);
  return dir;
}

async function http(method, url, body, timeoutMs = CALL_TIMEOUT_MS) {
  const res = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${url}: ${res.status} ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// Starts WebKitWebDriver with the program's environment (the driver passes its
// own environment on to the program it launches).
export async function startDriver(env = {}) {
  const port = await freePort();
  const proc = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  proc.stdout.on("data", (d) => (log += d));
  proc.stderr.on("data", (d) => (log += d));
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 15_000;
  for (;;) {
    try {
      await http("GET", `${base}/status`, undefined, 1000);
      break;
    } catch (e) {
      if (Date.now() > deadline) {
        proc.kill();
        throw new Error(`WebKitWebDriver did not start: ${e}\n${log}`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return {
    base,
    log: () => log,
    async stop() {
      if (proc.exitCode === null) {
        proc.kill();
        await Promise.race([once(proc, "exit"), new Promise((r) => setTimeout(r, 3000))]);
      }
      // A program that outlives the driver may still hold these pipes open.
      proc.stdout.destroy();
      proc.stderr.destroy();
    },
  };
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.url = `${base}/session/${id}`;
  }

  // A session of `binary` (the program unless another is named) under `driver`.
  static async create(driver, binary = BINARY) {
    const caps = {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
      },
    };
    const value = await http("POST", `${driver.base}/session`, caps, 60_000);
    return new Session(driver.base, value.sessionId);
  }

  get(p) {
    return http("GET", `${this.url}${p}`);
  }
  post(p, body = {}) {
    return http("POST", `${this.url}${p}`, body);
  }
  async close() {
    await http("DELETE", this.url).catch(() => {});
  }

  navigate(url) {
    return this.post("/url", { url });
  }
  execute(script, args = []) {
    return this.post("/execute/sync", { script, args });
  }
  executeAsync(script, args = []) {
    return this.post("/execute/async", { script, args });
  }

  // One call through the page's bridge, as the interface's invoke() makes it.
  // Answers {ok, value} where value is the decoded answer or the error text.
  async invoke(cmd, args = {}) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       window.bwBridge(JSON.stringify({ cmd, args })).then(
         (text) => done({ ok: true, value: JSON.parse(text) }),
         (error) => done({ ok: false, value: error.message }));`,
      [cmd, args],
    );
  }

  async waitFor(script, want, timeoutMs = 15_000) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      last = await this.execute(script);
      if (last === want) return last;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`timed out waiting for ${script}: last ${JSON.stringify(last)}`);
  }
}

// The program in test mode, with its data folder in `dataHome`.
export async function launch(dataHome, env = {}) {
  const driver = await startDriver({ XDG_DATA_HOME: dataHome, HOME: dataHome, ...env });
  try {
    const session = await Session.create(driver);
    await session.navigate("app://localhost/");
    return { driver, session };
  } catch (e) {
    await driver.stop();
    throw e;
  }
}

export async function shutdown({ driver, session }) {
  await session.close();
  await driver.stop();
}
