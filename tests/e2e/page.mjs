// Presses and waits on the real interface through WebDriver, shared by the
// end-to-end tests.
const ELEMENT = "element-6066-11e4-a52f-4a5dc8ecdd4a";

export async function find(session, css) {
  const found = await session.post("/element", { using: "css selector", value: css });
  const id = found[ELEMENT] ?? Object.values(found)[0];
  if (!id) throw new Error(`no element for ${css}: ${JSON.stringify(found)}`);
  return id;
}

export function waitForTrue(session, script, timeoutMs = 15_000) {
  return session.waitFor(`return !!(function(){ ${script} })()`, true, timeoutMs);
}

// A real pointer click once the element is there. A backdrop that is still
// fading out intercepts a press, and a redraw between finding and pressing
// leaves a stale element: either way the press is repeated until it lands.
export async function click(session, css) {
  await waitForTrue(session, `return document.querySelector(${JSON.stringify(css)})`);
  const deadline = Date.now() + 5_000;
  for (;;) {
    const id = await find(session, css);
    try {
      await session.post(`/element/${id}/click`);
      return;
    } catch (e) {
      if (!/element click intercepted|stale element reference/.test(String(e))) throw e;
      if (Date.now() > deadline) {
        const over = await session.execute(
          `const t = document.querySelector(arguments[0]); const r = t.getBoundingClientRect();
           const o = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
           return o ? o.outerHTML.slice(0, 300) : "nothing";`,
          [css],
        );
        throw new Error(`${e}; over ${css} lies: ${over}`);
      }
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

// WebDriver's codes of the keys the tests press.
export const KEY = { tab: "\uE004", escape: "\uE00C" };

// One press and release of `key` on whatever has the focus.
export async function pressKey(session, key) {
  await session.post("/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: key },
          { type: "keyUp", value: key },
        ],
      },
    ],
  });
  await session.post("/actions", { actions: [] }).catch(() => {});
}

export function text(session, css) {
  return session.execute(`return document.querySelector(arguments[0])?.innerText ?? null`, [css]);
}

// The result table's rows in view, without its header row.
export const DETAIL_ROWS = '[aria-label="File Details"] [role="row"]:not([aria-rowindex="1"])';
