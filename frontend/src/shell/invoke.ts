/**
 * Calls into the native side of the window.
 *
 * The bridge lives in a separate script world of the top document, so the
 * page never sees `window.webkit`. Requests and answers travel as DOM events
 * on the top document, each carrying a JSON text in `detail`:
 *
 *   page -> shell   "bw:ipc-request"  {"id": n, "cmd": name, "args": {...}}
 *   shell -> page   "bw:ipc-reply"    {"id": n, "ok": bool, "payload": text}
 *
 * `payload` is the JSON text of the answer when `ok` is true, else the plain
 * error text. Same-origin frames use the top document too; frames of any other
 * origin, such as the task runner's sandboxed worker frames, cannot reach it.
 *
 * API:
 *   invoke<T>(cmd, args = {}): Promise<T>
 *     cmd: "action_call" | "config_call" | "file_function_command_invoke"
 *          or a shell command "plugin:<plugin>|<command>".
 *     Resolves with the decoded answer (for the three back-end commands that is
 *     the back end's JSON *text*, which callers parse themselves); rejects with
 *     the error as a plain string, e.g. "Command plugin:dialog|message not
 *     allowed by ACL".
 */

export const REQUEST_EVENT = "bw:ipc-request";
export const REPLY_EVENT = "bw:ipc-reply";

type Pending = { resolve: (value: unknown) => void; reject: (reason: string) => void };

interface ReplyDetail {
  id: number;
  ok: boolean;
  payload: string;
}

let nextId = 1;
const pending = new Map<number, Pending>();
let listeningOn: Document | null = null;

function bridgeDocument(): Document {
  // A cross-origin parent throws here; such a frame has no bridge.
  try {
    const top = window.top ?? window;
    return top.document;
  } catch {
    throw "IPC bridge unavailable";
  }
}

// The relay writes the id first ({"id":n,...}). Every frame's listener sees
// every reply, so one for another frame's call is passed over on its id
// alone, without decoding the rest; any other shape is decoded in full.
const ID_PREFIX = '{"id":';

function leading_id(detail: string): number | undefined {
  if (!detail.startsWith(ID_PREFIX)) return undefined;
  const end = detail.indexOf(",", ID_PREFIX.length);
  const id = end < 0 ? NaN : Number(detail.slice(ID_PREFIX.length, end));
  return Number.isSafeInteger(id) ? id : undefined;
}

function onReply(event: Event): void {
  const detail = (event as CustomEvent).detail;
  if (typeof detail !== "string") return;
  const id = leading_id(detail);
  if (id !== undefined && !pending.has(id)) return; // another frame's call
  let reply: ReplyDetail;
  try {
    reply = JSON.parse(detail) as ReplyDetail;
  } catch {
    return;
  }
  const waiter = pending.get(reply.id);
  if (!waiter) return; // another frame's call
  pending.delete(reply.id);
  if (!reply.ok) {
    waiter.reject(String(reply.payload));
    return;
  }
  try {
    waiter.resolve(JSON.parse(reply.payload));
  } catch {
    waiter.reject(`Malformed answer: ${reply.payload}`);
  }
}

function ensureListening(doc: Document): void {
  if (listeningOn === doc) return;
  doc.addEventListener(REPLY_EVENT, onReply);
  listeningOn = doc;
}

// Ids must not collide between the top page and its frames, which share the
// top document's event channel.
function makeId(): number {
  const frameSalt = window.top === window ? 0 : 1 + Math.floor(Math.random() * 1e6);
  return frameSalt * 1e9 + nextId++;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let doc: Document;
    try {
      doc = bridgeDocument();
    } catch (e) {
      reject(String(e));
      return;
    }
    ensureListening(doc);
    const id = makeId();
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    const detail = JSON.stringify({ id, cmd, args });
    doc.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail }));
  });
}
