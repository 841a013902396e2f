// Figures of the window shell, measured on the real program under a virtual
// display: time from start to the interface's first bridge call (from the
// program's log), and the round trip of an action_call from the page (median
// of 1,000, each awaited before the next). Run:
//   xvfb-run -a node bench/bridge_roundtrip.mjs
import { launch, shutdown, tempDataHome } from "../tests/e2e/webdriver.mjs";

const runs = Number(process.env.RUNS ?? 3);
const firstCalls = [];
let roundTrip;
for (let i = 0; i < runs; ++i) {
  const app = await launch(tempDataHome("bw-bench-"));
  try {
    await app.session.waitFor(`return (window.app?.languages?.length ?? 0) > 0`, true);
    const m = app.driver.log().match(/First page call (\d+) ms after start/);
    if (m) firstCalls.push(Number(m[1]));
    if (i === 0) {
      roundTrip = await app.session.executeAsync(
        `const done = arguments[0];
         const call = () => new Promise((resolve, reject) => {
           const id = 2e12 + Math.floor(Math.random() * 1e9);
           const onReply = (e) => {
             const r = JSON.parse(e.detail);
             if (r.id !== id) return;
             document.removeEventListener("bw:ipc-reply", onReply);
             r.ok ? resolve(r.payload) : reject(r.payload);
           };
           document.addEventListener("bw:ipc-reply", onReply);
           document.dispatchEvent(new CustomEvent("bw:ipc-request",
             { detail: JSON.stringify({ id, cmd: "action_call", args: { action: "env.platform", params: "{}" } }) }));
         });
         (async () => {
           const times = [];
           const start = performance.now();
           for (let k = 0; k < 1000; ++k) {
             const t0 = performance.now();
             await call();
             times.push(performance.now() - t0);
           }
           times.sort((a, b) => a - b);
           const mean = (performance.now() - start) / 1000;
           done({ median: times[500], p90: times[900], min: times[0], max: times[999], mean });
         })();`,
      );
    }
  } finally {
    await shutdown(app);
  }
}
console.log(`start to first bridge call (ms, ${runs} runs): ${firstCalls.join(", ")}`);
// The page's clock may be coarsened (1 ms in WebKit), so the mean over the
// whole run is printed as well.
console.log(`action_call round trip over 1000 calls (ms): median ${roundTrip.median.toFixed(3)}, ` +
  `mean ${roundTrip.mean.toFixed(3)}, ` +
  `p90 ${roundTrip.p90.toFixed(3)}, min ${roundTrip.min.toFixed(3)}, max ${roundTrip.max.toFixed(3)}`);
